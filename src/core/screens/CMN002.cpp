// The information dialog: a message and Close.
#include "core/screens/CMN002.h"

#include <QPlainTextEdit>

namespace till {

TfrmCMN002::TfrmCMN002(QWidget* parent) : CmnDialogBase(QStringLiteral("System  Information Message"), parent)
{
    addMessageBox();
    auto* close = addButton(QStringLiteral("btnClose"), QStringLiteral("Close"), QStringLiteral("ESC"), true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// The message is read from xMessage here rather than in the constructor, so it must be set before
// the dialog is shown; a later change waits for the next show.
void TfrmCMN002::showEvent(QShowEvent* e)
{
    messageBox()->setPlainText(xMessage);
    placeCentred(0);
    button(QStringLiteral("btnClose"))->setFocus();
    CmnDialogBase::showEvent(e);
}

} // namespace till
