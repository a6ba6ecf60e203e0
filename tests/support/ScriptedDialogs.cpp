/*
 * Feeds dialogs with answers queued by the test, first in first out, and counts the questions that
 * found their queue empty.
 */
#include "support/ScriptedDialogs.h"

namespace till::test {

bool ScriptedDialogs::show(const ShownDialog& dialog)
{
    // Only these two forms take an answer from the queue; another form returns false uncounted.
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

bool ScriptedDialogs::askText(const ShownDialog&, QString& text)
{
    if (m_texts.isEmpty()) {
        ++m_unanswered;
        return false;
    }
    // An empty optional is a scripted cancel: text stays untouched and m_unanswered does not grow.
    const std::optional<QString> answer = m_texts.takeFirst();
    if (!answer)
        return false;
    text = *answer;
    return true;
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
    // Newest first; the result points into the log itself.
    for (auto it = log.crbegin(); it != log.crend(); ++it)
        if (form.isEmpty() || it->form == form)
            return &*it;
    return nullptr;
}

} // namespace till::test
