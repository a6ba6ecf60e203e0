/*
 * Gives the till a single entry to the cash device and turns the device's codes and XML answers
 * into texts and values. The gci_ functions for operations and screens pass their arguments to the
 * object from gci_Recycler, which is the installed device or else a fallback that refuses. A real
 * device therefore has to be installed with gci_SetRecycler before the ports are bound. The state
 * from gci() is shared by them all and holds the last error, the bound flag and the sequence
 * counter. The code tables and the XML parsing need no device.
 */
#include "recycler/CashRecycler.h"

#include "core/Clock.h"
#include "core/NotInBuild.h"
#include "core/SysFuncGlobal.h"
#include "core/XmlLimits.h"
#include "recycler/soap/BrueBoxPort.h"

#include <QHash>
#include <QLocale>

namespace till {

namespace {
// Leaves the reason in the shared state and returns false, so a caller that gets false can read
// gci_LastError.
bool notAvailable()
{
    gci().gci_LastError = kRecyclerNotAvailable;
    return false;
}
} // namespace

// These base-class bodies refuse the operation. UnavailableRecycler does not define them itself
// and so inherits the same answer it gives for its own calls.
bool CashRecycler::cashout(const QList<TRecyclerDenomination>&) { return notAvailable(); }
bool CashRecycler::collect(int, const QList<TRecyclerDenomination>&) { return notAvailable(); }
bool CashRecycler::reset(const QString&, int) { return notAvailable(); }
bool CashRecycler::powerControl(int) { return notAvailable(); }
bool CashRecycler::startReplenishmentFromEntrance() { return notAvailable(); }
bool CashRecycler::endReplenishmentFromEntrance() { return notAvailable(); }
bool CashRecycler::replenishmentFromEntranceCancel() { return notAvailable(); }
bool CashRecycler::lockUnit(int) { return notAvailable(); }
bool CashRecycler::unLockUnit(int) { return notAvailable(); }
bool CashRecycler::openExitCover() { return notAvailable(); }

namespace {
// This build has no driver for the device: every call says so and nothing is pretended.
class UnavailableRecycler final : public CashRecycler {
public:
    // The false returned here makes GetBrueBoxPortType record the ports as not bound.
    bool bindPorts(const QString&) override { return refuse(); }
    // Holds no ports, so clearing the flag is all there is to do.
    void releasePorts() override { gci().portsBound = false; }
    bool openSession() override { return refuse(); }
    bool closeSession() override { return refuse(); }
    bool getStatus(int, const QString&, const QString&, int) override { return refuse(); }
    bool inventory(int, int) override { return refuse(); }
    bool change(double) override { return refuse(); }
    bool refreshSalesTotal(double) override { return refuse(); }
    bool startCashin() override { return refuse(); }
    bool endCashin() override { return refuse(); }
    bool cashinCancel() override { return refuse(); }
    // Screens tell the user directly instead of setting gci_LastError. The amount is left as the
    // caller passed it, and "CANCEL" reports that nothing was paid out.
    QString cashoutScreen(double&) override
    {
        sfg_ShowNotAvailable(QStringLiteral("Cash Device : Cashout"));
        return QStringLiteral("CANCEL");
    }
    void inventoryScreen(const QString&) override
    {
        sfg_ShowNotAvailable(QStringLiteral("Cash Device : Inventory Operation"));
    }
    // Returning 0 tells the caller that no cash was moved to the safe.
    double safePickupScreen() override
    {
        sfg_ShowNotAvailable(QStringLiteral("Cash Device : Safe Pickup"));
        return 0;
    }
    // As with the cashout, the total stays untouched and the answer is "CANCEL".
    QString replenishmentScreen(double&) override
    {
        sfg_ShowNotAvailable(QStringLiteral("Cash Device : Replenishment"));
        return QStringLiteral("CANCEL");
    }
    void collectionScreen() override { sfg_ShowNotAvailable(QStringLiteral("Glory Cash Collection Operation")); }

private:
    static bool refuse()
    {
        gci().gci_LastError = kRecyclerNotAvailable;
        return false;
    }
};

// Returns a reference to the pointer, so the same function serves for reading and for assigning.
// The local static is set up on first use, which keeps it independent of the start-up order of
// other globals.
CashRecycler*& installed()
{
    static CashRecycler* device = nullptr;
    return device;
}
} // namespace

// Creates the one shared state on the first call and keeps it until the program ends; callers
// change it through the reference.
TRecyclerState& gci()
{
    static TRecyclerState state;
    return state;
}

// The choice is made anew on each call, so a newly installed device serves the very next
// operation. A reference kept across gci_SetRecycler would still point to the former device.
CashRecycler& gci_Recycler()
{
    static UnavailableRecycler fallback;
    return installed() ? *installed() : fallback;
}

// Only the pointer is stored; ownership stays with the caller. The device must outlive its use
// here, and nullptr has to be set before it is destroyed, which brings back the fallback.
void gci_SetRecycler(CashRecycler* recycler) { installed() = recycler; }

// Binds with the service address configured at the time of the call. The flag takes the result
// either way, so a failed second attempt also clears an earlier success.
bool GetBrueBoxPortType()
{
    const bool ok = gci_Recycler().bindPorts(Glob().CashRecyclerServiceAddress);
    gci().portsBound = ok;
    return ok;
}

// Clears the flag here as well, so it is right even if the device's own releasePorts does not
// touch it.
void gci_ReleasePorts()
{
    gci_Recycler().releasePorts();
    gci().portsBound = false;
}

// From here on the calls pass straight through: the result is the device's own, and portsBound is
// not checked on the way.
bool gci_OpenAsync() { return gci_Recycler().openSession(); }
bool gci_CloseAsync() { return gci_Recycler().closeSession(); }
bool gci_GetStatusAsync(int port, const QString& option, const QString& readinessCheck, int inventoryType)
{
    return gci_Recycler().getStatus(port, option, readinessCheck, inventoryType);
}
bool gci_InventoryAsync(int port, int type) { return gci_Recycler().inventory(port, type); }
bool gci_ChangeAsync(double amount) { return gci_Recycler().change(amount); }
bool gci_RefreshSalesTotalAsync(double amount) { return gci_Recycler().refreshSalesTotal(amount); }
bool gci_StartCashinAsync() { return gci_Recycler().startCashin(); }
bool gci_EndCashinAsync() { return gci_Recycler().endCashin(); }
bool gci_CashinCancelAsync() { return gci_Recycler().cashinCancel(); }
bool gci_CashoutAsync(const QList<TRecyclerDenomination>& cash) { return gci_Recycler().cashout(cash); }
bool gci_CollectAsync(int partial, const QList<TRecyclerDenomination>& cash)
{
    return gci_Recycler().collect(partial, cash);
}
bool gci_ResetAsync(const QString& idText, int waitMilliseconds)
{
    return gci_Recycler().reset(idText, waitMilliseconds);
}
bool gci_PowerControlAsync(int option) { return gci_Recycler().powerControl(option); }
bool gci_StartReplenishmentFromEntranceAsync() { return gci_Recycler().startReplenishmentFromEntrance(); }
bool gci_EndReplenishmentFromEntranceAsync() { return gci_Recycler().endReplenishmentFromEntrance(); }
bool gci_ReplenishmentFromEntranceCancelAsync() { return gci_Recycler().replenishmentFromEntranceCancel(); }
bool gci_LockUnitAsync(int option) { return gci_Recycler().lockUnit(option); }
bool gci_UnLockUnitAsync(int option) { return gci_Recycler().unLockUnit(option); }
bool gci_OpenExitCoverAsync() { return gci_Recycler().openExitCover(); }
// The counter moves only here. gci_NewSeqNo just reads it, so two sequence numbers taken on the
// same day without this call in between are equal.
void gci_IncSeqNo() { ++gci().gci_SeqCounter; }

// Builds the id from one clock reading, in the date and time format of the system's locale. The
// text differs between machines, so it should not be parsed with a fixed pattern.
QString gci_NewRequestId()
{
    const QDateTime now = Clock::now();
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(now.date(), QLocale::ShortFormat);
    // Exactly midnight, to the millisecond, gives the date alone; one millisecond later the time
    // is included.
    if (now.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + locale.toString(now.time(), QLocale::LongFormat);
}

// Eight date digits followed by the counter with at least four digits: 7 becomes "0007". The
// padding does not cut, so 12345 keeps all five digits and makes the number one longer.
QString gci_NewSeqNo()
{
    return Clock::today().toString(QStringLiteral("yyyyMMdd")) +
           QString::number(gci().gci_SeqCounter).rightJustified(4, QLatin1Char('0'));
}

// The code is the position in the list, so entries must not be removed or reordered. The four
// empty strings hold places 26 to 29 and keep "AUTORECOVERY" at 30.
QString gci_StatusCodeText(qint64 code)
{
    static const QStringList names = {
        QStringLiteral("INIT"),
        QStringLiteral("IDLE"),
        QStringLiteral("CHANGE"),
        QStringLiteral("PLEASE DEPOSIT CASH"),
        QStringLiteral("DEPOSIT COUNTING"),
        QStringLiteral("DISPENSE"),
        QStringLiteral("WAIT REMOVING REJECTS"),
        QStringLiteral("WAIT REMOVING DISPENSE"),
        QStringLiteral("RESET"),
        QStringLiteral("DEPOSIT CANCEL"),
        QStringLiteral("CALCULATING AMOUNT"),
        QStringLiteral("CASH IN CANCEL"),
        QStringLiteral("COLLECTING"),
        QStringLiteral("ERROR"),
        QStringLiteral("DOWNLOADING FARMWARE"),
        QStringLiteral("READING LOGS"),
        QStringLiteral("WAIT REFILL"),
        QStringLiteral("CALCULATING REFILL AMOUNT"),
        QStringLiteral("UNLOCK"),
        QStringLiteral("INVENTORY_WAIT"),
        QStringLiteral("FIX_DEPOSITAMOUNT"),
        QStringLiteral("FIX_DISPENSEAMOUNT"),
        QStringLiteral("DISPENSE_WAIT"),
        QStringLiteral("CHANGECANCEL_WAIT"),
        QStringLiteral("COUNTED_CATEGORY"),
        QStringLiteral("WAITING_DEPOSIT_END"),
        QString(),
        QString(),
        QString(),
        QString(),
        QStringLiteral("AUTORECOVERY"),
    };
    // The range is tested on the 64-bit value before it is narrowed, so a huge code cannot wrap
    // round to a valid position. Codes 26 to 29 give an empty text, not "Unknown".
    return code >= 0 && code < names.size() ? names[int(code)] : QStringLiteral("Unknown");
}

// Separate from gci_ResultText because the same number can mean something else: 3 is "Exclusive
// error" here but "Occupied by other" there, and 4 differs too. Merging the tables would give
// wrong messages.
QString gci_ChangeResultText(qint64 code)
{
    static const QHash<qint64, QString> texts = {
        {0, QStringLiteral("Success")},
        {1, QStringLiteral("Cancel")},
        {2, QStringLiteral("Reset")},
        {3, QStringLiteral("Exclusive error")},
        {11, QStringLiteral("Exclusive error")},
        {4, QStringLiteral("Occupied by other")},
        {5, QStringLiteral("Not occupied")},
        {6, QStringLiteral("Designation denomination shortage")},
        {9, QStringLiteral("Cancel change shortage")},
        {10, QStringLiteral("Change shortage")},
        {12, QStringLiteral("Dispensed change inconsistency")},
        {13, QStringLiteral("Auto recovery failure")},
        {21, QStringLiteral("Invalid session")},
        {22, QStringLiteral("Session timeout")},
        {40, QStringLiteral("Invalid cassette number")},
        {41, QStringLiteral("Improper cassette")},
        {43, QStringLiteral("Exchange rate error")},
        {44,
         QStringLiteral("Counted category2/3 \u25B3\uFF12\uFF11 \u25B3\uFF12\uFF15\r*Valid only with the RBW150/50.")},
        {96, QStringLiteral("Duplicate transaction")},
        {99, QStringLiteral("Program inner error")},
        {100, QStringLiteral("Device Error")},
    };
    // The lookup does not add the unknown code to the table; it only returns the fallback text.
    return texts.value(code, QStringLiteral("Unkown Error with FCC!"));
}

// Covers more codes than the change table but not all of its codes: 5 is listed there and falls to
// the default text here. Both 11 and 34 give "Exclusive error".
QString gci_ResultText(int code)
{
    static const QHash<int, QString> texts = {
        {0, QStringLiteral("Success")},
        {1, QStringLiteral("Cancel")},
        {2, QStringLiteral("Reset")},
        {3, QStringLiteral("Occupied by other")},
        {4, QStringLiteral("Occupation not available")},
        {6, QStringLiteral("Designation denomination shortage")},
        {9, QStringLiteral("Cancel change shortage")},
        {10, QStringLiteral("Change shortage")},
        {11, QStringLiteral("Exclusive error")},
        {34, QStringLiteral("Exclusive error")},
        {12, QStringLiteral("Dispensed change inconsistency")},
        {13, QStringLiteral("Auto recovery failure \u25B3\uFF11\uFF19")},
        {15, QStringLiteral("User authentication failure")},
        {16, QStringLiteral("Number of session over")},
        {17, QStringLiteral("Occupied by itself")},
        {20, QStringLiteral("Session not available")},
        {21, QStringLiteral("Invalid session")},
        {22, QStringLiteral("Session timeout")},
        {26, QStringLiteral("Manual deposit disagreement")},
        {32, QStringLiteral("I/F collection cassette verification ON")},
        {33, QStringLiteral("I/F collection cassette illegal denomination")},
        {35, QStringLiteral("CI-Server communication error")},
        {36, QStringLiteral("Number of registration over")},
        {40, QStringLiteral("Invalid cassette number")},
        {41, QStringLiteral("Improper cassette \u25B3\uFF11\uFF18")},
        {43, QStringLiteral("Exchange rate error")},
        {44,
         QStringLiteral("Counted category2/3 \u25B3\uFF12\uFF11 \u25B3\uFF12\uFF15*Valid only with the RBW150/50.")},
        {96, QStringLiteral("Duplicate transaction")},
        {98, QStringLiteral("Parameter error (type error) \u25B3\uFF11\uFF13")},
        {99, QStringLiteral("Program inner error")},
        {100, QStringLiteral("Device Error")},
    };
    return texts.value(code, QStringLiteral("Unkown Error with FCC!"));
}

namespace {
// Looks at direct children only and returns the first match, or a null element. Without namespace
// parsing localName is empty, so the part of the tag after the last colon is compared instead:
// "soap:Body" matches "Body".
QDomElement childByLocalName(const QDomElement& parent, const QString& name)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.localName() == name || (e.localName().isEmpty() && e.tagName().section(QLatin1Char(':'), -1) == name))
            return e;
    return {};
}
} // namespace

