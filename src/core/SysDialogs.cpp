/*
 * Turns each kind of till message into a ShownDialog, has it shown and keeps a record of it. The
 * simple messages and yes/no questions go through present, which shortens the texts, calls the
 * installed service and then counts and logs the dialog with its answer. The text and file
 * questions call the service themselves but count and log in the same way. Logging follows the
 * service's return, so a dialog raised while another is open is logged before it. The service is a
 * plain pointer that is not deleted here, so its installer must keep it alive until it is replaced
 * or set to null.
 */
#include "core/SysDialogs.h"

#include "core/SysFuncGlobal.h"

#include <QTextStream>
#include <cstdio>

namespace till {

namespace {
DialogService*& currentService()
{
    // A static inside the function is created at first use, so it is ready whatever the order in
    // which source files are initialised. The returned reference is what the setter assigns
    // through.
    static DialogService* service = nullptr;
    return service;
}

QList<ShownDialog>& dialogLog()
{
    static QList<ShownDialog> log;
    return log;
}

// A dialog shows at most this much of a text; the run log keeps what the routine logged.
constexpr int kShownTextMax = 1000;

QString readable(const QString& text)
{
    // The mark comes on top of the limit: 1200 characters become the first 1000 plus " ...", 1004
    // in all.
    if (text.size() <= kShownTextMax)
        return text;
    return text.left(kShownTextMax) + QStringLiteral(" ...");
}

quint64 dialogsShown = 0;

// The record is taken by value, so the service and the log both get the shortened texts and the
// caller's copy is untouched.
bool present(ShownDialog d)
{
    d.message = readable(d.message);
    d.logMessage = readable(d.logMessage);
    d.title = readable(d.title);
    DialogService* service = currentService();
    bool answer = false;
    if (service) {
        answer = service->show(d);
    } else {
        QTextStream err(stderr);
        err << d.form << ' ' << d.code << ' ' << d.title << ' ' << d.message.trimmed() << ' ' << d.program << ' '
            << d.routine << '\n';
    }
    d.answer = answer;
    ++dialogsShown;
    dialogLog().append(d);
    return answer;
}
} // namespace

void sfg_SetDialogService(DialogService* service) { currentService() = service; }
DialogService* sfg_DialogService() { return currentService(); }
const QList<ShownDialog>& sfg_DialogLog() { return dialogLog(); }
void sfg_ClearDialogLog() { dialogLog().clear(); }
quint64 sfg_DialogsShown() { return dialogsShown; }

void sfg_ShowSystemError(const QString& code, const QString& message, const QString& program, const QString& routine)
{
    SysGlobals& g = Glob();
    ShownDialog d;
    d.form = QStringLiteral("TfrmCMN001");
    d.code = code;
    d.message = QStringLiteral("\n") + message;
    d.program = program;
    d.routine = routine;
    d.version = g.ProgramVersion;
    // The extra detail is shown once, by the next error only.
    if (!g.ErrorExtraText.trimmed().isEmpty()) {
        d.logMessage = g.ErrorExtraText;
        g.ErrorExtraText.clear();
    }
    present(d);
}

void sfg_ShowSecurityAccess(const QString& errorNo, const QString& program, const QString& routine, int cascadeLevel)
{
    SysGlobals& g = Glob();
    ShownDialog d;
    d.form = QStringLiteral("TfrmCMN007");
    d.code = errorNo;
    d.program = program;
    d.routine = routine;
    d.cascadeLevel = cascadeLevel;
    if (!g.AccessCheckText.trimmed().isEmpty())
        d.logMessage = g.AccessCheckText;
    // Cleared before the dialog opens, so a later refusal cannot show this one's text.
    g.AccessCheckText.clear();
    present(d);
}

void sfg_ShowInformation(const QString& message)
{
    ShownDialog d;
    d.form = QStringLiteral("TfrmCMN002");
    d.message = message;
    present(d);
}

void sfg_ShowMessage(const QString& message)
{
    ShownDialog d;
    d.form = QStringLiteral("TfrmCMN003");
    d.message = QStringLiteral(" \n") + message;
    present(d);
}

void sfg_ShowWarning(const QString& message)
{
    ShownDialog d;
    d.form = QStringLiteral("TfrmCMN005");
    d.message = QStringLiteral("\n") + message;
    present(d);
}

bool sfg_AskYesNo(const QString& title, const QString& message)
{
    ShownDialog d;
    d.form = QStringLiteral("TfrmCMN004");
    d.title = title;
    d.message = QStringLiteral("\n") + message;
    return present(d);
}

bool sfg_AskPrint(const QString& message)
{
    ShownDialog d;
    d.form = QStringLiteral("TfrmCMN006");
    d.title = QStringLiteral("PRINT REQUEST");
    d.message = message;
    return present(d);
}

void sfg_PaperTearOffPause()
{
    ShownDialog d;
    d.form = QStringLiteral("TfrmCMN008");
    present(d);
}

// Does not go through present, because it needs askText in place of show; the texts are therefore
// passed and logged at full length. With no service installed the question counts as cancelled.
// Callers must test answered, since an accepted empty line also returns an empty text.
QString sfg_AskText(const QString& title, const QString& prompt, const QString& defaultText, bool& answered)
{
    ShownDialog d;
    d.form = QStringLiteral("InputQuery");
    d.title = title;
    d.message = prompt;
    d.answerText = defaultText;
    // The service edits this copy; after a cancel whatever was typed is discarded.
    QString text = defaultText;
    answered = false;
    if (DialogService* service = currentService())
        answered = service->askText(d, text);
    d.answer = answered;
    d.answerText = answered ? text : QString();
    ++dialogsShown;
    dialogLog().append(d);
    return answered ? text : QString();
}

QString sfg_AskOpenFile(const QString& title, const QString& folder, const QString& defaultExtension,
                        const QString& fileName)
{
    ShownDialog d;
    d.form = QStringLiteral("OpenFile");
    d.title = title;
    d.folder = folder;
    d.defaultExtension = defaultExtension;
    d.fileName = fileName;
    if (DialogService* service = currentService())
        d.answerText = service->askOpenFile(d);
    // A chosen path is the only sign of acceptance, so the answer is derived from it.
    d.answer = !d.answerText.isEmpty();
    ++dialogsShown;
    dialogLog().append(d);
    return d.answerText;
}

} // namespace till
