// The warning dialog: a message and Close.
#include "core/screens/CMN005.h"

#include <QPlainTextEdit>

namespace till {

TfrmCMN005::TfrmCMN005(QWidget* parent) : CmnDialogBase(QStringLiteral("System Warning"), parent)
{
    addMessageBox();
    auto* close = addButton(QStringLiteral("btnClose"), QStringLiteral("Close"), QStringLiteral("ESC"), true);
    // Close is a plain acknowledgement: it ends with Accepted and leaves no other result for the
    // caller.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Fills the message box at each show, so xMessage has to be set first.
void TfrmCMN005::showEvent(QShowEvent* e)
{
    messageBox()->setPlainText(xMessage);
    placeCentred(0);
    button(QStringLiteral("btnClose"))->setFocus();
    CmnDialogBase::showEvent(e);
}

} // namespace till
