#pragma once
#include "tender/TenderCashUnit.h"
#include "tender/TenderChange.h"
#include "tender/TenderFields.h"
#include "tender/TenderPayments.h"
#include "tender/TenderRecycler.h"

#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace till {

// Texts of the tender.
inline const QString kNotAllowedWalletReturns = QStringLiteral("User is not allowed to do returns on digital wallets.");
inline const QString kCardProcessingError = QStringLiteral("CARD PROCESSING ERROR");
// What a tender key whose button this sale does not offer says.
inline const QString kNoCashDevice =
    QStringLiteral("Accept Cash is for a cash-recycling device, and none takes cash at this till: type the cash in "
                   "the Cash field.");
inline const QString kNoCardTerminalUsed =
    QStringLiteral("Accept Cards is refused: this till takes no cards at a card terminal (BRANCH [41]); type the "
                   "card amount in the Credit Card field.");
inline const QString kNoCardTerminalSetUp =
    QStringLiteral("Accept Cards is refused: no card terminal is set up for this till.");
// %1: the tender ("Cards", "Wallets", "Vouchers").
inline const QString kNotATenderOfTheUser = QStringLiteral("%1 are not one of this user's tenders for this sale.");
inline const QString kNoVoucherRefunds =
    QStringLiteral("Redeem Vouchers is refused: this till does not refund returns in vouchers (USER [25]).");
inline const QString kPaymentRowsNotKnown = QStringLiteral(
    "Whether the payments were stored is not known: the database did not confirm it. Nothing is written again; "
    "press Accept once the till answers again, and the payments are taken from what is stored.\r");
inline const QString kPaymentRowsNotWritten =
    QStringLiteral("The payments could NOT be saved - nothing was changed. Press ACCEPT to try again.");
inline const QString kChequesNotCaptured =
    QStringLiteral("The value of cheques tendered does NOT equal the value of\ncheques captured");
inline const QString kCardsNotCaptured =
    QStringLiteral("The value of credit cards tendered\ndoes NOT equal the value of\ncredit cards captured");
inline const QString kWalletsNotCaptured =
    QStringLiteral("The value of wallets tendered\ndoes NOT equal the value of\nwallets captured");
inline const QString kChangeAlreadySaved = QStringLiteral(
    "%1 of the change is already saved to the customer's loyalty card: the tender must leave at least that much "
    "change.");

// What the screen shows and does for the tender; the screen draws it and forwards the
// cashier's input. Every rule of the tender lives here, so the tender works the same with or
// without the screen.
// Held by a caller whose working header is its lines' totals (the sales screen's finish)
// while it runs the tender: the acceptance then commits that header with the payment rows.
class TTenderHeaderFromLines {
public:
    TTenderHeaderFromLines() { ++s_holders; }
    ~TTenderHeaderFromLines() { --s_holders; }
    TTenderHeaderFromLines(const TTenderHeaderFromLines&) = delete;
    TTenderHeaderFromLines& operator=(const TTenderHeaderFromLines&) = delete;
    static bool held() { return s_holders > 0; }

private:
    static inline int s_holders = 0;
};

// What a cash acceptance on the sales screen's finish leaves to the completion that follows
// at once: its monitor row, to ride with the completion, and the working header's tender
// figures, which it did not write (the completion stores them from the document). The
// completion takes it; a finish that stores nothing writes both as the acceptance would have.
// Only an acceptance the completion waits for (`awaited`) leaves them.
struct TAcceptanceForCompletion {
    bool awaited = false;
    bool pending = false;
    SqlBatch monitor;
};
TAcceptanceForCompletion& tender_AcceptanceForCompletion();

class TTender {
public:
    TTender();
    ~TTender();
    TTender(const TTender&) = delete;
    TTender& operator=(const TTender&) = delete;

    // ---- the callers' interface ----
    QString xReturn = QStringLiteral("START");
    QString xTxTp;
    QString xDocNo;
    QString xWalletType;
    bool xParkSale = false;

    // ---- what the screen is told ----
    std::function<void()> changed; // redraw everything
    std::function<void(const QString& kind, const QString& text)> status; // status bar panel 1
    std::function<void()> clearStatus;
    std::function<void(TenderField)> focus; // put the cursor in a field
    std::function<void()> closeScreen; // the screen closes (after CANCEL, a park)
    std::function<void()> processEvents; // let pending screen messages run
    std::function<void(bool)> askingSaveChange; // the save-your-change question opens (true) and closes

