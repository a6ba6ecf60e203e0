#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace till {

// The R&A Cellular voucher re-prints (the screen TfrmWQM082T without its widgets): one day's
// web voucher lines of the branch, a search within the day, and the voucher's slip printed
// again from the message kept on its line. Nothing is written and the portal is not asked.

struct TWebReprintRow {
    QString TillNo, DocNo, TranDate, Description;
    double Amount = 0;
    QString Serial;      // Text3
    QString MessageType; // Text4
    QString Response;    // LineNotes: the voucher message
    qint64 RecID = 0;
    // The nine cells as the grid shows them ("Amount" with two decimals and separators).
    QStringList cells() const;
};

QStringList swr_Captions();
// The day's lines of POSCSH and POSASL whose SapDocNo has "R" as tenth character, of the
// company and branch, most recent document first. Every value is bound.
bool swr_ReadList(const QString& co, const QString& branch, const QString& tranDate, QList<TWebReprintRow>& rows,
                  QString& error);
// Does the row answer the search? Its document number, its serial, or the PIN of its voucher's
// print text, each matched exactly.
bool swr_Matches(const TWebReprintRow& row, const QString& wanted);

class TWebVoucherReprints {
public:
    QString TranDate; // "yyyy/mm/dd"
    QString SearchText;
    bool SearchShown = false;
    bool KeyboardLayout = false;
    bool Closing = false;
    QList<TWebReprintRow> Rows;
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
    // "REPRINT VOUCHER": asks, then Print_RAVoucher with the current row's message.
    void PrintSlipClick();
    // Prints one slip from a voucher message; false when nothing was printed in full.
    bool Print_RAVoucher(const QString& response);

private:
    void reset();
    void status(const QString& kind, const QString& text);
};

inline const QString kWebReprintsCaption = QStringLiteral("Brevant Offline Till: R&A Cellular Voucher Reprints");
inline const QString kWebReprintsUnit = QStringLiteral("WQM082T");

} // namespace till
