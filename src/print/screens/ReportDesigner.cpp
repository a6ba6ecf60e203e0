/*
 * Edits a report layout in a dialog: a tree of bands and elements, a property table for the
 * selected one and a live preview over the opened pipelines. m_layout holds the state and the tree
 * items carry only indices into it, so each change alters m_layout first, then calls rebuildTree()
 * and refresh(). refresh() compiles a copy, swaps in a new engine if that one prepares, and
 * refills the table. Typed values pass through setProperty(), which restores the old layout when a
 * value is refused. On closing, done() runs onClose once so the owner can take the layout.
 */
#include "print/screens/ReportDesigner.h"

#include "print/screens/ReportPreview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace till {

namespace {
// Ten significant digits hide binary rounding: a stored 0.30000000000000004 shows as "0.3".
QString num(double d) { return QString::number(d, 'g', 10); }
QString yesNo(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Gives the keys shown for a band, in table order. bandValue and setProperty match on the same
// strings, so a new key has to be added in all three.
QStringList bandProperties(const ReportBand& b)
{
    QStringList keys{QStringLiteral("height"), QStringLiteral("visible")};
    switch (b.type) {
    case BandType::Detail:
        keys << QStringLiteral("pipeline") << QStringLiteral("master") << QStringLiteral("linkMaster")
             << QStringLiteral("linkDetail") << QStringLiteral("columns") << QStringLiteral("columnWidth");
        break;
    case BandType::DetailHeader:
    case BandType::DetailFooter:
        keys << QStringLiteral("pipeline");
        break;
    case BandType::GroupHeader:
        keys << QStringLiteral("group") << QStringLiteral("newPage");
        break;
    case BandType::GroupFooter:
        keys << QStringLiteral("group");
        break;
    default:
        break;
    }
    return keys;
}

// Lists are joined with commas, which toList splits again on editing: links A and B show as "A,B".
// An unknown key gives an empty string.
QString bandValue(const ReportBand& b, const QString& k)
{
    if (k == QLatin1String("height"))
        return num(b.height);
    if (k == QLatin1String("visible"))
        return b.visible;
    if (k == QLatin1String("pipeline"))
        return b.pipeline;
    if (k == QLatin1String("master"))
        return b.master;
    if (k == QLatin1String("linkMaster"))
        return b.linkMaster.join(QLatin1Char(','));
    if (k == QLatin1String("linkDetail"))
        return b.linkDetail.join(QLatin1Char(','));
    if (k == QLatin1String("columns"))
        return QString::number(b.columns);
    if (k == QLatin1String("columnWidth"))
        return num(b.columnWidth);
    if (k == QLatin1String("group"))
        return b.group;
    if (k == QLatin1String("newPage"))
        return yesNo(b.newPage);
    return {};
}

// The keys follow the element's type, so the table offers only what applies: a Line ends with
// lineWidth and visible, while a Box has fill between the two. elementValue and setProperty must
// know each key listed here.
QStringList elementProperties(const ReportElement& e)
{
    QStringList keys{QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                     QStringLiteral("height")};
    switch (e.type) {
    case ElementType::Text:
        keys << QStringLiteral("text");
        break;
    case ElementType::Field:
        keys << QStringLiteral("field");
        break;
    case ElementType::Expression:
    case ElementType::QRCode:
        keys << QStringLiteral("expression");
        break;
    case ElementType::Barcode:
        keys << QStringLiteral("expression") << QStringLiteral("symbology") << QStringLiteral("showText");
        break;
    case ElementType::Image:
        keys << QStringLiteral("field") << QStringLiteral("imageCode");
        break;
    case ElementType::Line:
    case ElementType::Box:
        keys << QStringLiteral("lineWidth");
        if (e.type == ElementType::Box)
            keys << QStringLiteral("fill");
        break;
    }
    // Barcodes, images, lines and boxes get none of the text format, alignment and font keys.
    if (e.type == ElementType::Text || e.type == ElementType::Field || e.type == ElementType::Expression)
        keys << QStringLiteral("format") << QStringLiteral("align") << QStringLiteral("valign")
             << QStringLiteral("wordWrap") << QStringLiteral("fontFamily") << QStringLiteral("fontSize")
             << QStringLiteral("bold") << QStringLiteral("italic");
    keys << QStringLiteral("visible");
    return keys;
}

QString elementValue(const ReportElement& e, const QString& k)
{
    if (k == QLatin1String("name"))
        return e.name;
    if (k == QLatin1String("x"))
        return num(e.x);
    if (k == QLatin1String("y"))
        return num(e.y);
    if (k == QLatin1String("width"))
        return num(e.width);
    if (k == QLatin1String("height"))
        return num(e.height);
    // All three keys share one member. A type lists just one of them, and the key's name tells the
    // user how the text will be read.
    if (k == QLatin1String("text") || k == QLatin1String("field") || k == QLatin1String("expression"))
        return e.text;
    if (k == QLatin1String("symbology"))
        return e.symbology;
    if (k == QLatin1String("showText"))
        return yesNo(e.showText);
    if (k == QLatin1String("imageCode"))
        return e.imageCode;
    if (k == QLatin1String("lineWidth"))
        return num(e.lineWidth);
    if (k == QLatin1String("fill"))
        return e.fill;
    if (k == QLatin1String("format"))
        return e.format;
    if (k == QLatin1String("align"))
        return e.align;
    if (k == QLatin1String("valign"))
        return e.valign;
    if (k == QLatin1String("wordWrap"))
        return yesNo(e.wordWrap);
    if (k == QLatin1String("fontFamily"))
        return e.font.family;
    if (k == QLatin1String("fontSize"))
        return num(e.font.size);
    if (k == QLatin1String("bold"))
        return yesNo(e.font.bold);
    if (k == QLatin1String("italic"))
        return yesNo(e.font.italic);
    if (k == QLatin1String("visible"))
        return e.visible;
    return {};
}

bool toNumber(const QString& v, double& out)
{
    bool ok = false;
    const double d = v.trimmed().toDouble(&ok);
    if (ok)
        out = d;
    return ok;
}
// Takes "true" in any case or a capital "Y". Other text, such as "y", "1" or "yes", counts as
// false, so editing a flag does not fail on its spelling.
bool toFlag(const QString& v)
{
    return v.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v.trimmed() == QLatin1String("Y");
}
// Empty parts are dropped before trimming: "A, B,,C" gives A, B and C, while a part made only of
// spaces stays as an empty entry.
QStringList toList(const QString& v)
{
    QStringList out;
    for (const QString& s : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << s.trimmed();
    return out;
}

QString itemText(const ReportBand& b)
{
    QString t = rep_BandTypeName(b.type);
    if (!b.pipeline.isEmpty())
        t += QLatin1Char(' ') + b.pipeline;
    if (!b.group.isEmpty())
        t += QStringLiteral(" [") + b.group + QLatin1Char(']');
    return t;
}
QString itemText(const ReportElement& e)
{
    QString t = rep_ElementTypeName(e.type);
    // Only the caption is cut to 40 characters; the element keeps its full text.
    if (!e.text.isEmpty())
        t += QLatin1Char(' ') + e.text.left(40);
    return t;
}
} // namespace

// Takes over the layout, builds the widgets and then fills them in order: the tree first, then the
// engine and property table through refresh(), then the zoom. onClose is not set here; the owner
// assigns it before running the dialog.
TReportDesigner::TReportDesigner(ReportLayout layout, const std::array<ReportPipeline, 5>& pipelines,
                                 const std::array<bool, 5>& opened, QWidget* parent)
    : QDialog(parent), m_layout(std::move(layout)), m_pipes(pipelines), m_opened(opened)
{
    setObjectName(QStringLiteral("ppDesigner1"));
    resize(1200, 800);
    auto* root = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    m_bandTypes = new QComboBox;
    // addBand passes the chosen entry to rep_BandTypeFromName, so these strings must be names that
    // function knows. The element list below is tied to rep_ElementTypeFromName in the same way.
    for (const char* t : {"reportHeader", "pageHeader", "groupHeader", "detailHeader", "detail", "detailFooter",
                          "groupFooter", "pageFooter", "reportFooter"})
        m_bandTypes->addItem(QLatin1String(t));
    m_elementTypes = new QComboBox;
    for (const char* t : {"text", "field", "expression", "image", "barcode", "qr", "line", "box"})
        m_elementTypes->addItem(QLatin1String(t));
    auto button = [&](const QString& caption, auto slot) {
        auto* b = new QPushButton(caption);
        connect(b, &QPushButton::clicked, this, slot);
        tools->addWidget(b);
        return b;
    };
    tools->addWidget(m_bandTypes);
    button(QStringLiteral("Add Band"), [this] { addBand(); });
    tools->addWidget(m_elementTypes);
    button(QStringLiteral("Add Element"), [this] { addElement(); });
    button(QStringLiteral("Delete"), [this] { deleteSelected(); });
    button(QStringLiteral("Move Up"), [this] { moveSelected(-1); });
    button(QStringLiteral("Move Down"), [this] { moveSelected(1); });
    tools->addStretch();
    button(QStringLiteral("Close"), [this] { done(QDialog::Accepted); });
    root->addLayout(tools);

    auto* split = new QSplitter(this);
    auto* left = new QWidget;
    auto* leftLay = new QVBoxLayout(left);
    m_tree = new QTreeWidget;
    m_tree->setHeaderLabel(QStringLiteral("Bands and elements"));
    m_properties = new QTableWidget(0, 2);
    m_properties->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    m_properties->horizontalHeader()->setStretchLastSection(true);
    m_properties->verticalHeader()->hide();
    leftLay->addWidget(m_tree, 2);
    leftLay->addWidget(m_properties, 2);
    leftLay->addWidget(new QLabel(kBrevantFunctions));
    m_functions = new QListWidget;
    for (const ReportFunction* f : rep_Registry().inCategory(kBrevantFunctions))
        m_functions->addItem(f->signature);
    leftLay->addWidget(m_functions, 1);
    split->addWidget(left);

    auto* right = new QWidget;
    auto* rightLay = new QVBoxLayout(right);
    m_preview = new ReportPreview;
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_preview);
    scroll->setWidgetResizable(true);
    rightLay->addWidget(scroll, 1);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblProblem"));
    m_status->setWordWrap(true);
    rightLay->addWidget(m_status);
    split->addWidget(right);
    split->setStretchFactor(1, 2);
    root->addWidget(split, 1);

    // Fires for a click and for select() alike, so the table follows the selection either way.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { showProperties(); });
    connect(m_properties, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // showProperties() writes cells too, and m_filling keeps those writes from being taken for
        // edits. Column 0 holds the key, not a value.
        if (m_filling || column != 1)
            return;
        const QString key = m_properties->item(row, 0)->text();
        // After a refusal the table is refilled with the old value, while the message that
        // setProperty put in the status line stays.
        if (!setProperty(key, m_properties->item(row, 1)->text()))
            showProperties();
    });
    rebuildTree();
    refresh();
    m_preview->setZoom(ReportPreview::Zoom::PageWidth);
}

