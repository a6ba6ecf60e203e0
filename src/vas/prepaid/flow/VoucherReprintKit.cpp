/*
 * Holds the behaviour that voucher re-print lists share, without any widgets. Opening sets today's
 * date and builds the grid; building asks the derived class for the rows through readRows, then
 * puts the cursor on the first row. Outcomes go out through optional callbacks, and a failed list
 * read falls back to the system error dialog when no Report callback is set. A screen watches
 * Closing to know when to go away.
 */
#include "vas/prepaid/flow/VoucherReprintKit.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "core/SysFuncGen.h"
#include "core/SysFuncGlobal.h"

#include <algorithm>

namespace till {

namespace {
const QString kNoDate = QStringLiteral("Please enter a value for \"Transaction Date\"");
const QString kListError = QStringLiteral("SQL Error on Table: DOCDetails :-\r");
} // namespace

bool svr_ReadLines(const SqlStatement& statement, QString& error,
                   const std::function<void(const TillQuery& row, const TReprintLine& head)>& take)
{
    TillQuery q(statement);
    if (!q.open()) {
        error = q.error();
        return false;
    }
    // Columns 0 to 5 must stand in this order in every statement passed in; a caller's own columns
    // start at 6.
    while (q.next()) {
        TReprintLine head;
        head.TillNo = q.str(0);
        head.DocNo = q.str(1);
        head.TranDate = q.str(2);
        head.Description = q.str(3);
        head.Amount = q.value(4).toDouble();
        head.Serial = q.str(5);
        take(q, head);
    }
    return true;
}

TVoucherReprintKit::TVoucherReprintKit(QString listErrorCode, QString listErrorUnit)
    : m_listErrorCode(std::move(listErrorCode)), m_listErrorUnit(std::move(listErrorUnit))
{}

bool TVoucherReprintKit::keyboardLayout() const { return Glob().LayoutMode == QLatin1String("K"); }

void TVoucherReprintKit::reset()
{
    StatusKind.clear();
    StatusText.clear();
    if (OnStatusReset)
        OnStatusReset();
}

void TVoucherReprintKit::status(const QString& kind, const QString& text)
{
    StatusKind = kind;
    StatusText = text;
    if (OnStatus)
        OnStatus(kind, text);
}

bool TVoucherReprintKit::FormShow()
{
    KeyboardLayout = keyboardLayout();
    // The date must be set before BuildGrid, which reads it as the day to list.
    TranDate = sfg_DateString();
    Closing = false;
    if (!BuildGrid()) {
        Closing = true;
        return false;
    }
    return true;
}

bool TVoucherReprintKit::BuildGrid(const QString& search)
{
    // A blank day is the user's to correct, so it returns true and leaves the list and cursor as
    // they were; false would make FormShow close the screen.
    if (TranDate.trimmed().isEmpty()) {
        reset();
        status(QStringLiteral("Error"), kNoDate);
        return true;
    }
    QString error;
    const bool read = readRows(TranDate.trimmed(), search, error);
    // Reset even after a failed read, since the old position may no longer exist in the new list.
    CurrentRow = 0;
    if (!read) {
        const QString message = kListError + error;
        if (Report)
            Report(m_listErrorCode, message, QStringLiteral("BuildGrid"));
        else
            sfg_ShowSystemError(m_listErrorCode, message, m_listErrorUnit, QStringLiteral("BuildGrid"));
        return false;
    }
    return true;
}

bool TVoucherReprintKit::Search()
{
    const QString wanted = SearchText.trimmed();
    // A blank text returns false without reading, the same value as a failed read, and leaves the
    // panel open.
    if (wanted.isEmpty())
        return false;
    SearchText.clear();
    SearchShown = false;
    return BuildGrid(wanted);
}

void TVoucherReprintKit::Escape()
{
    if (SearchShown)
        SearchShown = false;
    else
        Closing = true;
}

void TVoucherReprintKit::GridTop() { CurrentRow = 0; }
void TVoucherReprintKit::GridPrevious() { CurrentRow = std::max(0, CurrentRow - 1); }
// On an empty list the inner minimum is -1 and the outer maximum lifts it to 0, so a CurrentRow of
// 0 does not prove that a row exists.
void TVoucherReprintKit::GridNext() { CurrentRow = std::max(0, std::min(RowCount() - 1, CurrentRow + 1)); }
void TVoucherReprintKit::GridBottom() { CurrentRow = std::max(0, RowCount() - 1); }

} // namespace till
