/*
 * Lists the latest returns with their vouchers and pays a voucher out in cash through a cash unit,
 * a recycler or the drawer. For the two devices, a pay-out is put on record before money moves,
 * marked confirmed once paid, and cleared together with the posting. A record still there when the
 * screen opens marks an interrupted pay-out, and SettleLeftBehind finishes it without paying
 * twice. With a recycler that settling waits until InventoryTimer has tried to open the device,
 * because the device's own cash count is asked first.
 */
#include "wallets/vouchers/VoucherRegister.h"

#include "core/DataUTIL.h"
#include "core/InFlight.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"
#include "print/SlipText.h"
#include "recycler/CashRecycler.h"
#include "recycler/operations/GloryRecycler.h"
#include "tender/card/CardClient.h"
#include "wallets/vouchers/CashVoucher.h"
#include "wallets/vouchers/CashVoucherSlip.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace till {

namespace {
// The left join keeps returns that have no voucher; they come back with VoucherNo '0' and Status
// '9', which statusText shows as "Account" and CashVoucher refuses. The SUBSTR lengths 14 and 16
// are the lengths of the two prefixes svr_ReadRegister binds, so a changed prefix needs its length
// changed here as well.
const QString kRegisterRead = QStringLiteral(
    "SELECT T0.TillNo, T0.TxTp, T0.DocNo, T0.TranDate, T0.Account, T0.Name, T0.TotalIncl, "
    "COALESCE(T1.VoucherNo, '0') AS VoucherNo, COALESCE(T1.VoucherType, '') AS VoucherType, "
    "COALESCE(T1.Cashed, '') AS Cashed, COALESCE(T1.Status, '9') AS Status, COALESCE(T1.Amount, 0) AS VoucherAmount "
    "FROM DOCHeader T0 LEFT JOIN POSVouchers T1 ON T1.CO = T0.CO AND T1.TillNo = T0.TillNo AND T1.DocTxTp = T0.TxTp "
    "AND T1.DocNo = T0.DocNo AND T1.DateCreated = T0.TranDate "
    "WHERE T0.CO = ? AND T0.SourceBranch = ? AND T0.TxTp IN (?, ?) "
    "AND (SUBSTR(T0.Details, 1, 14) = ? OR SUBSTR(T0.Details, 1, 16) = ?) "
    "ORDER BY T0.TranDate DESC, T0.RecID DESC LIMIT 100");

const QString kVoucherStateRead = QStringLiteral(
    "SELECT Status, Cashed, Amount FROM POSVouchers WHERE CO = ? AND VoucherNo = ? ORDER BY RecID LIMIT 1");

QString money(double amount) { return sp_FormatFloat("%0.2f", amount); }

// Ignores case and surrounding blanks, so a stored "p " still counts as "P" and a paid voucher is
// not paid again because of its spelling.
bool same(const QString& a, const char* b) { return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The text is stored in the pay-out's record and compared again by SettleLeftBehind, so changing
// it would leave recycler records already stored unrecognised.
QString issuerOf(TVoucherPayDevice d)
{
    switch (d) {
    case TVoucherPayDevice::CashUnit:
        return QStringLiteral("CASHGUARD");
    case TVoucherPayDevice::Recycler:
        return QStringLiteral("RECYCLER");
    default:
        return QStringLiteral("DRAWER");
    }
}

// The recycler's dispensable cash before a pay-out, kept in the pay-out's record.
const QString kDispensableBefore = QStringLiteral("dispensable before: %1");

// Reads back what CashCurrent wrote with kDispensableBefore, so the pattern and that text must
// change together. "dispensable before: 150000" gives 150000 cents; any other message gives no
// value, and ReadDeviceAccount then cannot decide.
std::optional<qint64> dispensableBefore(const TInFlightRequest& r)
{
    static const QRegularExpression kBefore(QStringLiteral("^dispensable before: (\\d+)$"));
    const QRegularExpressionMatch m = kBefore.match(r.Message.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong();
}

// The result says whether the records could be read, and exists whether one was found. Callers
// must keep the two apart: taking an unreadable record for a missing one could pay a voucher a
// second time.
bool findInFlight(const QString& voucherNo, TInFlightRequest& found, bool& exists)
{
    exists = false;
    QList<TInFlightRequest> rows;
    if (!sfg_ReadInFlight(kVoucherCashOutKind, rows))
        return false;
    for (const TInFlightRequest& r : std::as_const(rows))
        if (r.Reference == voucherNo) {
            found = r;
            exists = true;
        }
    return true;
}
} // namespace

// A status without a case here, such as "H" or "R", is shown as stored.
QString TVoucherRow::statusText() const
{
    const QString s = Status.trimmed().toUpper();
    if (s == QLatin1String("U"))
        return QStringLiteral("UnPaid");
    if (s == QLatin1String("P"))
        return QStringLiteral("PAID");
    if (s == QLatin1String("9"))
        return QStringLiteral("Account");
    return Status;
}

bool svr_ReadRegister(QList<TVoucherRow>& rows, QString& error)
{
    rows.clear();
    const SysGlobals& g = Glob();
    TillQuery q(kRegisterRead, {g.SessionCO, g.SessionBranch, QStringLiteral("POSCSR"), QStringLiteral("POSART"),
                                QStringLiteral("EMPTIES RETURN"), QStringLiteral("REVERSAL VOUCHER")});
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        TVoucherRow r;
        r.TillNo = q.str(QStringLiteral("TillNo"));
        r.TxTp = q.str(QStringLiteral("TxTp"));
        r.DocNo = q.str(QStringLiteral("DocNo"));
        r.TranDate = q.str(QStringLiteral("TranDate"));
        r.Account = q.str(QStringLiteral("Account"));
        r.Name = q.str(QStringLiteral("Name"));
        r.TotalIncl = q.toDbl(QStringLiteral("TotalIncl"));
        r.VoucherNo = q.str(QStringLiteral("VoucherNo"));
        r.VoucherType = q.str(QStringLiteral("VoucherType"));
        r.Cashed = q.str(QStringLiteral("Cashed"));
        r.Status = q.str(QStringLiteral("Status"));
        r.VoucherAmount = q.toDbl(QStringLiteral("VoucherAmount"));
        rows << r;
    }
    return true;
}

// The cash unit wins when both devices are switched on. The globals are read at each call, so the
// answer is not fixed for the life of the screen.
TVoucherPayDevice svr_PayDevice()
{
    const SysGlobals& g = Glob();
    if (g.CashDeviceActive == QLatin1String("Y"))
        return TVoucherPayDevice::CashUnit;
    if (g.CashCollectActive == QLatin1String("Y"))
        return TVoucherPayDevice::Recycler;
    return TVoucherPayDevice::Drawer;
}

// Updates levels in place: denominations the response does not mention, or that the table does not
// know, change nothing. Only Cash elements of type 3 are read, so other Cash blocks in the same
// response do not overwrite these counts.
void svr_FillDispensableLevels(const QDomElement& response, TRecyclerLevels& levels)
{
    for (QDomElement cash = response.firstChildElement(); !cash.isNull(); cash = cash.nextSiblingElement()) {
        if (cash.localName() != QLatin1String("Cash") ||
            cash.attribute(QStringLiteral("type")).trimmed() != QLatin1String("3"))
            continue;
        for (QDomElement d = cash.firstChildElement(); !d.isNull(); d = d.nextSiblingElement()) {
            if (d.localName() != QLatin1String("Denomination"))
                continue;
            const int fv = d.attribute(QStringLiteral("fv")).trimmed().toInt();
            const auto at = std::find(kRecyclerDenominations.begin(), kRecyclerDenominations.end(), fv);
            if (fv == 0 || at == kRecyclerDenominations.end())
                continue;
            // The position in kRecyclerDenominations is also the position in levels, so both must
            // keep the same order and length.
            TRecyclerLevel& level = levels[size_t(at - kRecyclerDenominations.begin())];
            level.text = gci_Child(d, QStringLiteral("Piece")).text().trimmed();
            bool ok = false;
            // A status that is not a number, or lies outside 0 to 4, leaves the earlier status
            // standing while the piece count is still updated.
            const int st = gci_Child(d, QStringLiteral("Status")).text().trimmed().toInt(&ok);
            if (ok && st >= 0 && st <= 4)
                level.status = st;
        }
    }
}

TVoucherRegister::TVoucherRegister() = default;

// Covers a screen destroyed without Close; the link would otherwise keep a pointer to a destroyed
// object.
TVoucherRegister::~TVoucherRegister()
{
    if (m_hooked)
        CashGuardLink::instance().unhookScreen(this);
}

void TVoucherRegister::say(const QString& kind, const QString& text) const
{
    if (status)
        status(kind, text);
}

void TVoucherRegister::wait(const QString& text) const
{
    if (showWaitWindow)
        showWaitWindow(text);
}

void TVoucherRegister::endWait() const
{
    if (closeWaitWindow)
        closeWaitWindow();
}

// Prepares the device before settling, because SettleLeftBehind depends on the flags set here. The
// recycler is not opened now but by InventoryTimer, so its records are passed over in this first
// round.
bool TVoucherRegister::Show()
{
    switch (svr_PayDevice()) {
    case TVoucherPayDevice::CashUnit:
        sCGEventCounter = 0;
        CashGuardLink::instance().hookScreen(this);
        m_hooked = true;
        break;
    case TVoucherPayDevice::Recycler:
        denominationsVisible = true;
        // Until the timer has opened the device, ReadDeviceAccount must not query it and Close has
        // nothing to close.
        gci().gci_DeviceOpen = false;
        inventoryTimerOn = true;
        // A recycler's pay-out left behind waits for the device's account.
        m_awaitingDevice = true;
        break;
    case TVoucherPayDevice::Drawer:
        break;
    }
    SettleLeftBehind();
    return BuildGrid();
}

bool TVoucherRegister::BuildGrid()
{
    QString error;
    if (!svr_ReadRegister(rows, error)) {
        sfg_ShowSystemError(QStringLiteral("050T-002"), kVoucherRegisterReadError + QStringLiteral("\r") + error,
                            kVoucherRegisterUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    return true;
}

// Opens the recycler, reads its status and fills the levels, stopping at the first step that
// fails. It runs once for each time Show sets the flag.
void TVoucherRegister::InventoryTimer()
{
    inventoryTimerOn = false;
    // Whatever the opening finds, the pay-outs left behind are settled after it.
    const auto settle = qScopeGuard([this] {
        // The exchange clears the flag before settling, for two reasons: SettleLeftBehind would
        // skip recycler records while it is set, and a later timer run must not settle again. If
        // the opening failed, those records are found unreadable and stay on record.
        if (!std::exchange(m_awaitingDevice, false))
            return;
        SettleLeftBehind();
        BuildGrid();
    });
    TRecyclerState& g = gci();
    g.gci_SeqCounter = 0;
    wait(kRecyclerOpening);
    const bool opened = GetBrueBoxPortType() && gci_OpenAsync();
    endWait();
    if (!opened) {
        sfg_ShowSystemError(QStringLiteral("050T-008"), g.gci_LastError, kVoucherRegisterUnit,
                            QStringLiteral("FormShow.gci_OpenAsync"));
        return;
    }
    g.gci_DeviceOpen = true;
    wait(kRecyclerGettingStatus);
    const bool statusOk = gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("Y"), 0);
    endWait();
    if (!statusOk) {
        sfg_ShowSystemError(QStringLiteral("050T-009"), g.gci_LastError, kVoucherRegisterUnit,
                            QStringLiteral("FormShow.gci_GetStatusAsync"));
        return;
    }
    if (!InventoryOperationCompletedEvent())
        sfg_ShowSystemError(QStringLiteral("050T-010"), g.gci_LastError, kVoucherRegisterUnit,
                            QStringLiteral("FormShow.InventoryOperationCompletedEvent"));
}

// Works on the inventory response held in the shared recycler state, so a status or inventory call
// must have run before it. On failure the levels keep their earlier values.
bool TVoucherRegister::InventoryOperationCompletedEvent()
{
    TRecyclerState& g = gci();
    if (g.gci_DeviceOpen)
        gci_IncSeqNo();
    const auto reply = g.gci_InventoryResponse;
    if (!reply) {
        g.gci_LastError = kRecyclerInventoryFailed;
        sfg_ShowSystemError(QStringLiteral("050T-011"), kRecyclerInventoryFailed, kVoucherRegisterUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    if (reply->result != gci_ResultSuccess) {
        g.gci_LastError = gci_ResultText(reply->result);
        sfg_ShowSystemError(QStringLiteral("050T-012"), g.gci_LastError, kVoucherRegisterUnit,
                            QStringLiteral("InventoryOperationCompletedEvent"));
        return false;
    }
    svr_FillDispensableLevels(gci_InventoryElement(reply->document), levels);
    return true;
}

// Re-reads the voucher by its number and passes on a copy of the row with fresh status, cashed
// flag and amount; the grid's own row is not changed. False covers a refusal, a cashier's "no" and
// an error alike.
bool TVoucherRegister::CashVoucher(const TVoucherRow& row)
{
    if (clearStatus)
        clearStatus();
    const QString voucherNo = row.VoucherNo.trimmed();
    // "0" is what the register query gives a return without a voucher, so there is nothing to
    // cash.
    if (voucherNo.isEmpty() || voucherNo == QLatin1String("0"))
        return false;
    // The list may be old: the voucher as it stands now decides, before anything is paid.
    TVoucherRow current = row;
    TillQuery q(kVoucherStateRead, {Glob().SessionCO, voucherNo});
    if (!q.open()) {
        sfg_ShowSystemError(QStringLiteral("050T-003"), kVoucherReadError + QStringLiteral("\r") + q.error(),
                            kVoucherRegisterUnit, QStringLiteral("btnCashVoucher"));
        return false;
    }
    if (!q.next()) {
        sfg_ShowSystemError(QStringLiteral("050T-003"), kVoucherNotFound + voucherNo, kVoucherRegisterUnit,
                            QStringLiteral("btnCashVoucher"));
        return false;
    }
    current.Status = q.str(QStringLiteral("Status"));
    current.Cashed = q.str(QStringLiteral("Cashed"));
    current.VoucherAmount = q.toDbl(QStringLiteral("Amount"));
    return CashCurrent(current);
}

// The order protects the money: refusals first, then a look for an unfinished pay-out, the
// cashier's consent, the device's cash check, the record, the pay-out, the confirmation mark and
// last the posting. Moving the pay-out ahead of the record would leave no trace of it after an
// interruption.
bool TVoucherRegister::CashCurrent(const TVoucherRow& row)
{
    const QString voucherNo = row.VoucherNo.trimmed();
    if (same(row.Status, "P") || same(row.Cashed, "Y")) {
        say(QStringLiteral("Error"), kVoucherPaid);
        return false;
    }
    if (same(row.Status, "H")) {
        say(QStringLiteral("Error"), kVoucherOnHold);
        return false;
    }
    if (same(row.Status, "R")) {
        say(QStringLiteral("Error"), kVoucherReversed);
        return false;
    }
    // What is paid is what the voucher holds, the amount the posting stores.
    const double amount = sfg_RoundValue(2, row.VoucherAmount);
    // Tested after rounding, so an amount such as 0.004, which rounds to 0.00, is refused as well.
    if (amount <= 0) {
        say(QStringLiteral("Error"), kVoucherZero);
        return false;
    }

    // A pay-out that went out and was not stored is stored now, without paying again.
    TInFlightRequest pending;
    bool exists = false;
    if (!findInFlight(voucherNo, pending, exists)) {
        sfg_ShowSystemError(QStringLiteral("050T-003"), Glob().LastErrorText, kVoucherRegisterUnit,
                            QStringLiteral("btnCashVoucher"));
        return false;
    }
    // A confirmed record is posted with the amount recorded when it was paid, not the amount just
    // read. An unconfirmed one is only settled: this call ends without a new pay-out, and if
    // settling clears the record the cashier can start again.
    if (exists) {
        if (pending.Status == kInFlightConfirmed)
            return Post(voucherNo, pending.Amount, pending.TransactionID.toDouble(), true);
        SettleLeftBehind();
        return false;
    }

    if (!sfg_AskYesNo(kLeftBehindTitle, kCashOutQuestion.arg(voucherNo, money(amount))))
        return false;

    const TVoucherPayDevice device = svr_PayDevice();
    // Checks that pay nothing come before the record.
    if (device == TVoucherPayDevice::CashUnit) {
        // The unit answers in cents, so 12345 becomes 123.45. A fault or a non-zero result counts
        // as no cash available, which refuses the voucher before anything is recorded.
        qint64 cents = 0;
        const CashGuardAnswer a = CashGuardLink::instance().content(cents);
        if (!a.fault && a.result == 0)
            sCGAvailable = sfg_RoundValue(2, double(cents) / 100.0);
        else
            sCGAvailable = 0;
        if (amount > sCGAvailable) {
            say(QStringLiteral("Error"), kVoucherExceedsCash);
            return false;
        }
    }
    if (device == TVoucherPayDevice::Recycler) {
        // Rests on the levels last read from the recycler, not on a fresh count. A shortfall stops
        // here, before a record exists that would need clearing.
        const double shortfall = tender_RecyclerShortfall(amount, levels);
        if (shortfall > 0) {
            sfg_ShowSystemError(QStringLiteral("050T-005"), kVoucherShortWith + money(shortfall), kVoucherRegisterUnit,
                                QStringLiteral("GCICashVoucher"));
            return false;
        }
    }

    // The drawer opens only with the slip, after the posting committed: only a device pays
    // before it, so only a device's pay-out is first put on record.
    if (device == TVoucherPayDevice::Drawer)
        return Post(voucherNo, amount, 0, false);

    // The voucher number is the record's Reference, the key by which it is later found, marked and
    // cleared. Message stays unset when the recycler's cash cannot be read; the pay-out still goes
    // ahead, but after an interruption the cashier has to be asked.
    TInFlightRequest record;
    record.Kind = kVoucherCashOutKind;
    record.Issuer = issuerOf(device);
    record.Reference = voucherNo;
    record.TxTp = kCashOutTxTp;
    record.TempDocNo = voucherNo;
    record.TranType = kCashOutTxTp;
    record.Amount = amount;
    // The recycler's account just before it pays, on record with the pay-out: after an
    // interruption its account then tells whether it paid.
    if (device == TVoucherPayDevice::Recycler && gci_InventoryAsync(1, 0))
        if (const std::optional<qint64> before = gci_DispensableCents(gci().gci_InventoryResponse))
            record.Message = kDispensableBefore.arg(*before);
    // Without a stored record no money may move, since an interrupted pay-out could not be
    // recognised afterwards.
    if (!sfg_RecordInFlight(record)) {
        sfg_ShowSystemError(QStringLiteral("050T-003"), Glob().LastErrorText, kVoucherRegisterUnit,
                            QStringLiteral("btnCashVoucher"));
        return false;
    }

    // Set by the cash unit alone. For a recycler it stays 0, and Post then writes no cash unit log
    // entry.
    double unitPaid = 0;
    if (device == TVoucherPayDevice::CashUnit) {
        // False here means nothing was paid, so the record can go and the voucher can be tried
        // again.
        if (!CashUnitPayout(voucherNo, amount, unitPaid)) {
            sfg_ClearInFlight(kVoucherCashOutKind, voucherNo);
            return false;
        }
    } else if (device == TVoucherPayDevice::Recycler) {
        // Tells a refused pay-out from one whose outcome was lost. Only the first may clear the
        // record; the second keeps it and lets SettleLeftBehind find out from the device or the
        // cashier.
        bool unknown = false;
        if (!GCICashVoucher(amount, unknown)) {
            if (unknown)
                SettleLeftBehind();
            else
                sfg_ClearInFlight(kVoucherCashOutKind, voucherNo);
            return false;
        }
    }
    // Paid: from here on a second Cash Voucher only stores it.
    sfg_MarkInFlightTransaction(kVoucherCashOutKind, voucherNo, kInFlightConfirmed, QString::number(unitPaid, 'f', 2));
    // Posts the voucher's full amount even when the unit paid only part, because the cashier hands
    // over the rest. The part the unit paid goes along separately for its log.
    return Post(voucherNo, amount, unitPaid, true);
}

// True means at least part of the amount was paid, so the caller must go on to post. Paid returns
// what the unit itself gave out, which may be less than the amount.
bool TVoucherRegister::CashUnitPayout(const QString& voucherNo, double amount, double& paid)
{
    paid = 0;
    const qint32 cents = qint32(scc_ToCents(amount));
    qint32 rest = 0;
    const CashGuardAnswer a = CashGuardLink::instance().payout(cents, 0, rest, voucherNo);
    if (a.fault) {
        say(QStringLiteral("Error"), QStringLiteral("CashGuard Payout [") + a.faultText + QLatin1Char(']'));
        sfg_ShowWarning(kNothingPaid.arg(voucherNo));
        return false;
    }
    say(a.result == 0 ? QStringLiteral("Msg") : QStringLiteral("Error"),
        QStringLiteral("CashGuard Payout [") + QString::number(a.result) + QStringLiteral(" - ") + a.message +
            QLatin1Char(']'));
    sCGRestAmount = rest;
    // A failed payout paid nothing unless the unit says it paid part of it.
    qint64 unpaid = cents;
    // With 50.00 to pay, cents is 5000. Result 0 with rest 0 leaves unpaid at 0, so paid is 50.00.
    // A failure with rest 2000 means 30.00 came out and 20.00 is owed. A failure with rest 0 or
    // 5000 keeps unpaid at 5000, so nothing was paid. The clamp keeps a rest outside 0 to 5000
    // from giving a negative or too large payment.
    if (a.result == 0)
        unpaid = std::clamp<qint64>(rest, 0, cents);
    else if (rest > 0 && rest < cents)
        unpaid = rest;
    paid = double(cents - unpaid) / 100.0;
    sCGAvailable = std::max(0.0, sfg_RoundValue(2, sCGAvailable - paid));
    if (unpaid == cents) {
        sfg_ShowWarning(kNothingPaid.arg(voucherNo));
        return false;
    }
    if (unpaid > 0)
        sfg_ShowWarning(kPayRestByHand.arg(money(paid), money(amount), money(double(unpaid) / 100.0)));
    return true;
}

// Reads the status before asking for cash. If that fails, no pay-out was requested, so unknown
// stays false and the caller may drop the record.
bool TVoucherRegister::GCICashVoucher(double amount, bool& unknown)
{
    unknown = false;
    TRecyclerState& g = gci();
    wait(kRecyclerPleaseWait);
    if (!gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0)) {
        endWait();
        sfg_ShowSystemError(QStringLiteral("050T-006"), g.gci_LastError, kVoucherRegisterUnit,
                            QStringLiteral("GCICashVoucher.gci_ChangeAsync"));
        return false;
    }
    // The amount is negated to ask for a pay-out.
    const bool paid = gci_ChangeAsync(-amount);
    endWait();
    if (!paid) {
        sfg_ShowSystemError(QStringLiteral("050T-007"), g.gci_LastError, kVoucherRegisterUnit,
                            QStringLiteral("GCICashVoucher.gci_ChangeAsync"));
        // The device may have paid before its reply was lost: the cashier knows.
        unknown = true;
        return false;
    }
    return true;
}

// Stores the cash-out, prints the slip and refreshes the list; it moves no device money itself,
// which is why settling can call it for cash already paid. The amount is what the voucher is
// posted for, unitPaid what the cash unit logged as paid out, and devicePaid says that a record
// exists to be cleared.
bool TVoucherRegister::Post(const QString& voucherNo, double amount, double unitPaid, bool devicePaid)
{
    TCashVoucherState& s = scv();
    s.scv_VoucherNo = voucherNo;
    s.scv_Amount = amount;
    SqlBatch additions;
    if (unitPaid > 0)
        cg_WriteLog(additions, QStringLiteral("O"), kCashOutTxTp, voucherNo, unitPaid);
    // Queued with the posting instead of run here: cleared earlier, the record would be gone if
    // the posting then failed, and the next attempt would pay again.
    if (devicePaid)
        sfg_ClearInFlight(additions, kVoucherCashOutKind, voucherNo);
    if (!scv_CashVoucher(additions)) {
        if (!s.scv_ErrorText.isEmpty())
            sfg_ShowSystemError(QStringLiteral("050T-003"), s.scv_ErrorText, kVoucherRegisterUnit,
                                QStringLiteral("btnCashVoucher"));
        // Paid by the device and perhaps posted: only the voucher list can say which.
        if (devicePaid && !s.scv_OutcomeUnknown)
            sfg_ShowWarning(kPaidNotPosted.arg(voucherNo, money(amount)));
        // Refreshed after a failure too, so that the list shows what the database now holds when
        // the outcome is not known.
        BuildGrid();
        return false;
    }
    QString error;
    // The posting is already done, so a slip that cannot be printed only brings a warning and the
    // result stays true.
    if (!spcv_PrintCashVoucher(voucherNo, error))
        sfg_ShowWarning(error);
    sfg_ShowMessage(kVoucherCashed);
    BuildGrid();
    return true;
}

// Decides for each recorded pay-out whether it was paid. A confirmed one is posted; a recycler's
// is checked against the device; the remaining ones go to the cashier. Paid leads to Post, not
// paid clears the record, and an unreadable recycler leaves it for a later round.
void TVoucherRegister::SettleLeftBehind()
{
    QList<TInFlightRequest> left;
    if (!sfg_ReadInFlight(kVoucherCashOutKind, left)) {
        sfg_ShowSystemError(QStringLiteral("050T-003"), Glob().LastErrorText, kVoucherRegisterUnit,
                            QStringLiteral("FormShow"));
        return;
    }
    // Runs over a list read beforehand, so posting and clearing records inside the loop does not
    // disturb it.
    for (const TInFlightRequest& r : std::as_const(left)) {
        if (r.Status == kInFlightConfirmed) {
            sfg_AppLog(
                QStringLiteral("Voucher cash-out %1 (R %2) was paid and not stored: storing it without paying again")
                    .arg(r.Reference, money(r.Amount)));
            Post(r.Reference, r.Amount, r.TransactionID.toDouble(), true);
            continue;
        }
        QString question = kLeftBehindQuestion.arg(r.Reference, money(r.Amount));
        if (r.Issuer == issuerOf(TVoucherPayDevice::Recycler)) {
            // The device's own account decides; the cashier only where it cannot say.
            if (m_awaitingDevice && svr_PayDevice() == TVoucherPayDevice::Recycler)
                continue; // settled once the opening has read the device
            const DeviceAccount account = ReadDeviceAccount(r);
            if (account == DeviceAccount::NotReadable) {
                sfg_AppLog(
                    QStringLiteral("Voucher cash-out %1 (R %2) left unfinished: the recycler's account cannot be read; "
                                   "it stays on record")
                        .arg(r.Reference, money(r.Amount)));
                sfg_ShowWarning(kDeviceNotReadYet.arg(r.Reference, money(r.Amount)));
                continue;
            }
            if (account == DeviceAccount::Paid) {
                sfg_AppLog(
                    QStringLiteral("Voucher cash-out %1 (R %2) left unfinished: the recycler's account shows it paid")
                        .arg(r.Reference, money(r.Amount)));
                sfg_ShowMessage(kDevicePaidLeftBehind.arg(r.Reference, money(r.Amount)));
                // Marked before posting: if the posting fails, the next round finds the record
                // confirmed and stores it without asking the device again, whose count may have
                // moved by then.
                sfg_MarkInFlightTransaction(kVoucherCashOutKind, r.Reference, kInFlightConfirmed, QString());
                Post(r.Reference, r.Amount, 0, true);
                continue;
            }
            if (account == DeviceAccount::NotPaid) {
                sfg_AppLog(
                    QStringLiteral(
                        "Voucher cash-out %1 (R %2) left unfinished: the recycler's account shows it paid nothing")
                        .arg(r.Reference, money(r.Amount)));
                // Once the record is gone the voucher can be cashed afresh. If clearing fails, the
                // message that nothing was paid is held back and the error is shown instead.
                if (sfg_ClearInFlight(kVoucherCashOutKind, r.Reference))
                    sfg_ShowMessage(kDeviceDidNotPay.arg(r.Reference, money(r.Amount)));
                else
                    sfg_ShowSystemError(QStringLiteral("050T-003"), Glob().LastErrorText, kVoucherRegisterUnit,
                                        QStringLiteral("FormShow"));
                continue;
            }
            question = kLeftBehindDeviceCannotSay + question;
        }
        const bool paid = sfg_AskYesNo(kLeftBehindTitle, question);
        sfg_AppLog(QStringLiteral("Voucher cash-out %1 (R %2) left unfinished: the cashier answered %3")
                       .arg(r.Reference, money(r.Amount), paid ? QStringLiteral("paid") : QStringLiteral("not paid")));
        // The cashier's answer is final: "yes" is confirmed on record and posted, "no" removes the
        // record, after which the voucher can be paid again.
        if (paid) {
            sfg_MarkInFlightTransaction(kVoucherCashOutKind, r.Reference, kInFlightConfirmed, QString());
            Post(r.Reference, r.Amount, 0, true);
        } else {
            sfg_ClearInFlight(kVoucherCashOutKind, r.Reference);
        }
    }
}

// Compares the recycler's dispensable cash now with the count recorded before the pay-out.
// NotReadable means a later try may still tell, so the record is kept; CannotSay means the count
// will not settle it and the cashier must.
TVoucherRegister::DeviceAccount TVoucherRegister::ReadDeviceAccount(const TInFlightRequest& record)
{
    const std::optional<qint64> before = dispensableBefore(record);
    // No account before the pay-out, or no recycler to read now: no device can tell.
    if (!before || svr_PayDevice() != TVoucherPayDevice::Recycler)
        return DeviceAccount::CannotSay;
    // A plain status, never the readiness check: its reset could end a dispense under way.
    TRecyclerState& g = gci();
    // The checks run from left to right and stop at the first failure, so a closed device is not
    // queried. The inventory call comes last because its response is what is evaluated next.
    if (!g.gci_DeviceOpen || !gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0) ||
        !gci_InventoryAsync(1, 0))
        return DeviceAccount::NotReadable;
    const std::optional<qint64> now = gci_DispensableCents(g.gci_InventoryResponse);
    if (!now)
        return DeviceAccount::NotReadable;
    // The fresh count also updates the levels, so the next shortfall check works with current
    // figures.
    svr_FillDispensableLevels(gci_InventoryElement(g.gci_InventoryResponse->document), levels);
    const qint64 cents = scc_ToCents(record.Amount);
    // For a voucher of 50.00, a count going from 150000 to 145000 cents shows it paid, and one
    // still at 150000 shows nothing paid. A count of 148000 matches neither and leaves the
    // question to the cashier.
    if (*before - *now == cents)
        return DeviceAccount::Paid;
    if (*now == *before)
        return DeviceAccount::NotPaid;
    // The account moved by another amount (other cash in or out since): it cannot tell.
    return DeviceAccount::CannotSay;
}

void TVoucherRegister::OnCGErrorEvent(int errorCode, const QString&, const QString&)
{
    ++sCGEventCounter;
    sfg_ShowSystemError(QStringLiteral("050T-003"), CashGuardLink::CashGuardErrorText(errorCode), kVoucherRegisterUnit,
                        QStringLiteral("CGActiveXApiCGErrorEvent"));
    // Code 0 makes the activation control visible and marks the link as not ready, so that
    // ActivateCashDevice initialises it again before logging in.
    if (errorCode == 0) {
        cashDeviceVisible = true;
        CashGuardLink::instance().CashGuardReady = false;
    }
    if (changed)
        changed();
}

// Initialises the link only when it is not ready, but logs in each time. The control is hidden
// first; a further error event with code 0 brings it back.
void TVoucherRegister::ActivateCashDevice()
{
    cashDeviceVisible = false;
    CashGuardLink& link = CashGuardLink::instance();
    if (!link.CashGuardReady)
        link.CGInitializeAPI();
    link.CGLogin();
}

// False means the recycler could not be closed. Its open flag then stays set and the ports are
// kept, so a second call tries again; the ports are released only after a successful close.
bool TVoucherRegister::Close()
{
    if (m_hooked) {
        CashGuardLink::instance().unhookScreen(this);
        // Keeps the destructor from unhooking a second time.
        m_hooked = false;
    }
    TRecyclerState& g = gci();
    if (svr_PayDevice() == TVoucherPayDevice::Recycler && g.gci_DeviceOpen) {
        if (!gci_CloseAsync()) {
            sfg_ShowSystemError(QStringLiteral("050T-001"), g.gci_LastError, kVoucherRegisterUnit,
                                QStringLiteral("FormClose.gci_CloseAsync"));
            return false;
        }
        g.gci_DeviceOpen = false;
        gci_ReleasePorts();
    }
    return true;
}

} // namespace till