// Goes from the root through Body to the response. A missing level gives a null element, whose
// lookups again give null, so callers need to test only the final result.
QDomElement gci_InventoryElement(const QDomDocument& reply)
{
    const QDomElement body = childByLocalName(reply.documentElement(), QStringLiteral("Body"));
    return childByLocalName(body, QStringLiteral("InventoryResponse"));
}

namespace {
// Takes the result attribute if there is one, otherwise the text of a result child element. Text
// that is not a number reads as 0.
int resultOf(const QDomElement& response)
{
    return response.hasAttribute(QStringLiteral("result"))
               ? response.attribute(QStringLiteral("result")).toInt()
               : childByLocalName(response, QStringLiteral("result")).text().toInt();
}
} // namespace

// True means that an inventory response was found, not that the device reported success; the
// caller still has to look at out.result.
bool gci_ParseInventoryResponse(const QString& replyText, TInventoryResponse& out)
{
    // Emptied first, so a failed parse cannot leave the result of an earlier answer behind.
    out = TInventoryResponse{};
    // The shape and size check comes first, and a fault it reports stops the text from reaching
    // the XML parser. The true passed to setContent turns on namespace handling, which
    // gci_FillCollectionGrid needs for its localName comparisons.
    if (!sfg_XmlShapeFault(replyText, kBrueBoxPeer, kBrueBoxAnswerLimit).isEmpty() ||
        !out.document.setContent(replyText, true))
        return false;
    const QDomElement response = gci_InventoryElement(out.document);
    if (response.isNull())
        return false;
    out.result = resultOf(response);
    return true;
}

