/*
 * Holds the wording shared by fingerprint screens and a helper that builds centred, wrapping
 * labels; the strings are inline, so the files that include them use the same objects.
 */
#pragma once
#include <QLabel>
#include <QString>

namespace till {

// Texts the fingerprint screens share.
inline const QString kPlaceFinger = QStringLiteral("Place your Finger on the Device");
inline const QString kOr = QStringLiteral("OR");
inline const QString kEngineFailed = QStringLiteral("Initialializing Biometric Device FAILED");
inline const QString kVerifySucceed = QStringLiteral("Verify Succeed");
inline const QString kSystemLogInError = QStringLiteral("System Log-In ERROR\r\r");

inline QLabel* sfg_ScreenText(const QString& name, const QString& text, QWidget* parent, int pointSize = 0)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The default size of 0 keeps the label's own font; a positive size also turns the text bold.
    if (pointSize > 0) {
        QFont f = label->font();
        f.setPointSize(pointSize);
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

} // namespace till
