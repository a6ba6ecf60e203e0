/*
 * Turns the JSON text of a report layout into a checked, compiled ReportLayout and writes one
 * back. rep_ReadLayout parses the bytes, copies each property through a Reader that keeps the
 * first failure, then hands the result to rep_CompileLayout. That step checks rules spanning
 * several properties and fills in the parsed expressions, on which fields() and pipelines()
 * depend. rep_WriteLayout stores only the source texts, so expressions are compiled again on the
 * next read. rep_BuiltInLayout assembles a plain table layout in code and passes it through the
 * same compile step.
 */
#include "print/report/ReportLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace till {

namespace {
struct NamedBand {
    BandType type;
    const char* name;
};
// These names are the values of "type" in the JSON, used for both reading and writing and quoted
// in error messages. Renaming one makes layouts already saved with it unreadable, and a band type
// without a row here would be written with an empty name that the reader refuses.
const NamedBand kBandNames[] = {
    {BandType::ReportHeader, "reportHeader"},
    {BandType::PageHeader, "pageHeader"},
    {BandType::GroupHeader, "groupHeader"},
    {BandType::DetailHeader, "detailHeader"},
    {BandType::Detail, "detail"},
    {BandType::DetailFooter, "detailFooter"},
    {BandType::GroupFooter, "groupFooter"},
    {BandType::PageFooter, "pageFooter"},
    {BandType::ReportFooter, "reportFooter"},
};
struct NamedElement {
    ElementType type;
    const char* name;
};
// Works like the band table: one row per element type, searched in both directions. The spelling
// here is part of the file format.
const NamedElement kElementNames[] = {
    {ElementType::Text, "text"},   {ElementType::Field, "field"},     {ElementType::Expression, "expression"},
    {ElementType::Image, "image"}, {ElementType::Barcode, "barcode"}, {ElementType::QRCode, "qr"},
    {ElementType::Line, "line"},   {ElementType::Box, "box"},
};
// Upper bound for each position and size read from JSON. Margins, font size and line width have
// tighter bounds of their own where they are read.
constexpr double kMaxMillimetres = 2000;
// Both count limits are applied while reading JSON; rep_CompileLayout does not repeat them for a
// layout built in code.
constexpr int kMaxBands = 200;
constexpr int kMaxElements = 2000;

// Checked in rep_CompileLayout rather than in the reader, so the list also covers layouts that
// were built in code. The comparison is case-sensitive: "EAN13" is refused.
const QStringList kSymbologies{QStringLiteral("code128"),    QStringLiteral("code39"), QStringLiteral("ean13"),
                               QStringLiteral("ean8"),       QStringLiteral("upca"),   QStringLiteral("itf"),
                               QStringLiteral("datamatrix"), QStringLiteral("pdf417")};

// Accepts SQL01 to SQL05 in capitals; "sql01", "SQL06" and an empty name fail.
bool validPipeline(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^SQL0[1-5]$"));
    return re.match(name).hasMatch();
}

// Reads one object against the keys it may hold; the first failure names its place.
class Reader {
public:
    // Doubles as the failure flag. fail() puts ": " into each message, so a recorded failure can
    // never look like an empty, successful state.
    QString error;
    bool failed() const { return !error.isEmpty(); }
    void fail(const QString& place, const QString& what)
    {
        if (error.isEmpty())
            error = place + QStringLiteral(": ") + what;
    }
    // Refuses misspelt keys, which would otherwise fall back to a default unnoticed: "widht" would
    // leave an element at the default width of 30.
    void allowOnly(const QJsonObject& o, const QString& place, const QStringList& keys)
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!keys.contains(it.key()))
                fail(place, QStringLiteral("unknown property \"%1\"").arg(it.key()));
    }
    // A missing key and an explicit null both give the fallback. A value of another type records
    // the failure and returns an empty text, so the caller can go on without checking each call.
    QString text(const QJsonObject& o, const char* key, const QString& place, const QString& fallback = QString())
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isString())
            fail(place, QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
        return v.toString();
    }
    // The bounds are inclusive. A value outside them is still returned, but the recorded failure
    // makes rep_ReadLayout throw the whole layout away at the end.
    double number(const QJsonObject& o, const char* key, const QString& place, double fallback, double min, double max)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isDouble()) {
            fail(place, QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
            return fallback;
        }
        const double d = v.toDouble();
        if (d < min || d > max)
            fail(place, QStringLiteral("\"%1\" must lie between %2 and %3").arg(QLatin1String(key)).arg(min).arg(max));
        return d;
    }
    // Takes only JSON true and false; 0, 1 or "true" count as failures, not as converted values.
    bool flag(const QJsonObject& o, const char* key, const QString& place, bool fallback)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return fallback;
        if (!v.isBool())
            fail(place, QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
        return v.toBool();
    }
    // An absent list is an empty list. One item that isn't a text fails the whole property, though
    // the loop still runs to the end.
    QStringList texts(const QJsonObject& o, const char* key, const QString& place)
    {
        QStringList out;
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return out;
        if (!v.isArray()) {
            fail(place, QStringLiteral("\"%1\" must be a list of texts").arg(QLatin1String(key)));
            return out;
        }
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isString())
                fail(place, QStringLiteral("\"%1\" must be a list of texts").arg(QLatin1String(key)));
            out << item.toString();
        }
        return out;
    }
};

