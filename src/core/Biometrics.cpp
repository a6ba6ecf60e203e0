/*
 * Matches a fingerprint sample against the stored templates and looks up the user behind the
 * match. sbVerifyID clears the shared BioMatch record, runs the scan, turns its outcome into
 * BioError and, on a match, has sbVerifyUser fill in the user from the BioID. Results travel
 * through that one record, so each new sbVerifyID call wipes the previous result.
 */
#include "core/Biometrics.h"

#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "platform/fingerprint/FingerprintReader.h"

namespace till {

namespace {
const QString kUnit = QStringLiteral("SysBiometrics");
} // namespace

TBioMatch& BioMatch()
{
    static TBioMatch match;
    return match;
}

TTemplateScan sbScanTemplates(fp::FingerprintReader& engine, const QByteArray& sample, bool stopOnEmpty)
{
    TTemplateScan scan;
    // In the order the templates were enrolled, so "the first match" means the same on every engine.
    TillQuery q(QStringLiteral("SELECT BioID, FPData FROM SYSBiometricDetl ORDER BY RecID"), {});
    if (!q.open()) {
        scan.outcome = TTemplateScan::ReadFailed;
        scan.error = q.error();
        return scan;
    }
    // Tells an empty table from one whose templates all failed to match, since both leave the loop
    // without a hit.
    bool any = false;
    while (q.next()) {
        any = true;
        const QByteArray stored = q.bytes(QStringLiteral("FPData"));
        // The sample is tested inside the loop, so with an empty table even an empty sample ends
        // as NoTemplates, not EmptyTemplate.
        if (stopOnEmpty && (sample.isEmpty() || stored.isEmpty())) {
            scan.outcome = TTemplateScan::EmptyTemplate;
            return scan;
        }
        fp::ReaderError error;
        if (engine.verify(sample, stored, &error)) {
            scan.outcome = TTemplateScan::Matched;
            scan.bioId = q.toInt(QStringLiteral("BioID"));
            return scan;
        }
        // A false from verify is a plain non-match unless it came with a message. A message ends
        // the scan, so an engine fault is not reported as an unknown finger.
        if (!error.message.isEmpty()) {
            scan.outcome = TTemplateScan::EngineFailed;
            scan.error = error.message + QStringLiteral(" : ") + QString::number(error.helpContext);
            return scan;
        }
    }
    scan.outcome = any ? TTemplateScan::NoMatch : TTemplateScan::NoTemplates;
    return scan;
}

bool sbVerifyID(fp::FingerprintReader& engine, const QByteArray& featureSet, int /*status*/)
{
    TBioMatch& m = BioMatch();
    m = TBioMatch{};
    m.BioError = QStringLiteral("START");
    const TTemplateScan scan = sbScanTemplates(engine, featureSet, true);
    switch (scan.outcome) {
    case TTemplateScan::ReadFailed:
        m.BioError = QStringLiteral("[%1.sbVerifyID] SQL Error reading object \"SYSBiometricDetl\".\r\n%2")
                         .arg(kUnit, scan.error);
        return false;
    case TTemplateScan::NoTemplates:
        m.BioError = kNoBiometricData;
        return false;
    case TTemplateScan::EmptyTemplate:
        m.BioError = kEmptyTemplate;
        sfg_ShowWarning(kEmptyTemplate);
        return false;
    case TTemplateScan::EngineFailed:
        m.BioError = scan.error;
        return false;
    case TTemplateScan::NoMatch:
        m.BioError = kNoBiometricMatch;
        return false;
    case TTemplateScan::Matched:
        break;
    }
    m.BioID = scan.bioId;
    // BioID has to be set first, because sbVerifyUser takes it from the shared record. BioError
    // still at "START" afterwards means the read worked but found no row; for BioID 12 the text
    // becomes "User Code NOT FOUND on Database (BioID 12)".
    if (!sbVerifyUser()) {
        // A failed read has left its own reason.
        if (m.BioError == QLatin1String("START"))
            m.BioError = kBioUserNotFound + QStringLiteral("BioID ") + QString::number(m.BioID) + QStringLiteral(")");
        return false;
    }
    m.BioError = QStringLiteral("OK");
    return true;
}

bool sbVerifyUser()
{
    TBioMatch& m = BioMatch();
    TillQuery q(
        QStringLiteral("SELECT UserCode, UserName, Supervisor, SuperCardNo, UserGroup FROM SysUser WHERE BioID = ?"),
        {m.BioID});
    if (!q.open()) {
        m.BioError = QStringLiteral("[%1.sbVerifyUser] SQL Error reading object \"SYSBiometricDetl\".\r\n%2")
                         .arg(kUnit, q.error());
        return false;
    }
    // BioError is left alone here, which is how sbVerifyID tells a missing user from a failed
    // read.
    if (!q.next())
        return false;
    m.BioUserCode = q.str(QStringLiteral("UserCode"));
    m.BioUserName = q.str(QStringLiteral("UserName"));
    m.BioSupervisor = q.str(QStringLiteral("Supervisor"));
    m.BioSuperCardNo = q.str(QStringLiteral("SuperCardNo"));
    m.BioUserGroup = q.str(QStringLiteral("UserGroup"));
    return true;
}

} // namespace till