TReportDesigner::~TReportDesigner() = default;

// Builds the tree afresh from m_layout and restores the selection by index. After an insert, a
// removal or a move the old index can mean another item, so those callers select the right one
// afterwards.
void TReportDesigner::rebuildTree()
{
    int band = -1, element = -1;
    selection(band, element);
    m_tree->clear();
    for (size_t bi = 0; bi < m_layout.bands.size(); ++bi) {
        auto* b = new QTreeWidgetItem(m_tree, {itemText(m_layout.bands[bi])});
        // UserRole holds the band index and UserRole + 1 the element index, with -1 for the band
        // itself. Both go stale when the layout's order changes, which is why the whole tree is
        // rebuilt.
        b->setData(0, Qt::UserRole, int(bi));
        b->setData(0, Qt::UserRole + 1, -1);
        for (size_t ei = 0; ei < m_layout.bands[bi].elements.size(); ++ei) {
            auto* e = new QTreeWidgetItem(b, {itemText(m_layout.bands[bi].elements[ei])});
            e->setData(0, Qt::UserRole, int(bi));
            e->setData(0, Qt::UserRole + 1, int(ei));
        }
    }
    m_tree->expandAll();
    if (band >= 0)
        select(band, element);
}

// Gives the selected indices, with element -1 when a band is selected, and false when nothing is
// selected. Only the band index is checked against m_layout, so the tree must match the layout
// before an element index is used.
bool TReportDesigner::selection(int& band, int& element) const
{
    band = element = -1;
    QTreeWidgetItem* item = m_tree ? m_tree->currentItem() : nullptr;
    if (!item)
        return false;
    band = item->data(0, Qt::UserRole).toInt();
    element = item->data(0, Qt::UserRole + 1).toInt();
    return band >= 0 && band < int(m_layout.bands.size());
}

