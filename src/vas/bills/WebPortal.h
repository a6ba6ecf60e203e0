#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace till {

class SqlBatch;

// ---- the portal's log-in ----

// application/x-www-form-urlencoded: the UTF-8 bytes, letters, digits and "-._*" kept, a
// blank as "+", every other byte as "%XX".
QByteArray swp_FormEncode(const QString& text);
// name=value pairs joined with "&", each side encoded.
QByteArray swp_FormBody(const QList<QPair<QString, QString>>& fields);

// The portal is reached over "https://" (any case), or plain "http://" only to a loopback
// host: the log-in carries the portal password. False with the reason.
bool swp_PortalAddressAllowed(const QString& url, QString& reason);

// The log-in POST the browser sends: SYS 152's address, the form header and the seven
// fields of the parameters and the session. The body holds the password: never log it.
struct TPortalLogin {
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};
TPortalLogin swp_PortalLogin();

// ---- the voucher message ----

// Null-safe readers: a missing member or JSON null leaves the default (false); a member of
// another type gives 0, false or an empty text (false); otherwise the value (true).
bool GetJSONFloat(const QJsonObject& object, const QString& name, double defaultValue, double& value);
bool GetJSONBoolean(const QJsonObject& object, const QString& name, bool defaultValue, bool& value);
bool GetJSONString(const QJsonObject& object, const QString& name, const QString& defaultValue, QString& value);

// The print text: standard Base64 of UTF-8; empty when it is not Base64.
QString swp_DecodePrintString(const QString& base64);
// The serial number: the text after the first ":" of the last line holding "Serial :" and
// none of the date, cashier, host or price labels, the printer commands removed.
QString ParsePrintString(const QString& decoded);
// The text after the first EAN-13 command (GS k 02h) up to the next NUL; empty without one.
QString ExtractBarcode(const QString& decoded);
// The voucher's PIN: the text after the first ":" of the last line holding "PIN", blanks
// removed; empty without one.
QString swp_PinFromPrintText(const QString& decoded);

// A voucher message as a log line may show it: the print text masked.
QString swp_MaskForLog(const QString& response);
inline const QString kMaskedPrintText = QStringLiteral("****");

// A flag as the log shows it ("-1" for true, "0" for false) and an amount in its shortest form.
QString swp_FlagText(bool flag);
QString swp_AmountText(double amount);

// "NN022NNNNNNNNNNNNNNN" with "R" as its tenth character: the flag string of a web voucher line.
QString swp_VoucherLineFlags();

// The response fields the web voucher screens share.
struct TWebVoucherResponse {
    QString sResponse;
    QString sMessageType;
    QString sPrintString;
    QString sVoucherCode;
    QString sVoucherName;
    double sCost = 0;
    double sValue = 0;
    bool sHasVAT = false;
    bool sVariableRate = false;
    bool sVoidable = false;
    QString sSerialNo;
    QString sBarcode;
    QString sUUID;
    QString sStockCode;
    QString sLinkCode;
    bool sCanClose = true;
};

// What the portal's web screens share without widgets: the start-up checks, the voucher
// message's reading, the stock item of a voucher and the voucher audit row. A screen owns one
// and hands it its log (the lines of the message's steps).
class TWebVasPortal {
public:
    explicit TWebVasPortal(QString unitName) : m_unit(std::move(unitName)) {}

    TWebVoucherResponse r;
    std::function<void(const QString&)> log;

    // The default stock item (SYS 154) must exist as an "M" or "X" item; false with the
    // failure's text.
    bool VerifyDefautCode(const QString& stockCode, const QString& linkCode, QString& error) const;

    // How a message ended.
    enum class Message { Empty, NotJson, NotObject, Read };
    // WMCopyData's reading: the raw text, the checks, the members, the print text's serial and
    // bar code and a new identifier; the response fields hold the voucher afterwards.
    Message ReadMessage(const QString& text);
    bool IsVoucher() const;

    // The stock item the voucher is sold as: the one item of the bar code and voucher code,
    // else SYS 154. False with the text on a database error.
    bool VerifyVoucherCode(const QString& barcode, const QString& voucherCode, QString& error);

    // Loads the stock item (an "M" or "X" item) into the current line, as the web screens
    // price a voucher on it. False with the text when it is missing or cannot be read.
    bool GetStockData(const QString& stockCode, const QString& linkCode, QString& error);

    // The voucher audit row of the response fields, into the caller's batch; false with the
    // writer's reason.
    bool BuildAudit(SqlBatch& batch, QString& error) const;

private:
    void write(const QString& line) const;
    QString m_unit;
};

inline const QString kEmptyResponse = QStringLiteral("WMCopyData: Response is empty. Exiting procedure.");
inline const QString kNotJsonResponse =
    QStringLiteral("WMCopyData: Response is not a valid JSON string. Exiting procedure.");
inline const QString kDefaultCodeNotDefined = QStringLiteral("Default Stock Code for Recharge Vouchers NOT Defined");
inline const QString kPortalAddressBlank = QStringLiteral("The portal address (SYS 152) is not set.");
inline const QString kPortalAddressRefused =
    QStringLiteral("The portal address \"%1\" is refused: the portal is reached over https:// only "
                   "(plain http:// only to this machine).");
inline const QString kPortalAddressMalformed = QStringLiteral("The portal address \"%1\" is not a web address.");

} // namespace till
