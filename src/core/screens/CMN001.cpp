// The system error dialog: code, message, program and routine of an error.
#include "core/screens/CMN001.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace till {

// The labels start empty and are filled from the x fields in showEvent, so a caller sets those
// fields after construction and before the dialog is shown.
TfrmCMN001::TfrmCMN001(QWidget* parent) : CmnDialogBase(QStringLiteral("System Error Message"), parent)
{
    auto* form = new QFormLayout;
    m_errorNo = new QLabel(this);
    m_errorNo->setObjectName(QStringLiteral("lblErrorNo"));
    m_program = new QLabel(this);
    m_program->setObjectName(QStringLiteral("lblPrgName"));
    m_routine = new QLabel(this);
    m_routine->setObjectName(QStringLiteral("lblRoutine"));
    m_logMsg = new QLabel(this);
    m_logMsg->setObjectName(QStringLiteral("lblLogMsg"));
    // A log message can run long; wrapping lets it grow downwards instead of stretching the
    // dialog.
    m_logMsg->setWordWrap(true);
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("lblVersion"));
    form->addRow(QStringLiteral("Error Number"), m_errorNo);
    form->addRow(QStringLiteral("Program Name"), m_program);
    form->addRow(QStringLiteral("Routine"), m_routine);
    form->addRow(QStringLiteral("Log Message"), m_logMsg);
    body()->addLayout(form);
    addMessageBox();
    body()->addWidget(m_version);
    auto* close = addButton(QStringLiteral("btnClose"), QStringLiteral("Close"), QStringLiteral("ENTER"), true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Copies the x fields afresh at each show, so one dialog can be used again with another error. A
// field changed while the dialog is open stays unseen until the next show.
void TfrmCMN001::showEvent(QShowEvent* e)
{
    messageBox()->setPlainText(xMessage);
    m_errorNo->setText(xErrorNo);
    m_program->setText(xPrgName);
    m_routine->setText(xRoutine);
    m_logMsg->setText(xLogMsg);
    m_version->setText(xVersion);
    placeCentred(0);
    // The button is looked up by the name given to addButton(), so the two strings must stay the
    // same.
    button(QStringLiteral("btnClose"))->setFocus();
    CmnDialogBase::showEvent(e);
}

} // namespace till
