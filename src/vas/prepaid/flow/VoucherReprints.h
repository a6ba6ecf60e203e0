#pragma once
#include "core/SqlBatch.h"
#include "vas/prepaid/flow/VoucherReprintKit.h"
#include "vas/prepaid/switch/VoucherMessages.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace till {

// The Blue Label voucher re-prints (the screen TfrmWQM076T without its widgets): one day's
// value-added-service lines of the branch, a search within the day, and the re-print of a
// chosen voucher from its stored line.

// One listed line: the grid's eleven columns and the line's document type.
// Serial (Text3) is the reference sent with the request.
struct TVoucherReprintRow : TReprintLine {
    QString Reference; // Text4: the switch's transaction reference
    QString AuthoriseCode; // the switch's voucher reference
    QString Session; // Text1: the switch's serial of the voucher ("****" on older lines)
    QString Pin; // Text2
    // What the original slip printed as "Serial No." and "Reference": Text1 and BaseRef.
    QString SwitchSerial, SwitchReference;
    qint64 RecID = 0;
    QString TxTp;
    // The eleven cells as the grid shows them ("Amount" with two decimals and separators).
    QStringList cells() const;
    // The serial the cashier sees and the slip prints: the switch's where the line kept it,
    // else the till's own.
    QString shownSerial() const { return SwitchSerial.trimmed().isEmpty() ? Serial : SwitchSerial; }
};

// The list's read: the day's "B" lines of POSCSH and POSASL of the company and branch, with
// the search's condition when `search` is not empty (document number, PIN or serial, matched
// exactly), most recent document first. Every value is bound.
SqlStatement svr_ListStatement(const QString& co, const QString& branch, const QString& tranDate,
                               const QString& search = QString());
// Runs it; false with the reason.
bool svr_ReadList(const SqlStatement& statement, QList<TVoucherReprintRow>& rows, QString& error);

QStringList svr_Captions();

class TVoucherReprints : public TVoucherReprintKit {
public:
    explicit TVoucherReprints(TSysAeonVoucher& client = savc_Client());

    QList<TVoucherReprintRow> Rows;

    int RowCount() const override { return int(Rows.size()); }
    QStringList RowCells(int row) const override { return Rows.at(row).cells(); }
    // "REPRINT VOUCHER": asks, then Print_BLUVoucher for the current row.
    void PrintSlipClick() override;
    // The re-print of one row.
    void Print_BLUVoucher(const TVoucherReprintRow& row);

private:
    bool readRows(const QString& tranDate, const QString& search, QString& error) override;
    void report(const QString& code, const QString& message);
    void disconnect(bool printed);
    TSysAeonVoucher& m_client;
};

inline const QString kVoucherReprintsCaption =
    QStringLiteral("Brevant Offline Till: Blue Label Telecoms Voucher Reprints");
inline const QString kVoucherReprintsUnit = QStringLiteral("frmWQM076T");
// What Text1 of a voucher line sold before the serial was kept holds (the session, unkept).
inline const QString kVoucherNoSerialKept = QStringLiteral("****");
inline const QString kReprintNoSerial = QStringLiteral("Voucher Number is missing. Cannot reprint.");
inline const QString kReprintNoPin = QStringLiteral(
    "This line is a direct top-up or Chat 4 Change sale: it holds no voucher PIN, so there is nothing to reprint.");

} // namespace till
