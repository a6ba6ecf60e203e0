#pragma once
#include <QByteArray>
#include <QString>

namespace till {

namespace fp {
class FingerprintReader;
}

inline const QString kNoBiometricData = QStringLiteral("NO Biometric Data FOUND");
inline const QString kNoBiometricMatch = QStringLiteral("No biometric information found on Database");
inline const QString kBioUserNotFound = QStringLiteral("User Code NOT FOUND on Database (");
inline const QString kEmptyTemplate = QStringLiteral("Empty Featureset or Template!");

// The last DigitalPersona match: the template's BioID and its user. The stored password is
// never read: a match says who the user is.
struct TBioMatch {
    int BioID = 0;
    QString BioUserCode;
    QString BioUserName;
    QString BioSupervisor;
    QString BioSuperCardNo;
    QString BioUserGroup;
    QString BioError; // "START" while matching, "OK" after a match with a user, else the reason
};
TBioMatch& BioMatch();

// One pass over SYSBiometricDetl in database order, matching one sample until the first
// template that matches; later rows are not compared.
struct TTemplateScan {
    enum Outcome { Matched, NoTemplates, NoMatch, ReadFailed, EngineFailed, EmptyTemplate };
    Outcome outcome = NoMatch;
    int bioId = 0;
    QString error; // the database's or the engine's message
};
// stopOnEmpty: an empty stored template ends the pass (DigitalPersona) rather than being
// passed over as a non-match (ZKTeco).
TTemplateScan sbScanTemplates(fp::FingerprintReader& engine, const QByteArray& sample, bool stopOnEmpty);

// DigitalPersona identification: true when a template matched and its user was found
// (BioMatch holds the user); false with BioMatch().BioError.
bool sbVerifyID(fp::FingerprintReader& engine, const QByteArray& featureSet, int status);
// Reads the SysUser row of BioMatch().BioID into BioMatch; false when there is none.
bool sbVerifyUser();

} // namespace till
