// The paper tear-off pause between the slips of a multi-slip print.
#include "core/screens/CMN008.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace till {

TfrmCMN008::TfrmCMN008(QWidget* parent) : CmnDialogBase(QStringLiteral("Paper Tear Off PAUSE"), parent)
{
    // Each text becomes its own centred label, one below the other. They never change after this,
    // so no pointers are kept.
    for (const char* text : {"Multiple Slips to Print", "...Printing Paused...", "Tear Off the first slip",
                             "and press Continue ", "for the next slip"}) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setAlignment(Qt::AlignCenter);
        body()->addWidget(l);
    }
    auto* go = addButton(QStringLiteral("btnContinue"), QStringLiteral("Continue"), QStringLiteral("ENTER"), true);
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmCMN008::showEvent(QShowEvent* e)
{
    // The size must be settled first, since the centring below works from width() and height().
    adjustSize();
    // Centred on the main form, not the screen.
    if (QWidget* main = QApplication::activeWindow(); main && main != this) {
        const QRect r = main->frameGeometry();
        // With a main window at x 100, 1000 wide, and a dialog 400 wide, the left edge is 100 +
        // (1000 - 400) / 2 = 400.
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    } else {
        // Reached when no window is active or this dialog already is, as it cannot be centred on
        // itself.
        placeCentred(0);
    }
    CmnDialogBase::showEvent(e);
}

} // namespace till
