#pragma once
#include "vas/prepaid/flow/VoucherReprintKit.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace till {

// The R&A Cellular voucher re-prints (the screen TfrmWQM082T without its widgets): one day's
// web voucher lines of the branch, a search within the day, and the voucher's slip printed
// again from the message kept on its line. Nothing is written and the portal is not asked.

struct TWebReprintRow : TReprintLine {
    QString MessageType; // Text4
    QString Response; // LineNotes: the voucher message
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

class TWebVoucherReprints : public TVoucherReprintKit {
public:
    TWebVoucherReprints();

    QList<TWebReprintRow> Rows;

    int RowCount() const override { return int(Rows.size()); }
    QStringList RowCells(int row) const override { return Rows.at(row).cells(); }
    // "REPRINT VOUCHER": asks, then Print_RAVoucher with the current row's message.
    void PrintSlipClick() override;
    // Prints one slip from a voucher message; false when nothing was printed in full.
    bool Print_RAVoucher(const QString& response);

private:
    bool readRows(const QString& tranDate, const QString& search, QString& error) override;
    // The web re-prints take a lower-case "k" for the keyboard layout too.
    bool keyboardLayout() const override;
};

inline const QString kWebReprintsCaption = QStringLiteral("Brevant Offline Till: R&A Cellular Voucher Reprints");
inline const QString kWebReprintsUnit = QStringLiteral("WQM082T");

} // namespace till
