#pragma once
#include "core/SqlBatch.h"
#include "documents/CurrentDocument.h"
#include "print/PrintDocument.h"
#include "vas/prepaid/flow/VasLedger.h"

#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace till {

class TVasSwitchClient;
struct TVasRequest;
struct TVasExchange;

// The sale every value-added-service screen runs: a cash sale ("POSCSH") priced on the stock
// item of BRANCH 107, written under a temporary number, tendered, sold line by line at the
// switch, then stored in one unit of work and printed. The four versions differ only in the
// data of their TVasSalePolicy; a screen hands in its Create_TempDocument content (header
// fields and line data), its Call_Requests and its reporter (TVasSaleHooks).

enum class TVasVersion { A, B, C, D };

// The places a step reports a failure; each version numbers them its own way.
enum class TVasStep {
    InitTxTp, // the description of "POSCSH"
    InitDebtor, // the default cash account's debtor
    StockMissing, // "The Default Stock Item was NOT FOUND"
    StockRead, // "Error Reading STKMaster"
    TempDocNo, // the temporary number
    WriteHeader, // TempHeader
    WriteDetail, // TempDetails
    WriteBluPayment, // TempBluPayments
    AccountName, // GetAccountName's read
    ProcessRead, // Process_Lines' read of the lines
    Connect, // Call_Requests: the connect failed
    Authenticate, // Call_Requests: the authentication failed
    Request, // Call_Requests: the request failed
    DocNo, // the final number
    DocNoBlank,
    Complete, // the one unit of work that stores the sale
    Renumber, // the lines' renumbering
    DocumentMissing, // Read_Local_Document: no header
    ReadHeader,
    ReadDetails,
    ReadPayments,
    ZeroTotal, // the confirm of a zero total
    UnknownHeld, // a confirm while a request of the screen's own attempt has no answer
    BluDocs, // the stored bill-payment row
};

// What differs between the versions, as data.
struct TVasSalePolicy {
    TVasVersion Version = TVasVersion::A;
    QString UnitName; // the unit the dialogs name
    QMap<TVasStep, QString> Codes; // error numbers by step
    // Version C numbers its reports per opening of the screen ("302A-%0d"): the next number.
    std::function<QString()> NextNumber;

    QString DrCr = QStringLiteral("C");
    bool AccountFromUser = true; // A, C: Init_Sale sets Account to the user's cash account
    bool CashupAtInit = false; // A: Init_Sale sets the open cash-up number
    bool KeepSupervisor = false; // C (Chat 4 Change): Init_Sale keeps the header's Supervisor
    // GetStockData.
    bool CostRuleAnyCase = true; // A, C: CO 3 "L" in any case; B, D: exactly "L" or "A"
    bool RebatesToFive = true; // A, D: rebates to 5 places; B, C: to the item's cost decimals
    bool StockTypeMOrX = false; // C: the item must be of type "M" or "X"
    bool LinkCodeMatches = false; // C, D: the item's LinkCode must be the screen's (empty)
    bool ClearLineFirst = true; // A clears the line before loading the item
    // Calc_HeaderTotals: A, C, D split the total at the item's rate; B carries no VAT.
    bool SplitVat = true;
    bool GuidReference = true; // A, C: Reference a new GUID, VATIndicator "I"
    // No version decorates the final number: a sale's number is the till's and its series'
    // (su_Generate_DocNo), whichever screen stores it.
    bool DecorateDocNo = false;
    bool VerifyPayments = false; // B, C, D
    bool WritesBillRow = false; // B, D: TempBluPayments and DocBluPayments
    bool ReadsAccountName = false; // B: GetAccountName before the header
    // Pole texts: B, D only when the setting is not "N"; C always calls the pole display.
    bool PoleAtTender = false;
    bool PoleAlwaysCalled = false;
    QString PoleTotalLabel = QStringLiteral(" Total DUE: "); // Chat 4 Change: " Total Due: "
    QString PoleSecondLine = QStringLiteral(" "); // C: empty
    QString PoleChangeLabel = QStringLiteral(" Change  : "); // C: " Change   : "
    bool PoleTimers = false; // B, D: the change and thank-you texts after the sale
    bool Logs = false; // C writes its log lines
    // Confirm.
    QString AskTitle, AskText; // the question before the sale; none when empty
    QString ZeroTotalMessage; // empty: a zero total does nothing
    QString SuccessMessage; // after the commit and the printing
    bool PrintsTaxInvoice = true;

    static TVasSalePolicy versionA(); // TfrmWQM071T prepaid PIN vouchers
    static TVasSalePolicy versionB(); // TfrmWQM072T* bill and fine payments
    static TVasSalePolicy versionC(); // TfrmWQM073T direct top-up, TfrmWQM074T Chat 4 Change
    static TVasSalePolicy versionD(); // TfrmWQM075T prepaid electricity
};