// A band out of range changes nothing. An element out of range falls back to its band, which also
// makes -1 the way to select a band alone.
void TReportDesigner::select(int band, int element)
{
    if (band < 0 || band >= m_tree->topLevelItemCount())
        return;
    QTreeWidgetItem* item = m_tree->topLevelItem(band);
    if (element >= 0 && element < item->childCount())
        item = item->child(element);
    m_tree->setCurrentItem(item);
}

// Refills the table from the selected band or element and leaves it empty when there is none.
// m_filling is set throughout, because each setItem would otherwise come back through cellChanged
// as an edit.
void TReportDesigner::showProperties()
{
    m_filling = true;
    m_properties->setRowCount(0);
    int band, element;
    if (selection(band, element)) {
        const ReportBand& b = m_layout.bands[band];
        QStringList keys;
        QStringList values;
        if (element < 0) {
            keys = bandProperties(b);
            for (const QString& k : keys)
                values << bandValue(b, k);
        } else {
            const ReportElement& e = b.elements[element];
            keys = elementProperties(e);
            for (const QString& k : keys)
                values << elementValue(e, k);
        }
        m_properties->setRowCount(int(keys.size()));
        for (int i = 0; i < keys.size(); ++i) {
            auto* k = new QTableWidgetItem(keys[i]);
            // Without the editable flag the key stays fixed; the edit handler depends on it to
            // find the property.
            k->setFlags(Qt::ItemIsEnabled);
            m_properties->setItem(i, 0, k);
            m_properties->setItem(i, 1, new QTableWidgetItem(values[i]));
        }
    }
    m_filling = false;
}

