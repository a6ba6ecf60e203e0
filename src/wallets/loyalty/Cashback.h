#pragma once
#include "core/SqlBatch.h"
#include "tender/TenderDispatch.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace till {

// One cashback redemption row of the open document ("VC" of voucher type "I").
struct TRedeemRow {
    int RecID = 0;
    QString CardNo; // IDNo, or CardNo when that is blank
    double Amount = 0;
};

// The open document's redemption rows in RecID order. False with the database's message.
bool slc_ReadRedeemRows(QList<TRedeemRow>& rows, QString& error);
// The same rows of another working document of this till, by its number: the cards the
// redeems of an emptied sale went to.
bool slc_ReadRedeemRowsOf(const QString& tempDocNo, QList<TRedeemRow>& rows, QString& error);

// "****" and the card from its fifth character on.
QString slc_MaskedCard(const QString& card);

// InfinityState afresh for a request of the open sale: company, branch, type, the platform
// settings, till, cashier, the total due and LoyaltyDocNo.
void slc_FillRequestState(double totalDue);

// The sale's final number drawn once, into LoyaltyDocNo, when it is blank; completion then
// stores the sale under it. False when the draw failed (the reason in LastErrorText).
bool slc_EnsureLoyaltyDocNo();

// The redemption's payment row of the open document, added to the caller's unit of work;
// false (nothing added, the reason in LastErrorText) when the record refuses it.
bool slc_AddRedeemPayment(SqlBatch& batch, const QString& cardNo, const QString& cardholderName, double amount);

// A reversal of one row of the open sale, as the tender's close sends it.
TRedeemReversalRequest slc_ReversalRequest(const TRedeemRow& row, double totalDue);

inline const QString kCashbackUnit = QStringLiteral("WQM003TD");

} // namespace till