// Returns null when the text doesn't parse. The message joins the place, the property and the
// parser's reason, as in: bands[0] (groupHeader) group "SQL01.": reason. An error already present
// is kept, so callers must start with an empty one.
std::shared_ptr<ReportExpression> compile(const QString& text, const QString& place, const char* what,
                                          const ReportFunctionRegistry& registry, QString& error)
{
    QString reason;
    auto e = ReportExpression::parse(text, reason, registry);
    if (!e && error.isEmpty())
        error = place + QStringLiteral(" ") + QLatin1String(what) + QStringLiteral(" \"") + text +
                QStringLiteral("\": ") + reason;
    return e;
}

// Gives "bands[2] (detail)" for the third band. rep_ReadLayout builds the same wording by hand, so
// a message reads alike whichever stage refuses the layout.
QString bandPlace(size_t i, const ReportBand& b)
{
    return QStringLiteral("bands[%1] (%2)").arg(i).arg(rep_BandTypeName(b.type));
}
// Extends the band's place, for example to "bands[2] (detail).elements[0] (field)". Both indexes
// count from 0, as in the JSON arrays.
QString elementPlace(size_t bi, const ReportBand& b, size_t ei, const ReportElement& e)
{
    return bandPlace(bi, b) + QStringLiteral(".elements[%1] (%2)").arg(ei).arg(rep_ElementTypeName(e.type));
}
} // namespace

// Gives an empty text for a value that has no row in the table.
QString rep_BandTypeName(BandType type)
{
    for (const NamedBand& n : kBandNames)
        if (n.type == type)
            return QLatin1String(n.name);
    return {};
}

QString rep_ElementTypeName(ElementType type)
{
    for (const NamedElement& n : kElementNames)
        if (n.type == type)
            return QLatin1String(n.name);
    return {};
}

// The match is case-sensitive. On failure `type` keeps the value it had, so the caller has to look
// at the result before using it.
bool rep_BandTypeFromName(const QString& name, BandType& type)
{
    for (const NamedBand& n : kBandNames)
        if (name == QLatin1String(n.name)) {
            type = n.type;
            return true;
        }
    return false;
}

bool rep_ElementTypeFromName(const QString& name, ElementType& type)
{
    for (const NamedElement& n : kElementNames)
        if (name == QLatin1String(n.name)) {
            type = n.type;
            return true;
        }
    return false;
}

// Width in millimetres after turning the page. Any paper but "Letter" measures as A4 and any
// orientation but "landscape" as portrait, so A4 landscape gives 297 here and 210 from
// pageHeight().
double ReportLayout::pageWidth() const
{
    const double w = paper == QLatin1String("Letter") ? 215.9 : 210.0;
    const double h = paper == QLatin1String("Letter") ? 279.4 : 297.0;
    return orientation == QLatin1String("landscape") ? h : w;
}

double ReportLayout::pageHeight() const
{
    const double w = paper == QLatin1String("Letter") ? 215.9 : 210.0;
    const double h = paper == QLatin1String("Letter") ? 279.4 : 297.0;
    return orientation == QLatin1String("landscape") ? w : h;
}

// Lists each pipeline once, the main one first, then those read by expressions and links, then
// those named by bands. Expressions only count once rep_CompileLayout has run; before that their
// pointers are null and fields() returns the link fields alone.
QStringList ReportLayout::pipelines() const
{
    QStringList out;
    auto add = [&out](const QString& p) {
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    };
    add(mainPipeline);
    // Keeps the part before the first dot: "SQL02.Name" adds "SQL02".
    for (const QString& f : fields())
        add(f.section(QLatin1Char('.'), 0, 0));
    for (const ReportBand& b : bands) {
        add(b.pipeline);
        add(b.master);
    }
    return out;
}

