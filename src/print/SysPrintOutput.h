#pragma once
#include "print/PrintDocument.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace till {

// One column of a report output table: the contract with the report templates.
struct OutputColumn {
    const char* name;
    char kind; // 'C' text of `size`, 'X' long text, 'F' float, 'M' money, 'I' integer, 'P' picture
    int size;
};
struct OutputTable {
    const char* name; // as the templates know it, without "#"
    std::vector<OutputColumn> columns;
};

// The six tables in their creation order: PRTINVHDR, PRTINVDET, PRTINVPAY, PRTINVSER,
// PRTINVKIT, PRTVOUCHERS.
const std::vector<OutputTable>& sp_OutputTables();

// Creates the six tables (dropping any left from before); false at the first failure, which
// the temporary-table builder has reported.
bool sp_Create_Output_Tables();
// Fills the header, payment and line tables from the document; false when a step failed
// (reported with its code). `PrintAccount` receives the header's account.
bool sp_Create_Load_Output_Table(const PrintDocument& doc, const PrintOutputRequest& request, QString& PrintAccount);
// Drops the six tables (each only when it exists).
void sp_Drop_Output_Tables();

// The debtor's fields for the header row; raises (returns false with the message) on failure.
struct DebtorPrintFields {
    QString TradeName, EMailList, CORegNo, SaleType, LicenseNo, LicenseExpDate;
    int TermFromValue = 0;
};
bool sp_Get_DEBMaster(const QString& account, DebtorPrintFields& out, QString& error);
// Serial numbers of a line joined by CR, and how many.
bool sp_Read_Serials(const QString& stockCode, const QString& linkCode, const PrintOutputRequest& request,
                     const QString& printAccount, QString& serials, int& count, QString& error);
// The item's serial-tracking flag; empty when the item is missing.
bool sp_Verify_SerialItem(const QString& stockCode, const QString& linkCode, QString& serialTrack, QString& error);
// Stores each line's item picture in ImageLine (null when the item has none).
bool sp_Load_LineImages(QString& error);

// "61" + the first ten characters of the trimmed number, left-padded with "0" to ten.
QString sp_DocBarCodeText(const QString& docNo);
// The DOCType letter of a document-type word.
QString sp_DocTypeLetter(const QString& printDocType);
// A card number as a report may show it: every digit but the last four starred.
QString sp_MaskedCardNo(const QString& cardNo);

inline const QString kPrintControlUnit = QStringLiteral("SysPrintControl");

} // namespace till
