#pragma once
#include "print/PrintDocument.h"
#include "vas/bills/WebPortal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace till {

// One row of the stand-alone web sale's voucher grid: its thirteen columns.
struct TWebVoucherRow {
    QString VoucherCode; // 0
    QString VoucherName; // 1
    double Amount = 0; // 2
    bool HasVAT = false; // 3
    bool IsVariable = false; // 4
    double Cost = 0; // 5
    bool IsVoidable = false; // 6
    QString PrintString; // 7 (Base64)
    QString SerialNo; // 8
    QString MessageType; // 9
    QString Response; // 10 (the whole JSON text)
    QString Barcode; // 11
    QString UUID; // 12
};
TWebVoucherRow swv_RowOf(const TWebVoucherResponse& response);

// The grid's totals, VAT split per row at the rate of "S" (ticked) or "Z".
struct TWebVoucherTotals {
    double sHTotal = 0;
    double sHSubTotal = 0;
    double sHTotalVAT = 0;
};
TWebVoucherTotals swv_SumLineTotals(const QList<TWebVoucherRow>& rows);

// The screen's log: lines "<level><direction>[MM/dd-hh:mm:ss] text", kept for the opening and
// written whole to LOGS/racellular-<stamp>.log on a level-2 line and at the end of a sale.
class TWebSaleLog {
public:
    TWebSaleLog();
    void AddLogLine(const QString& text, int level = 0, int direction = 0);
    bool Save() const;
    QString fileName() const { return m_file; }
    const QStringList& lines() const { return m_lines; }

private:
    QString m_file;
    QStringList m_lines;
};

// The stand-alone R&A Cellular sale without widgets: the grid's rows, their totals, ABORT and
// the close, COMPLETE SALE's steps and the voucher slips. The screen draws the rows and hands
// in the tender screen.
class TWebVoucherSale {
public:
    explicit TWebVoucherSale(TWebVasPortal& portal);

    // ---- what the screen hands in ----
    std::function<QString()> RunTender; // the tender screen's xReturn
    std::function<bool(const QString& title, const QString& text)> AskYesNo;

    TWebVasPortal& portal;
    TWebSaleLog log;
    QList<TWebVoucherRow> rows;
    TWebVoucherTotals totals;
    int sErrorCounter = 0;

    // The numbered error report "080T-<n>"; a logged one is a level-2 line that saves the log.
    void ReportError(const QString& text, const QString& routine, bool logged);
    void AddLogLine(const QString& text, int level = 0, int direction = 0) { log.AddLogLine(text, level, direction); }

    // A voucher of the portal: its audit row, then its grid row (whether or not the row was
    // written).
    bool WriteAudit();
    void AddGridLine();
    void SumLineTotals();

    // ABORT SALE: false with the report once a voucher exists.
    bool Abort();
    // The close is refused while any voucher is not sold.
    bool CanClose() const { return rows.isEmpty(); }

    // COPY PIN of a row: the PIN, or empty after "No PIN for selected voucher".
    QString CopyPin(int row);

    // COMPLETE SALE: true when the sale was stored; its rows are then gone from the grid.
    bool Proceed();
    bool Validation();
    bool ProcessSale();
    bool InitializeSale();
    bool CalculateTotals();
    bool WriteTempDocuments();
    bool ShowTenderForm();
    bool UpdateHeaderTotals();
    bool ProcessGridLines();
    bool CompleteTransaction();
    bool ReadLocalDocument();
    void PrintVouchers();
    bool PrintVoucher(const QString& printString);
    bool DeleteVoucherAudit(const QString& identifier);

    // Where a sale stands: once tendered, COMPLETE SALE goes on from the step that failed.
    enum class Stage { None, Working, Tendered, HeaderUpdated, VouchersWritten };
    Stage stage() const { return m_stage; }
    QString TempDocNo; // the working number of the sale
    QString FinalDocNo; // the stored number once completed
    PrintDocument Document;

private:
    QList<TWebVoucherRow> saleRows() const { return rows.mid(0, m_saleRows); }
    Stage m_stage = Stage::None;
    bool m_vouchersNotKnown = false; // the vouchers' commit reported an outcome it could not know
    int m_saleRows = 0; // the rows the running sale was written and tendered for
    QString m_drawnDocNo; // a number whose completion's commit has an unknown outcome
};

inline const QString kWebUnit = QStringLiteral("WQM080T");
inline const QString kWebVouchersExist = QStringLiteral("Cannot exit when there are vouchers generated already");
inline const QString kWebZeroTotal = QStringLiteral("Total VOUCHER AMOUNT cannot be Zero");
inline const QString kWebNoPin = QStringLiteral("No PIN for selected voucher");
inline const QString kWebAskTitle = QStringLiteral("Voucher Transaction");
inline const QString kWebAskText = QStringLiteral("Would you like to process this voucher sale now?");
inline const QString kWebSaleDetails = QStringLiteral("R&A Cellular Voucher Sale");
inline const QString kWebCompleteAgain = QStringLiteral(
    "The sale could NOT be stored - nothing of it was saved.\rIt is tendered: press COMPLETE SALE again to store it "
    "(nothing is tendered again).\r\r%1");
inline const QString kWebCompleteUnknown = QStringLiteral(
    "The till database could not confirm that the sale was stored under %1.\rPress COMPLETE SALE again: the till "
    "looks it up first and stores it only when it is not there (nothing is tendered again).\r\r%2");

} // namespace till
