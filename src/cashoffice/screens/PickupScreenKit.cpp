/*
 * Builds the group of tender amount fields and supplies small helpers for refusals, read-only
 * fields and status messages. The TTenderFields constructor creates the fields but places only
 * cash and the total; SetupTenderFields must run to show and position the others by the session
 * user's rights. Amounts go in through fill or by typing, both leading to SumCount, and come out
 * through read. Parsing and formatting are shared with SessionScreenKit, so a field is judged the
 * same way when it is summed and when it is read.
 */
#include "cashoffice/screens/PickupScreenKit.h"

#include "cashoffice/Pickups.h"
#include "cashoffice/TillRow.h"
#include "cashoffice/screens/SessionScreenKit.h"
#include "core/SupervisorAuth.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "platform/ui/TillStatusBar.h"

#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace till {

namespace {
// At most 11 digits or blanks plus a point and 2 decimals, which is the 14 characters the fields
// allow: "999 999 999.99" just fits. A minus sign cannot be typed.
const QRegularExpression kAmountPattern(QStringLiteral("[0-9 ]{0,11}([.][0-9]{0,2})?"));
} // namespace

const char* const TTenderFields::kLabels[kTenderCount] = {"Cash",    "Cheques",  "Card Slips", "Vouchers", "Transfers",
                                                          "Wallets", "Tender 1", "Tender 2",   "Tender 3", "Tender 4"};

// Only the single letter counts, in either case and with blanks around it: " y " is yes, while
// "YES" and an empty value are no.
bool sco_IsYes(const QString& value) { return value.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0; }

void sco_SayKeyShut(const QString& why) { sfg_ShowInformation(why); }

// One active setting is enough for the second message; the first needs both to be off.
void sco_SayDeviceKeyShut(const QString& caption)
{
    if (!sco_CashDeviceActive() && !sco_RecyclerActive())
        sco_SayKeyShut(QStringLiteral("%1 is refused: this till has no cash device (settings [CashDevice] Active, "
                                      "[CashCollect] Active).")
                           .arg(caption));
    else
        sco_SayKeyShut(QStringLiteral("%1 is refused: the cash device is working; its button shows again when it is "
                                      "needed (a lost link, a failed inventory).")
                           .arg(caption));
}

void sco_SayDrawerIsTheDevices()
{
    sco_SayKeyShut(QStringLiteral("The drawer is refused: on this till the cash device holds the cash (settings "
                                  "[CashDevice] Active, [CashCollect] Active)."));
}

void sco_SayNoRowChosen(const QString& what, const QString& act)
{
    sco_SayKeyShut(QStringLiteral("There is no %1 to %2: choose one in the list first.").arg(what, act));
}

// For display only: the comma in "1,234.50" is refused by sco_ReadAmount, so text that is read
// back must come from sco_AmountText. The locale is fixed so that the separators do not follow the
// machine's settings.
QString sco_GroupedAmount(double value)
{
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(sfg_RoundValue(2, value), 'f', 2);
}

// The colour applies only while read-only; an editable field goes back to the default palette's
// base colour. Qt::NoFocus also keeps a mouse click from focusing the field.
void sco_SetReadOnlyField(QLineEdit* edit, bool readOnly, const QColor& colour)
{
    edit->setReadOnly(readOnly);
    edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, readOnly ? colour : QPalette().color(QPalette::Base));
    edit->setPalette(p);
}

bool sco_AuthoriseCashUnitReconnect()
{
    return ssv_Authorise(QStringLiteral("TIL"), 0, QStringLiteral("N"), QStringLiteral("Device Cash"));
}

void sco_StatusMessage(ui::TillStatusBar* bar, const QString& kind, const QString& text)
{
    sfg_StatusBarReset(bar, 1);
    sfg_StatusBarMessage(kind, text, bar, 1);
}

