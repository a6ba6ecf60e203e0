// The security access dialog: the function the user has no right to.
#include "core/screens/CMN007.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace till {

// Builds the form with empty value labels; showEvent fills them from the x fields. They are kept
// as members for that reason alone.
TfrmCMN007::TfrmCMN007(QWidget* parent) : CmnDialogBase(QStringLiteral("Security Access"), parent)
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
    form->addRow(QStringLiteral("Error Number"), m_errorNo);
    form->addRow(QStringLiteral("Program"), m_program);
    form->addRow(QStringLiteral("Routine"), m_routine);
    form->addRow(QStringLiteral("Log Message"), m_logMsg);
    body()->addLayout(form);
    // This text is the same for every refusal, so no member is kept for the label.
    auto* fixed = new QLabel(QStringLiteral("Contact the System Administrator for Access Rights"), this);
    fixed->setObjectName(QStringLiteral("lblContact"));
    body()->addWidget(fixed);
    auto* close = addButton(QStringLiteral("btnClose"), QStringLiteral("CLOSE"), QStringLiteral("ESC"), true);
    connect(close, &QPushButton::clicked, this, [this] {
        // Set before accept(), so the caller finds "OK" as soon as the dialog returns. Nothing
        // here resets xReturn: if the dialog ends without this button, it keeps its former value.
        xReturn = QStringLiteral("OK");
        accept();
    });
}

void TfrmCMN007::showEvent(QShowEvent* e)
{
    m_errorNo->setText(xErrorNo);
    m_program->setText(xPrgName);
    m_routine->setText(xRoutine);
    m_logMsg->setText(xLogMsg);
    // The caller's level goes to the placement, so xCascadeLevel must be set before the show; it
    // is 0 unless changed.
    placeCentred(xCascadeLevel);
    CmnDialogBase::showEvent(e);
}

} // namespace till
