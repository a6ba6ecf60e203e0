// "SAVE YOUR CHANGE": a cash sale's change loaded onto the customer's loyalty card.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace till {

class TfrmWQM003TC : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM003TC(QWidget* parent = nullptr);

    double xChange = 0; // in: the change due, lowered to what is saved
    double xThreshold = 0; // in: the card's ceiling
    QString xCCYCode;
    bool xRejectSYC = false; // out: the cashier declined to save the capped amount
    double xSaved = 0; // out: what the platform confirmed it loaded

    QLabel* lblAmount = nullptr;
    QLabel* lblCurrency = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSaveChange = nullptr;

    void btnCancelClick();
    void btnSaveChangeClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void Show_ProcessingForm();
    bool m_shown = false;
};

inline const QString kSaveChangeUnit = QStringLiteral("WQM003TC");

} // namespace till
