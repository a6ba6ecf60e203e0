#pragma once
#include "core/SqlBatch.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace till {

class TillQuery;

// What every re-print list's line starts with, its first six columns: TillNo, DocNo, TranDate,
// Description1, LineTotalIncl and Text3.
struct TReprintLine {
    QString TillNo, DocNo, TranDate, Description;
    double Amount = 0;
    QString Serial; // Text3
};
// Runs a re-print list's read, handing each row on with its line's first six columns read;
// false with the reason.
bool svr_ReadLines(const SqlStatement& statement, QString& error,
                   const std::function<void(const TillQuery& row, const TReprintLine& head)>& take);

// What the voucher re-print screens share without their widgets (the Blue Label re-prints,
// TVoucherReprints, and the R&A Cellular web re-prints, TWebVoucherReprints): the day, the
// search panel, the list's cursor, the status messages and Esc. Each re-print reads its own
// lines and prints its own voucher.
class TVoucherReprintKit {
public:
    virtual ~TVoucherReprintKit() = default;

    QString TranDate; // "yyyy/mm/dd"
    QString SearchText;
    bool SearchShown = false;
    bool KeyboardLayout = false; // key pictures, no "GET VOUCHER SALES"
    bool Closing = false;
    int CurrentRow = 0;

    // The status bar's message panel: a reset, and messages of the kinds "Warn", "Info", "Error".
    std::function<void()> OnStatusReset;
    std::function<void(const QString& kind, const QString& text)> OnStatus;
    QString StatusKind, StatusText; // the last message
    // The system error dialog (code, message, routine); the dialog layer by default.
    std::function<void(const QString& code, const QString& message, const QString& routine)> Report;

    // Opening: false when the list's read failed (the screen closes).
    bool FormShow();
    // The day's lines, kept to those answering `search` when one is given; false when the read
    // failed (reported, the list empty).
    bool BuildGrid(const QString& search = QString());
    void ShowSearch() { SearchShown = true; }
    void CloseSearch() { SearchShown = false; }
    // The search within the day; nothing for a blank text.
    bool Search();
    // Esc: closes the search panel first, the screen second.
    void Escape();
    void GridTop();
    void GridPrevious();
    void GridNext();
    void GridBottom();

    // The listed lines as the grid shows them.
    virtual int RowCount() const = 0;
    virtual QStringList RowCells(int row) const = 0;
    // "REPRINT VOUCHER": asks, then prints the current row's voucher again.
    virtual void PrintSlipClick() = 0;

protected:
    // `listErrorCode` and `listErrorUnit`: the system error of a failed list read.
    TVoucherReprintKit(QString listErrorCode, QString listErrorUnit);

    // Reads the day's lines answering `search` (all when empty) into the re-print's own list;
    // false with the reason.
    virtual bool readRows(const QString& tranDate, const QString& search, QString& error) = 0;
    // Whether the till is laid out for the keyboard ([Till] LayoutMode "K").
    virtual bool keyboardLayout() const;

    void reset();
    void status(const QString& kind, const QString& text);

private:
    QString m_listErrorCode;
    QString m_listErrorUnit;
};

} // namespace till
