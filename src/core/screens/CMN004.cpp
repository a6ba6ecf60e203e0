/*
 * Asks a yes-or-no question under a read-only title line and leaves the reply in xResult. The
 * buttons and the keys both end in answer(), while showEvent loads the caller's title and message.
 */
#include "core/screens/CMN004.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace till {

TfrmCMN004::TfrmCMN004(QWidget* parent) : CmnDialogBase(QStringLiteral("System Prompt"), parent)
{
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("edtTitle"));
    m_title->setReadOnly(true);
    body()->addWidget(m_title);
    addMessageBox();
    auto* yes = addButton(QStringLiteral("btnYes"), QStringLiteral(" Yes"), QStringLiteral("Y"), true);
    auto* no = addButton(QStringLiteral("btnNo"), QStringLiteral(" No"), QStringLiteral("N"), false);
    connect(yes, &QPushButton::clicked, this, [this] { answer(true); });
    connect(no, &QPushButton::clicked, this, [this] { answer(false); });
}

// Sets xResult before closing, so the field and the dialog's own result code agree once the caller
// has control again.
void TfrmCMN004::answer(bool yes)
{
    xResult = yes;
    yes ? accept() : reject();
}

void TfrmCMN004::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Y:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        answer(true);
        return;
    // Escape is handled here, not left to QDialog, so that xResult becomes false too instead of
    // keeping an earlier reply.
    case Qt::Key_N:
    case Qt::Key_Escape:
        answer(false);
        return;
    default:
        CmnDialogBase::keyPressEvent(e);
    }
}

void TfrmCMN004::showEvent(QShowEvent* e)
{
    m_title->setText(xTitle);
    messageBox()->setPlainText(xMessage);
    placeCentred(0);
    button(QStringLiteral("btnYes"))->setFocus();
    CmnDialogBase::showEvent(e);
}

} // namespace till
