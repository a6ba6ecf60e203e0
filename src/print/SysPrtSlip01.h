#pragma once
#include <QString>
#include <QStringList>

namespace till {

// The till receipt ("SLIP1") of the document the dispatcher read: the tax invoice of a sale or
// the tax credit note of a return. Mode "N" prints it, "E" e-mails it, "B" does both (any case;
// any other mode prints). False with the reason in Glob().LastErrorText; what printed before a
// failure is still sent as one job, and the stored document is only ever marked pre-scanned.
bool ss_Slip1_Print(const QString& mode);

// The e-mailed receipt: both renderings, the address check, the attachment in TempPath, the
// send and the removal of the attachment. False when nothing was sent (LastErrorText).
bool ss_Slip1_DoEmail();
// The plain text, one entry per line, free of printer control bytes.
bool ss_Slip1_BuildEmailText(QStringList& lines);
// The HTML body; every inserted value is escaped.
bool ss_Slip1_BuildEmailHtml(QString& html);

inline const char* const kNoEmailHeader = "DOCHeader is not active or is empty.";

} // namespace till
