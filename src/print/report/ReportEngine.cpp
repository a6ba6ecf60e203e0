/*
 * Lays a report layout out over the rows of up to five pipelines and paints the pages to an image,
 * a printer or a PDF. Pipelines are set first; prepare() then checks the names, places bands on
 * pages and only afterwards works out the elements' values, because the page count is not known
 * sooner. Each placed band keeps the row numbers of its moment, so the later evaluation sees the
 * same rows. Painting reads only the finished draw items, whose millimetre positions are scaled to
 * device dots at that point.
 */
#include "print/report/ReportEngine.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/Lookups.h"
#include "core/SysFuncGen.h"
#include "print/report/ReportSymbols.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>

namespace till {

// Case is ignored and the first of two equally named columns wins; -1 when there is none.
int ReportPipeline::column(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Splits the format into prefix, digit pattern and suffix: 1234.5 with "EUR #,##0.00 net" gives
// "EUR 1,234.50 net". Only the comma and the number of places after the point matter; "#" and "0"
// act alike. Text that is not a number comes back as it is, without prefix and suffix.
QString rep_FormatValue(const QVariant& value, const QString& format)
{
    if (format.isEmpty())
        return rep_ToText(value);
    static const QRegularExpression pattern(QStringLiteral("^(.*?)([#0,]*[#0](?:\\.[#0]+)?)(.*)$"));
    const QRegularExpressionMatch m = pattern.match(format);
    if (!m.hasMatch())
        return rep_ToText(value);
    bool numeric = rep_IsNumeric(value);
    double number = 0;
    if (numeric) {
        number = value.toDouble();
    } else {
        const QString t = rep_ToText(value).trimmed();
        number = t.toDouble(&numeric);
        if (!numeric)
            return rep_ToText(value);
    }
    const QString spec = m.captured(2);
    const int point = int(spec.indexOf(QLatin1Char('.')));
    const int decimals = point < 0 ? 0 : int(spec.size()) - point - 1;
    const double rounded = sfg_RoundValue(decimals, number);
    QString digits;
    if (spec.contains(QLatin1Char(','))) {
        QLocale c(QLocale::C);
        // The C locale leaves group separators out by default; without this reset 1234.5 would
        // print as 1234.50.
        c.setNumberOptions(QLocale::DefaultNumberOptions);
        digits = c.toString(rounded, 'f', decimals);
    } else {
        digits = QString::number(rounded, 'f', decimals);
    }
    // -0.004 at two places would print as "-0.00". The sign goes when only zeros are left; "-0.50"
    // keeps it.
    if (digits == QLatin1String("-0") || (digits.startsWith(QLatin1String("-0.")) && digits.mid(1).toDouble() == 0))
        digits.remove(0, 1);
    return m.captured(1) + digits + m.captured(3);
}

namespace {
constexpr int kPipes = 5;

// "SQL01" to "SQL05", in upper or lower case, give 0 to 4. Anything else gives -1, which must not
// be used as an index.
int pipeIndex(const QString& name)
{
    if (name.size() == 5 && name.startsWith(QLatin1String("SQL0"), Qt::CaseInsensitive)) {
        const int n = name.at(4).digitValue();
        if (n >= 1 && n <= kPipes)
            return n - 1;
    }
    return -1;
}

using Rows = std::array<int, kPipes>;
} // namespace

// One band set down on a page: its index in the layout's bands and its top left corner. rows holds
// each pipeline's current row at that moment, -1 for none. scopePipe and scope name the rows
// aggregates run over; -1 with an empty scope means the whole main pipeline.
struct ReportEngine::Placed {
    int band = 0;
    double x = 0, y = 0;
    Rows rows{};
    int scopePipe = -1;
    QVector<int> scope;
};

// element points into the engine's layout, so an item is valid only as long as that layout is
// unchanged.
struct ReportEngine::DrawItem {
    const ReportElement* element = nullptr;
    QRectF rect; // millimetres on the page
    QString text;
    QImage image;
};

struct ReportEngine::Page {
    std::vector<Placed> bands;
    std::vector<DrawItem> items;
};

// What expressions read while a band is laid out or drawn.
class ReportEngine::Context : public ExprContext {
public:
    Context(const ReportEngine& engine, Rows rows, int page, int pages, int scopePipe, const QVector<int>* scope)
        : m_engine(engine), m_rows(rows), m_page(page), m_pages(pages), m_scopePipe(scopePipe), m_scope(scope)
    {}

    bool field(const QString& pipeline, const QString& column, QVariant& out, QString& error) override
    {
        const int p = pipeIndex(pipeline);
        if (p < 0 || !m_engine.m_hasPipe[p]) {
            error = QStringLiteral("pipeline %1 has no statement").arg(pipeline);
            return false;
        }
        const ReportPipeline& pipe = m_engine.m_pipes[p];
        const int c = pipe.column(column);
        if (c < 0) {
            error = QStringLiteral("%1.%2 is not a column of %1").arg(pipeline, column);
            return false;
        }
        // A pipeline without a current row gives an empty value, not an error, so a report over
        // zero rows can still print its headers. Only a wrong pipeline or column name fails.
        const int r = m_rows[p];
        out = r >= 0 && r < pipe.rows.size() ? pipe.rows[r][c] : QVariant();
        return true;
    }

    bool variable(const QString& name, QVariant& out) override
    {
        // m_page counts from 0, so the first page shows 1. PageCount is right only in resolve();
        // the layouter passes 0 for it.
        if (name == QLatin1String("PageNo"))
            out = m_page + 1;
        else if (name == QLatin1String("PageCount"))
            out = m_pages;
        else if (name == QLatin1String("Date"))
            out = sfg_DateText(Clock::now().date());
        else if (name == QLatin1String("Time"))
            out = sfg_TimeText(Clock::now().time());
        else
            return false;
        return true;
    }

    // Evaluates the argument once for each row of the scope, moving only the scope's pipeline. For
    // 4, 10 and 1, Sum is 15, Min 1, Max 10 and the average 5. An empty scope gives 0 in all
    // cases.
    bool aggregate(const ExprNode& node, QVariant& out, QString& error) override
    {
        int pipe = m_scopePipe;
        QVector<int> all;
        const QVector<int>* rows = m_scope;
        // Without a scope the whole main pipeline counts. If that has no statement, the list stays
        // empty and the loop below never uses pipe as an index.
        if (pipe < 0 || !rows) {
            pipe = pipeIndex(m_engine.m_layout.mainPipeline);
            if (pipe >= 0 && m_engine.m_hasPipe[pipe])
                for (int i = 0; i < m_engine.m_pipes[pipe].rows.size(); ++i)
                    all << i;
            rows = &all;
        }
        if (node.name == QLatin1String("Count")) {
            out = int(rows->size());
            return true;
        }
        double sum = 0, min = 0, max = 0;
        int n = 0;
        // The positions are put back on both ways out, as the rest of the expression still reads
        // its fields through them.
        Rows saved = m_rows;
        for (int r : *rows) {
            m_rows[pipe] = r;
            QVariant v;
            if (!ReportExpression::evaluateNode(*node.args[0], *this, v, error)) {
                m_rows = saved;
                return false;
            }
            const double d = rep_ToNumber(v);
            sum += d;
            min = n == 0 ? d : std::min(min, d);
            max = n == 0 ? d : std::max(max, d);
            ++n;
        }
        m_rows = saved;
        if (node.name == QLatin1String("Sum"))
            out = sum;
        else if (node.name == QLatin1String("Min"))
            out = min;
        else if (node.name == QLatin1String("Max"))
            out = max;
        else
            out = n ? sum / n : 0.0;
        return true;
    }

private:
    const ReportEngine& m_engine;
    Rows m_rows;
    int m_page;
    int m_pages;
    int m_scopePipe;
    const QVector<int>* m_scope;
};

// Places the bands on pages.
class ReportEngine::Layouter {
public:
    // The page footers' height is taken off the bottom once, and room() keeps the flow above that
    // line: a 297 mm page with a 10 mm margin and 15 mm of footers has its bottom at 272.
    Layouter(ReportEngine& engine) : e(engine), L(engine.m_layout)
    {
        top = L.marginTop;
        left = L.marginLeft;
        width = L.pageWidth() - L.marginLeft - L.marginRight;
        for (const ReportBand& b : L.bands)
            if (b.type == BandType::PageFooter)
                footerHeight += b.height;
        bottom = L.pageHeight() - L.marginBottom - footerHeight;
        main = pipeIndex(L.mainPipeline);
        // Each pipeline starts at its first row, so bands placed outside the details can read
        // fields too; -1 marks one without rows.
        for (int p = 0; p < kPipes; ++p)
            current[p] = e.m_hasPipe[p] && !e.m_pipes[p].rows.isEmpty() ? 0 : -1;
    }

    // Report header and footer both get all main rows as scope, so totals work in either. The last
    // page is finished here, since newPage() finishes only the page before the one it opens.
    bool run(QString& err)
    {
        newPage();
        QVector<int> mainRows;
        if (main >= 0 && e.m_hasPipe[main])
            for (int i = 0; i < e.m_pipes[main].rows.size(); ++i)
                mainRows << i;
        if (!bandsOf(BandType::ReportHeader, mainRows, main, err))
            return false;
        if (!details(main, mainRows, true, err))
            return false;
        if (!bandsOf(BandType::ReportFooter, mainRows, main, err))
            return false;
        finishPage();
        return true;
    }

private:
    // False means hidden or failed; callers tell the two apart by err. The page total is passed as
    // 0 because it is not known yet.
    bool visible(const ReportBand& b, const Rows& rows, QString& err)
    {
        if (!b.visibleExpr)
            return true;
        Context ctx(e, rows, int(e.m_pages.size()) - 1, 0, -1, nullptr);
        QVariant v;
        if (!b.visibleExpr->evaluate(ctx, v, err))
            return false;
        return rep_ToBool(v);
    }

    void newPage()
    {
        if (!e.m_pages.empty())
            finishPage();
        e.m_pages.emplace_back();
        y = top;
        for (size_t i = 0; i < L.bands.size(); ++i)
            if (L.bands[i].type == BandType::PageHeader) {
                QString ignored;
                if (!visible(L.bands[i], current, ignored))
                    continue;
                // Headers take the rows current now, which after a page break are those of the
                // band that did not fit.
                put(int(i), left, current, -1, {});
                y += L.bands[i].height;
            }
        // The first free place under the headers. A larger y tells that the page already holds
        // something below them.
        pageStart = y;
    }

    void finishPage()
    {
        double fy = L.pageHeight() - L.marginBottom - footerHeight;
        for (size_t i = 0; i < L.bands.size(); ++i)
            if (L.bands[i].type == BandType::PageFooter) {
                put(int(i), left, current, -1, {});
                // put() recorded the flow's y, so the footer's own place is set afterwards. The
                // flow position itself is not moved.
                e.m_pages.back().bands.back().y = fy;
                fy += L.bands[i].height;
            }
    }

    // Only records the band; moving y is left to the caller, since cells side by side share one y.
    void put(int band, double x, const Rows& rows, int scopePipe, const QVector<int>& scope)
    {
        Placed p;
        p.band = band;
        p.x = x;
        p.y = y;
        p.rows = rows;
        p.scopePipe = scopePipe;
        p.scope = scope;
        e.m_pages.back().bands.push_back(std::move(p));
    }

    // Makes room for a band of this height, starting a new page when it does not fit.
    void room(double h)
    {
        // With bottom 272 and y 268, a 5 mm band goes to a new page; at 267 it just fits, and the
        // tolerance absorbs rounding in the summed heights. The second test keeps a band taller
        // than the page where it is when nothing stands above it; otherwise an empty page would be
        // left behind.
        if (y + h > bottom + 1e-6 && y > pageStart + 1e-6)
            newPage();
    }

    bool place(int band, const Rows& rows, int scopePipe, const QVector<int>& scope, QString& err)
    {
        const ReportBand& b = L.bands[band];
        // Failure is told by err alone, so err has to be empty on entry. A hidden band takes no
        // height and starts no page.
        bool show = visible(b, rows, err);
        if (!err.isEmpty())
            return false;
        if (!show)
            return true;
        room(b.height);
        put(band, left, rows, scopePipe, scope);
        y += b.height;
        return true;
    }

    // Places the bands of one type in layout order, with the rows now current. A null pipeline or
    // group means no filter, hence isNull() and not isEmpty().
    bool bandsOf(BandType type, const QVector<int>& scope, int scopePipe, QString& err,
                 const QString& pipeline = QString(), const QString& group = QString())
    {
        for (size_t i = 0; i < L.bands.size(); ++i) {
            const ReportBand& b = L.bands[i];
            if (b.type != type)
                continue;
            if (!pipeline.isNull() && b.pipeline != pipeline)
                continue;
            if (!group.isNull() && b.group.trimmed() != group)
                continue;
            // Breaks only when something stands below the page headers, so a group that already
            // begins a page does not leave an empty one behind.
            if (type == BandType::GroupHeader && b.newPage && e.m_pages.back().bands.size() > 0 && y > pageStart + 1e-6)
                newPage();
            if (!place(int(i), current, scopePipe, scope, err))
                return false;
        }
        return true;
    }

    // A band without a link takes every row. Otherwise all column pairs must agree, as text, with
    // the master's current row. linkMaster and linkDetail are paired by position, so they need the
    // same length.
    bool linked(const ReportBand& child, int masterPipe, int row)
    {
        if (child.linkMaster.isEmpty())
            return true;
        const ReportPipeline& m = e.m_pipes[masterPipe];
        const ReportPipeline& d = e.m_pipes[pipeIndex(child.pipeline)];
        const int mr = current[masterPipe];
        if (mr < 0)
            return false;
        for (int k = 0; k < child.linkMaster.size(); ++k) {
            const int mc = m.column(child.linkMaster.at(k));
            const int dc = d.column(child.linkDetail.at(k));
            if (mc < 0 || dc < 0)
                return false;
            if (rep_ToText(m.rows[mr][mc]) != rep_ToText(d.rows[row][dc]))
                return false;
        }
        return true;
    }

    // The distinct group texts in the order of their bands, outermost first. A header and a footer
    // with the same text share one level.
    QStringList groupLevels() const
    {
        QStringList levels;
        for (const ReportBand& b : L.bands)
            if ((b.type == BandType::GroupHeader || b.type == BandType::GroupFooter) &&
                !levels.contains(b.group.trimmed()))
                levels << b.group.trimmed();
        return levels;
    }

    // The first header or footer of the level supplies the expression. It is evaluated on the
    // current row, which the caller must have set.
    bool groupKey(const QString& level, QString& key, QString& err)
    {
        for (const ReportBand& b : L.bands)
            if ((b.type == BandType::GroupHeader || b.type == BandType::GroupFooter) && b.group.trimmed() == level) {
                Context ctx(e, current, 0, 0, -1, nullptr);
                QVariant v;
                if (!b.groupExpr->evaluate(ctx, v, err))
                    return false;
                key = rep_ToText(v);
                return true;
            }
        return true;
    }

    // The detail rows of one pipeline, with their headers and footers, their groups (main
    // pipeline) and, after each row, the details that follow it.
    bool details(int pipe, const QVector<int>& rows, bool isMain, QString& err)
    {
        if (pipe < 0)
            return true;
        const QString name = QStringLiteral("SQL0%1").arg(pipe + 1);
        std::vector<int> detailBands;
        std::vector<int> children;
        for (size_t i = 0; i < L.bands.size(); ++i) {
            const ReportBand& b = L.bands[i];
            if (b.type != BandType::Detail)
                continue;
            // The main pipeline takes its bands without a master, a child those with one. Bands
            // whose master is this pipeline become its children and are printed after each of its
            // rows.
            if (b.pipeline == name && (isMain ? b.master.isEmpty() : !b.master.isEmpty()))
                detailBands.push_back(int(i));
            else if (b.master == name)
                children.push_back(int(i));
        }
        const Rows saved = current;
        // The detail header comes before the loop and reads the first row. Detail headers and
        // footers are placed even when rows is empty.
        if (!rows.isEmpty())
            current[pipe] = rows.first();
        if (!bandsOf(BandType::DetailHeader, rows, pipe, err, name))
            return false;

        const QStringList levels = isMain ? groupLevels() : QStringList();
        QStringList keys;
        std::vector<QVector<int>> groupRows(levels.size());
        int column = 0;
        // Cells side by side share one y, and their height is added only when the row of cells
        // closes. This must run before a full-width band is placed, or that band would print over
        // the open cells.
        auto flushColumns = [&] {
            if (column > 0) {
                y += columnHeight;
                column = 0;
            }
        };
        for (int i = 0; i < rows.size(); ++i) {
            const int r = rows[i];
            current[pipe] = r;
            if (!levels.isEmpty()) {
                QStringList now;
                for (const QString& level : levels) {
                    QString key;
                    if (!groupKey(level, key, err))
                        return false;
                    now << key;
                }
                // changed is the outermost level whose key differs; levels.size() means none, and
                // 0 on the first row opens them all. With levels Region and Customer, going from
                // (N, 7) to (S, 7) gives 0, so Customer is closed and reopened although its own
                // key is the same.
                int changed = keys.isEmpty() ? 0 : int(levels.size());
                for (int l = 0; l < levels.size() && !keys.isEmpty(); ++l)
                    if (keys[l] != now[l]) {
                        changed = l;
                        break;
                    }
                if (changed < levels.size()) {
                    flushColumns();
                    if (!keys.isEmpty()) {
                        const Rows rowNow = current;
                        // Footers belong to the group that ended, so they are placed on its last
                        // row, innermost level first. The new row is put back before the headers.
                        current[pipe] = rows[i - 1];
                        for (int l = int(levels.size()) - 1; l >= changed; --l)
                            if (!bandsOf(BandType::GroupFooter, groupRows[l], pipe, err, QString(), levels[l]))
                                return false;
                        current = rowNow;
                    }
                    // Emptied after the footers have used the rows and before this row is added.
                    // The header's scope is empty because the group's rows are not gathered yet,
                    // so an aggregate there gives 0.
                    for (int l = changed; l < levels.size(); ++l) {
                        groupRows[l].clear();
                        if (!bandsOf(BandType::GroupHeader, {}, pipe, err, QString(), levels[l]))
                            return false;
                    }
                }
                keys = now;
                for (auto& g : groupRows)
                    g << r;
            }
            for (int band : detailBands) {
                const ReportBand& b = L.bands[band];
                // Cells side by side are used only when no child details follow, as those are
                // placed between the rows.
                if (b.columns > 1 && children.empty()) {
                    const bool show = visible(b, current, err);
                    if (!err.isEmpty())
                        return false;
                    if (!show)
                        continue;
                    // Only the first cell asks for room; the others must stay on its page and at
                    // its y.
                    if (column == 0)
                        room(b.height);
                    // With 190 mm between the margins and 3 columns, cells start 0, 63.33 and
                    // 126.67 mm from the left margin.
                    const double cw = b.columnWidth > 0 ? b.columnWidth : width / b.columns;
                    put(band, left + column * cw, current, -1, {});
                    columnHeight = b.height;
                    if (++column >= b.columns)
                        flushColumns();
                } else {
                    flushColumns();
                    if (!place(band, current, -1, {}, err))
                        return false;
                }
            }
            for (int child : children) {
                const ReportBand& c = L.bands[child];
                const int cp = pipeIndex(c.pipeline);
                QVector<int> childRows;
                for (int cr = 0; cr < e.m_pipes[cp].rows.size(); ++cr)
                    if (linked(c, pipe, cr))
                        childRows << cr;
                // A second band over the same child pipeline shares its rows.
                bool first = true;
                // Only the first band over a child pipeline makes the call, so its link alone
                // chooses the rows.
                for (int other : children)
                    if (other < child && L.bands[other].pipeline == c.pipeline)
                        first = false;
                if (first && !details(cp, childRows, false, err))
                    return false;
            }
        }
        flushColumns();
        // The loop closes a group when a later row differs, so the groups still open after the
        // last row get their footers here.
        if (!levels.isEmpty() && !rows.isEmpty()) {
            for (int l = int(levels.size()) - 1; l >= 0; --l)
                if (!bandsOf(BandType::GroupFooter, groupRows[l], pipe, err, QString(), levels[l]))
                    return false;
        }
        if (!bandsOf(BandType::DetailFooter, rows, pipe, err, name))
            return false;
        // details() calls itself for the children of each row, so the caller's row positions must
        // come back unchanged.
        current = saved;
        return true;
    }

    ReportEngine& e;
    const ReportLayout& L;
    // Millimetres from the page's top left corner. y is where the next band goes; columnHeight
    // belongs to the open row of cells.
    double top = 0, left = 0, width = 0, bottom = 0, footerHeight = 0, y = 0, pageStart = 0, columnHeight = 0;
    int main = 0;
    Rows current{};
};

ReportEngine::ReportEngine(ReportLayout layout) : m_layout(std::move(layout)) {}
ReportEngine::~ReportEngine() = default;

int ReportEngine::pageCount() const { return int(m_pages.size()); }

// A name other than SQL01 to SQL05 is dropped without a message. Pages already prepared keep their
// old values until prepare() runs again.
void ReportEngine::setPipeline(ReportPipeline pipeline)
{
    const int p = pipeIndex(pipeline.name);
    if (p < 0)
        return;
    m_pipes[p] = std::move(pipeline);
    m_hasPipe[p] = true;
}

const ReportPipeline* ReportEngine::pipeline(const QString& name) const
{
    const int p = pipeIndex(name);
    return p >= 0 && m_hasPipe[p] ? &m_pipes[p] : nullptr;
}

// Runs before anything is placed, because the layouter uses the child bands' pipeline indexes
// without testing them again. Only columns are looked at, so a pipeline with zero rows passes.
bool ReportEngine::checkFields(QString& error) const
{
    auto check = [&](const std::shared_ptr<ReportExpression>& expr, const QString& place) {
        if (!expr)
            return true;
        for (const QString& f : expr->fields()) {
            const QString pipe = f.section(QLatin1Char('.'), 0, 0);
            const QString column = f.section(QLatin1Char('.'), 1);
            const ReportPipeline* p = pipeline(pipe);
            if (!p) {
                error = place + QStringLiteral(": pipeline %1 has no statement").arg(pipe);
                return false;
            }
            if (p->column(column) < 0) {
                error = place + QStringLiteral(": %1 is not a column of %2").arg(f, pipe);
                return false;
            }
        }
        return true;
    };
    if (!pipeline(m_layout.mainPipeline)) {
        error = QStringLiteral("mainPipeline: pipeline %1 has no statement").arg(m_layout.mainPipeline);
        return false;
    }
    for (size_t bi = 0; bi < m_layout.bands.size(); ++bi) {
        const ReportBand& b = m_layout.bands[bi];
        const QString place = QStringLiteral("bands[%1] (%2)").arg(bi).arg(rep_BandTypeName(b.type));
        for (const QString& p : {b.pipeline, b.master})
            if (!p.isEmpty() && !pipeline(p)) {
                error = place + QStringLiteral(": pipeline %1 has no statement").arg(p);
                return false;
            }
        for (const QString& f : b.linkMaster)
            if (pipeline(b.master)->column(f) < 0) {
                error = place + QStringLiteral(": %1.%2 is not a column of %1").arg(b.master, f);
                return false;
            }
        for (const QString& f : b.linkDetail)
            if (pipeline(b.pipeline)->column(f) < 0) {
                error = place + QStringLiteral(": %1.%2 is not a column of %1").arg(b.pipeline, f);
                return false;
            }
        if (!check(b.groupExpr, place) || !check(b.visibleExpr, place))
            return false;
        for (size_t ei = 0; ei < b.elements.size(); ++ei) {
            const ReportElement& el = b.elements[ei];
            const QString eplace =
                place + QStringLiteral(".elements[%1] (%2)").arg(ei).arg(rep_ElementTypeName(el.type));
            if (!check(el.valueExpr, eplace) || !check(el.visibleExpr, eplace))
                return false;
        }
    }
    return true;
}

// Must run before painting, and again after a pipeline changes. A failure at any step leaves zero
// pages, so no half-built report remains.
bool ReportEngine::prepare(QString& error)
{
    error.clear();
    m_pages.clear();
    if (!checkFields(error))
        return false;
    Layouter layouter(*this);
    if (!layouter.run(error)) {
        m_pages.clear();
        return false;
    }
    if (!resolve(error)) {
        m_pages.clear();
        return false;
    }
    return true;
}

// Turns placed bands into draw items. A failing expression ends the report with the element's
// place in error, while a bad barcode or image is logged and left out and the rest still prints.
bool ReportEngine::resolve(QString& error)
{
    const int pages = int(m_pages.size());
    QHash<QString, QImage> codeImages;
    QSet<QString> logged;
    // place names the band and element but no row, so one missing image in a detail band gives one
    // log line, not one for each row.
    auto logOnce = [&logged](const QString& line) {
        if (!logged.contains(line)) {
            logged.insert(line);
            sfg_AppLog(line);
        }
    };
    for (int pi = 0; pi < pages; ++pi) {
        Page& page = m_pages[pi];
        for (const Placed& placed : page.bands) {
            const ReportBand& band = m_layout.bands[placed.band];
            for (size_t ei = 0; ei < band.elements.size(); ++ei) {
                const ReportElement& el = band.elements[ei];
                const QString place = QStringLiteral("bands[%1] (%2).elements[%3] (%4)")
                                          .arg(placed.band)
                                          .arg(rep_BandTypeName(band.type))
                                          .arg(ei)
                                          .arg(rep_ElementTypeName(el.type));
                // An empty scope that has a pipeline is passed on and means zero rows. Without a
                // pipeline null is passed, and aggregates fall back to the whole main pipeline.
                Context ctx(*this, placed.rows, pi, pages, placed.scopePipe,
                            placed.scope.isEmpty() && placed.scopePipe < 0 ? nullptr : &placed.scope);
                QString reason;
                if (el.visibleExpr) {
                    QVariant v;
                    if (!el.visibleExpr->evaluate(ctx, v, reason)) {
                        error = place + QStringLiteral(" visible: ") + reason;
                        return false;
                    }
                    if (!rep_ToBool(v))
                        continue;
                }
                DrawItem item;
                item.element = &el;
                item.rect = QRectF(placed.x + el.x, placed.y + el.y, el.width, el.height);
                QVariant value;
                if (el.valueExpr && !el.valueExpr->evaluate(ctx, value, reason)) {
                    error = place + QStringLiteral(": ") + reason;
                    return false;
                }
                switch (el.type) {
                case ElementType::Text:
                    item.text = el.text;
                    break;
                case ElementType::Field:
                case ElementType::Expression:
                    item.text = rep_FormatValue(value, el.format);
                    break;
                case ElementType::Barcode:
                case ElementType::QRCode:
                    item.text = rep_ToText(value);
                    if (el.type == ElementType::Barcode) {
                        QString why;
                        // A barcode's text is checked here, where the place can be logged; a QR
                        // code's is tested only when it is drawn.
                        if (!rep_CheckBarcode(el.symbology, item.text, why)) {
                            logOnce(
                                QStringLiteral("Report %1: barcode \"%2\" left empty: %3").arg(place, item.text, why));
                            continue;
                        }
                    }
                    break;
                case ElementType::Image: {
                    if (!el.imageCode.isEmpty()) {
                        // Each code is loaded once per prepare(). A failed load is kept as a null
                        // image, so it is not tried again for every row.
                        if (!codeImages.contains(el.imageCode)) {
                            QByteArray bytes;
                            QImage img;
                            if (sld_LoadImage(el.imageCode, bytes) && !bytes.isEmpty())
                                img.loadFromData(bytes);
                            codeImages.insert(el.imageCode, img);
                        }
                        item.image = codeImages.value(el.imageCode);
                    } else {
                        const QByteArray bytes = value.toByteArray();
                        if (!bytes.isEmpty())
                            item.image.loadFromData(bytes);
                    }
                    if (item.image.isNull()) {
                        logOnce(QStringLiteral("Report %1: image %2 unreadable or missing, left empty")
                                    .arg(place, el.imageCode.isEmpty() ? el.text : el.imageCode));
                        continue;
                    }
                    break;
                }
                default:
                    break;
                }
                page.items.push_back(std::move(item));
            }
        }
    }
    return true;
}

// The device gets zero margins because the layout's margins are already part of the band
// positions. Any paper text but "Letter" gives A4.
QPageLayout ReportEngine::pageLayout() const
{
    const QPageSize size(m_layout.paper == QLatin1String("Letter") ? QPageSize::Letter : QPageSize::A4);
    return QPageLayout(
        size, m_layout.orientation == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void ReportEngine::drawItem(QPainter& painter, const DrawItem& item, double dpmm) const
{
    const ReportElement& el = *item.element;
    const QRectF r(item.rect.x() * dpmm, item.rect.y() * dpmm, item.rect.width() * dpmm, item.rect.height() * dpmm);
    QFont font(el.font.family);
    font.setPointSizeF(el.font.size);
    font.setBold(el.font.bold);
    font.setItalic(el.font.italic);
    switch (el.type) {
    case ElementType::Text:
    case ElementType::Field:
    case ElementType::Expression: {
        int flags = el.align == QLatin1String("right")    ? Qt::AlignRight
                    : el.align == QLatin1String("center") ? Qt::AlignHCenter
                                                          : Qt::AlignLeft;
        flags |= el.valign == QLatin1String("bottom")   ? Qt::AlignBottom
                 : el.valign == QLatin1String("middle") ? Qt::AlignVCenter
                                                        : Qt::AlignTop;
        if (el.wordWrap)
            flags |= Qt::TextWordWrap;
        painter.setFont(font);
        painter.setPen(Qt::black);
        QString text = item.text;
        // CR LF goes first; otherwise the pair would turn into two line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        painter.drawText(r, flags, text);
        break;
    }
    case ElementType::Image: {
        // Keeps the proportions and starts at the top left: a 200 by 100 pixel image in a 40 by 40
        // mm rectangle is drawn 40 by 20 mm.
        const QSizeF fitted = QSizeF(item.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(r.topLeft(), fitted), item.image);
        break;
    }
    case ElementType::Barcode: {
        QString why;
        rep_DrawBarcode(painter, r, el.symbology, item.text, el.showText, font, why);
        break;
    }
    case ElementType::QRCode: {
        QString why;
        if (!rep_DrawQRCode(painter, r, item.text, why))
            sfg_AppLog(QStringLiteral("Report: QR code \"%1\" left empty: %2").arg(item.text, why));
        break;
    }
    case ElementType::Line: {
        // Drawn from corner to corner, so zero height makes a level line. The 0.05 mm minimum,
        // about 1.2 dots at 600 dpi, keeps a width of 0 from becoming Qt's one-pixel pen.
        QPen pen(Qt::black, std::max(0.05, el.lineWidth) * dpmm);
        painter.setPen(pen);
        painter.drawLine(r.topLeft(), r.bottomRight());
        break;
    }
    case ElementType::Box: {
        if (el.lineWidth > 0)
            painter.setPen(QPen(Qt::black, el.lineWidth * dpmm));
        else
            painter.setPen(Qt::NoPen);
        painter.setBrush(el.fill.isEmpty() ? QBrush(Qt::NoBrush) : QBrush(QColor::fromString(el.fill)));
        painter.drawRect(r);
        // The painter goes on to the next items, so the fill must not stay set.
        painter.setBrush(Qt::NoBrush);
        break;
    }
    }
}

void ReportEngine::paintPage(QPainter& painter, int page) const
{
    if (page < 0 || page >= pageCount())
        return;
    // 600 dpi gives 23.62 dots per millimetre. The horizontal resolution scales both directions,
    // so the device needs the same one vertically.
    const double dpmm = painter.device()->logicalDpiX() / 25.4;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const DrawItem& item : m_pages[page].items)
        drawItem(painter, item, dpmm);
    painter.restore();
}

// At 96 dpi an A4 portrait page becomes 794 by 1123 pixels, rounded from 793.70 and 1122.52. A
// page number out of range gives a white sheet.
QImage ReportEngine::pageImage(int page, double dotsPerInch) const
{
    const double dpmm = dotsPerInch / 25.4;
    QImage image(QSize(int(m_layout.pageWidth() * dpmm + 0.5), int(m_layout.pageHeight() * dpmm + 0.5)),
                 QImage::Format_RGB32);
    // Set before the painter begins: paintPage() takes its scale, and Qt its font sizes, from
    // these values.
    image.setDotsPerMeterX(int(dpmm * 1000 + 0.5));
    image.setDotsPerMeterY(int(dpmm * 1000 + 0.5));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page);
    return image;
}

// Prints the pages prepare() left. The page layout must be set before the painter begins, and
// newPage() is called only between pages, so no blank one comes first or last.
bool ReportEngine::print(QPagedPaintDevice& device, QString& error) const
{
    device.setPageLayout(pageLayout());
    QPainter painter;
    if (!painter.begin(&device)) {
        error = QStringLiteral("the output could not be opened");
        return false;
    }
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0 && !device.newPage()) {
            error = QStringLiteral("the output refused a new page");
            painter.end();
            return false;
        }
        paintPage(painter, i);
    }
    // Finishing can fail after all pages were drawn, so its result counts too.
    if (!painter.end()) {
        error = QStringLiteral("the output could not be finished");
        return false;
    }
    return true;
}

bool ReportEngine::writePdf(const QString& path, QString& error) const
{
    {
        // Opening the file by hand first gives the system's reason for a path that cannot be
        // written; print() could only say that the output did not open. The open truncates, so a
        // file already at the path is lost even when printing fails later.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = QStringLiteral("cannot write \"%1\": %2").arg(path, probe.errorString());
            return false;
        }
    }
    bool ok = false;
    {
        // The block ends the writer's life, and with it its hold on the file, before a failed file
        // is removed.
        QPdfWriter writer(path);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("BREVANT Offline Till"));
        writer.setTitle(m_layout.name);
        ok = print(writer, error);
    }
    if (!ok)
        QFile::remove(path);
    return ok;
}

// Texts in drawing order, barcode and QR contents included. Hidden elements made no item and so do
// not appear.
QStringList ReportEngine::pageTexts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pageCount())
        return out;
    for (const DrawItem& item : m_pages[page].items)
        if (!item.text.isEmpty())
            out << item.text;
    return out;
}

} // namespace till
