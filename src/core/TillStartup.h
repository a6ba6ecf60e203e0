#pragma once
#include <QString>
#include <QStringList>

class QLockFile;

namespace till {

// The till's spine from process start to process end: the single-instance warning, the
// start-up sequence the main form runs when it first shows, and the shutdown sequence when it
// closes. The form's own controls are reached through TillFormHost.

inline const QString kMainFormUnit = QStringLiteral("WQM000");
inline const QString kAnotherCopyRunning = QStringLiteral("Another Copy of the Till is currently RUNNING");
inline const QString kCashGuardCreateFailed = QStringLiteral("Failed to create CashGaurd Control instance. Details: ");
inline const QString kInfinityReadError = QStringLiteral("SQL Error on Table: SysGrpParam :-\r");
inline const QString kTriggerError = QStringLiteral("Error Generating Trigger \r");
inline const QString kShutdownTrigger = QStringLiteral("WQSEND");
inline const QString kShutdownText = QStringLiteral("Shutting down till : ");
inline const QString kLoadingPromotions = QStringLiteral("Loading promotions, please wait...");
inline const QString kHelpResource = QStringLiteral(":/help/BrevantWQM");
inline const QString kHelpFileName = QStringLiteral("BrevantWQM.html");
inline const QString kSalesImageCode = QStringLiteral("WQMIMGSALE");

// What the start-up and shutdown ask of the main form.
class TillFormHost {
public:
    virtual ~TillFormHost() = default;
    virtual void placeAtOrigin() = 0;
    // Panels 4 to 9: version, period, branch, cashier, cash-up number, till number.
    virtual void writeStatusPanels() = 0;
    virtual void setTimerPeriods(int serverCheckMs, int monitorMs) = 0;
    virtual void startServerCheck() = 0;
    virtual void stopServerCheck() = 0;
    // The main menu's lock sequence; false when the program must end.
    virtual bool lockTill() = 0;
    // Key pictures, sub-menus hidden, "Re-print Copy" hidden, width for the small screens.
    virtual void prepareMenu() = 0;
    virtual void setMainMenuState(bool on) = 0;
    virtual void statusMessage(const QString& kind, const QString& text, int panel) = 0;
    virtual void clearStatusMessage(int panel) = 0;
    // The contracts that apply to the open document, loaded by the document store, which
    // sits above this library.
    virtual void loadContracts() = 0;
    // Today's combo promotions, loaded by the promotions, which sit above this library too.
    virtual void loadComboPromotions() = 0;
    // Shows "ACCEPT CASH" (the cash-handling unit lost its connection).
    virtual void showAcceptCash() = 0;
    virtual void startMonitorTimer() = 0;
    virtual void takeFocus() = 0;
};

// Program entry: takes the lock in the program folder's Temp. When another copy holds it the
// cashier is warned and the program carries on; answers whether another copy runs.
bool sst_SingleInstanceCheck(QLockFile& lock);
QString sst_InstanceLockPath();

// The start-up sequence, in its fixed order. False: the program ends (whatever the till had
// to say has been shown).
bool sst_FormShow(TillFormHost& host);
// Log-in and the till's state; false ends the program.
bool LogIn();
// Removes the shutdown requests of earlier runs (a unit of work of its own).
bool ClearShutdownTriggers();
// Queues exactly one shutdown request for the till-server program.
bool Write_WQS_ShutDown_Trigger();
// Writes the help page under "Help/" from the program's resource unless the file is in use,
// and makes it the help file. False when neither an existing file nor the resource is there.
bool PrepareHelpFile(const QString& resource = kHelpResource);
// Company's loyalty switch for the user's group (parameter 135 of the module); "N" when none.
bool Check_InfinityUse(QString& value);

// The shutdown sequence, in its fixed order. Runs once per run; later calls do nothing.
void sst_FormClose(TillFormHost& host);
// Whether the shutdown sequence has run (a new run starts with sst_ResetRun).
bool sst_ShutdownDone();
void sst_ResetRun();

// Sibling programs: the program folder first, then beside the running executable; never the
// search path. Empty when neither holds the program.
QString sst_SiblingPath(const QString& programName);
// Starts a sibling that runs on its own; a failure goes to the run log.
bool sst_StartSibling(const QString& programName, const QStringList& arguments = {});

} // namespace till
