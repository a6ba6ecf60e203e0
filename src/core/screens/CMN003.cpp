// The system message dialog: a message and Close.
#include "core/screens/CMN003.h"

#include <QPlainTextEdit>

namespace till {

TfrmCMN003::TfrmCMN003(QWidget* parent) : CmnDialogBase(QStringLiteral("System Message"), parent)
{
    addMessageBox();
    // Close ends the dialog through accept(), so even when ESC presses it the caller gets
    // Accepted, not Rejected.
    auto* close = addButton(QStringLiteral("btnClose"), QStringLiteral("Close"), QStringLiteral("ESC"), true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmCMN003::showEvent(QShowEvent* e)
{
    messageBox()->setPlainText(xMessage);
    placeCentred(0);
    // Looks Close up by its object name, which must match the one the constructor gave.
    button(QStringLiteral("btnClose"))->setFocus();
    CmnDialogBase::showEvent(e);
}

} // namespace till
