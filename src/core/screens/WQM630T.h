// The card terminal settings screen: the till's own pin entry device row.
#pragma once
#include "core/CardDevices.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// "Brevant Offline Till: Pin Entry Device Settngs": the till's own card terminal row. A save
// that passes the checks is stored and becomes the session's card terminal at once.
class TfrmWQM630T : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWQM630T(QWidget* parent = nullptr);
    ~TfrmWQM630T() override;

    QLineEdit* edDeviceID = nullptr;
    QLineEdit* edBankName = nullptr;
    QLineEdit* edMacID = nullptr;
    QLineEdit* edUniqueID = nullptr;
    QLineEdit* edSerialNo = nullptr;
    QComboBox* cbIssuer = nullptr;
    QLineEdit* edTillNo = nullptr;
    QCheckBox* chkStatus = nullptr;
    QLineEdit* edHostAddress = nullptr;
    QComboBox* cbPrinter = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnKeyboard = nullptr;
    ui::TillStatusBar* statusBar() const { return m_status; }

    qint64 readRecID() const { return m_recId; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool ExtractData();
    bool Validation(TCardDeviceEntry& entry);
    void save();
    void typeOnKeyboard();
    TCardDeviceEntry entry() const;
    QWidget* fieldWidget(TCardField field) const;

    ui::TillStatusBar* m_status = nullptr;
    QLineEdit* m_lastEdit = nullptr;
    QMetaObject::Connection m_focusWatch;
    qint64 m_recId = 0;
};

} // namespace till
