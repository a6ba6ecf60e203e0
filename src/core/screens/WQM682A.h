// The trigger request details: one queued server request in full, read-only.
#pragma once
#include <QDialog>
#include <QMap>

class QLineEdit;
class QPlainTextEdit;

namespace till {

// "Local Trigger Request Details": one request of SVRTrig in full, read-only. The keyboard
// screen also shows who created and processed it on which machine.
class TTriggerDetailForm : public QDialog {
    Q_OBJECT
public:
    // The field showing a column of SVRTrig ("Status", "CO", "ReturnMsg" ...); null when the
    // layout does not show it.
    QLineEdit* field(const QString& column) const { return m_fields.value(column); }
    QPlainTextEdit* edReturnMsg = nullptr;
    qint64 xRecID = 0;

protected:
    TTriggerDetailForm(bool keyboard, qint64 recId, QWidget* parent);
    void showEvent(QShowEvent* e) override;

private:
    bool ExtractData();
    bool m_keyboard;
    QMap<QString, QLineEdit*> m_fields;
};

class TfrmWQM682KA : public TTriggerDetailForm {
    Q_OBJECT
public:
    explicit TfrmWQM682KA(qint64 recId, QWidget* parent = nullptr) : TTriggerDetailForm(true, recId, parent) {}
};

class TfrmWQM682TA : public TTriggerDetailForm {
    Q_OBJECT
public:
    explicit TfrmWQM682TA(qint64 recId, QWidget* parent = nullptr) : TTriggerDetailForm(false, recId, parent) {}
};

} // namespace till
