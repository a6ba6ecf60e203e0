// "SAVE YOUR CHANGE": a cash sale's change loaded onto the customer's loyalty card.
#include "wallets/loyalty/screens/WQM003TC.h"

#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "documents/CurrentDocument.h"
#include "platform/ui/ModalHost.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/LoyaltyPayload.h"
#include "wallets/loyalty/SysInfinity.h"
#include "wallets/loyalty/screens/LoyaltyScreens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

// Offers to load the change due on a sale onto the customer's loyalty card and reports how much
// was loaded. The caller fills the public input fields before showing the dialog, and the first
// showEvent copies them to the labels. Saving caps the change at the threshold, fills the shared
// InfinityState from session and document, and runs the payload. The outcome lands both in xSaved
// and in the document's SaveYourChangeAmount; cancelling zeroes both. The dialog ends as Accepted
// after a save attempt even if nothing was loaded, so xSaved is what tells the two apart.
TfrmWQM003TC::TfrmWQM003TC(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWQM003TC"));
    setWindowTitle(QStringLiteral("SAVE YOUR CHANGE"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(QStringLiteral("SAVE YOUR CHANGE"), this));
    outer->addWidget(new QLabel(QStringLiteral("AMOUNT TO SAVE"), this));
    auto* amount = new QHBoxLayout;
    lblCurrency = new QLabel(this);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    lblAmount = new QLabel(this);
    lblAmount->setObjectName(QStringLiteral("lblAmount"));
    amount->addWidget(lblCurrency);
    amount->addWidget(lblAmount, 1);
    outer->addLayout(amount);
    auto* explain =
        new QLabel(QStringLiteral("The above amount will be added to the Zuridude account of the customer if the "
                                  "save change option is selected"),
                   this);
    explain->setWordWrap(true);
    outer->addWidget(explain);
    auto* programme =
        new QLabel(QStringLiteral("Zuridude Rewards lets the customer keep the change of a cash purchase on "
                                  "the card, to spend as cashback at every Zuridude partner."),
                   this);
    programme->setWordWrap(true);
    outer->addWidget(programme);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(QStringLiteral("CANCEL"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSaveChange = new QPushButton(QStringLiteral("SAVE CHANGE"), this);
    btnSaveChange->setObjectName(QStringLiteral("btnSaveChange"));
    for (QPushButton* b : {btnCancel, btnSaveChange}) {
        // With auto-default off, Enter does not press whichever button has the focus, so a stray
        // Enter neither saves nor cancels.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWQM003TC::btnCancelClick);
    connect(btnSaveChange, &QPushButton::clicked, this, &TfrmWQM003TC::btnSaveChangeClick);
}

void TfrmWQM003TC::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Qt sends a show event each time the dialog reappears; the currency lookup and the labels are
    // done on the first one only.
    if (m_shown)
        return;
    m_shown = true;
    if (ui::isKeyboardLayout()) {
        ui::setKeyPicture(btnCancel, QStringLiteral("ESC"));
        ui::setKeyPicture(btnSaveChange, QStringLiteral("F10"));
    }
    // The currency text falls back in steps: the caller's code, then the till parameter, then the
    // general symbol. Blanks count as missing at each step.
    if (xCCYCode.trimmed().isEmpty())
        xCCYCode = sfg_GetTillParam(QStringLiteral("CO"), 32).trimmed();
    if (xCCYCode.trimmed().isEmpty())
        xCCYCode = sfg_CurrencySymbol();
    lblCurrency->setText(QLatin1Char(' ') + xCCYCode + QLatin1Char(' '));
    lblAmount->setText(QString::number(sfg_RoundValue(2, xChange), 'f', 2));
}

void TfrmWQM003TC::btnCancelClick()
{
    CurrentDocument().Loyalty.SaveYourChangeAmount() = 0;
    xSaved = 0;
    // Must be done() and not reject(): reject() is overridden to call this method, so it would
    // recurse without end.
    done(QDialog::Rejected);
}

// Escape reaches the dialog as reject(), so sending it through the cancel handler clears the saved
// amounts there too.
void TfrmWQM003TC::reject() { btnCancelClick(); }

void TfrmWQM003TC::btnSaveChangeClick()
{
    // Both sides are rounded to cents, so a stray binary fraction cannot trigger the question; a
    // change equal to the threshold passes unasked. With change 87.50 and threshold 50, Yes lowers
    // xChange to 50, while No sets it to 0 and raises xRejectSYC.
    if (sfg_RoundValue(2, xChange) > sfg_RoundValue(2, xThreshold)) {
        // The 'g' format drops trailing zeros: a threshold of 50 reads "R50?" and 12.5 reads
        // "R12.5?".
        const QString question = QStringLiteral("Save the max allowed: R") +
                                 QString::number(sfg_RoundValue(2, xThreshold), 'g', 15) + QLatin1Char('?');
        if (sfg_AskYesNo(QStringLiteral("SYC Value Exceeded!"), question)) {
            xChange = xThreshold;
        } else {
            xChange = 0;
            xRejectSYC = true;
        }
    }
    // Nothing is saved until the platform confirms the load.
    CurrentDocument().Loyalty.SaveYourChangeAmount() = 0;
    Show_ProcessingForm();
    done(QDialog::Accepted);
}

// Returns early, leaving xSaved untouched, when no usable document number can be had. It reads
// xChange after btnSaveChangeClick has applied the cap.
void TfrmWQM003TC::Show_ProcessingForm()
{
    const SysGlobals& g = Glob();
    TCurrentDocument& doc = CurrentDocument();
    TDocLoyaltyGroup& loy = doc.Loyalty;
    const double amount = sfg_RoundValue(2, xChange);
    // The reset has to come before the fields are filled, since the same shared state then carries
    // the request.
    si_ResetState();
    TInfinityState& s = InfinityState();
    s.CO = g.SessionCO;
    s.Branch = g.SessionBranch;
    s.TxTp = doc.Header.TxTp;
    s.DeviceId = doc.Header.TillNo;
    s.OperatorName = g.SessionCashierName;
    s.BaseURL = loy.LoyaltySys211;
    s.XUsername = loy.LoyaltySys212;
    s.XPassword = loy.LoyaltySys213;
    s.XPlatformType = loy.LoyaltySys214;
    s.LoadAmount = amount;
    s.SaveYourChangeThreshold = loy.SaveYourChangeThreshold();
    s.CardNo = loy.CardholderNumber();
    s.AllowLoadFunds = loy.AllowLoadFunds();
    s.PartnerNumber = loy.PartnerNumber();
    const QString routine = QStringLiteral("Show_ProcessingForm");
    if (!slc_EnsureLoyaltyDocNo()) {
        sfg_ShowSystemError(QStringLiteral("003T-027"),
                            QStringLiteral("Error Generating Document NO.\rThe Information Was Not Sent!"),
                            kSaveChangeUnit, routine);
        return;
    }
    // A number of "0" counts as a failed draw even though the call above reported success.
    if (loy.LoyaltyDocNo().trimmed() == QLatin1String("0")) {
        sfg_ShowSystemError(QStringLiteral("003T-028"),
                            QStringLiteral("Error Generating Document NO.\rThe redeem will not be sent!"),
                            kSaveChangeUnit, routine);
        return;
    }
    // Copied only now, because the number may not have existed until slc_EnsureLoyaltyDocNo ran.
    s.DocNo = loy.LoyaltyDocNo();
    const TPayloadAnswer answer = sls_RunPayload(QStringLiteral("S"));
    // Only a load the platform confirmed lowers the change, or one whose answer was lost: the
    // platform may hold it, so it is not handed out in cash as well.
    const QString status = answer.xStatusCode.trimmed();
    if (amount > 0 &&
        (status.compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) == 0 || status == kSaveYourChangeUnknown)) {
        // The result is capped once more, by the document's own threshold: an amount of 30 against
        // a threshold of 25 records 25.
        xSaved = std::min(amount, sfg_RoundValue(2, loy.SaveYourChangeThreshold()));
        loy.SaveYourChangeAmount() = xSaved;
    }
}

void TfrmWQM003TC::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        e->accept();
        btnSaveChangeClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace till