// Collects each "pipeline.column" once, in band order. Needs a compiled layout to see the fields
// inside expressions.
QStringList ReportLayout::fields() const
{
    QStringList out;
    auto add = [&out](const std::shared_ptr<ReportExpression>& e) {
        // An expression is null when its property is blank or doesn't apply to that band or
        // element, which is normal and adds nothing.
        if (!e)
            return;
        for (const QString& f : e->fields())
            if (!out.contains(f))
                out << f;
    };
    for (const ReportBand& b : bands) {
        add(b.groupExpr);
        add(b.visibleExpr);
        // Link columns count as read even if no element prints them. linkDetail names columns of
        // the band's own pipeline and linkMaster columns of its master: pipeline SQL02, master
        // SQL01 and a link on "Id" add SQL02.Id and SQL01.Id.
        for (const QString& f : b.linkDetail)
            if (!out.contains(b.pipeline + QLatin1Char('.') + f))
                out << b.pipeline + QLatin1Char('.') + f;
        for (const QString& f : b.linkMaster)
            if (!out.contains(b.master + QLatin1Char('.') + f))
                out << b.master + QLatin1Char('.') + f;
        for (const ReportElement& e : b.elements) {
            add(e.valueExpr);
            add(e.visibleExpr);
        }
    }
    return out;
}

// Stops at the first rule broken and describes it in `error`. Old expressions are reset before new
// ones are compiled, so it can be run again after a layout was changed. On failure the layout may
// be partly compiled, with later bands untouched, and should not be used; rep_ReadLayout replaces
// it with an empty one.
bool rep_CompileLayout(ReportLayout& layout, QString& error, const ReportFunctionRegistry& registry)
{
    // The check after the element switch below treats any text in `error` as a compile failure, so
    // a leftover message from the caller would fail a good layout.
    error.clear();
    // A4 portrait with margins of 10 leaves 297 - 10 - 10 = 277 mm for bands.
    const double printableHeight = layout.pageHeight() - layout.marginTop - layout.marginBottom;
    if (printableHeight <= 0 || layout.pageWidth() - layout.marginLeft - layout.marginRight <= 0) {
        error = QStringLiteral("page: the margins leave no room to print");
        return false;
    }
    if (!validPipeline(layout.mainPipeline)) {
        error = QStringLiteral("mainPipeline: \"%1\" is not a pipeline (SQL01 to SQL05)").arg(layout.mainPipeline);
        return false;
    }
    // Sums the heights of all page headers and footers, since they share one page; the total is
    // checked after the loop.
    double pageBands = 0;
    int mainDetails = 0;
    for (size_t bi = 0; bi < layout.bands.size(); ++bi) {
        ReportBand& b = layout.bands[bi];
        const QString place = bandPlace(bi, b);
        if (b.type == BandType::PageHeader || b.type == BandType::PageFooter)
            pageBands += b.height;
        if (b.height > printableHeight) {
            error = place + QStringLiteral(": the band is taller than the page's printable height");
            return false;
        }
        b.groupExpr.reset();
        b.visibleExpr.reset();
        // These three kinds belong to the rows of one pipeline and can't do without it. Other
        // bands may leave "pipeline" empty, and it isn't checked for them.
        const bool detailKind =
            b.type == BandType::Detail || b.type == BandType::DetailHeader || b.type == BandType::DetailFooter;
        if (detailKind && !validPipeline(b.pipeline)) {
            error = place + QStringLiteral(": \"pipeline\" must name SQL01 to SQL05");
            return false;
        }
        if (b.type == BandType::Detail) {
            // An empty master marks the top-level detail, which has to run over the main pipeline.
            // A layout can hold one such band or none; further details must name a master.
            if (b.master.isEmpty()) {
                if (b.pipeline != layout.mainPipeline) {
                    error = place + QStringLiteral(": a detail without a master must run over the main pipeline ") +
                            layout.mainPipeline;
                    return false;
                }
                if (++mainDetails > 1) {
                    error = place + QStringLiteral(": only one detail band runs over the main pipeline");
                    return false;
                }
            } else {
                if (!validPipeline(b.master) || b.master == b.pipeline) {
                    error = place + QStringLiteral(": \"master\" must name another pipeline (SQL01 to SQL05)");
                    return false;
                }
                // Master and detail fields are given as two parallel lists, so a difference in
                // length would leave a field without a partner. Two empty lists pass.
                if (b.linkMaster.size() != b.linkDetail.size()) {
                    error = place + QStringLiteral(": \"linkMaster\" and \"linkDetail\" must name as many fields");
                    return false;
                }
            }
            // Repeats the reader's range, because layouts built in code reach this point without
            // passing through the reader.
            if (b.columns < 1 || b.columns > 20) {
                error = place + QStringLiteral(": \"columns\" must lie between 1 and 20");
                return false;
            }
        }
        // Both group bands need an expression that parses, unlike "visible", where blank is
        // allowed. The header and the footer each compile their own copy.
        if (b.type == BandType::GroupHeader || b.type == BandType::GroupFooter) {
            b.groupExpr = compile(b.group, place, "group", registry, error);
            if (!b.groupExpr)
                return false;
        }
        // Blank leaves visibleExpr null, meaning there is no condition. Otherwise the result is
        // assigned inside the test, and a null result ends the compile with `error` already set.
        if (!b.visible.trimmed().isEmpty() && !(b.visibleExpr = compile(b.visible, place, "visible", registry, error)))
            return false;
        for (size_t ei = 0; ei < b.elements.size(); ++ei) {
            ReportElement& e = b.elements[ei];
            const QString eplace = elementPlace(bi, b, ei, e);
            e.valueExpr.reset();
            e.visibleExpr.reset();
            switch (e.type) {
            case ElementType::Field: {
                // Narrower than the expression language: just a pipeline and a plain column name.
                // "SQL01.TotalIncl" passes, while "SQL01.[Net total]" or a calculation has to be
                // an expression element.
                static const QRegularExpression re(QStringLiteral("^SQL0[1-5]\\.[A-Za-z_][A-Za-z0-9_]*$"));
                if (!re.match(e.text).hasMatch()) {
                    error = eplace +
                            QStringLiteral(": \"field\" must name a pipeline field such as SQL01.TotalIncl, not \"%1\"")
                                .arg(e.text);
                    return false;
                }
                e.valueExpr = compile(e.text, eplace, "field", registry, error);
                break;
            }
            case ElementType::Expression:
            case ElementType::Barcode:
            case ElementType::QRCode:
                e.valueExpr = compile(e.text, eplace, "expression", registry, error);
                break;
            case ElementType::Image:
                // Comparing the two blank tests refuses both bad cases at once: neither given
                // (true == true) and both given (false == false). Exactly one source remains.
                if (e.text.trimmed().isEmpty() == e.imageCode.trimmed().isEmpty()) {
                    error = eplace + QStringLiteral(": an image names either a blob \"field\" or an \"imageCode\"");
                    return false;
                }
                // An image named by its imageCode keeps a null valueExpr.
                if (!e.text.trimmed().isEmpty())
                    e.valueExpr = compile(e.text, eplace, "field", registry, error);
                break;
            // Texts, lines and boxes print without a value expression, so valueExpr stays null for
            // them.
            default:
                break;
            }
            // Catches a failed compile from any case above; those cases don't test the returned
            // pointer themselves.
            if (!error.isEmpty())
                return false;
            if (e.type == ElementType::Barcode && !kSymbologies.contains(e.symbology)) {
                error = eplace + QStringLiteral(": unknown symbology \"%1\"").arg(e.symbology);
                return false;
            }
            if (!e.visible.trimmed().isEmpty() &&
                !(e.visibleExpr = compile(e.visible, eplace, "visible", registry, error)))
                return false;
        }
    }
    // Each band may fit alone and still fill the page together: with 277 mm printable, a header of
    // 150 and a footer of 127 are refused. Equality fails too, as no room would be left for a
    // detail row.
    if (pageBands >= printableHeight) {
        error = QStringLiteral("bands: the page header and footer leave no room on the page");
        return false;
    }
    return true;
}

