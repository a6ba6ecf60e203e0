#pragma once
#include "print/report/ReportExpression.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace till {

// The till's report layout: a page, bands and elements, stored as JSON with a format name
// and version ("SysRepTemplates.ReportTemplate", or a file under "ReportLayouts").
inline const QString kLayoutFormat = QStringLiteral("BrevantReportLayout");
inline constexpr int kLayoutVersion = 1;
inline const QString kLayoutFileExtension = QStringLiteral("brl");
// A layout past this size is refused before it is read.
inline constexpr int kMaxLayoutBytes = 4 * 1024 * 1024;

struct ReportFont {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 9; // points
    bool bold = false;
    bool italic = false;
};

enum class ElementType { Text, Field, Expression, Image, Barcode, QRCode, Line, Box };
enum class BandType {
    ReportHeader,
    PageHeader,
    GroupHeader,
    DetailHeader,
    Detail,
    DetailFooter,
    GroupFooter,
    PageFooter,
    ReportFooter
};

struct ReportElement {
    ElementType type = ElementType::Text;
    QString name;
    double x = 0, y = 0, width = 30, height = 5; // millimetres within the band
    ReportFont font;
    QString align = QStringLiteral("left"); // left, center, right
    QString valign = QStringLiteral("top"); // top, middle, bottom
    bool wordWrap = false;
    QString format; // numbers: "0.00", "#,##0.00"; prefix/suffix text kept
    QString text; // Text: the words; Field: "SQL01.Column"; others: the expression
    QString visible; // expression; empty: always
    QString imageCode; // Image from SysRepImages by code
    QString symbology = QStringLiteral("code128"); // Barcode
    bool showText = true; // Barcode: the human-readable line
    double lineWidth = 0.3; // Line, Box: millimetres
    QString fill; // Box: fill colour name, empty for none

    std::shared_ptr<ReportExpression> valueExpr; // Field, Expression, Image (field), Barcode, QR
    std::shared_ptr<ReportExpression> visibleExpr;
};

struct ReportBand {
    BandType type = BandType::Detail;
    double height = 6;
    QString pipeline; // Detail, DetailHeader, DetailFooter: "SQL01" ... "SQL05"
    QString master; // Detail: the pipeline whose current row it follows; empty: the main detail
    QStringList linkMaster; // master's fields ...
    QStringList linkDetail; // ... equal to these fields of the detail's rows
    QString group; // GroupHeader, GroupFooter: the group expression
    bool newPage = false; // GroupHeader: start each group on a new page
    int columns = 1; // Detail: rows placed across in columns (label sheets)
    double columnWidth = 0; // millimetres; 0: the printable width shared out
    QString visible;
    std::vector<ReportElement> elements;

    std::shared_ptr<ReportExpression> groupExpr;
    std::shared_ptr<ReportExpression> visibleExpr;
};

struct ReportLayout {
    QString name;
    QString paper = QStringLiteral("A4"); // A4, Letter
    QString orientation = QStringLiteral("portrait"); // portrait, landscape
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    QString mainPipeline = QStringLiteral("SQL01");
    std::vector<ReportBand> bands;

    double pageWidth() const; // millimetres, after the orientation
    double pageHeight() const;
    // Every pipeline the layout reads, every field it names ("SQL02.LineTotal").
    QStringList pipelines() const;
    QStringList fields() const;
};

// Reads a layout; false with one message giving the reason and the place ("bands[2].elements[0]
// (field): ...") when it is not a layout of this format.
bool rep_ReadLayout(const QByteArray& bytes, ReportLayout& layout, QString& error,
                    const ReportFunctionRegistry& registry = rep_Registry());
QByteArray rep_WriteLayout(const ReportLayout& layout);
// Parses every expression of a layout again (after an edit); false with the place.
bool rep_CompileLayout(ReportLayout& layout, QString& error, const ReportFunctionRegistry& registry = rep_Registry());

QString rep_BandTypeName(BandType type);
QString rep_ElementTypeName(ElementType type);
bool rep_BandTypeFromName(const QString& name, BandType& type);
bool rep_ElementTypeFromName(const QString& name, ElementType& type);

// The layout used when a definition has no stored layout: SQL01's rows as a plain table over
// the given columns.
ReportLayout rep_BuiltInLayout(const QStringList& columns);

} // namespace till
