#include "tilldb/DemoData.h"

#include <QRandomGenerator>

namespace till::demo {

QByteArray demoSecurityConfigLines()
{
    // Each demo folder gets a secret of its own; no key secret is built into the till.
    QByteArray secret(24, '\0');
    for (char& c : secret)
        c = char(QRandomGenerator::system()->bounded(256));
    return QByteArrayLiteral("DefaultPassword=KWP507\nSupervisorKeySecret=") + secret.toHex() + '\n';
}

QByteArray demoFinger(const QString& userCode) { return QByteArrayLiteral("DEMO-FINGER-") + userCode.toLatin1(); }

void demoBiometricRows(SqlBatch& batch)
{
    // One enrolled finger per demo user, as the simulated reader's templates: a finger
    // placed with the same bytes matches.
    const char* users[] = {"CASHIER1", "SUPER1", "ADMIN"};
    int bioId = 0;
    for (const char* user : users) {
        ++bioId;
        const QString code = QString::fromLatin1(user);
        batch.add(SqlUpdate(QStringLiteral("SysUser"))
                      .set(QStringLiteral("BioID"), bioId)
                      .where(QStringLiteral("UserCode = ?"), {code}));
        batch.add(SqlInsert(QStringLiteral("SYSBiometricDetl"))
                      .set(QStringLiteral("BioID"), bioId)
                      .set(QStringLiteral("FPData"), demoFinger(code)));
    }
}

} // namespace till::demo
