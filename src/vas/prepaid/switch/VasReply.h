#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

namespace till {

// A switch reply line read back: parsed, re-formatted as indented XML (two blanks a level)
// and read with XPath.
class TVasReply {
public:
    TVasReply();
    ~TVasReply();
    TVasReply(TVasReply&&) noexcept;
    TVasReply& operator=(TVasReply&&) noexcept;

    // False with the parser's reason when the line is not well-formed XML.
    bool parse(const QByteArray& line, QString& reason);
    bool isParsed() const;
    const QString& formatted() const { return m_formatted; }

    // The text of the first node at the path (an element's text or an attribute's value);
    // false when there is none.
    bool text(const QString& xpath, QString& value) const;
    bool has(const QString& xpath) const;

    // The first of the two rules for an absent node: the field keeps what it held.
    void readKeep(const QString& xpath, QString& field) const;

private:
    struct Doc;
    std::unique_ptr<Doc> d;
    QString m_formatted;
};

// The paths every event's reply shares.
namespace vaspath {
inline const QString SessionId = QStringLiteral("//response/SessionId");
inline const QString EventType = QStringLiteral("//response/EventType");
inline const QString EventCode = QStringLiteral("//response/event/EventCode");
inline const QString ErrorText = QStringLiteral("//response/data/ErrorText");
inline const QString ErrorCode = QStringLiteral("//response/data/ErrorCode");
inline const QString AeonErrorText = QStringLiteral("//response/data/AeonErrorText");
inline const QString AeonErrorCode = QStringLiteral("//response/data/AeonErrorCode");
inline const QString Reference = QStringLiteral("//response/data/Reference");
inline const QString Recon = QStringLiteral("//response/data/Recon");
} // namespace vaspath

// How a routine decides that a reply succeeded.
enum class TVasSuccessRule {
    TextMissingOk, // EventCode equal to "0" as text; no EventCode counts as success
    TextMissingFails, // the same, but no EventCode fails ("Event code not found in response")
    IntegerLastCode, // EventCode as an integer (non-numeric counts as 1) equal to 0; no
    // EventCode: the code of the last reply that carried one
    IntegerMissingOne, // as an integer, no EventCode or a non-numeric one counting as 1
};

inline const QString kEventCodeNotFound = QStringLiteral("Event code not found in response");

struct TVasSuccess {
    bool ok = false;
    bool codeFound = false;
    QString code; // the EventCode as the reply had it
};

// `lastCode` is the client's memory for IntegerLastCode (0 before any reply carried one).
TVasSuccess svas_TestSuccess(const TVasReply& reply, TVasSuccessRule rule, int& lastCode);

// Whole-number text as the till converts it; false with the conversion's reason.
bool svas_ToInteger(const QString& text, int& value, QString& reason);

// The switch's error: ErrorText, " [", ErrorCode, "]" and, when AeonErrorText is present,
// CR, AeonErrorText, " [", AeonErrorCode, "]". `noBlank` writes "[" without the blank before
// it. False with the conversion's reason when a code is not an integer.
struct TVasErrorFields {
    QString errorText, aeonErrorText;
    int errorCode = 0, aeonErrorCode = 0;
    bool aeonPresent = false;
};
bool svas_ReadErrorFields(const TVasReply& reply, TVasErrorFields& fields, QString& reason);
QString svas_ErrorText(const TVasErrorFields& fields, bool noBlank);

} // namespace till