// Takes the same path as gci_InventoryElement, so any other response in the body gives a null
// element.
QDomElement gci_StatusElement(const QDomDocument& reply)
{
    const QDomElement body = childByLocalName(reply.documentElement(), QStringLiteral("Body"));
    return childByLocalName(body, QStringLiteral("StatusResponse"));
}

// Follows the steps of gci_ParseInventoryResponse with the same limits: clear, check the shape,
// parse, find the response, read its result. A change to one is likely to be needed in the other.
bool gci_ParseStatusResponse(const QString& replyText, TStatusResponse& out)
{
    out = TStatusResponse{};
    if (!sfg_XmlShapeFault(replyText, kBrueBoxPeer, kBrueBoxAnswerLimit).isEmpty() ||
        !out.document.setContent(replyText, true))
        return false;
    const QDomElement response = gci_StatusElement(out.document);
    if (response.isNull())
        return false;
    out.result = resultOf(response);
    return true;
}

// Makes the namespace-tolerant lookup available outside this unit; gci_FillCollectionGrid reads
// the Piece elements with it.
QDomElement gci_Child(const QDomElement& parent, const QString& name) { return childByLocalName(parent, name); }

// Zero and negative counts give an empty string, so a caller can pass a computed gap without
// checking it.
QString gci_Spaces(int n) { return n > 0 ? QString(n, QLatin1Char(' ')) : QString(); }

namespace {
// One set of runners for the whole program, created on first use like the shared state.
TRecyclerScreenRunners& screenRunners()
{
    static TRecyclerScreenRunners runners;
    return runners;
}
} // namespace

// Replaces the whole set at once, so a runner left out of the new set is not kept from the old
// one.
void gci_SetScreenRunners(TRecyclerScreenRunners runners) { screenRunners() = std::move(runners); }

// Refers to the stored set itself, so a reference held by a caller shows a later replacement too.
const TRecyclerScreenRunners& gci_ScreenRunners() { return screenRunners(); }

// The screens go through the installed device as well. The amount is passed by reference so that
// the device can change it, and the returned text tells how the screen ended.
QString gci_ShowCashout(double& amount) { return gci_Recycler().cashoutScreen(amount); }
void gci_ShowInventory(const QString& refill) { gci_Recycler().inventoryScreen(refill); }
double gci_ShowSafePickup() { return gci_Recycler().safePickupScreen(); }
QString gci_ShowReplenishment(double& totalAmount) { return gci_Recycler().replenishmentScreen(totalAmount); }
void gci_ShowCollection() { gci_Recycler().collectionScreen(); }

} // namespace till
