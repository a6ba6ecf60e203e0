/*
 * Answers the main menu's questions from the session state in Glob() and from the till's tables,
 * and runs functions that other subsystems install. The pre-sale checks go from the cached session
 * values to the database and stop at the first failure with one error dialog. Locking writes to
 * the database first and changes the session afterwards. The re-print runner and the admin screens
 * sit in function-local statics that start empty, so running one before it is installed returns
 * false.
 */
#include "core/MainMenu.h"

#include <QHash>

#include "core/DataUTIL.h"
#include "core/DebtorReads.h"
#include "core/ProcessControl.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGlobal.h"
#include "core/SysParams.h"
#include "core/TillStartup.h"
#include "core/TillStatus.h"

namespace till {

namespace {
void showError(const QString& code, const QString& message, const QString& routine)
{
    sfg_ShowSystemError(code, message, kMainFormUnit, routine);
}

// Goes by the status cached in the session; CheckTillOpen reads the till's row instead.
bool tillIsOpen() { return Glob().SessionTillStatus == QLatin1String("O"); }
bool noCashAccount() { return Glob().DefaultCashAccount.trimmed().isEmpty(); }

// The user's default cash account must be a debtor of the branch.
bool cashAccountFound(const QString& missingCode, const QString& failedCode, const QString& routine)
{
    // Two codes keep a failed read apart from an account that does not exist. The found flag means
    // something only after the read has succeeded.
    const QString& account = Glob().DefaultCashAccount;
    bool found = false;
    if (!su_ReadDebMst(account, found)) {
        showError(failedCode, Glob().LastErrorText, routine);
        return false;
    }
    if (!found) {
        showError(missingCode, QStringLiteral("The Default CASH Account WAS NOT FOUND: ") + account, routine);
        return false;
    }
    return true;
}
} // namespace

bool sst_CheckAccess(int accessNo, const QString& mode)
{
    // Set before the check so that the text already names this function while the check runs; 530
    // gives "UserGroup/User Access : [TIL] 530".
    Glob().AccessCheckText = kAccessCheckPrefix + QString::number(accessNo);
    return sfgen_CheckUserAccess(QStringLiteral("TIL"), accessNo, mode);
}

// The order matters: session values are tested before any query, and the first failure ends the
// checks, so the cashier sees one dialog. The codes are not unique across kinds: "000-05" is a
// failed account read for a cash sale but a till that is not open for a cash return.
bool sst_SalePreconditions(TSaleStart kind)
{
    const SysGlobals& g = Glob();
    switch (kind) {
    case TSaleStart::CashSale:
        if (!tillIsOpen()) {
            showError(QStringLiteral("000-02"),
                      QStringLiteral("Cannot Access Function. The Till is NOT Open: ") + g.SessionTillStatus,
                      QStringLiteral("btnF1Click"));
            return false;
        }
        if (noCashAccount()) {
            showError(QStringLiteral("000-03"),
                      QStringLiteral("The Default CASH Account is NOT defined for this User [Blank]"),
                      QStringLiteral("btnF1Click"));
            return false;
        }
        // Only the cash sale also asks the database for a running cash-up; the cash return relies
        // on the session's status.
        if (!CheckTillOpen()) {
            showError(QStringLiteral("000-06"), kNoCashup, QStringLiteral("btnMainCashSaleClick"));
            return false;
        }
        return cashAccountFound(QStringLiteral("000-04"), QStringLiteral("000-05"),
                                QStringLiteral("btnMainCashSaleClick"));
    case TSaleStart::CashReturn:
        if (!tillIsOpen()) {
            showError(QStringLiteral("000-05"), QStringLiteral("Cannot Access Function. The Till is NOT Open"),
                      QStringLiteral("btnF1Click"));
            return false;
        }
        if (noCashAccount()) {
            showError(QStringLiteral("000-06"), QStringLiteral("The Default CASH Account is NOT defined for this User"),
                      QStringLiteral("btnF1Click"));
            return false;
        }
        return cashAccountFound(QStringLiteral("000-07"), QStringLiteral("000-08"),
                                QStringLiteral("btnMainCashReturnClick"));
    // Account documents do not use the default cash account, and no till check is made for them
    // here.
    case TSaleStart::AccountSale:
    case TSaleStart::AccountReturn:
        return true;
    }
    return true;
}

// Any status but "C" counts as open as long as there is a cash-up number. Example: a locked row
// with status "X" and CashupNo 12 gives true, while status "O" with CashupNo 0 gives false.
bool CheckTillOpen()
{
    const SysGlobals& g = Glob();
    TillQuery q(QStringLiteral("SELECT CashupNo, Status FROM POSTillMaster WHERE CO = ? AND Branch = ? AND TillNo = ?"),
                {g.SessionCO, g.SessionBranch, g.SessionTillNo});
    if (!q.first())
        return false;
    return q.str(QStringLiteral("Status")) != QLatin1String("C") && q.toInt(QStringLiteral("CashupNo")) != 0;
}

bool sst_LockTillRecords()
{
    SysGlobals& g = Glob();
    // A second lock would only add another audit row, so an already locked till reports success at
    // once.
    if (g.SessionTillStatus == QLatin1String("X"))
        return true;
    // The status and its audit row commit together: a lock is never left without its trail.
    SqlBatch batch;
    su_Set_TillStatus(batch, g.SessionTillNo, QStringLiteral("X"));
    su_Write_TillAudit(batch, g.SessionTillNo, QStringLiteral("X"), QStringLiteral("Lock the Till"),
                       g.TillSettings.UnLockKey);
    if (!tData().til_ExecSQL(batch, true))
        return false;
    // Changed only after the commit, so a failed lock leaves the session's status as it was.
    g.SessionTillStatus = QStringLiteral("X");
    return true;
}

bool sst_ReprintAllowed()
{
    // The access lookup is skipped when there is no last document.
    return !Glob().LastDocTxTp.trimmed().isEmpty() &&
           sfg_GetUserAccess(QStringLiteral("TIL"), 530) == QLatin1String("Y");
}

namespace {
// Built on first use, so a runner can be installed at any point of start-up, whatever order the
// files' static objects are built in.
ReprintRunner& reprintRunner()
{
    static ReprintRunner r;
    return r;
}
} // namespace

// Replaces the earlier runner; an empty function uninstalls it.
void sst_SetReprintRunner(ReprintRunner runner) { reprintRunner() = std::move(runner); }

// True means that the runner was called, not that a copy was printed, as the runner returns
// nothing.
bool sst_RunReprint(const QString& txTp, const QString& docNo)
{
    if (!reprintRunner())
        return false;
    reprintRunner()(txTp, docNo);
    return true;
}

// The type must match exactly. Example: "POSCSH" with document "123" gives "Print CASH SALE : 123
// ?".
QString sst_ReprintQuestion(const QString& txTp, const QString& docNo)
{
    QString text;
    if (txTp == QLatin1String("POSCSH"))
        text = QStringLiteral("Print CASH SALE : ");
    else if (txTp == QLatin1String("POSCSR"))
        text = QStringLiteral("Print CASH RETURN : ");
    else if (txTp == QLatin1String("POSASL"))
        text = QStringLiteral("Print ACCOUNT SALE : ");
    else if (txTp == QLatin1String("POSART"))
        text = QStringLiteral("Print ACCOUNT RETURN : ");
    else
        return {};
    return text + docNo + QStringLiteral(" ?");
}

QString sst_UploadsText(int count) { return QStringLiteral("Uploads [ %1 ]").arg(count); }
QString sst_AlertsText(int count) { return QStringLiteral("Alerts [ %1 ]").arg(count); }

// The monitor row is written before the program is started. A failed start is logged here with the
// reason, and the caller gets false.
bool sst_StartMonitor()
{
    su_Write_Monitor2(QStringLiteral("COMPLETE"), QStringLiteral("N"), {});
    if (sm_StartWatchedProgram(QStringLiteral("brvWQ2"), {Glob().SessionUserCode}))
        return true;
    sfg_AppLog(QStringLiteral("brvWQ2 not started: ") + Glob().LastErrorText);
    return false;
}

namespace {
QHash<TAdminScreen, std::function<void()>>& adminScreens()
{
    static QHash<TAdminScreen, std::function<void()>> screens;
    return screens;
}
} // namespace

QString sst_AdminScreenCaption(TAdminScreen screen)
{
    switch (screen) {
    case TAdminScreen::ParkedSales:
        return QStringLiteral("View Park Sales");
    case TAdminScreen::ReturnsVouchers:
        return QStringLiteral("Vouchers");
    case TAdminScreen::WalletMoves:
        return QStringLiteral("WALLET DEPOSITS AND WITHDRAWALS");
    case TAdminScreen::CardCashWithdrawal:
        return QStringLiteral("PIN ENTRY DEVICE CASH WITHDRAWAL");
    case TAdminScreen::WebVoucherSale:
        return QStringLiteral("R&A CELLULAR");
    case TAdminScreen::ValueAddedServices:
        return QStringLiteral("Brevant Till: Value-Added Services");
    case TAdminScreen::DocumentReprint:
        return QStringLiteral("View & Re-Print a Document");
    case TAdminScreen::PriceLabels:
        return QStringLiteral("Price Label Print Utility");
    case TAdminScreen::ScalePriceDownload:
        return QStringLiteral("Scale Price : CSV Download Utility");
    case TAdminScreen::ReportDesigner:
        // Leaves the switch for the shared return below, which also serves a value outside the
        // enumeration. With no default label, a compiler can warn when a new screen lacks its
        // caption.
        break;
    }
    return QStringLiteral("Report Designer");
}

void sst_SetAdminScreen(TAdminScreen screen, std::function<void()> run)
{
    // Empty functions are removed rather than stored, so an entry that is found can be called
    // without a further test.
    if (run)
        adminScreens().insert(screen, std::move(run));
    else
        adminScreens().remove(screen);
}

bool sst_RunAdminScreen(TAdminScreen screen)
{
    const auto it = adminScreens().constFind(screen);
    if (it == adminScreens().constEnd())
        return false;
    // Runs a copy, because the screen may install or remove screens while it is open, and that
    // would destroy the stored function in the middle of its call.
    const std::function<void()> run = it.value();
    run();
    return true;
}

} // namespace till
