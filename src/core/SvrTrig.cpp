/*
 * Builds requests to the till server as rows of SVRTrig. Callers clear the one shared request,
 * fill its fields and call svt_Build, which fills in defaults, builds the insert and appends it to
 * their batch; nothing is written to the database here. svt_IsPending later asks whether a request
 * of a type still has status "0". Since the request is shared, a second caller who starts before
 * the first has built would overwrite its fields.
 */
#include "core/SvrTrig.h"

#include "core/Clock.h"
#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysSvrTrig");
} // namespace

TTriggerRequest& TriggerRequest()
{
    static TTriggerRequest request;
    return request;
}

// Replaces the whole struct, so the secret field names, the error text and the built SQL of the
// last request go too. The object itself stays in place, so references to it remain valid. TillNo
// must be set after the reset, which would otherwise empty it.
void svt_Clear()
{
    TriggerRequest() = TTriggerRequest{};
    TriggerRequest().TillNo = Glob().SessionTillNo;
}

// The defaults are written into the request itself and stay there, even when the blank TxTp then
// makes it fail. ErrorMessage is not emptied on success, so it counts only after false.
bool svt_Validate()
{
    TTriggerRequest& r = TriggerRequest();
    if (r.CO.trimmed().isEmpty())
        r.CO = Glob().SessionCO;
    if (r.Branch.trimmed().isEmpty())
        r.Branch = Glob().SessionBranch;
    if (r.TxTp.trimmed().isEmpty()) {
        r.ErrorMessage = kTrigTxTpBlank;
        return false;
    }
    return true;
}

// Does no checks of its own: called without svt_Validate it would build a row with a blank type or
// branch.
void svt_BuildInsert()
{
    TTriggerRequest& r = TriggerRequest();
    const QDateTime now = Clock::now();
    // A null text would be written as NULL; the server looks for empty text.
    auto text = [](const QString& v) { return QVariant(v.isNull() ? QStringLiteral("") : v); };
    SqlInsert ins(QStringLiteral("SVRTrig"));
    ins.set(QStringLiteral("Status"), QStringLiteral("0"));
    // Pairs each column with the address of its field. A new text field needs an entry here, or
    // its value never reaches the row.
    const std::pair<const char*, const QString*> fields[] = {{"CO", &r.CO},
                                                             {"Branch", &r.Branch},
                                                             {"TxTp", &r.TxTp},
                                                             {"StockCode", &r.StockCode},
                                                             {"LinkCode", &r.LinkCode},
                                                             {"Description1", &r.Description1},
                                                             {"PriceCode", &r.PriceCode},
                                                             {"Account", &r.Account},
                                                             {"SubAccount", &r.SubAccount},
                                                             {"DocNo", &r.DocNo},
                                                             {"TillNo", &r.TillNo},
                                                             {"Text1", &r.Text1},
                                                             {"Text2", &r.Text2},
                                                             {"Text3", &r.Text3}};
    for (const auto& [column, value] : fields) {
        const QString name = QString::fromLatin1(column);
        // The names are compared with the column names, in any case: "text1" covers Text1. A name
        // that matches no column has no effect, and the value is then bound like the others.
        if (r.SecretFields.contains(name, Qt::CaseInsensitive))
            ins.setSecret(name, text(*value));
        else
            ins.set(name, text(*value));
    }
    // Date and time come from the same clock reading, so a request made at midnight cannot pair
    // the old date with the new time.
    ins.set(QStringLiteral("CreateDate"), now.toString(QStringLiteral("yyyy/MM/dd")))
        .set(QStringLiteral("CreateTime"), now.toString(QStringLiteral("HH:mm:ss")))
        .set(QStringLiteral("CreateUser"), text(Glob().SessionUserCode))
        .set(QStringLiteral("CreateMacID"), text(Glob().MachineName));
    // The server fills these in when it has worked the request.
    for (const char* col : {"ProcessDate", "ProcessTime", "ProcessUser", "ProcessMacID", "ReturnMsg"})
        ins.set(QString::fromLatin1(col), QStringLiteral(""));
    r.SQL = ins.statement();
}

bool svt_Build(SqlBatch& batch)
{
    if (!svt_Validate())
        return false;
    svt_BuildInsert();
    // Added last, so a failed validation leaves the caller's batch as it was.
    batch.add(TriggerRequest().SQL);
    return true;
}

bool svt_IsPending(const QString& txTp, bool& pending)
{
    // Also stays false when the read fails, so callers must check the return value before taking
    // it as "nothing waiting".
    pending = false;
    TillQuery q(QStringLiteral("SELECT RecID FROM SVRTrig WHERE TxTp = ? AND Status = ? LIMIT 1"),
                {txTp, QStringLiteral("0")});
    if (!q.open()) {
        Glob().LastErrorText =
            QStringLiteral("[%1.svt_IsPending] SQL Error reading object \"SvrTrig\". Reason: %2").arg(kUnit, q.error());
        return false;
    }
    // One row is enough to answer, hence the LIMIT 1; its RecID is not used.
    pending = q.next();
    return true;
}

} // namespace till
