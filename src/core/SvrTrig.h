#pragma once
#include "core/SqlBatch.h"

#include <QString>

namespace till {

// One request to the till-server program, built into a row of SVRTrig. Every field is text.
struct TTriggerRequest {
    QString CO;
    QString Branch;
    QString TxTp;
    QString StockCode;
    QString LinkCode;
    QString Description1;
    QString PriceCode;
    QString Account;
    QString SubAccount;
    QString DocNo;
    QString TillNo;
    QString Text1;
    QString Text2;
    QString Text3;
    // Fields that carry a secret (an unlock key): bound as secrets, so the failed-batch file
    // and the run log never show them.
    QStringList SecretFields;
    QString ErrorMessage; // why the last svt_Build failed
    SqlStatement SQL; // the insert built by svt_Build
};

// The one shared request: clear, fill, build and take its SQL before anyone builds another.
TTriggerRequest& TriggerRequest();

inline const QString kTrigTxTpBlank = QStringLiteral("Transaction Type is Blank");

// Empties the request; TillNo becomes the session's till.
void svt_Clear();
// Blank CO and Branch take the session's; a blank TxTp fails with "Transaction Type is Blank".
bool svt_Validate();
// Sets SQL to the insert of the request as a new waiting row (status "0", created now by the
// session user on this machine, Process* and ReturnMsg empty).
void svt_BuildInsert();
// Validates and builds the insert, then appends it to the caller's unit of work so the row
// commits with it or not at all. False: ErrorMessage says why, nothing appended.
bool svt_Build(SqlBatch& batch);
// Whether a row of the type is still waiting (status "0"). False when the read failed, with
// the reason in LastErrorText.
bool svt_IsPending(const QString& txTp, bool& pending);

} // namespace till
