#pragma once
#include <QWidget>

namespace till {

class ReportEngine;

// The report engine's pages on screen, one at a time, at a zoom.
class ReportPreview : public QWidget {
    Q_OBJECT
public:
    enum class Zoom { Percent, WholePage, PageWidth };
    explicit ReportPreview(QWidget* parent = nullptr);

    void setEngine(const ReportEngine* engine);
    void reset() { setPage(0); }
    int page() const { return m_page; }
    int pageCount() const;
    void setPage(int page);
    void firstPage() { setPage(0); }
    void lastPage() { setPage(pageCount() - 1); }
    void nextPage() { setPage(m_page + 1); }
    void priorPage() { setPage(m_page - 1); }

    void setZoomPercent(int percent);
    void setZoom(Zoom zoom);
    Zoom zoom() const { return m_zoom; }
    int zoomPercent() const { return m_percent; }
    // Screen dots per inch the page is drawn at for the present zoom and size.
    double dotsPerInch() const;

Q_SIGNALS:
    void pageChanged(int page);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const ReportEngine* m_engine = nullptr;
    int m_page = 0;
    Zoom m_zoom = Zoom::Percent;
    int m_percent = 100;
};

} // namespace till
