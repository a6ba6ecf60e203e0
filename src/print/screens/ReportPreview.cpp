/*
 * Shows one page of a report engine at a time as an image, centred sideways on a grey background.
 * The engine pointer, page index and zoom are the shared state: the setters change them and ask
 * for a repaint, and painting works out the resolution afresh and draws the page. The engine is
 * only pointed to, so it must outlive its use here; without one, the page count is 0 and just the
 * background shows.
 */
#include "print/screens/ReportPreview.h"

#include "print/report/ReportEngine.h"

#include <QPainter>

namespace till {

namespace {
constexpr double kScreenDpi = 96.0;
}

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ppViewer1"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(p);
    setFocusPolicy(Qt::StrongFocus);
}

void ReportPreview::setEngine(const ReportEngine* engine)
{
    // The page returns to 0 without pageChanged, so a caller that shows the page number must
    // refresh it itself.
    m_engine = engine;
    m_page = 0;
    update();
}

int ReportPreview::pageCount() const { return m_engine ? m_engine->pageCount() : 0; }

void ReportPreview::setPage(int page)
{
    const int last = std::max(0, pageCount() - 1);
    page = std::clamp(page, 0, last);
    if (page != m_page) {
        m_page = page;
        Q_EMIT pageChanged(page);
    }
    update();
}

void ReportPreview::setZoomPercent(int percent)
{
    m_zoom = Zoom::Percent;
    m_percent = std::clamp(percent, 10, 400);
    // At a fixed zoom the page may be larger than the window: the scroll area shows the rest.
    if (m_engine) {
        const double dpmm = dotsPerInch() / 25.4;
        // The 16 extra pixels leave room for the 8 pixel margin that paintEvent keeps.
        setMinimumSize(int(m_engine->layout().pageWidth() * dpmm) + 16,
                       int(m_engine->layout().pageHeight() * dpmm) + 16);
    }
    update();
}

void ReportPreview::setZoom(Zoom zoom)
{
    m_zoom = zoom;
    if (zoom != Zoom::Percent)
        setMinimumSize(0, 0);
    update();
}

double ReportPreview::dotsPerInch() const
{
    if (!m_engine)
        return kScreenDpi;
    const double wIn = m_engine->layout().pageWidth() / 25.4;
    const double hIn = m_engine->layout().pageHeight() / 25.4;
    const double pad = 16;
    switch (m_zoom) {
    case Zoom::WholePage:
        // A page 254 mm wide is 10 inches, so a width of 1016 allows (1016 - 16) / 10 = 100 dpi;
        // the smaller of both ratios fits the whole page.
        return std::max(10.0, std::min((width() - pad) / wIn, (height() - pad) / hIn));
    case Zoom::PageWidth:
        return std::max(10.0, (width() - pad) / wIn);
    case Zoom::Percent:
        break;
    }
    return kScreenDpi * m_percent / 100.0;
}

void ReportPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_engine || pageCount() == 0)
        return;
    const QImage image = m_engine->pageImage(m_page, dotsPerInch());
    const int x = std::max(8, (width() - image.width()) / 2);
    p.drawImage(QPoint(x, 8), image);
}

} // namespace till