// Applies one typed value: changes m_layout, writes it out, reads it back and keeps the version
// read. False means the layout is unchanged, and unless nothing was selected the status line gives
// the reason.
bool TReportDesigner::setProperty(const QString& k, const QString& v)
{
    int band, element;
    if (!selection(band, element))
        return false;
    // A full copy, since a refusal may come only after the member has been changed.
    ReportLayout before = m_layout;
    ReportBand& b = m_layout.bands[band];
    bool ok = true;
    double d = 0;
    if (element < 0) {
        if (k == QLatin1String("height"))
            ok = toNumber(v, b.height);
        else if (k == QLatin1String("visible"))
            b.visible = v;
        else if (k == QLatin1String("pipeline"))
            b.pipeline = v.trimmed().toUpper();
        else if (k == QLatin1String("master"))
            b.master = v.trimmed().toUpper();
        else if (k == QLatin1String("linkMaster"))
            b.linkMaster = toList(v);
        else if (k == QLatin1String("linkDetail"))
            b.linkDetail = toList(v);
        else if (k == QLatin1String("columns")) {
            // Read as a number and cut to a whole one, so "2.7" becomes 2.
            ok = toNumber(v, d);
            b.columns = int(d);
        } else if (k == QLatin1String("columnWidth"))
            ok = toNumber(v, b.columnWidth);
        else if (k == QLatin1String("group"))
            b.group = v;
        else if (k == QLatin1String("newPage"))
            b.newPage = toFlag(v);
        else
            ok = false;
    } else {
        ReportElement& e = b.elements[element];
        if (k == QLatin1String("name"))
            e.name = v;
        else if (k == QLatin1String("x"))
            ok = toNumber(v, e.x);
        else if (k == QLatin1String("y"))
            ok = toNumber(v, e.y);
        else if (k == QLatin1String("width"))
            ok = toNumber(v, e.width);
        else if (k == QLatin1String("height"))
            ok = toNumber(v, e.height);
        else if (k == QLatin1String("text") || k == QLatin1String("field") || k == QLatin1String("expression"))
            e.text = v;
        else if (k == QLatin1String("symbology"))
            e.symbology = v.trimmed();
        else if (k == QLatin1String("showText"))
            e.showText = toFlag(v);
        else if (k == QLatin1String("imageCode"))
            e.imageCode = v.trimmed();
        else if (k == QLatin1String("lineWidth"))
            ok = toNumber(v, e.lineWidth);
        else if (k == QLatin1String("fill"))
            e.fill = v.trimmed();
        else if (k == QLatin1String("format"))
            e.format = v;
        else if (k == QLatin1String("align"))
            e.align = v.trimmed();
        else if (k == QLatin1String("valign"))
            e.valign = v.trimmed();
        else if (k == QLatin1String("wordWrap"))
            e.wordWrap = toFlag(v);
        else if (k == QLatin1String("fontFamily"))
            e.font.family = v.trimmed();
        else if (k == QLatin1String("fontSize"))
            ok = toNumber(v, e.font.size);
        else if (k == QLatin1String("bold"))
            e.font.bold = toFlag(v);
        else if (k == QLatin1String("italic"))
            e.font.italic = toFlag(v);
        else if (k == QLatin1String("visible"))
            e.visible = v;
        else
            ok = false;
    }
    // Also undoes a change made before the failure: "abc" for columns has already set it to 0 by
    // this point.
    if (!ok) {
        m_layout = before;
        m_problem = QStringLiteral("%1: \"%2\" is not a value it takes").arg(k, v);
        m_status->setText(m_problem);
        return false;
    }
    // A value the format refuses is not taken: the layout stays one the till can read.
    const QByteArray bytes = rep_WriteLayout(m_layout);
    ReportLayout check;
    QString error;
    if (!rep_ReadLayout(bytes, check, error)) {
        m_layout = before;
        m_problem = error;
        m_status->setText(m_problem);
        return false;
    }
    // Keeps the version read back, so the designer goes on with what a saved layout would load as.
    m_layout = std::move(check);
    m_filling = true;
    rebuildTree();
    m_filling = false;
    refresh();
    return true;
}

