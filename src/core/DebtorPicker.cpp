/*
 * Turns a debtor search into one SELECT on DEBMaster and copies the answer into plain row structs.
 * The two criteria builders pick the sort column and the row cap, and sdp_ReadDebtors translates
 * those into SQL text. Condition text and bound values grow side by side there, because each "?"
 * takes its value by position. Typed text only ever reaches the database as a bound, escaped LIKE
 * pattern.
 */
#include "core/DebtorPicker.h"

#include "core/DataUTIL.h"
#include "core/SysFuncGlobal.h"

namespace till {

namespace {
// The C++ literal '\\' reaches the database as a single backslash, the same character likeEscaped
// puts in front of wildcards; the two must stay the same. The leading space lets the clause follow
// a column name directly.
const QString kLikeClause = QStringLiteral(" LIKE ? ESCAPE '\\'");

// The backslash is escaped along with the wildcards, since a typed one would otherwise act on the
// character after it. For example 5%_a becomes 5\%\_a.
QString likeEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}
} // namespace

QString sdp_LikeStartsWith(const QString& text) { return likeEscaped(text) + QLatin1Char('%'); }
// Typed ann gives %ann%. Empty text gives %%, which matches every name that is not null.
QString sdp_LikeContains(const QString& text) { return QLatin1Char('%') + likeEscaped(text) + QLatin1Char('%'); }

TDebtorCriteria sdp_KeyboardCriteria(TDebtorSearch search, const QString& text)
{
    TDebtorCriteria c;
    c.search = search;
    c.text = text;
    c.order = TDebtorOrder::Name;
    // 0 makes sdp_ReadDebtors leave out the LIMIT clause, so only the list without a search is
    // capped.
    c.limit = search == TDebtorSearch::None ? 500 : 0;
    return c;
}

TDebtorCriteria sdp_TouchCriteria(TDebtorSearch search, const QString& text)
{
    TDebtorCriteria c;
    c.search = search;
    c.text = text;
    switch (search) {
    case TDebtorSearch::Account:
        c.order = TDebtorOrder::Account;
        break;
    case TDebtorSearch::Cellphone:
        c.order = TDebtorOrder::Cellphone;
        break;
    case TDebtorSearch::Name:
    case TDebtorSearch::None:
        c.order = TDebtorOrder::Name;
        break;
    }
    c.limit = search == TDebtorSearch::None ? 2000 : 0;
    return c;
}

bool sdp_ReadDebtors(const TDebtorCriteria& criteria, QList<TDebtorPickRow>& rows, QString& error)
{
    rows.clear();
    error.clear();
    const SysGlobals& g = Glob();
    QString sql = QStringLiteral("SELECT Account, Name, Telephone, CellPhone, Telephone2, Contact, IDNo, LimitChk "
                                 "FROM DEBMaster WHERE CO = ? AND Branch = ?");
    // These two values belong to CO and Branch; whatever is appended below must follow the order
    // of its "?" in the text.
    QVariantList values{g.SessionCO, g.DebtorBranch};
    switch (criteria.search) {
    case TDebtorSearch::Account:
        sql += QStringLiteral(" AND Account") + kLikeClause;
        values << sdp_LikeStartsWith(criteria.text);
        break;
    case TDebtorSearch::Name:
        sql += QStringLiteral(" AND Name") + kLikeClause;
        values << sdp_LikeContains(criteria.text);
        break;
    case TDebtorSearch::Cellphone:
        sql += QStringLiteral(" AND CellPhone") + kLikeClause;
        values << sdp_LikeStartsWith(criteria.text);
        break;
    case TDebtorSearch::None:
        break;
    }
    // RecID last, so rows that sort alike come in the same order on both engines.
    switch (criteria.order) {
    case TDebtorOrder::Name:
        sql += QStringLiteral(" ORDER BY Name, RecID");
        break;
    case TDebtorOrder::Account:
        sql += QStringLiteral(" ORDER BY Account, RecID");
        break;
    case TDebtorOrder::Cellphone:
        sql += QStringLiteral(" ORDER BY CellPhone, RecID");
        break;
    }
    // LIMIT ends the statement, so its value has to be the last one bound.
    if (criteria.limit > 0) {
        sql += QStringLiteral(" LIMIT ?");
        values << criteria.limit;
    }
    SqlStatement s(sql);
    for (const QVariant& v : values)
        s.bind(v);
    TillQuery q(s);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    while (q.next()) {
        TDebtorPickRow r;
        r.Account = q.str(QStringLiteral("Account"));
        r.Name = q.str(QStringLiteral("Name"));
        r.Telephone = q.str(QStringLiteral("Telephone"));
        r.CellPhone = q.str(QStringLiteral("CellPhone"));
        r.Telephone2 = q.str(QStringLiteral("Telephone2"));
        r.Contact = q.str(QStringLiteral("Contact"));
        r.IDNo = q.str(QStringLiteral("IDNo"));
        r.LimitChk = q.str(QStringLiteral("LimitChk"));
        rows << r;
    }
    return true;
}

} // namespace till
