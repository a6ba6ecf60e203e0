#pragma once
#include <QList>
#include <QString>
#include <optional>

namespace till {

// Element and attribute values go out XML-escaped (& < > " '), so a typed value cannot
// change the request; values without those characters go out as they are.
QString svas_XmlEscape(const QString& value);

// An amount in the till's general format: "." as separator, no thousands separator, no
// trailing zeros (10, 12.5).
QString svas_FormatAmount(double amount);

// The reference of a request for a sale line: the temporary document number negated.
QString svas_SaleReference(qint64 temporaryDocNo);
// The reference of the list and look-up requests a screen makes when it opens.
inline const QString kVasListReference = QStringLiteral("99888");

// One element of an event: a value written between its tags, a fixed piece written as it
// stands ("<retryTimes>0</retryTimes> "), or an empty element ("<receiverCode /> ").
struct TVasElement {
    enum class Kind { Value, Fixed, Empty };
    Kind kind = Kind::Value;
    QString name;
    QString value;
    static TVasElement of(const QString& name, const QString& value) { return {Kind::Value, name, value}; }
    static TVasElement fixed(const QString& piece) { return {Kind::Fixed, QString(), piece}; }
    static TVasElement empty(const QString& name) { return {Kind::Empty, name, QString()}; }
};

// The Recon element of the events that record a sale. accountNumber left unset writes the
// fixed "Supplier".
struct TVasRecon {
    QString terminalId;
    QString transDateTime; // yyyy-mm-dd hh:mm:ss
    QString businessDate; // yyyy-mm-dd
    std::optional<QString> accountNumber;
    QString productId;
    double amount = 0;
    QString authoriser;
    QString productName;
};

// What stands between "<request> " and "<EventType>": the SessionId (every event but
// Authentication and ConfirmMeter), ConfirmMeter's Version, or nothing.
struct TVasRequest {
    enum class Lead { None, SessionId, Version };
    Lead lead = Lead::None;
    QString sessionId;
    QString eventType;
    QList<TVasElement> elements;
    std::optional<TVasRecon> recon;
    bool tightEventClose = false; // "</event></request>", without the blank

    // What the reply must show before anything reads it (the client's Exchange judges it):
    // always this EventType. A request that moves money needs a result code, and where the
    // result is "0" every amount below that the reply carries is the amount charged.
    bool movesMoney = false;
    struct ChargedAmount {
        QString path; // an element's or an attribute's XPath in the reply
        double charged = 0;
    };
    QList<ChargedAmount> chargedAmounts;

    // The request text, byte for byte as the switch expects it (without the line end).
    QString text() const;
};

QString svas_ReconText(const TVasRecon& recon);

} // namespace till