// Inserts after the selected band, or at the end without a selection: with band 2 selected the new
// one gets index 3. Its type decides whether it starts with a pipeline or a group.
void TReportDesigner::addBand()
{
    ReportBand b;
    rep_BandTypeFromName(m_bandTypes->currentText(), b.type);
    b.height = 10;
    if (b.type == BandType::Detail || b.type == BandType::DetailHeader || b.type == BandType::DetailFooter) {
        b.pipeline = m_layout.mainPipeline;
        // A detail without a master counts as the main one. The first detail added therefore keeps
        // an empty master, and later ones are tied to the main pipeline. The name below is fixed,
        // so a third detail starts on "SQL02" as well until it is edited.
        for (const ReportBand& other : m_layout.bands)
            if (other.type == BandType::Detail && other.master.isEmpty() && b.type == BandType::Detail) {
                // The main detail exists: the new one follows it over the next pipeline.
                b.master = m_layout.mainPipeline;
                b.pipeline = QStringLiteral("SQL02");
            }
    }
    if (b.type == BandType::GroupHeader || b.type == BandType::GroupFooter)
        b.group = QStringLiteral("1");
    int band, element;
    const int at = selection(band, element) ? band + 1 : int(m_layout.bands.size());
    m_layout.bands.insert(m_layout.bands.begin() + at, b);
    QString error;
    // The result is not tested here, because refresh() compiles a copy and shows the reason if
    // that fails.
    rep_CompileLayout(m_layout, error);
    rebuildTree();
    // rebuildTree() has put the old selection back, so the new band has to be selected explicitly.
    select(at);
    refresh();
}

// Does nothing without a selection, as an element needs a band to go into. It lands after the
// selected element, or at the end of the list when the band itself is selected, with starting
// content for its type.
void TReportDesigner::addElement()
{
    int band, element;
    if (!selection(band, element))
        return;
    ReportElement e;
    rep_ElementTypeFromName(m_elementTypes->currentText(), e.type);
    switch (e.type) {
    case ElementType::Text:
        e.text = QStringLiteral("Text");
        break;
    case ElementType::Field:
    case ElementType::Image: {
        const ReportBand& b = m_layout.bands[band];
        // A band without its own pipeline uses the main one. A new field takes the first column:
        // "SQL01" with columns DocNo and Total gives "SQL01.DocNo", or "SQL01.RecID" when that
        // pipeline is not open or has no columns.
        const QString pipe = b.pipeline.isEmpty() ? m_layout.mainPipeline : b.pipeline;
        const ReportPipeline* p = nullptr;
        for (int n = 0; n < 5; ++n)
            if (m_opened[n] && m_pipes[n].name == pipe)
                p = &m_pipes[n];
        if (e.type == ElementType::Field)
            e.text =
                pipe + QLatin1Char('.') + (p && !p->columns.isEmpty() ? p->columns.first() : QStringLiteral("RecID"));
        else
            e.imageCode = QStringLiteral("IMAGESMALL");
        break;
    }
    case ElementType::Expression:
    case ElementType::Barcode:
    case ElementType::QRCode:
        e.text = QStringLiteral("'0123456789'");
        break;
    case ElementType::Line:
        e.height = 0;
        break;
    default:
        break;
    }
    std::vector<ReportElement>& list = m_layout.bands[band].elements;
    const int at = element >= 0 ? element + 1 : int(list.size());
    list.insert(list.begin() + at, e);
    QString error;
    rep_CompileLayout(m_layout, error);
    rebuildTree();
    select(band, at);
    refresh();
}

