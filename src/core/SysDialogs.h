#pragma once
#include <QList>
#include <QString>

namespace till {

// One dialog as the till showed it: which form, and what it said.
struct ShownDialog {
    QString form; // "TfrmCMN001" ...
    QString code; // error number
    QString message;
    QString program;
    QString routine;
    QString logMessage;
    QString title;
    QString version;
    int cascadeLevel = 0;
    bool answer = false; // Yes/OK for the questions
    // Open-file questions: the folder shown first, the default extension, the proposed file
    // name, and the chosen path (empty: cancelled).
    QString folder;
    QString defaultExtension;
    QString fileName;
    QString answerText;
};

// Where the common dialogs go. The program installs the widget dialogs; tests install a
// scripted service. Without one, dialogs are written to standard error and questions answer No.
class DialogService {
public:
    virtual ~DialogService() = default;
    // Shows the dialog modally; for questions returns the answer.
    virtual bool show(const ShownDialog& dialog) = 0;
    // Asks for a file to open; the chosen path, or empty when cancelled.
    virtual QString askOpenFile(const ShownDialog& dialog) { return {}; }
    // Asks for a line of text (dialog.message the prompt, dialog.answerText the default);
    // false when cancelled.
    virtual bool askText(const ShownDialog& dialog, QString& text) { return false; }
};

void sfg_SetDialogService(DialogService* service);
DialogService* sfg_DialogService();

// Every dialog shown since the last clear, in order (the program keeps them too: cheap, and
// it lets a support person see what the cashier was told).
const QList<ShownDialog>& sfg_DialogLog();
void sfg_ClearDialogLog();
// How many dialogs the program has shown, never reset: a routine compares it before and after
// a step to tell whether the step told the cashier something itself.
quint64 sfg_DialogsShown();

void sfg_ShowSystemError(const QString& code, const QString& message, const QString& program, const QString& routine);
void sfg_ShowSecurityAccess(const QString& errorNo, const QString& program, const QString& routine, int cascadeLevel);
void sfg_ShowInformation(const QString& message);
void sfg_ShowMessage(const QString& message);
void sfg_ShowWarning(const QString& message);
bool sfg_AskYesNo(const QString& title, const QString& message);
bool sfg_AskPrint(const QString& message);
// A line of text with `defaultText` offered; `answered` false when cancelled.
QString sfg_AskText(const QString& title, const QString& prompt, const QString& defaultText, bool& answered);
void sfg_PaperTearOffPause();
// The open-file dialog: the chosen file's full path, or empty when the user cancelled.
QString sfg_AskOpenFile(const QString& title, const QString& folder, const QString& defaultExtension,
                        const QString& fileName);

} // namespace till
