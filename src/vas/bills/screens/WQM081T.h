// The R&A Cellular voucher inside an ordinary sale: the portal in the till, the voucher it
// issues added as one line of the open sale.
#pragma once
#include "vas/bills/WebPortal.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QPushButton;

namespace till {

namespace browser {
class TBrowserHost;
}
namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

class TfrmWQM081T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM081T(QWidget* parent = nullptr);
    ~TfrmWQM081T() override;

    QWidget* WebBrowser1 = nullptr; // the page (a QWebEngineView of the browser module)
    QPushButton* btnCancel = nullptr;
    QPushButton* btnForceClose = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* tmInitialize = nullptr;
    // Whether the portal is hosted in the page.
    bool portalOpen() const;

    // "START" as the caller sets it, "OK" when a line was added (or the message was no
    // voucher), "FAILED" after a failed voucher.
    QString xReturn = QStringLiteral("START");
    TWebVasPortal& portal() { return m_portal; }

    void tmInitializeTimer();
    void WMCopyData(const QString& response);
    void btnCancelClick();
    void btnForceCloseClick();
    void reject() override { btnCancelClick(); }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void handleResponse(const QString& response);
    void closeScreen(int result);
    void FormHide();
    void report(const QString& code, const QString& message, const QString& routine);

    std::unique_ptr<browser::TBrowserHost> m_browser;
    QString m_browserMissing; // why there is no browser
    TWebVasPortal m_portal;
    QStringList m_pending;
    bool m_handling = false;
    bool m_shown = false;
    bool m_closing = false;
};

// Puts the screen behind the sales screen's value-added-service interface.
void svas_InstallSaleWebScreen();

inline const QString kSaleWebScreenCaption =
    QStringLiteral("Brevant Retail Software\u00ae Value Added Services: R&A Cellular");

} // namespace till
