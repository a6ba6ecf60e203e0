#pragma once
#include "core/screens/CmnDialogBase.h"

class QLineEdit;

namespace till {

// "System Prompt": a title, a question, Yes (Y, Enter) and No (N).
class TfrmCMN004 : public CmnDialogBase {
    Q_OBJECT
public:
    explicit TfrmCMN004(QWidget* parent = nullptr);
    QString xTitle, xMessage;
    bool xResult = false;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void answer(bool yes);
    QLineEdit* m_title;
};

} // namespace till