// On failure `layout` is a default one and `error` holds the first reason; the caller's previous
// content is gone in either case, because it is reset before anything is checked.
bool rep_ReadLayout(const QByteArray& bytes, ReportLayout& layout, QString& error,
                    const ReportFunctionRegistry& registry)
{
    layout = ReportLayout();
    error.clear();
    // Tested before parsing, so no time or memory goes into building a document from an oversized
    // input.
    if (bytes.size() > kMaxLayoutBytes) {
        error = QStringLiteral("layout: %1 bytes is past the largest layout of %2 bytes")
                    .arg(bytes.size())
                    .arg(kMaxLayoutBytes);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("layout: not JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!doc.isObject()) {
        error = QStringLiteral("layout: not a JSON object");
        return false;
    }
    const QJsonObject root = doc.object();
    Reader r;
    // Format and version are tested ahead of the property names. A file of another kind or version
    // then gets that as its reason, not a complaint about some unknown property.
    if (root.value(QStringLiteral("format")).toString() != kLayoutFormat) {
        error = QStringLiteral("format: \"%1\" is not a layout of the format %2")
                    .arg(root.value(QStringLiteral("format")).toVariant().toString(), kLayoutFormat);
        return false;
    }
    // The type test refuses a version written as a text, and comparing as a double keeps a
    // fractional version from being rounded to the known one.
    if (!root.value(QStringLiteral("version")).isDouble() ||
        root.value(QStringLiteral("version")).toDouble() != kLayoutVersion) {
        error = QStringLiteral("version: version %1 is not known (this till reads version %2)")
                    .arg(root.value(QStringLiteral("version")).toVariant().toString())
                    .arg(kLayoutVersion);
        return false;
    }
    r.allowOnly(root, QStringLiteral("layout"),
                {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("name"), QStringLiteral("page"),
                 QStringLiteral("mainPipeline"), QStringLiteral("bands")});
    layout.name = r.text(root, "name", QStringLiteral("name"));
    layout.mainPipeline = r.text(root, "mainPipeline", QStringLiteral("mainPipeline"), QStringLiteral("SQL01"));

    // Without "page" this is an empty object, so each value below takes its fallback: A4,
    // portrait, margins of 10.
    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
    r.allowOnly(page, QStringLiteral("page"),
                {QStringLiteral("paper"), QStringLiteral("orientation"), QStringLiteral("marginLeft"),
                 QStringLiteral("marginTop"), QStringLiteral("marginRight"), QStringLiteral("marginBottom")});
    layout.paper = r.text(page, "paper", QStringLiteral("page"), QStringLiteral("A4"));
    if (layout.paper != QLatin1String("A4") && layout.paper != QLatin1String("Letter"))
        r.fail(QStringLiteral("page"), QStringLiteral("paper \"%1\" is not A4 or Letter").arg(layout.paper));
    layout.orientation = r.text(page, "orientation", QStringLiteral("page"), QStringLiteral("portrait"));
    if (layout.orientation != QLatin1String("portrait") && layout.orientation != QLatin1String("landscape"))
        r.fail(QStringLiteral("page"),
               QStringLiteral("orientation \"%1\" is not portrait or landscape").arg(layout.orientation));
    // With at most 100 per side, even the narrowest page edge, 210 mm on A4, keeps 10 mm. The
    // margin test in rep_CompileLayout therefore matters for layouts that don't come from JSON.
    layout.marginLeft = r.number(page, "marginLeft", QStringLiteral("page"), 10, 0, 100);
    layout.marginTop = r.number(page, "marginTop", QStringLiteral("page"), 10, 0, 100);
    layout.marginRight = r.number(page, "marginRight", QStringLiteral("page"), 10, 0, 100);
    layout.marginBottom = r.number(page, "marginBottom", QStringLiteral("page"), 10, 0, 100);

    const QJsonValue bandsValue = root.value(QStringLiteral("bands"));
    if (!bandsValue.isArray())
        r.fail(QStringLiteral("bands"), QStringLiteral("a list of bands is required"));
    const QJsonArray bands = bandsValue.toArray();
    if (bands.size() > kMaxBands)
        r.fail(QStringLiteral("bands"),
               QStringLiteral("%1 bands is past the limit of %2").arg(bands.size()).arg(kMaxBands));
    int elementCount = 0;
    // The failure test in the condition skips the bands altogether if the page or the band list
    // was already refused, and stops after the first bad band.
    for (int bi = 0; bi < bands.size() && !r.failed(); ++bi) {
        QString place = QStringLiteral("bands[%1]").arg(bi);
        if (!bands.at(bi).isObject()) {
            r.fail(place, QStringLiteral("a band must be an object"));
            break;
        }
        const QJsonObject bo = bands.at(bi).toObject();
        ReportBand band;
        const QString typeName = bo.value(QStringLiteral("type")).toString();
        if (!rep_BandTypeFromName(typeName, band.type)) {
            r.fail(place, QStringLiteral("unknown band \"%1\"").arg(typeName));
            break;
        }
        // From here on messages name the type as well, matching bandPlace(). It can't be added
        // sooner, as the type has only now been recognised.
        place += QStringLiteral(" (%1)").arg(typeName);
        r.allowOnly(bo, place,
                    {QStringLiteral("type"), QStringLiteral("height"), QStringLiteral("pipeline"),
                     QStringLiteral("master"), QStringLiteral("linkMaster"), QStringLiteral("linkDetail"),
                     QStringLiteral("group"), QStringLiteral("newPage"), QStringLiteral("columns"),
                     QStringLiteral("columnWidth"), QStringLiteral("visible"), QStringLiteral("elements")});
        band.height = r.number(bo, "height", place, 6, 0, kMaxMillimetres);
        band.pipeline = r.text(bo, "pipeline", place);
        band.master = r.text(bo, "master", place);
        band.linkMaster = r.texts(bo, "linkMaster", place);
        band.linkDetail = r.texts(bo, "linkDetail", place);
        band.group = r.text(bo, "group", place);
        band.newPage = r.flag(bo, "newPage", place, false);
        band.columns = int(r.number(bo, "columns", place, 1, 1, 20));
        band.columnWidth = r.number(bo, "columnWidth", place, 0, 0, kMaxMillimetres);
        band.visible = r.text(bo, "visible", place);
        const QJsonArray elements = bo.value(QStringLiteral("elements")).toArray();
        // Runs across all bands, so the limit holds for the whole layout: two bands of 1200
        // elements each fail at the second one.
        elementCount += int(elements.size());
        if (elementCount > kMaxElements)
            r.fail(place, QStringLiteral("more than %1 elements in the layout").arg(kMaxElements));
        for (int ei = 0; ei < elements.size() && !r.failed(); ++ei) {
            QString eplace = place + QStringLiteral(".elements[%1]").arg(ei);
            // An entry that isn't an object becomes an empty one, and the missing type then fails
            // as an unknown element.
            const QJsonObject eo = elements.at(ei).toObject();
            ReportElement e;
            const QString etype = eo.value(QStringLiteral("type")).toString();
            if (!rep_ElementTypeFromName(etype, e.type)) {
                r.fail(eplace, QStringLiteral("unknown element \"%1\"").arg(etype));
                break;
            }
            eplace += QStringLiteral(" (%1)").arg(etype);
            r.allowOnly(eo, eplace,
                        {QStringLiteral("type"),      QStringLiteral("name"),       QStringLiteral("x"),
                         QStringLiteral("y"),         QStringLiteral("width"),      QStringLiteral("height"),
                         QStringLiteral("font"),      QStringLiteral("align"),      QStringLiteral("valign"),
                         QStringLiteral("wordWrap"),  QStringLiteral("format"),     QStringLiteral("text"),
                         QStringLiteral("field"),     QStringLiteral("expression"), QStringLiteral("visible"),
                         QStringLiteral("imageCode"), QStringLiteral("symbology"),  QStringLiteral("showText"),
                         QStringLiteral("lineWidth"), QStringLiteral("fill")});
            e.name = r.text(eo, "name", eplace);
            e.x = r.number(eo, "x", eplace, 0, 0, kMaxMillimetres);
            e.y = r.number(eo, "y", eplace, 0, 0, kMaxMillimetres);
            e.width = r.number(eo, "width", eplace, 30, 0, kMaxMillimetres);
            e.height = r.number(eo, "height", eplace, 5, 0, kMaxMillimetres);
            const QJsonObject font = eo.value(QStringLiteral("font")).toObject();
            r.allowOnly(
                font, eplace + QStringLiteral(".font"),
                {QStringLiteral("family"), QStringLiteral("size"), QStringLiteral("bold"), QStringLiteral("italic")});
            // `e` is freshly made, so family and size fall back to the defaults declared with the
            // element's font and aren't repeated here.
            e.font.family = r.text(font, "family", eplace, e.font.family);
            e.font.size = r.number(font, "size", eplace, e.font.size, 1, 200);
            e.font.bold = r.flag(font, "bold", eplace, false);
            e.font.italic = r.flag(font, "italic", eplace, false);
            e.align = r.text(eo, "align", eplace, QStringLiteral("left"));
            if (!QStringList{QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")}.contains(
                    e.align))
                r.fail(eplace, QStringLiteral("align \"%1\" is not left, center or right").arg(e.align));
            e.valign = r.text(eo, "valign", eplace, QStringLiteral("top"));
            if (!QStringList{QStringLiteral("top"), QStringLiteral("middle"), QStringLiteral("bottom")}.contains(
                    e.valign))
                r.fail(eplace, QStringLiteral("valign \"%1\" is not top, middle or bottom").arg(e.valign));
            e.wordWrap = r.flag(eo, "wordWrap", eplace, false);
            e.format = r.text(eo, "format", eplace);
            e.visible = r.text(eo, "visible", eplace);
            e.imageCode = r.text(eo, "imageCode", eplace);
            e.symbology = r.text(eo, "symbology", eplace, QStringLiteral("code128"));
            e.showText = r.flag(eo, "showText", eplace, true);
            e.lineWidth = r.number(eo, "lineWidth", eplace, 0.3, 0, 20);
            e.fill = r.text(eo, "fill", eplace);
            // Empty is allowed and skips the check; any other value must be a colour name Qt
            // understands, such as "red" or "#ff0000".
            if (!e.fill.isEmpty() && !QColor::isValidColorName(e.fill))
                r.fail(eplace, QStringLiteral("fill \"%1\" is not a colour").arg(e.fill));
            // Three JSON keys end up in the one member `text`, chosen by type. rep_WriteLayout has
            // to mirror this choice, and a new element type needs a case in both.
            switch (e.type) {
            case ElementType::Text:
                e.text = r.text(eo, "text", eplace);
                break;
            case ElementType::Field:
            case ElementType::Image:
                e.text = r.text(eo, "field", eplace);
                // Only a field element is refused here. An image may leave "field" out in favour
                // of "imageCode", which rep_CompileLayout decides once both are known.
                if (e.type == ElementType::Field && e.text.isEmpty())
                    r.fail(eplace, QStringLiteral("\"field\" is required"));
                break;
            case ElementType::Expression:
            case ElementType::Barcode:
            case ElementType::QRCode:
                e.text = r.text(eo, "expression", eplace);
                if (e.text.trimmed().isEmpty())
                    r.fail(eplace, QStringLiteral("\"expression\" is required"));
                break;
            default:
                break;
            }
            band.elements.push_back(std::move(e));
        }
        layout.bands.push_back(std::move(band));
    }
    if (r.failed()) {
        error = r.error;
        // Drops the bands and values read before the failure, so no caller can print half a
        // layout.
        layout = ReportLayout();
        return false;
    }
    // Has to come last: its checks compare bands with the page size, the margins and the main
    // pipeline, which must all have been read.
    if (!rep_CompileLayout(layout, error, registry)) {
        layout = ReportLayout();
        return false;
    }
    return true;
}

// Leaves out many values that equal the reader's fallback, such as one column, newPage false or
// valign "top"; reading them back gives the same result. If a fallback in rep_ReadLayout changes,
// the matching condition here must change too, or omitted values would come back different.
QByteArray rep_WriteLayout(const ReportLayout& layout)
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), kLayoutFormat);
    root.insert(QStringLiteral("version"), kLayoutVersion);
    if (!layout.name.isEmpty())
        root.insert(QStringLiteral("name"), layout.name);
    root.insert(QStringLiteral("mainPipeline"), layout.mainPipeline);
    QJsonObject page;
    page.insert(QStringLiteral("paper"), layout.paper);
    page.insert(QStringLiteral("orientation"), layout.orientation);
    page.insert(QStringLiteral("marginLeft"), layout.marginLeft);
    page.insert(QStringLiteral("marginTop"), layout.marginTop);
    page.insert(QStringLiteral("marginRight"), layout.marginRight);
    page.insert(QStringLiteral("marginBottom"), layout.marginBottom);
    root.insert(QStringLiteral("page"), page);
    QJsonArray bands;
    for (const ReportBand& b : layout.bands) {
        QJsonObject bo;
        bo.insert(QStringLiteral("type"), rep_BandTypeName(b.type));
        bo.insert(QStringLiteral("height"), b.height);
        if (!b.pipeline.isEmpty())
            bo.insert(QStringLiteral("pipeline"), b.pipeline);
        if (!b.master.isEmpty())
            bo.insert(QStringLiteral("master"), b.master);
        if (!b.linkMaster.isEmpty())
            bo.insert(QStringLiteral("linkMaster"), QJsonArray::fromStringList(b.linkMaster));
        if (!b.linkDetail.isEmpty())
            bo.insert(QStringLiteral("linkDetail"), QJsonArray::fromStringList(b.linkDetail));
        if (!b.group.isEmpty())
            bo.insert(QStringLiteral("group"), b.group);
        if (b.newPage)
            bo.insert(QStringLiteral("newPage"), true);
        if (b.columns != 1)
            bo.insert(QStringLiteral("columns"), b.columns);
        if (b.columnWidth > 0)
            bo.insert(QStringLiteral("columnWidth"), b.columnWidth);
        if (!b.visible.isEmpty())
            bo.insert(QStringLiteral("visible"), b.visible);
        QJsonArray elements;
        for (const ReportElement& e : b.elements) {
            QJsonObject eo;
            eo.insert(QStringLiteral("type"), rep_ElementTypeName(e.type));
            if (!e.name.isEmpty())
                eo.insert(QStringLiteral("name"), e.name);
            eo.insert(QStringLiteral("x"), e.x);
            eo.insert(QStringLiteral("y"), e.y);
            eo.insert(QStringLiteral("width"), e.width);
            eo.insert(QStringLiteral("height"), e.height);
            // Font, alignment, wrapping and format are written just for elements that draw text.
            // Any such settings on an image, QR code, line or box are lost on saving and return as
            // defaults.
            const bool drawsText = e.type == ElementType::Text || e.type == ElementType::Field ||
                                   e.type == ElementType::Expression || e.type == ElementType::Barcode;
            if (drawsText) {
                QJsonObject font;
                font.insert(QStringLiteral("family"), e.font.family);
                font.insert(QStringLiteral("size"), e.font.size);
                if (e.font.bold)
                    font.insert(QStringLiteral("bold"), true);
                if (e.font.italic)
                    font.insert(QStringLiteral("italic"), true);
                eo.insert(QStringLiteral("font"), font);
                eo.insert(QStringLiteral("align"), e.align);
                if (e.valign != QLatin1String("top"))
                    eo.insert(QStringLiteral("valign"), e.valign);
                if (e.wordWrap)
                    eo.insert(QStringLiteral("wordWrap"), true);
                if (!e.format.isEmpty())
                    eo.insert(QStringLiteral("format"), e.format);
            }
            // Counterpart of the switch in rep_ReadLayout: `text` goes back under the key its type
            // reads. Properties of other types are skipped, so a line's width is kept but a text's
            // lineWidth is not.
            switch (e.type) {
            case ElementType::Text:
                eo.insert(QStringLiteral("text"), e.text);
                break;
            case ElementType::Field:
                eo.insert(QStringLiteral("field"), e.text);
                break;
            case ElementType::Image:
                if (!e.text.isEmpty())
                    eo.insert(QStringLiteral("field"), e.text);
                if (!e.imageCode.isEmpty())
                    eo.insert(QStringLiteral("imageCode"), e.imageCode);
                break;
            case ElementType::Expression:
            case ElementType::QRCode:
                eo.insert(QStringLiteral("expression"), e.text);
                break;
            case ElementType::Barcode:
                eo.insert(QStringLiteral("expression"), e.text);
                eo.insert(QStringLiteral("symbology"), e.symbology);
                eo.insert(QStringLiteral("showText"), e.showText);
                break;
            case ElementType::Line:
            case ElementType::Box:
                eo.insert(QStringLiteral("lineWidth"), e.lineWidth);
                if (!e.fill.isEmpty())
                    eo.insert(QStringLiteral("fill"), e.fill);
                break;
            }
            if (!e.visible.isEmpty())
                eo.insert(QStringLiteral("visible"), e.visible);
            elements.append(eo);
        }
        bo.insert(QStringLiteral("elements"), elements);
        bands.append(bo);
    }
    root.insert(QStringLiteral("bands"), bands);
    // QJsonObject keeps its keys sorted, so the output order doesn't follow the order of the
    // inserts above. Equal layouts give equal text.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Builds a page header with the report name and column titles, one detail row and a page number
