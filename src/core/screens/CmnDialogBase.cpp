/*
 * Builds modal dialogs from a vertical body above a row of buttons, and a yes/no question on top
 * of that frame. The frame's constructor makes the two layouts first, because addMessageBox and
 * addButton insert into them. The question dialog reads its public title and message when it is
 * shown, so callers set them beforehand; clicks and keys then meet in answer, which stores the
 * result and closes.
 */
#include "core/screens/CmnDialogBase.h"

#include "platform/ui/ModalHost.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

namespace till {

CmnDialogBase::CmnDialogBase(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body);
    m_buttons = new QHBoxLayout;
    // The stretch comes first, so buttons added later gather at the right in the order they were
    // added.
    m_buttons->addStretch();
    outer->addLayout(m_buttons);
    setMinimumWidth(480);
}

QPlainTextEdit* CmnDialogBase::addMessageBox()
{
    m_message = new QPlainTextEdit(this);
    m_message->setObjectName(QStringLiteral("memMessage"));
    m_message->setReadOnly(true);
    m_message->setMinimumHeight(120);
    m_body->addWidget(m_message);
    return m_message;
}

QPushButton* CmnDialogBase::addButton(const QString& objectName, const QString& caption, const QString& key,
                                      bool isDefault)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(objectName);
    b->setMinimumSize(120, 44);
    b->setDefault(isDefault);
    b->setAutoDefault(isDefault);
    ui::setKeyPicture(b, key);
    m_buttons->addWidget(b);
    return b;
}

// Finds a button by its object name; null when none has it.
QPushButton* CmnDialogBase::button(const QString& name) const { return findChild<QPushButton*>(name); }

// Half the spare height, plus 10 pixels for each level above 0: a 368-pixel form on a 768-pixel
// screen gets 200, or 220 at level 2. Without a screen the height is taken as 768.
int sfg_CentreFormTop(const QWidget& form, int cascadeLevel)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int h = screen ? screen->geometry().height() : 768;
    int top = (h - form.height()) / 2;
    if (cascadeLevel > 0)
        top += 10 * cascadeLevel;
    return top;
}

int sfg_CentreFormLeft(const QWidget& form, int cascadeLevel)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int w = screen ? screen->geometry().width() : 1024;
    int left = (w - form.width()) / 2;
    if (cascadeLevel > 0)
        left += 10 * cascadeLevel;
    return left;
}

void CmnDialogBase::placeCentred(int cascadeLevel)
{
    // The size must be settled first, since the centring below reads width and height.
    adjustSize();
    move(sfg_CentreFormLeft(*this, cascadeLevel), sfg_CentreFormTop(*this, 0));
}

CmnYesNoDialog::CmnYesNoDialog(const QString& caption, QWidget* parent) : CmnDialogBase(caption, parent)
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

void CmnYesNoDialog::answer(bool yes)
{
    // Stored before the dialog ends, so it is already in place for whatever accept or reject sets
    // off.
    xResult = yes;
    yes ? accept() : reject();
}

void CmnYesNoDialog::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Y:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        answer(true);
        return;
    case Qt::Key_N:
    case Qt::Key_Escape:
        answer(false);
        return;
    default:
        CmnDialogBase::keyPressEvent(e);
    }
}

void CmnYesNoDialog::showEvent(QShowEvent* e)
{
    m_title->setText(xTitle);
    messageBox()->setPlainText(xMessage);
    placeCentred(0);
    button(QStringLiteral("btnYes"))->setFocus();
    CmnDialogBase::showEvent(e);
}

} // namespace till
