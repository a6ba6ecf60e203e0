// The supervisor check: a supervisor authorises by code and password or key.
#pragma once
#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}
class TTouchKeyboard;
struct TSupervisorRow;

// "Supervisor Check": a supervisor authorises by code and password, or (USER parameter 33
// "Y", not forced) by scanning a supervisor key. xReturn "START" while open, "OK" on
// success, "CANCEL" otherwise ("ERROR" after a rights refusal while the screen is open).
class TfrmWQM810T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM810T(QWidget* parent = nullptr);

    QString xModCode;
    int xAccessNo = 0;
    QString xForceLogIn;
    QString xMessage;
    QString xReturn = QStringLiteral("START");

    QString sUseSuperCardNo;
    QString sUserCode;
    QString sSupervisor;
    QString sSuperGroupCode;

    QLineEdit* edSuperCode = nullptr;
    QLineEdit* edSuperPswd = nullptr;
    QLineEdit* edSuperKey = nullptr;
    QPushButton* btnProceed = nullptr;
    QPushButton* btnCancel = nullptr;
    ui::TillStatusBar* statusBar() const { return m_status; }
    QGroupBox* entryGroup() const { return m_group; }
    TTouchKeyboard* keyboard() const { return m_keyboard; }

    void done(int r) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void proceed();
    bool Process_SuperUserCode();
    bool processKey();
    bool Validate_Supervisor(const TSupervisorRow& row);
    void statusError(const QString& text);
    QLineEdit* entryEdit() const;

    QLabel* m_note = nullptr;
    QLabel* m_access = nullptr;
    QGroupBox* m_group = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLabel* m_pswdLabel = nullptr;
    QLabel* m_keyLabel = nullptr;
    TTouchKeyboard* m_keyboard = nullptr;
    ui::TillStatusBar* m_status = nullptr;
};

} // namespace till