TTenderFields::TTenderFields(QWidget* parent) : QGroupBox(parent)
{
    setObjectName(QStringLiteral("grpTenders"));
    setMinimumSize(330, 40 + 30 * (kTenderCount + 1) + 10);
    for (int t = 0; t < kTenderCount; ++t) {
        lbl[t] = new QLabel(QString::fromLatin1(kLabels[t]), this);
        ed[t] = new QLineEdit(QStringLiteral("0.00"), this);
        ed[t]->setObjectName(QStringLiteral("ed%1").arg(sco_TenderColumns()[t]));
        ed[t]->setAlignment(Qt::AlignRight);
        ed[t]->setMaxLength(14);
        // Amounts only: digits, blanks between groups and at most two decimals.
        ed[t]->setValidator(new QRegularExpressionValidator(kAmountPattern, ed[t]));
        // Leaving a field or pressing Enter refreshes the total; text set by code does not emit
        // this signal, so fill calls SumCount itself.
        connect(ed[t], &QLineEdit::editingFinished, this, [this] { SumCount(); });
        connect(ed[t], &QLineEdit::returnPressed, this, [this, t] { focusNextChild(); });
    }
    lbl[0]->setGeometry(10, 40, 120, 26);
    ed[0]->setGeometry(140, 40, 170, 26);
    edTotal = new QLineEdit(QStringLiteral("0.00"), this);
    edTotal->setObjectName(QStringLiteral("edTotalPickup"));
    edTotal->setAlignment(Qt::AlignRight);
    sco_SetReadOnlyField(edTotal, true, kPaleYellowField);
    auto* totalLabel = new QLabel(QStringLiteral("Total Pickup"), this);
    totalLabel->setGeometry(10, 5, 120, 26);
    edTotal->setGeometry(140, 5, 170, 26);
}

// Hidden tenders take no space because y moves only for a shown one. Without the right to cheques
// but with card slips and vouchers, card slips go to y = 70, vouchers to y = 100, and the result
// is 2.
int TTenderFields::SetupTenderFields()
{
    const TUserProfile& user = Glob().UserProfile;
    const bool shown[kTenderCount] = {true,
                                      sco_IsYes(user.AllowCheques),
                                      sco_IsYes(user.AllowCreditCards),
                                      sco_IsYes(user.AllowVouchers),
                                      sco_IsYes(user.AllowTransfers),
                                      sco_IsYes(user.AllowWallets),
                                      sco_IsYes(user.allowTenderType(1)),
                                      sco_IsYes(user.allowTenderType(2)),
                                      sco_IsYes(user.allowTenderType(3)),
                                      sco_IsYes(user.allowTenderType(4))};
    int first = 0;
    int y = 40;
    for (int t = 1; t < kTenderCount; ++t) {
        ed[t]->setVisible(shown[t]);
        lbl[t]->setVisible(shown[t]);
        if (!shown[t])
            continue;
        if (first == 0)
            first = t;
        y += 30;
        if (t >= tdTender1) {
            // The user's own tender name replaces the label; a blank one falls back to the
            // built-in text, so the label used in error messages is not empty.
            const QString description = Glob().TenderName[t - tdTender1].trimmed();
            lbl[t]->setText(description.isEmpty() ? QString::fromLatin1(kLabels[t]) : description);
        }
        // The first tender after "Cash" sits under it; the rest follow 30 pixels apart.
        lbl[t]->setGeometry(10, y, 120, 26);
        ed[t]->setGeometry(140, y, 170, 26);
    }
    return first;
}

// Stops at the first bad field, so on false the later entries of amounts are not filled in and
// must not be used.
bool TTenderFields::read(TTenderValues& amounts, QString& reason, QLineEdit*& field) const
{
    for (int t = 0; t < kTenderCount; ++t) {
        amounts[t] = 0;
        // A blank field that is not visible counts as 0. One that still holds text is read even
        // when hidden, and cash is read in either case.
        if (!ed[t]->isVisible() && t != 0 && ed[t]->text().trimmed().isEmpty())
            continue;
        if (!sco_ReadAmount(ed[t]->text(), lbl[t]->text(), amounts[t], reason)) {
            field = ed[t];
            return false;
        }
    }
    return true;
}

void TTenderFields::fill(const TTenderValues& amounts)
{
    for (int t = 0; t < kTenderCount; ++t)
        ed[t]->setText(sco_AmountText(amounts[t]));
    SumCount();
}

// A field that does not read is left out of the sum without a message; refusing it is the work of
// read. With 100.00, 50.00 and one unreadable field, 150 is summed.
double TTenderFields::SumCount()
{
    double total = 0;
    for (int t = 0; t < kTenderCount; ++t) {
        double v = 0;
        QString reason;
        if (sco_ReadAmount(ed[t]->text(), QString(), v, reason))
            total += v;
    }
    total = spk_Total(TTenderValues{total});
    edTotal->setText(sco_AmountText(total));
    return total;
}

void TTenderFields::setCashReadOnly(bool readOnly) { sco_SetReadOnlyField(ed[tdCash], readOnly, kPaleYellowField); }

} // namespace till
