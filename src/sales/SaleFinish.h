#pragma once
#include "core/SqlBatch.h"
#include "sales/SalesEntry.h"

#include <QString>
#include <functional>
#include <optional>

namespace till {

// Texts of completion.
inline const QString kCashupMissing =
    QStringLiteral("Cannot Process Tender Payments\rThis Till was not assigned a CashUp Number");
inline const QString kNoDetailLines = QStringLiteral("There are no detail lines");
inline const QString kNegativeTotal = QStringLiteral("The Total CANNOT BE Negative");
inline const QString kDocNoFailed = QStringLiteral("Error Generating Document NO.\r");
inline const QString kDocNoBlank = QStringLiteral("Document No. Blank - Press ENTER and Retry");
inline const QString kNothingSaved = QStringLiteral("The sale could NOT be completed - nothing of it was saved.\rThe "
                                                    "sale is still open: press FINISH to try again.\r\r");
inline const QString kDefaultAccountRead = QStringLiteral("Failed to read default account.\r");
inline const QString kTempDocNoFailed = QStringLiteral("ERROR: Generating Temporary Document Number.\r");
inline const QString kFabricReadError = QStringLiteral("Error Reading TEMPDETAILS\r");
inline const QString kVoucherNoFailed = QStringLiteral("ERROR Generating Voucher Number.\r");
inline const QString kVoucherBuildFailed = QStringLiteral("Error Generating POSVouchers\r");
inline const QString kVoucherReadError = QStringLiteral("SQL Error on Table: POSVouchers\r");
inline const QString kSaleSlipNotPrinted = QStringLiteral("The sale was saved, but its slip did not print:\r");
inline const QString kSaleDrawerNotOpened = QStringLiteral("The sale was saved, but the cash drawer did not open:\r");
inline const QString kParkCaption = QStringLiteral("Park this Sale");
inline const QString kFabricCaption = QStringLiteral("Weight Verification");

// What the tender screen answered.
struct TTenderOutcome {
    QString xReturn; // "OK" when the tender was accepted
    bool xParkSale = false; // the sale was parked from inside the tender
};

// The screens completion opens; the sales screens library installs them. Until a screen is
// part of the build its hook tells the cashier so and answers no.
struct TSaleFinishHooks {
    // The tender screen for the open document.
    std::function<TTenderOutcome()> runTender;
    // The fabric-weight check; true when the weights were verified.
    std::function<bool()> verifyFabricWeight;
};
void ssl_SetSaleFinishHooks(TSaleFinishHooks hooks);
const TSaleFinishHooks& ssl_SaleFinishHooks();

// Completion of the open document from the finish keys, and the loyalty card of the sale,
// working on the sale-entry logic's state and view.
//
// The checks, the tender, the header totals and the final number come first; then one unit
// of work stores the document with its till totals, vouchers, triggers and the emptying of the
// working tables (scd_CompleteDocument) together with the loyalty vouchers and the
// imported-document requests built here. The slip prints after the commit.
class TSaleFinish {
public:
    explicit TSaleFinish(TSalesEntry& entry);
    ~TSaleFinish();
    TSaleFinish(const TSaleFinish&) = delete;
    TSaleFinish& operator=(const TSaleFinish&) = delete;

    // Called after each progress step: the screen draws and lets pending messages run.
    std::function<void()> progressed;

    void btnCompleteSaleClick(); // F10 "FINISH && PRINT SLIP"
    void btnCompleteNoSlipClick(); // F11 "FINISH NO SLIP"
    bool ButtonFinishSale();
    bool CompleteSale();
    // Looks up a sale whose storing was not confirmed and tells the cashier: true when it is
    // this sale and stored (its slip printed), false when it is still unknown or this sale and
    // not stored (the cashier completes it again); no answer when completion is to go on.
    std::optional<bool> SettleUnsettledSale(bool afterFailure);
    bool CaptureTender();
    bool CheckPaymentLines();
    // Whether the open document has a fabric line; false when the read failed (shown).
    bool GetFabricItem(bool& found);
    bool VerifyFabricWeight();
    // The "IMPUPD" request of each imported document, into the completion's unit of work.
    bool UpdateImportedDocuments(const QString& docNo, SqlBatch& batch);
    void PrintSaleSlip();
    void poleTimer1Timer();
    void poleTimer2Timer();
    // "Park this Sale" (Alt+1), also instead of completion on a park-only till; true when
    // the sale was parked and the next one started.
    bool btnParkSaleClick();

    // ---- loyalty on the sale ----
    void btnInfinityCaptureClick(); // "INFINITY CARD", F6
    // The loyalty vouchers of the sale's loyalty payment rows, numbered now, into the
    // completion's unit of work. A voucher that cannot be built is shown and left out; false
    // when one was left out.
    bool Create_InfinityVouchers(const QString& docNo, SqlBatch& batch);
    bool VoucherTrigger(const QString& voucherNo, SqlBatch& batch);
    // The completed document's voucher of a voucher type; blank when none. `ok` false when
    // the read failed (shown).
    QString Read_InfinityVouchers(const QString& voucherTxTp, bool& ok);

    bool running() const { return m_running; }

    // ---- state shown by the screen ----
    QString sCompleteButton;
    bool ProgressVisible = false;
    int Progress = 0;
    // The pole-display timers: started here, run by the screen, which calls the handlers.
    bool PoleTimer1Running = false;
    bool PoleTimer2Running = false;
    static constexpr int kPoleTimer1Ms = 2000;
    static constexpr int kPoleTimer2Ms = 4000;

private:
    void progress(int value);
    void closingBlock();
    bool refuse(const QString& code, const QString& message, const QString& routine = QString());
    // The reset for the next customer after a completed or parked document.
    bool startNextSale(const QString& completedTxTp, bool parked = false);
    bool loyaltyOn() const;

    TSalesEntry& m_entry;
    bool m_running = false;
    // The next cash sale's working number, drawn in the completion's unit of work; blank
    // when it was not.
    QString m_nextWorkingNo;
    // Whether the stored sale's lines hold a prepaid voucher's notes, as its working lines
    // showed before the completion; unknown when they could not tell.
    std::optional<bool> m_raVoucherLines;
};

} // namespace till
