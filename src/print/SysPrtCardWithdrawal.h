#pragma once
#include <QHash>
#include <QList>
#include "print/PrintDocument.h"
#include <QString>

namespace till {

// One card cash withdrawal as its slips print it.
struct TCardWithdrawal {
    QString txTp, txTpDesc, docNo, name;
    // The payment's columns by their DOCPayments names in lower case (amount, cardno, ...), and
    // CCEMVAppLabel, which the card clients keep beside the payment.
    QHash<QString, QString> payment;
    // The stored payment rows of the document (PayCode, Response), for the FNB and TJ replies.
    PrintRows storedRows;
    bool storedRowsRead = false; // false: read them from DOCPayments per copy
    // Only the withdrawal screen's own print, after the withdrawal was recorded, opens the drawer.
    bool kickDrawer = false;
};

// The withdrawal of the open document (the withdrawal screen's call): customer and merchant
// copy of the provider (offline device when WithdrawalSlipOffline is 1), the merchant copies
// opening the drawer. WithdrawalSlipOffline is 0 afterwards. False when the printer failed.
bool scw_PrintCardWithdrawal();
bool scw_PrintCardWithdrawal(const TCardWithdrawal& withdrawal);
// The "POSCBK" form of the dispatcher: the stored document's payment row, no drawer.
bool scw_PrintStoredWithdrawal();

} // namespace till