// footer. An empty column list still gives a valid layout, with no titles and an empty detail
// band.
ReportLayout rep_BuiltInLayout(const QStringList& columns)
{
    ReportLayout layout;
    layout.name = QStringLiteral("Report");
    // Set before the width is taken, since pageWidth() depends on it.
    layout.orientation = columns.size() > 6 ? QStringLiteral("landscape") : QStringLiteral("portrait");
    const double width = layout.pageWidth() - layout.marginLeft - layout.marginRight;
    // Columns past the twelfth are not printed, which keeps the cells from becoming too narrow.
    const int shown = int(std::min<qsizetype>(columns.size(), 12));
    // Eight columns on A4 landscape with margins of 10 get 277 / 8 = 34.625 mm each. The test
    // avoids dividing by zero when there are no columns.
    const double cell = shown > 0 ? width / shown : width;

    ReportBand title;
    title.type = BandType::PageHeader;
    title.height = 14;
    ReportElement name;
    name.type = ElementType::Expression;
    // An expression element, so this is evaluated while printing; as a text element it would print
    // the word itself.
    name.text = QStringLiteral("ReportName");
    name.width = width;
    name.height = 7;
    name.font.size = 12;
    name.font.bold = true;
    title.elements.push_back(name);
    for (int i = 0; i < shown; ++i) {
        ReportElement h;
        h.type = ElementType::Text;
        h.text = columns.at(i);
        h.x = i * cell;
        // The header is stacked by hand within its 14 mm: name from 0 to 7, titles from 8 to 13,
        // rule at 13.5. Changing one height means moving the others.
        h.y = 8;
        // The missing millimetre is the gap between neighbouring columns. The detail cells below
        // use the same x and width, so values stand under their titles.
        h.width = cell - 1;
        h.height = 5;
        h.font.size = 8;
        h.font.bold = true;
        title.elements.push_back(h);
    }
    ReportElement rule;
    rule.type = ElementType::Line;
    rule.y = 13.5;
    rule.width = width;
    rule.height = 0;
    title.elements.push_back(rule);
    layout.bands.push_back(title);

    ReportBand detail;
    detail.type = BandType::Detail;
    // The band has no master, so rep_CompileLayout accepts it only while this equals the layout's
    // mainPipeline, which is left at its default here.
    detail.pipeline = QStringLiteral("SQL01");
    detail.height = 5;
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    for (int i = 0; i < shown; ++i) {
        ReportElement f;
        const QString column = columns.at(i);
        f.type = ElementType::Expression;
        // A column name that isn't a plain identifier goes into brackets: "Total" gives
        // SQL01.Total and "Net total" gives SQL01.[Net total]. The element is an expression
        // because the check for field elements doesn't allow brackets.
        f.text = QStringLiteral("SQL01.") +
                 (plain.match(column).hasMatch() ? column : QLatin1Char('[') + column + QLatin1Char(']'));
        f.x = i * cell;
        f.width = cell - 1;
        f.height = 5;
        f.font.size = 8;
        detail.elements.push_back(f);
    }
    layout.bands.push_back(detail);

    ReportBand footer;
    footer.type = BandType::PageFooter;
    footer.height = 6;
    ReportElement pages;
    pages.type = ElementType::Expression;
    // Single quotes mark the fixed texts and "&" joins them with the two variables, giving for
    // example "Page 2 of 5".
    pages.text = QStringLiteral("'Page ' & PageNo & ' of ' & PageCount");
    pages.width = width;
    pages.height = 5;
    pages.align = QStringLiteral("right");
    pages.font.size = 8;
    footer.elements.push_back(pages);
    layout.bands.push_back(footer);

    QString ignored;
    // The elements hold only source text up to this point; compiling fills in their valueExpr and
    // lets fields() and pipelines() see the columns.
    rep_CompileLayout(layout, ignored);
    return layout;
}

} // namespace till
