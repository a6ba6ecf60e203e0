// The stand-alone R&A Cellular voucher sale: the portal in the till, its vouchers in a grid,
// then one cash sale of them.
#pragma once
#include "vas/bills/WebPortal.h"
#include "vas/bills/WebVoucherSale.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;

namespace till {

namespace browser {
class TBrowserHost;
}
namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

class TfrmWQM080T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM080T(QWidget* parent = nullptr);
    ~TfrmWQM080T() override;

    QWidget* WebBrowser1 = nullptr; // the page (a QWebEngineView of the browser module)
    QTableWidget* grdLines = nullptr;
    QLabel* lblTotalDue = nullptr;
    QLabel* lblCurrency = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnProceed = nullptr;
    QPushButton* btnCopyPin = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;
    ui::TillTimer* tmInitialize = nullptr;

    TWebVasPortal& portal() { return m_portal; }
    TWebVoucherSale& sale() { return m_sale; }
    // Whether the portal is hosted in the page.
    bool portalOpen() const;
    QString sCCYCode;
    double sCCYRate = 1;

    void tmInitializeTimer();
    void WMCopyData(const QString& response);
    void btnCancelClick();
    void btnProceedClick();
    void btnCopyPinClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormShow();
    bool NavigateToPortal();
    void closeScreen(int result);
    bool FormClose();
    void FormHide();
    void handleResponse(const QString& response);
    void drawGrid();
    void drawTotal();
    void runLog(const QString& line);

    std::unique_ptr<browser::TBrowserHost> m_browser;
    QString m_browserMissing; // why there is no browser
    TWebVasPortal m_portal;
    TWebVoucherSale m_sale;
    QString m_copiedPin; // the PIN this screen put on the clipboard
    QStringList m_pending; // voucher messages waiting for the one being handled
    bool m_handling = false;
    bool m_shown = false;
    bool m_closing = false;
};

// Runs the sale screen once (the menu checks SYS 153 before it offers it).
void svas_RunWebVoucherSale(QWidget* parent = nullptr);
// Installs the sale screen under its menu caption (sst_SetAdminScreen, TAdminScreen::WebVoucherSale) for the
// value-added-services menu.
void svas_InstallWebScreens();

inline const QString kWebVoucherSaleCaption = QStringLiteral("R&A CELLULAR");
inline const QString kWebScreenCaption =
    QStringLiteral("Brevant Retail Software\u00ae Value Added Services: R&A Cellular");
inline const QString kDefaultCodeFailed = QStringLiteral("Faied too verify default stock code. Reason: ");

} // namespace till
