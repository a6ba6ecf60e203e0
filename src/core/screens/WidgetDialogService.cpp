/*
 * Turns a ShownDialog description into a modal window and hands the user's answer back. show picks
 * the form by its class name, copies in the fields that form uses and runs it; askText and
 * askOpenFile build Qt's own input and file dialogs instead. Each dialog lives on the stack for
 * one call, so nothing is remembered between calls.
 */
#include "core/screens/WidgetDialogService.h"

#include "core/screens/CMN001.h"
#include "core/screens/CMN002.h"
#include "core/screens/CMN003.h"
#include "core/screens/CMN004.h"
#include "core/screens/CMN005.h"
#include "core/screens/CMN006.h"
#include "core/screens/CMN007.h"
#include "core/screens/CMN008.h"
#include "platform/ui/ModalHost.h"

#include <QInputDialog>

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace till {

namespace {
// Takes the form by reference, so the caller can still read its result fields after it has closed.
template <typename Form>
int run(Form& form)
{
    const int result = ui::execModal(form);
    QApplication::processEvents(); // let pending messages run, as after every common dialog
    return result;
}
} // namespace

// Only TfrmCMN004 and TfrmCMN006 can give true: the first through its own xResult, the second
// through the dialog's Accepted code. The others merely inform and give false.
bool WidgetDialogService::show(const ShownDialog& d)
{
    if (d.form == QLatin1String("TfrmCMN001")) {
        TfrmCMN001 f;
        f.xErrorNo = d.code;
        f.xMessage = d.message;
        f.xPrgName = d.program;
        f.xRoutine = d.routine;
        f.xVersion = d.version;
        f.xLogMsg = d.logMessage;
        run(f);
        return false;
    }
    if (d.form == QLatin1String("TfrmCMN007")) {
        TfrmCMN007 f;
        f.xErrorNo = d.code;
        f.xPrgName = d.program;
        f.xRoutine = d.routine;
        f.xLogMsg = d.logMessage;
        f.xCascadeLevel = d.cascadeLevel;
        run(f);
        return false;
    }
    if (d.form == QLatin1String("TfrmCMN004")) {
        TfrmCMN004 f;
        f.xTitle = d.title;
        f.xMessage = d.message;
        run(f);
        return f.xResult;
    }
    if (d.form == QLatin1String("TfrmCMN006")) {
        TfrmCMN006 f;
        f.xTitle = d.title;
        f.xMessage = d.message;
        return run(f) == QDialog::Accepted;
    }
    if (d.form == QLatin1String("TfrmCMN008")) {
        TfrmCMN008 f;
        run(f);
        return false;
    }
    // A generic lambda, since it needs nothing of a form but an xMessage member that can be
    // assigned and a type that run accepts.
    auto simple = [&](auto& f) {
        f.xMessage = d.message;
        run(f);
        return false;
    };
    if (d.form == QLatin1String("TfrmCMN002")) {
        TfrmCMN002 f;
        return simple(f);
    }
    if (d.form == QLatin1String("TfrmCMN005")) {
        TfrmCMN005 f;
        return simple(f);
    }
    // Also the fallback: a form name that matches none of the tests above is shown as TfrmCMN003,
    // so its message still appears.
    TfrmCMN003 f;
    return simple(f);
}

// The incoming text is the initial value of the edit. It is overwritten only on acceptance, so
// after a cancel the caller keeps what it passed in; an accepted empty entry returns true.
bool WidgetDialogService::askText(const ShownDialog& d, QString& text)
{
    QInputDialog dialog;
    dialog.setWindowTitle(d.title);
    dialog.setLabelText(d.message);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(text);
    if (ui::execModal(dialog) != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    return true;
}

QString WidgetDialogService::askOpenFile(const ShownDialog& d)
{
    QFileDialog dialog(nullptr, d.title, d.folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // With the extension "csv" the filters are "*.csv" first and "*" second, so other files can
    // still be chosen.
    if (!d.defaultExtension.isEmpty()) {
        dialog.setDefaultSuffix(d.defaultExtension);
        dialog.setNameFilters({QStringLiteral("*.") + d.defaultExtension, QStringLiteral("*")});
    }
    if (!d.fileName.isEmpty())
        dialog.selectFile(QDir(d.folder).filePath(d.fileName));
    // An empty string means that no file was chosen; callers must test for it before using the
    // path.
    if (ui::execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace till