    // ---- the screen's state ----
    TTenderAmounts amounts;
    TTenderLayout layout;
    bool fieldsShown = false; // false when the tender types could not be read
    double sTotalDue = 0;
    double sTendered = 0;
    double sBalance = 0;
    double sChange = 0;
    double sMaxTender = 0;
    QString sLastField;
    QStringList fieldOrder;
    int sCentRoundParam = 0;
    QString sDocNo, sRedeemStatusCode, sSection;
    double sCashMemory = 0;
    bool rejectSaveYourChange = false;
    QString transactionLabel;
    QString roundingCaption = kRoundingCaption;
    bool roundingVisible = false;
    double roundingDownShown = 0, roundingUpShown = 0;
    double changeShown = 0;
    double minimumDeposit = 0;
    bool layBye = false;
    bool acceptEnabled = true;
    bool acceptCashEnabled = false, acceptCardsEnabled = false, acceptWalletsEnabled = false,
         redeemVouchersEnabled = false;
    bool closeTimerStarted = false;
    // The cash-handling unit when the till uses one.
    std::unique_ptr<TTenderCashUnit> cashUnit;
    // The cash-recycling device when the till uses one.
    std::unique_ptr<TTenderRecycler> recycler;

    // ---- what the cashier does ----
    void show();
    // Typed into a field (or set by a device).
    void setAmount(TenderField f, double value);
    // Leaving a field (Tab, click elsewhere) or Enter in the cash field. False keeps the
    // cursor in the field.
    bool leaveField(TenderField f, bool enterKey = false);
    // Entering a field: a non-cash tender field ends the recycler's cash intake.
    void enterField(TenderField f);
    void noteButton(int rands);
    // "Pay Balance Amount" into the focused field.
    void payBalance(TenderField focused);
    void accept();
    void cancel();
    // Closing the screen, whatever the way; false refuses the close.
    bool closing();
    void acceptCash();
    void acceptCards();
    void acceptWallets();
    void redeemVouchers();
    bool accepting() const { return m_accepting; }
    // Why the tender key of a button this sale does not offer is shut (F2 Accept Cash, F3
    // Accept Cards, F4 Accept Wallets, F5 Redeem Vouchers).
    QString whyNotOffered(int functionKey) const;

    void CalculateTendered();
    bool ProcessCardPayment();
    bool ProcessOfflinePED();
    bool OpenWalletPayment();
    bool Verify_Cheque_Limit();
    // The captured rows against the header: writes them in one unit of work, then checks.
    bool CheckCapturedPayments();

    // Card and wallet rows their screens wrote during this tender, with their charge.
    const QMap<int, double>& dispatchedRows() const { return m_dispatched; }

private:
    void notify();
    void refuse(const QString& text);
    void acceptBody();
    bool loyaltyOn() const;
    bool tenderCodeIs(TenderField f, const QString& code) const;
    QString fieldCode(TenderField f) const;
    void trackNewRows(const QString& payCode, int lastBefore, double charged);
    void writeMonitor(const QString& process, const QString& cardFlag);
    void writePendingMonitor();
    bool endRecyclerIntake();
    bool m_accepting = false;
    bool m_closeAfterAccept = false;
    bool m_logWritten = false;
    double m_wholeChange = 0;
    QMap<int, double> m_dispatched;
    // The change the platform saved to the card in this tender: a later attempt never loads it again.
    double m_savedChange = 0;
    // The redemption an acceptance moved into the voucher field (it is no store voucher).
    double m_redeemInVouchers = 0;
    // The payment rows the acceptance read before its writes, for CheckCapturedPayments.
    bool m_rowsHeld = false;
    QList<TTenderPaymentRow> m_heldRows;
    // The acceptance's monitor row, held for the payment rows' commit when nothing waits
    // for a device in between.
    SqlBatch m_pendingMonitor;
    // The "TENDER" row not yet written: on the sales screen's finish without a device it
    // gives way to the acceptance's row, and is written only if the tender ends without one.
    bool m_tenderMonitorHeld = false;
};

} // namespace till
