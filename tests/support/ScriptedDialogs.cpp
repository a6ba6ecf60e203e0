#include "support/ScriptedDialogs.h"

namespace till::test {

bool ScriptedDialogs::show(const ShownDialog& dialog)
{
    const bool question = dialog.form == QLatin1String("TfrmCMN004") || dialog.form == QLatin1String("TfrmCMN006");
    if (!question)
        return false;
    if (m_answers.isEmpty()) {
        ++m_unanswered;
        return false;
    }
    return m_answers.takeFirst();
}

QString ScriptedDialogs::askOpenFile(const ShownDialog&)
{
    if (m_files.isEmpty()) {
        ++m_unanswered;
        return {};
    }
    return m_files.takeFirst();
}

QStringList ScriptedDialogs::forms()
{
    QStringList out;
    for (const ShownDialog& d : sfg_DialogLog())
        out << d.form;
    return out;
}

const ShownDialog* ScriptedDialogs::last(const QString& form)
{
    const auto& log = sfg_DialogLog();
    for (auto it = log.crbegin(); it != log.crend(); ++it)
        if (form.isEmpty() || it->form == form)
            return &*it;
    return nullptr;
}

} // namespace till::test