// One line of the sale as the screen gives it (a sale-grid row in version A).
struct TVasSaleLine {
    QString StockCode; // blank: the flow's stock item (BRANCH 107)
    QString Description; // Description1
    double Amount = 0; // inclusive
    double VAT = 0; // A, C: the row's VAT; B none; D from the item's rate
    QString VATCode; // blank: the item's
    double VATRate = -1; // below 0: the item's
    double CostExcl = 0, CostIncl = 0;
    double Commission = 0; // the line's Profit
    QString ProductCode; // TileSize and BarCode
    QString Manufacturer; // TileGrade
};

// What the screen hands the flow.
class TVasSaleFlow;
struct TVasSaleHooks {
    // The sale total (sHTotal, sTotalIncl) and, for version A, the grid rows.
    std::function<double()> SaleTotal;
    std::function<QList<TVasSaleLine>()> Lines;
    // Create_TempDocument's header content (UField1 to UField4, Reference of version B, the bill
    // and electricity fields into CurrentDocument's header and BluPayment groups).
    std::function<void()> FillHeader;
    // One working line's requests: true when the switch sold it. The line is the TempDetails
    // row; the flow's Sell, LineSold and LineRefused do the ledger's part.
    std::function<bool(TVasSaleFlow& flow, const QSqlRecord& line)> Call_Requests;
    // The tender screen for the open document: its xReturn ("OK" when accepted).
    std::function<QString()> RunTender;
    // The screen's reporter; without one the system error dialog.
    std::function<void(const QString& code, const QString& message, const QString& routine)> Report;
    // Versions B and D: the process action and button after a failure.
    std::function<void()> ReEnableProcess;
    // The screen's own slips of the stored document, before the tax invoice.
    std::function<void(const PrintDocument& document)> PrintSlips;
    // Version C's log.
    std::function<void(const QString& text, int level)> Log;
    // The final number is drawn and the one unit of work that stores the sale is next (a
    // screen's progress; tests fail that commit here).
    std::function<void()> Completing;
    // Around the lines' requests (version B's request deadline runs between them).
    std::function<void()> RequestsStarting;
    std::function<void()> RequestsEnded;
};

// Where a sale stands.
enum class TVasSaleStage {
    None, // no working document
    Working, // the working document under its temporary number
    Tendered, // payments captured
    Sold, // every line confirmed by the switch; completion failed and may be tried again
    Completed, // stored
    Abandoned, // tendered, then a line or a step failed: its ledger rows keep the tender
};

class TVasSaleFlow {
public:
    TVasSaleFlow(TVasSalePolicy policy, TVasSaleHooks hooks);
    ~TVasSaleFlow();
    TVasSaleFlow(const TVasSaleFlow&) = delete;
    TVasSaleFlow& operator=(const TVasSaleFlow&) = delete;

    TVasSalePolicy& policy() { return m_policy; }
    TVasSaleHooks& hooks() { return m_hooks; }
    TVasSaleStage stage() const { return m_stage; }

    // The stock code the screen holds (BRANCH 107, read when it opened) and its link code.
    QString StockCode;
    QString LinkCode;
    QString TempDocNo; // the working number of the last sale started
    QString FinalDocNo; // the stored number once completed
    double PoleChange = 0;
    // To whom the screen sells (", meter 0123", "to 0821234567"), for the ledger's rows.
    QString SoldTo;
    PrintDocument Document; // the stored document, read once after the commit

    // The confirm key: the sale from Init_Sale to the printing. After a failed completion it
    // only completes again (no second tender, no second request). True when stored.
    bool Confirm();
    // The steps in the screen's order without the question or the closing work.
    bool RunSale();

    bool Init_Sale();
    bool Calc_HeaderTotals();
    bool Create_TempDocument();
    bool Show_TenderForm();
    bool VerifyPayments();
    bool Process_Lines();
    bool Complete_SALE();
    bool GetStockData(const QString& stockCode);
    QString GetAccountName();
    bool Delete_TempLine(qint64 recId);
    // The stored bill-payment row of the completed sale, into the completion's unit of work.
    bool Create_BluDocs(const QString& docNo, SqlBatch& batch);
    bool Read_Local_Document();

    // ---- for the screens' Call_Requests ----
    // A selling request through the ledger for the working line.
    TVasLedgerOutcome Sell(TVasSwitchClient& client, const QSqlRecord& line, const QString& event,
                           const QString& lineReference, double amount, const TVasRequest& request, TVasExchange& step,
                           TVasLedgerEntry* entry = nullptr);
    // The switch sold the line: its answer (`lineUpdate`, one bound UPDATE of TempDetails by
    // RecID) and the ledger's mark commit together. False when the line's update failed
    // (reported; the ledger keeps the references).
    bool LineSold(const TVasLedgerEntry& entry, const SqlStatement& lineUpdate, const QString& references);
    // The line cannot be sold: "Cannot SELL Item." with its description and the client's
    // text under the step's code, the line deleted (with the ledger's refusal mark when the
    // request was answered) and the header re-totalled. Always false, for Call_Requests to
    // return.
    bool LineRefused(const QSqlRecord& line, TVasStep step, const QString& statusText,
                     const TVasLedgerEntry* entry = nullptr, const QString& extraText = QString());

