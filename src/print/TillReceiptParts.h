#pragma once
// What the two till receipts and the e-mailed receipt share: the combo grouping, the member
// and loyalty texts, the loyalty platform's reply and the document's look-ups.
#include "print/PrintDocument.h"

#include <QList>
#include <QString>

namespace till::receipt {

// The line columns the till receipts read (both layouts and the e-mailed receipt), as the
// dispatcher's read of a receipt selects them: a line column a receipt reads must be here.
inline const char* const kLineColumns =
    "T0.StockCode, T0.LinkCode, T0.Description1, T0.StockType, T0.Quantity, T0.PriceIncl, T0.LineTotalIncl, "
    "T0.VATRate, "
    "T0.VATIndicator, T0.DiscountType, T0.DiscountValue, T0.LineDiscount, T0.BarCode, T0.PackSize, T0.Units, "
    "T0.Weight, "
    "T0.SalesRep, T0.FreeLineInd, T0.Promotion, T0.PromotionType, T0.PromotionCode, T0.Text1, T0.Text2, T0.SplitCode, "
    "T0.SplitQty, T0.SplitUnits, T0.SplitPriceExcl, T0.SplitPriceIncl, T1.KitPrint, T1.QtyDecimal";

// A column of a record by name, letter case not counting; an unknown name reads as null.
const QVariant& val(const PrintRow& r, const char* name);
QString col(const PrintRow& r, const char* name);
double num(const PrintRow& r, const char* name);
QString rtrim(const QString& s);
bool isSaleType(const QString& txTp); // "POSCSH" or "POSASL", any case
bool isReturnType(const QString& txTp); // "POSCSR" or "POSART", any case
QString itemCode(const PrintRow& line);
// Pack size and units as the line's item code row shows them ("EA-6"); blank without a pack size.
QString packText(const PrintRow& line);
// The quantity in fixed notation with the item's QtyDecimal decimals.
QString fixedQuantity(const PrintRow& line, double quantity);

struct ComboHeader {
    QString ComboNo, Description;
    double PriceExcl = 0, PriceIncl = 0, Quantity = 0, TotalExcl = 0, TotalIncl = 0;
};
struct ComboDetail {
    QString ComboNo, ItemCode, Description;
    double Quantity = 0;
};
struct Combos {
    QList<ComboHeader> headers;
    QList<ComboDetail> details;
    int count = 0;
};
// Combo lines (PromotionType "G") grouped by Text1, letter case counting, in the order they
// first appear.
Combos buildCombos(const PrintRows& lines);

struct Member {
    QString flag; // "Y" for a member
    QString number;
    int balance = 0;
    QString loyaltyText;
};
// The member tag of UField4 and, with CO 73 "Y", the points balance and the earned or lost
// text. `withLoyalty` false reads only the tag and, for a member, the balance. False when the
// points could not be read (LastErrorText says why).
bool readMember(const PrintRow& header, Member& member, bool withLoyalty = true);

struct LoyaltyPlatform {
    bool present = false;
    QString card, name, balance, message1, message2;
};
// With CO 93 "Y" and "Zuridude" in UField4: the platform's reply kept in UField3, when it reads
// as an object. Outside text: fit for a slip only after sp_PrintableText.
LoyaltyPlatform readLoyaltyPlatform(const PrintRow& header);

struct Names {
    QString salesRep, cashier, txTpDesc, dayName;
};
// The day name of TranDate and the names the header prints. False with LastErrorText.
bool readDayName(const PrintRow& header, QString& dayName);
bool readNames(const PrintRow& header, Names& names);

// The kit members of a line: member description and quantity per kit. False with the read's
// error in `error`.
struct KitMember {
    QString description;
    double kitQty = 0;
};
bool readKitMembers(const QString& stockCode, QList<KitMember>& members, QString& error);

// Marks the stored document pre-scanned in its own unit of work; false with the executor's reason.
bool markPreScanned(const QString& txTp, const QString& docNo, QString& reason);

} // namespace till::receipt
