// The price check dialog: an item's price and stock without selling it.
#pragma once
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
class TillTimer;
} // namespace ui

// "Item Price Check": an item's price, costs and stock on hand without selling it; asks the
// till-server program for a fresh stock balance and shows it once 2000 ms later.
class TfrmWQM002TB : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM002TB(QWidget* parent = nullptr);

    QString xPRCode; // in: the document's price category
    bool xSellItem = false; // out
    QString xStockCode; // out
    QString xLinkCode; // out

    QLineEdit* edScanCode = nullptr; // "Scan Item Code"
    QGroupBox* grpPrice = nullptr;
    QLabel* lblPrice = nullptr; // "R 0.00"
    QLabel* lblPackSize = nullptr;
    QPlainTextEdit* mmDescription = nullptr;
    QLabel* lblOnhandCaption = nullptr;
    QLabel* lblOnhand = nullptr;
    QLabel* lblAsAt = nullptr;
    QGroupBox* grpCosts = nullptr;
    QLabel* lblCostIncl = nullptr;
    QLabel* lblProfit = nullptr;
    QLabel* lblGP = nullptr;
    QGroupBox* grpStockCode = nullptr;
    QLabel* lblStockCode = nullptr;
    QLabel* lblLinkCode = nullptr;
    QPushButton* btnClose = nullptr; // "Close" Esc
    QPushButton* btnSellItem = nullptr; // "Sell Item" F5
    ui::TillStatusBar* stbMain = nullptr;
    ui::TillTimer* tmrBalance = nullptr; // one shot, 2000 ms after the request

    bool FindStockCode();
    int foundRecID() const { return m_recId; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void scanEntered();
    void sellClick();
    void timerTick();
    void showBalance();
    void setSellItem(bool on);

    int m_recId = 0;
    double m_costExcl = 0;
    double m_costIncl = 0;
    double m_profit = 0;
    double m_gp = 0;
};

} // namespace till