    // An answer the screen cannot read as sold or refused: the request stays on record as
    // without an answer, never to be sent again, and the line goes as LineRefused says.
    bool LineUnanswered(const QSqlRecord& line, TVasStep step, const QString& statusText, const TVasLedgerEntry& entry);

    // The screen closes: a sale left tendered and not stored keeps its tender on the ledger
    // and the cashier is told what to hand back.
    void ScreenClosing();

    // The failure report of a step: the policy's code, the hooks' reporter.
    void report(TVasStep step, const QString& message, const QString& routine);
    QString code(TVasStep step);
    void log(const QString& text, int level = 0);

private:
    bool writeLine(const TVasSaleLine& row);
    bool noteTender();
    bool completed(QString docNo); // by value: it may be the kept number it clears
    void abandon();
    // Whether the completion under m_drawnDocNo, whose commit was not confirmed, is stored:
    // nothing when the database cannot tell yet. An answer forgets the kept record.
    std::optional<bool> drawnStored();
    void showPoleTotal();
    void showPoleTender();
    void startPoleTimers();
    void failed();

    TVasSalePolicy m_policy;
    TVasSaleHooks m_hooks;
    TVasSaleStage m_stage = TVasSaleStage::None;
    QStringList m_attempts; // the temporary numbers of this screen's sales
    TDocLineGroup m_itemLine; // the stock item's line as Init_Sale loaded it
    QString m_drawnDocNo; // the number of a completion that did not commit
};

// The pole texts of versions B and D after a sale: single-shot timers the flow owns, so
// they appear after 2000 and 4000 ms whatever screen has closed. Tests fire them by hand.
class TVasPoleTimers {
public:
    static constexpr int kChangeMs = 2000;
    static constexpr int kNextCustomerMs = 4000;
    static void start(double change);
    static bool changePending();
    static bool nextCustomerPending();
    static void fireChange();
    static void fireNextCustomer();
    static void stop();
    // In test programs the timers run only when fired.
    static void setDrivenByHand(bool byHand);
};

// What the customer handed over at the tender, by kind, and the change a cash device already
// paid out. The header keeps cash net of change; this is the note itself.
struct TVasHandedOver {
    struct Part {
        QString Name;
        double Amount = 0;
    };
    QList<Part> Parts;
    double Total = 0;
    double ChangeGiven = 0;
    // "Cash 50.00, Credit Cards 20.00", with " (change of 30.00 already given)" when a device
    // paid change out.
    QString text() const;
};
TVasHandedOver svf_HandedOver();
// The text of svf_HandedOver().
QString svf_TenderText();
// The final number of versions A and C: the drawn number decorated by BRANCH 62 and 70.
QString svf_DecorateDocNo(const QString& number);

// Texts.
inline const QString kVasCannotSell = QStringLiteral("Cannot SELL Item.");
inline const QString kVasManualCardRefund =
    QStringLiteral("Please Do A Manual Refund Of The Card Payment And Try Again");
inline const QString kVasVoucherSuccess = QStringLiteral(
    "Your Artime/Data/Voice transaction was successful.\rPlease remember to keep your voucher slip for your records.");
inline const QString kVasCardReversedOnClear = QStringLiteral(
    "The card payment is reversed at the card terminal when the sale is cleared (the next sale): do not refund it "
    "by hand as well.");
inline const QString kVasPaymentProcessed = QStringLiteral("Payment Processed!");
inline const QString kVasNotCompleted = QStringLiteral(
    "The sale was NOT completed and NOTHING of it was stored.\rHand back to the customer what was tendered:\r%1");
inline const QString kVasConfirmedKept = QStringLiteral(
    "\rThe switch confirmed %1 of this sale: it stays listed with its references for a supervisor to settle "
    "with the provider.");
inline const QString kVasUnknownKept = QStringLiteral(
    "\rThe switch did not answer %1 of this sale: it is never sent again and stays listed for a supervisor to "
    "settle with the provider.");
inline const QString kVasCompleteAgain = QStringLiteral(
    "The sale could NOT be stored - nothing of it was saved.\rThe switch has sold it: press confirm again to store it "
    "(nothing is tendered or sent again).\r\r%1");
inline const QString kVasCompleteUnknown = QStringLiteral(
    "The till database could not confirm that the sale was stored under %1.\rPress confirm again: the till looks "
    "it up first and stores it only when it is not there (nothing is tendered or sent again).\r\r%2");
inline const QString kVasCompleteUnknownOnClose = QStringLiteral(
    "It is NOT KNOWN whether the sale was stored under %1: the till database does not answer.\rDo NOT sell it "
    "again and keep what was tendered: the till looks the sale up when it starts again and says whether it was "
    "stored.\r\r%2");
inline const QString kVasUnknownHeld = QStringLiteral(
    "A request of this sale had no answer from the switch.\rIt is never sent again: a supervisor settles it from "
    "\"Unsettled value-added-service sales\" before a new sale is confirmed here.");
inline const QString kVasTenderNotRecorded =
    QStringLiteral("The tender could not be recorded in the till database: nothing is sent to the switch.\r");
inline const QString kVasUnsettledCaption = QStringLiteral("Unsettled value-added-service sales");

} // namespace till
