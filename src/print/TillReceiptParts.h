#pragma once
// What the two till receipts and the e-mailed receipt share: the combo grouping, the member
// and loyalty texts, the loyalty platform's reply and the document's look-ups.
#include "print/PrintDocument.h"

#include <QList>
#include <QString>

namespace till::receipt {

// A column of a record by name, letter case not counting; an unknown name reads as null.
const QVariant& val(const PrintRow& r, const char* name);
QString col(const PrintRow& r, const char* name);
double num(const PrintRow& r, const char* name);
QString rtrim(const QString& s);
bool isSaleType(const QString& txTp);   // "POSCSH" or "POSASL", any case
bool isReturnType(const QString& txTp); // "POSCSR" or "POSART", any case
QString itemCode(const PrintRow& line);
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
    QString flag;   // "Y" for a member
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
