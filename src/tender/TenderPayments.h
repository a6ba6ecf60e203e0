#pragma once
#include "core/StoreOutcome.h"
#include "core/SqlBatch.h"
#include "tender/TenderDispatch.h"

#include <QList>
#include <QMap>
#include <QString>
#include <array>

namespace till {

// One payment row of the open document as the tender reads it.
struct TTenderPaymentRow {
    int RecID = 0;
    QString PayCode;
    double Amount = 0;
    QString VoucherType;
    QString CardType;
    QString IDNo;
    QString DocNo;
};

// The open document's payment rows (by the working-row key), in RecID order. False with the
// reason in LastErrorText.
bool tender_ReadPayments(QList<TTenderPaymentRow>& rows);
// The highest RecID among the open document's rows of a pay code, 0 when none.
bool tender_LastPaymentRecID(const QString& payCode, int& recId);

// A "VC" row of cashback the loyalty platform took: a redemption ("I") or saved change ("J").
// Such a row leaves the sale only through its own reversal, never with the voucher field.
bool tender_IsLoyaltyRow(const TTenderPaymentRow& row);
// What the rows' saved-change rows hold (0 when none).
double tender_SavedChange(const QList<TTenderPaymentRow>& rows);

// What ACCEPT writes to the open document's payment rows, all in one unit of work.
struct TTenderPaymentPlan {
    // Header amounts as the acceptance left them.
    double Cheques = 0, CreditCards = 0, Vouchers = 0, Wallets = 0;
    std::array<double, 4> TenderAmount{};
    // The amounts deciding which tender kinds were emptied (before the loyalty redemption is
    // moved to a user tender): a kind at exactly 0 loses its rows.
    double EmptyCheques = 0, EmptyCreditCards = 0, EmptyVouchers = 0, EmptyWallets = 0;
    std::array<double, 4> EmptyTenderAmount{};
    // The user's tender codes (TenderType1..4) and forms (TenderForm1..4).
    std::array<QString, 4> TenderCode;
    std::array<QString, 4> TenderForm;
    // The change saved to the loyalty card (> 0: the save-your-change voucher row), with the
    // card-holder's number and name.
    double SaveYourChangeAmount = 0;
    QString CardholderNumber, CardholderName;
    // Rows a card or wallet screen wrote during this tender (RecID), with what was charged
    // to each: the approved amount plus its cash back.
    QMap<int, double> DispatchedRows;
};

// Builds ACCEPT's writes into the caller's batch from the rows as read: the emptied kinds'
// rows deleted (an emptied voucher field takes its store vouchers only, never a loyalty
// row), the save-your-change row (unless the sale holds one already), a cheque row for
// the cheques, each card or wallet row written by its screen keeping its own charge, one row
// for an amount typed with no screen's row, and the user tenders of form "CR" or "WL". The
// current payment is used for the rows inserted, as the card and wallet screens left it.
// False (reason in LastErrorText) when a row is refused; the batch is then of no use.
bool tender_BuildPaymentWrites(const TTenderPaymentPlan& plan, const QList<TTenderPaymentRow>& rows, SqlBatch& batch);
// What tells whether the writes tender_BuildPaymentWrites made of the rows `read` landed: a row
// of the document beyond those read when they insert one, else the first row they delete gone,
// else the first row they set holding its amount.
TStoreMark tender_PaymentWritesMark(const QList<TTenderPaymentRow>& read, const SqlBatch& writes);

// ---- loyalty redemption rows ----

inline const QString kTempPaymentsReadError = QStringLiteral("SQL Error on Table: TempPayments");

// The open document's redemption rows ("VC" of voucher type "I") in RecID order; `found`
// tells whether there is one. A read failure shows "003T-036" and answers false.
bool Read_TempPayments(QList<TTenderPaymentRow>& rows, bool& found);

// Reverses each redemption row through the loyalty screens, one at a time; each request
// carries the row's RecID and the reversal removes the row with its confirmation. A failed
// reversal ("003T-036") stops there with the later rows kept. `request` carries the platform
// settings and the sale's values; each row adds its card, amount and RecID.
bool Process_RedeemReversals(const QList<TTenderPaymentRow>& rows, TRedeemReversalRequest request);

// The removal of one redemption row of the open document by its RecID, for the unit of work
// that closes its reversal's record; and the key that record keeps while the row is not gone.
void tender_AddRedeemRowDelete(SqlBatch& batch, int recId);
QString tender_RedeemRowKey(int recId);

} // namespace till
