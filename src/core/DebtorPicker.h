#pragma once
#include <QList>
#include <QString>

namespace till {

// The reads behind "Select a Debtor Account": debtors of the session company and debtor
// branch. A search is typed criteria, never SQL text: the typed text is a bound value
// matched literally (LIKE with "\", "%" and "_" escaped), without regard to case.

// What a search matches: the account from its start, the name anywhere in it, the
// cellphone from its start.
enum class TDebtorSearch { None, Account, Name, Cellphone };
// The order of the list.
enum class TDebtorOrder { Name, Account, Cellphone };

struct TDebtorCriteria {
    TDebtorSearch search = TDebtorSearch::None;
    QString text; // used as given (callers trim where they should)
    TDebtorOrder order = TDebtorOrder::Name;
    int limit = 0; // 0: every match
};

struct TDebtorPickRow {
    QString Account;
    QString Name;
    QString Telephone;
    QString CellPhone;
    QString Telephone2;
    QString Contact;
    QString IDNo;
    QString LimitChk;
};

// The keyboard picker's rows: without a search the first 500 by name; a search lists every
// match by name.
TDebtorCriteria sdp_KeyboardCriteria(TDebtorSearch search = TDebtorSearch::None, const QString& text = QString());
// The touch picker's rows: without a search the first 2000 by name; a search lists every
// match in the order of its column (account, name, cellphone).
TDebtorCriteria sdp_TouchCriteria(TDebtorSearch search = TDebtorSearch::None, const QString& text = QString());

// False with the database's reason in `error` when the read failed (rows then empty).
bool sdp_ReadDebtors(const TDebtorCriteria& criteria, QList<TDebtorPickRow>& rows, QString& error);

// The LIKE patterns of typed text for the clause " LIKE ? ESCAPE '\'".
QString sdp_LikeStartsWith(const QString& text);
QString sdp_LikeContains(const QString& text);

} // namespace till
