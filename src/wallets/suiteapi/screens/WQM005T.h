// Shop2Shop payments: the menu that offers scan to pay and the payment confirmation.
#pragma once
#include <QDialog>

class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

class TfrmWQM005T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM005T(QWidget* parent = nullptr);

    QString xCCYCode;
    QString xTxTp;
    // "START" until a payment screen's answer or a cancel replaces it; "OK" goes with an accepted
    // dialog.
    QString xReturn = QStringLiteral("START");
    // Handed to the payment screen and read back after it.
    double xAmount = 0;

    QPushButton* btnScan2PayF2 = nullptr;
    QPushButton* btnReconF3 = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* sbStatus = nullptr;

    void btnScan2PayF2Click();
    void btnReconF3Click();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    // Defined in the .cpp, so it can be instantiated only there.
    template <class Screen>
    void openScreen();
    // Set by the first show event.
    bool m_shown = false;
};

} // namespace till
