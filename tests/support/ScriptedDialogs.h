#pragma once
#include "core/SysDialogs.h"

#include <QList>
#include <optional>

namespace till::test {

// Answers the common dialogs from a script; what was shown is in sfg_DialogLog().
class ScriptedDialogs : public DialogService {
public:
    // The next question (Yes/No, print) gets this answer; unscripted questions answer No.
    void answerNext(bool yes) { m_answers << yes; }
    int unansweredQuestions() const { return m_unanswered; }
    bool show(const ShownDialog& dialog) override;
    // The next open-file question chooses this path (empty: cancels); unscripted ones cancel.
    void answerNextFile(const QString& path) { m_files << path; }
    QString askOpenFile(const ShownDialog& dialog) override;
    // The next text question gets this text; unscripted ones, and cancelNextText, cancel.
    void answerNextText(const QString& text) { m_texts << std::optional<QString>(text); }
    void cancelNextText() { m_texts << std::nullopt; }
    bool askText(const ShownDialog& dialog, QString& text) override;

    // The forms shown, in order, and the last one of a form.
    static QStringList forms();
    static const ShownDialog* last(const QString& form = QString());

private:
    QList<bool> m_answers;
    QStringList m_files;
    QList<std::optional<QString>> m_texts;
    int m_unanswered = 0;
};

} // namespace till::test
