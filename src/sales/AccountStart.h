#pragma once
#include "core/MainMenu.h"

#include <QString>

namespace till {

// The document side of the main menu's account sale and account return, and the reads and
// requests of "Capture Account Details" (TfrmWQM001T), without widgets.

// Clears the working tables and the current document, sets the type ("POSASL" "D" or
// "POSART" "C"), till, date, description and the working number ("POS"/"POSTIL"), and shows
// the description on the pole. False after its error dialog.
bool ssl_BeginAccountDocument(TSaleStart kind);

// The two requests for the till-server program, "DEBBAL" then "DEBCRL", for the account of
// the debtor branch, in one unit of work: both rows are written or neither. `requestedAt` is
// their creation stamp ("yyyy/mm/dd hh:mm:ss"), which an answer is compared with. False:
// `code`/`message` say which of the screen's errors to show.
struct TBalanceRequests {
    QString requestedAt;
    QString code;
    QString message;
};
bool sas_QueueBalanceRequests(const QString& account, TBalanceRequests& out);

// The till-server program's answer to "DEBBAL": the account's balance row of the session
// period under the debtor branch, stamped at or after the request. The row stays, so the
// next document's local balance read sees the same figures.
struct TBalanceAnswer {
    bool found = false;
    double DCurr = 0, D030 = 0, D060 = 0, D090 = 0, D120 = 0, D150 = 0, D180 = 0, DOver = 0;
    QString DTODate;
    QString DTOTime;
    double over60() const { return D090 + D120 + D150 + D180 + DOver; }
    double total() const { return DCurr + D030 + D060 + over60(); }
};
bool sas_ReadBalanceAnswer(const QString& account, const QString& requestedAt, TBalanceAnswer& out, QString& error);

// The credit limit of the debtor row: CreditLimit, plus TempCRLimit while TempCRLimitDate
// ("yyyy/mm/dd") is today or later. `answered` tells whether the "DEBCRL" request written at
// `requestedAt` has been worked by the till-server program (no longer waiting).
struct TCreditLimitAnswer {
    bool found = false;
    bool answered = false;
    double limit = 0;
};
bool sas_ReadCreditLimit(const QString& account, const QString& requestedAt, TCreditLimitAnswer& out, QString& error);
double sas_CreditLimitOf(double creditLimit, double tempLimit, const QString& tempLimitDate, const QString& today);

} // namespace till
