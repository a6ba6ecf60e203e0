#pragma once
#include "recycler/soap/BrueBoxMessages.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace till {

inline const QString kBrueBoxEndpointPath = QStringLiteral("axis2/services/BrueBoxService");
inline const QString kBrueBoxWsdlRefused =
    QStringLiteral("The device's service description cannot be read in this build; bind the device by its address.");
inline const QString kBrueBoxNoAddress = QStringLiteral("The cash-recycling device has no address.");

// What a call of the port came to.
struct TBrueBoxCallResult {
    bool ok = false; // an answer with HTTP 200 and no SOAP fault came
    bool sent = false; // the request went out (the device may have acted on it)
    bool answered = false; // any answer text came
    QString error; // why the call failed
};

// A device's answer, read as XML once for the port and its after-execute hook.
struct TBrueBoxAnswer {
    QByteArray body;
    QDomDocument document; // null when the body is not XML
    bool isXml = false;
    QString parseError; // why it is not, and where
    int line = 0, column = 0;
    bool refused = false; // deeper or larger than the device's answers: never parsed
};
inline constexpr qint64 kBrueBoxAnswerLimit = 1024 * 1024;
inline const QString kBrueBoxPeer = QStringLiteral("The cash recycler");
// Reads the body as a namespace-aware document; one deeper or larger than any answer of the
// device is refused unread.
TBrueBoxAnswer bb_ReadAnswer(const QByteArray& body);

// The device's SOAP port, bound to one endpoint. A call writes the envelope, runs the
// before-execute hook (what it leaves is sent), posts it and hands the answer, read as XML
// once, to the after-execute hook before the answer is judged.
class TBrueBoxPort {
public:
    QString url;
    QString authorityFile; // the device's own authority ([CashRecycler] AuthorityFile)
    QString schemaNamespace;
    int timeoutMs = 30000; // each call's bound
    qint64 maxReplyBytes = kBrueBoxAnswerLimit;
    std::function<void(const QString& method, QByteArray& request)> onBeforeExecute;
    std::function<void(const QString& method, const TBrueBoxAnswer& response)> onAfterExecute;

    // The operations this port carried, in order.
    QStringList calls;
    // The last request as sent, with the device password blanked.
    QByteArray lastRequest;

    TBrueBoxCallResult call(const QString& operation, const TSoapRecord& request);
    // The same, with the request text given (a request already written).
    TBrueBoxCallResult callText(const QString& operation, QByteArray requestText);
};

// The endpoint for an address ("https://host:port/" or the full endpoint); a blank address
// takes the device's default LAN address. In WSDL mode the description's location.
QString bb_DefaultAddress(bool wsdlMode);

// Binds a port in URL mode to the address (blank: the default endpoint). WSDL mode and an
// address that may not be used refuse with the reason.
std::shared_ptr<TBrueBoxPort> GetBrueBoxPortType(bool wsdlMode, const QString& address, QString& error);

// The request text with the device password's value blanked, for anything kept.
QByteArray bb_MaskPassword(const QByteArray& request);

} // namespace till
