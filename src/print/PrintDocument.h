#pragma once
#include <QList>
#include <QSqlRecord>
#include <QString>

namespace till {

// A stored document as the print queries hold it: the DOCHeader row, its DOCDetails rows with
// the item columns (Descriptions, Food, Category1 to Category4, KitFunction, KitPrint,
// QtyDecimal, TileItem, SugSell, Binlocation, SuppCode, Picker, PickerName) and its
// DOCPayments rows. Columns are found by name without regard to case.
struct PrintDocument {
    bool hasHeader = false;
    QSqlRecord header;
    QList<QSqlRecord> lines;
    QList<QSqlRecord> payments;
};

// What the report route knows beside the document: the request and the dispatcher's state.
struct PrintOutputRequest {
    QString PrintTxTp;
    QString PrintDocNo;
    QString PrintDocType;       // "Pro-Forma Invoice", "Picking Slip", "Quotation", "Sales Order", "Receipt"
    QString PrintReprintMark = QStringLiteral("N");
    QString FormTxTp;           // the form transaction type ("DEBPIK" for a picking slip)
    QString FooterMessage;      // the form's message text
    // The document the document store holds (after a sale, the completed document).
    QString CurrentTxTp;
    QString CurrentDocNo;
};

} // namespace till
