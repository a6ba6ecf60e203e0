#pragma once
#include <QString>

namespace till::browser {

// Readies the web engine for this process; call it before the QApplication is made. The
// engine keeps its sandbox, except for a run as root, which Chromium's sandbox refuses, and
// draws without a GPU where the machine has none (a virtual or offscreen screen).
void brw_PrepareEngine();

// The flags brw_PrepareEngine adds to QTWEBENGINE_CHROMIUM_FLAGS for this run.
QByteArray brw_EngineFlags(bool runAsRoot, bool gpuPresent, const QByteArray& given);

// Whether the engine can start in this process; false with the reason for the cashier.
bool brw_EngineAvailable(QString& reason);

inline const QString kEngineNotPrepared = QStringLiteral("The web browser was not prepared when the program started.");
inline const QString kEngineProcessMissing = QStringLiteral("The web browser's helper program \"%1\" is missing.");

} // namespace till::browser
