#pragma once
#include "core/CashGuardLink.h"
#include "core/InFlight.h"
#include "tender/TenderRecycler.h"

#include <QList>
#include <QString>
#include <functional>

namespace till {

// The register of returns vouchers (no widgets): the list of empties returns with their
// vouchers, and the cash-out of one voucher through the one device that pays it.

inline const QString kVoucherRegisterUnit = QStringLiteral("WQM050T");
inline const QString kVoucherPaid = QStringLiteral("Voucher has been Paid, Please Check with Supervisor");
inline const QString kVoucherOnHold = QStringLiteral("Voucher is on Hold, Please Check with Supervisor");
inline const QString kVoucherReversed = QStringLiteral("VOUCHER has been Reversed, Please Check with Supervisor");
inline const QString kVoucherZero = QStringLiteral("VOUCHER Amount cannot be ZERO");
inline const QString kVoucherExceedsCash = QStringLiteral("Voucher Total Amount Exceeds Available CASH In Till");
inline const QString kVoucherCashed = QStringLiteral("Voucher Cashed");
// Asked before anything is paid: the cashier sees what the voucher pays.
inline const QString kCashOutQuestion = QStringLiteral("Pay out returns voucher %1 : R %2 ?");
inline const QString kVoucherRegisterReadError = QStringLiteral("SQL Error on Table: DOCHeader :-");
inline const QString kVoucherShortWith = QStringLiteral("Dispensing amount will be short with: R ");
// What the cashier is told when a device paid and the posting did not store.
inline const QString kPaidNotPosted = QStringLiteral(
    "Voucher %1 was paid out (R %2) but the cash-out was not stored. Press Cash Voucher again to store it: "
    "nothing more will be paid.");
inline const QString kNothingPaid =
    QStringLiteral("The cash-handling unit paid nothing for voucher %1: nothing was stored.");
inline const QString kPayRestByHand =
    QStringLiteral("The cash-handling unit paid R %1 of R %2. Pay the customer the rest, R %3, from the drawer.");
inline const QString kLeftBehindQuestion = QStringLiteral(
    "A cash-out of voucher %1 for R %2 was started on this till and not finished.\rWas the customer paid?");
inline const QString kLeftBehindDeviceCannotSay =
    QStringLiteral("The cash recycler's account cannot tell whether it paid this cash-out out.\r");
inline const QString kLeftBehindTitle = QStringLiteral("Voucher Cash-Out");
inline const QString kDevicePaidLeftBehind = QStringLiteral(
    "The cash recycler's account shows voucher %1 (R %2) was paid out before the cash-out was interrupted: "
    "the cash-out is stored now, nothing more is paid.");
inline const QString kDeviceDidNotPay = QStringLiteral(
    "The cash recycler's account shows nothing was paid for voucher %1 (R %2): nothing was stored and the voucher "
    "can be cashed again.");
inline const QString kDeviceNotReadYet = QStringLiteral(
    "A cash-out of voucher %1 (R %2) through the cash recycler was interrupted, and the recycler's account cannot be "
    "read now.\rDo NOT pay it from the drawer: the register reads the recycler again when it is opened and settles "
    "the cash-out as the recycler's account shows.");
// The in-flight records of voucher pay-outs.
inline const QString kVoucherCashOutKind = QStringLiteral("VOUCHERCASH");

// One row of the list.
struct TVoucherRow {
    QString TillNo, TxTp, DocNo, TranDate, Account, Name;
    double TotalIncl = 0;
    QString VoucherNo; // "0" when the document has no voucher
    QString VoucherType; // empty when none
    QString Cashed; // empty when none
    QString Status; // "9" when none
    double VoucherAmount = 0;
    // "UnPaid", "PAID", "Account" or the status as it stands.
    QString statusText() const;
};

// The 100 newest empties-return documents of the branch with their vouchers. False with the
// database's reason.
bool svr_ReadRegister(QList<TVoucherRow>& rows, QString& error);

enum class TVoucherPayDevice { Drawer, CashUnit, Recycler };
// One device pays: the cash-handling unit when configured, else the recycler, else the drawer.
TVoucherPayDevice svr_PayDevice();

// The level labels from an inventory reply's dispensable cash (Cash elements of type 3).
void svr_FillDispensableLevels(const QDomElement& inventoryResponse, TRecyclerLevels& levels);

class TVoucherRegister : public CashGuardEventSink {
public:
    TVoucherRegister();
    ~TVoucherRegister() override;

    std::function<void(const QString& kind, const QString& text)> status;
    std::function<void()> clearStatus;
    std::function<void(const QString& text)> showWaitWindow;
    std::function<void()> closeWaitWindow;
    // Redraw after a change the screen did not ask for (a unit event).
    std::function<void()> changed;

    QList<TVoucherRow> rows;
    // Recycler: the indicators and the one-shot opening timer.
    bool denominationsVisible = false;
    bool inventoryTimerOn = false;
    TRecyclerLevels levels;
    // Cash-handling unit.
    bool cashDeviceVisible = false;
    int sCGEventCounter = 0;
    qint32 sCGRestAmount = 0;
    double sCGAvailable = 0;

    // Show: the devices, the records left behind and the list. False: the screen closes.
    bool Show();
    bool BuildGrid();
    // The recycler's opening: session, status, inventory.
    void InventoryTimer();
    // Cash Voucher on a row. True when the cash-out was stored.
    bool CashVoucher(const TVoucherRow& row);
    // The unit's reconnect ("Accept CASH into ATM"), after a supervisor allowed it.
    void ActivateCashDevice();
    // Close: the unit's events go back, the recycler's session ends. False: the screen stays.
    bool Close();

    // Pay-outs left behind by this till, one by one: a paid one is posted; a recycler's is
    // settled as the recycler's account, read now against the one read before it, shows; the
    // cashier is asked only where no device can tell.
    void SettleLeftBehind();

    void OnCGStatusEvent(int, qint16, qint16) override {}
    void OnCGErrorEvent(int errorCode, const QString& errorText, const QString& extInfo) override;
    void OnCGLevelWarningEvent(int, int, int, const QString&, const QString&, const QString&, const QString&) override
    {}
    void OnCGCashLevelEvent(int, int, const QString&) override {}
    void OnCGCashSessionEvent(int, int, const QString&) override {}

private:
    void say(const QString& kind, const QString& text) const;
    void wait(const QString& text) const;
    void endWait() const;
    bool InventoryOperationCompletedEvent();
    // The cash-out of the voucher as it stands in the table now.
    bool CashCurrent(const TVoucherRow& row);
    // The unit pays: false when it paid nothing (the cashier was told); `paid` what it paid.
    bool CashUnitPayout(const QString& voucherNo, double amount, double& paid);
    // The recycler pays. False when it refused; `unknown` when its outcome is not known.
    bool GCICashVoucher(double amount, bool& unknown);
    // Stores the cash-out; `devicePaid`: a device paid it and its pending record closes with
    // the posting (the drawer pays after it, with the slip).
    bool Post(const QString& voucherNo, double amount, double unitPaid, bool devicePaid);
    // What the recycler's account shows about a pay-out left behind.
    enum class DeviceAccount { Paid, NotPaid, CannotSay, NotReadable };
    DeviceAccount ReadDeviceAccount(const TInFlightRequest& record);
    bool m_hooked = false;
    // The recycler is configured and its opening (session, status, inventory) has not run yet.
    bool m_awaitingDevice = false;
};

} // namespace till
