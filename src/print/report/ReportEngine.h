#pragma once
#include "print/report/ReportLayout.h"

#include <QByteArray>
#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <array>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace till {

// One data pipeline of a report: "SQL01" ... "SQL05" and the rows of its statement.
struct ReportPipeline {
    QString name;
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    int column(const QString& name) const; // without regard to case; -1 when missing
};

// Lays a layout out over its pipelines into pages, then draws them on any paged device
// (PDF writer, printer) or on a page image (the preview). Every value is worked out when the
// report is prepared, so a failing function or a missing field stops the report before any
// output.
class ReportEngine {
public:
    explicit ReportEngine(ReportLayout layout);
    ~ReportEngine();
    ReportEngine(const ReportEngine&) = delete;
    ReportEngine& operator=(const ReportEngine&) = delete;

    void setPipeline(ReportPipeline pipeline);
    const ReportPipeline* pipeline(const QString& name) const;
    const ReportLayout& layout() const { return m_layout; }

    // Checks that every pipeline and field the layout names is there, lays out the pages and
    // works out every value; false with one message naming the reason and the place.
    bool prepare(QString& error);
    int pageCount() const;

    QPageLayout pageLayout() const;
    // Draws one page; the painter is on a device whose resolution gives millimetres.
    void paintPage(QPainter& painter, int page) const;
    // A page as an image at the given resolution (the preview).
    QImage pageImage(int page, double dotsPerInch) const;
    // Every page on a paged device (QPdfWriter, QPrinter) already begun or not.
    bool print(QPagedPaintDevice& device, QString& error) const;
    // Writes the report as a PDF file; false with the reason (nothing is left behind).
    bool writePdf(const QString& path, QString& error) const;

    // The texts of each page in drawing order (tests and the designer's checks).
    QStringList pageTexts(int page) const;

private:
    struct Placed;
    struct DrawItem;
    struct Page;
    class Context;
    class Layouter;
    bool checkFields(QString& error) const;
    bool resolve(QString& error);
    void drawItem(QPainter& painter, const DrawItem& item, double dpmm) const;

    ReportLayout m_layout;
    std::array<ReportPipeline, 5> m_pipes;
    std::array<bool, 5> m_hasPipe{};
    std::vector<Page> m_pages;
};

// A number in a layout's format: "0.00", "#,##0.00", with any text before and after kept;
// rounded half to even. Values that are not numbers are shown as they are.
QString rep_FormatValue(const QVariant& value, const QString& format);

} // namespace till