// Removes the selected element, or the band with all its elements, without asking. The selection
// then moves to the previous element, or to the band if the first element went. After a band it
// moves to the one now in its place or to the new last one: removing band 2 of bands 0 to 2 gives
// min(2, 1), so band 1.
void TReportDesigner::deleteSelected()
{
    int band, element;
    if (!selection(band, element))
        return;
    if (element >= 0)
        m_layout.bands[band].elements.erase(m_layout.bands[band].elements.begin() + element);
    else
        m_layout.bands.erase(m_layout.bands.begin() + band);
    rebuildTree();
    if (element > 0)
        select(band, element - 1);
    else if (band > 0 || (band == 0 && !m_layout.bands.empty()))
        select(std::min(band, int(m_layout.bands.size()) - 1));
    refresh();
}

// Swaps the selected item with its neighbour, by being -1 for up and 1 for down. Elements stay
// within their band, and a move past either end does nothing.
void TReportDesigner::moveSelected(int by)
{
    int band, element;
    if (!selection(band, element))
        return;
    if (element >= 0) {
        auto& list = m_layout.bands[band].elements;
        const int to = element + by;
        if (to < 0 || to >= int(list.size()))
            return;
        std::swap(list[element], list[to]);
        // The rebuild selects the old index, which now holds the neighbour; select() then follows
        // the item that moved.
        rebuildTree();
        select(band, to);
    } else {
        const int to = band + by;
        if (to < 0 || to >= int(m_layout.bands.size()))
            return;
        std::swap(m_layout.bands[band], m_layout.bands[to]);
        rebuildTree();
        select(to);
    }
    refresh();
}

// Brings the preview, status line and property table into step with m_layout. A layout that does
// not compile or prepare leaves the last working engine in the preview and shows the reason, so
// editing can go on.
void TReportDesigner::refresh()
{
    m_problem.clear();
    QString error;
    // Compiling works on a copy, so a failed attempt leaves m_layout as the user edited it.
    ReportLayout compiled = m_layout;
    if (!rep_CompileLayout(compiled, error)) {
        m_problem = error;
    } else {
        auto engine = std::make_unique<ReportEngine>(compiled);
        for (int n = 0; n < 5; ++n)
            if (m_opened[n])
                engine->setPipeline(m_pipes[n]);
        if (engine->prepare(error)) {
            // The preview lets go first, because the move destroys the old engine and would leave
            // the preview pointing at it.
            m_preview->setEngine(nullptr);
            m_engine = std::move(engine);
            m_preview->setEngine(m_engine.get());
        } else {
            m_problem = error;
        }
    }
    m_status->setText(m_problem);
    showProperties();
}

// Sees only keys the focused child has not used. With the tree or the table focused, the paging
// keys may move within that list instead of turning the preview's page.
void TReportDesigner::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageDown:
        m_preview->nextPage();
        return;
    case Qt::Key_PageUp:
        m_preview->priorPage();
        return;
    case Qt::Key_Home:
        m_preview->firstPage();
        return;
    case Qt::Key_End:
        m_preview->lastPage();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// The Close button and Escape, through QDialog::reject(), both end here. onClose runs before the
// dialog ends, while the layout can still be read, and m_closing is set first so that a second
// done() does not run it again.
void TReportDesigner::done(int r)
{
    if (!m_closing) {
        m_closing = true;
        if (onClose)
            onClose(*this);
    }
    QDialog::done(r);
}

} // namespace till
