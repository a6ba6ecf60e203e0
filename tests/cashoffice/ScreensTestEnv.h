#pragma once
#include "CashOfficeTestEnv.h"
#include "support/ScriptedDialogs.h"
#include "core/SupervisorAuth.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

namespace till::test {

// Drives the real screens: each modal run goes to the first handler for its form's type,
// which works the widgets as a cashier would. A screen still open when its handler is done
// is cancelled. Every form shown is recorded by class name.
class ScreenScript {
public:
    template <class Form, class Fn>
    void on(Fn drive)
    {
        m_handlers.push_back([drive](QDialog& d) {
            auto* form = dynamic_cast<Form*>(&d);
            if (!form)
                return false;
            drive(*form);
            return true;
        });
    }

    int run(QDialog& d)
    {
        QString name = QString::fromLatin1(d.metaObject()->className());
        shown << name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
        d.show();
        QCoreApplication::processEvents();
        bool handled = false;
        if (d.isVisible())
            for (auto& h : m_handlers)
                if ((handled = h(d)))
                    break;
        if (!handled && d.isVisible())
            ADD_FAILURE() << "no handler for " << name.toStdString();
        if (d.isVisible())
            d.reject();
        // A screen that would not close (its device session stayed open) is left.
        if (d.isVisible())
            d.hide();
        return d.result();
    }

    // Forgets the handlers (the next run is driven anew).
    void clear() { m_handlers.clear(); }

    QStringList shown;

private:
    std::vector<std::function<bool(QDialog&)>> m_handlers;
};

// Scripted dialogs that, at the next dialog shown, first run `whileShown` once: the clicks and
// key presses a cashier makes while a modal question of a move is up.
class ReenteringDialogs : public ScriptedDialogs {
public:
    std::function<void()> whileShown;
    bool show(const ShownDialog& dialog) override
    {
        if (auto f = std::exchange(whileShown, nullptr))
            f();
        return ScriptedDialogs::show(dialog);
    }
};

// The cash-office session with the screens driven by `screens`, and a supervisor who answers
// as `supervisorAnswer` says (the requests are kept in `supervisorAsked`).
class ScreenTest : public CashOfficeTest {
protected:
    void SetUp() override
    {
        CashOfficeTest::SetUp();
        if (HasFatalFailure())
            return;
        Glob().LayoutMode = QStringLiteral("T");
        ui::setModalHandler([this](QDialog& d) { return screens.run(d); });
        ssv_SetSupervisorScreenHook(
            [this](const QString& form, const QString& mod, int accessNo, const QString& force, const QString&) {
                supervisorAsked << QStringLiteral("%1 %2 %3 %4").arg(form, mod).arg(accessNo).arg(force);
                return supervisorAnswer;
            });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        ssv_SetSupervisorScreenHook(nullptr);
        CashOfficeTest::TearDown();
    }
    void grant(int accessNo, const QString& value = QStringLiteral("Y"))
    {
        TAccessRule rule;
        rule.ModCode = QStringLiteral("TIL");
        rule.AccessNo = accessNo;
        rule.AccessValue = value;
        Glob().UserAccessList.push_back(rule);
    }
    static QString status(ui::TillStatusBar* bar) { return bar->panelText(1); }
    static QStringList codes()
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (!d.code.isEmpty())
                out << d.code;
        return out;
    }
    static QStringList forms() { return ScriptedDialogs::forms(); }
    // What the last dialog (of a form) said, without the line break the dialogs put first.
    static QString said(const QString& form = QString())
    {
        const ShownDialog* d = ScriptedDialogs::last(form);
        if (!d)
            return QStringLiteral("<no dialog>");
        QString text = d->message;
        if (text.startsWith(QLatin1String(" \n")))
            return text.mid(2);
        return text.startsWith(QLatin1Char('\n')) ? text.mid(1) : text;
    }

    ScreenScript screens;
    QString supervisorAnswer = QStringLiteral("CANCEL");
    QStringList supervisorAsked;
};

} // namespace till::test
