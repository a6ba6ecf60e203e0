#pragma once
#include "core/Clock.h"
#include "core/LogIn.h"
#include "core/SupervisorAuth.h"
#include "core/SysParams.h"
#include "core/screens/CoreScreens.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "support/TillTestEnv.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include <ostream>

// Readable failures for texts.
#include "support/QStringPrint.h"

namespace till::test {

// Drives the real screens: each modal run goes to the first handler for its form's type,
// which fills the widgets and presses buttons as a cashier would. A screen still open when
// its handler is done is cancelled. Every form shown is recorded by class name.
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

    // Drops the handler added last: one whose captures live only as long as its caller.
    void dropLast() { m_handlers.pop_back(); }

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
        return d.result();
    }

    QStringList shown;

private:
    std::vector<std::function<bool(QDialog&)>> m_handlers;
};

// A demo till database with the identity the configuration would give, the core screens
// installed and the screens driven by `screens`.
class AuthTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        loadDemoData();
        SysGlobals& g = Glob();
        g.SessionCO = demo::kCompany;
        g.SessionBranch = demo::kBranch;
        g.TillCode = demo::kTill;
        g.LayoutMode = QStringLiteral("T");
        g.ProgramVersion = QStringLiteral("9.9.9");
        g.BioReader = QStringLiteral("Simulated");
        g.SupervisorKeySecret = QStringLiteral("test-site-secret");
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30)));
        sfg_InstallCoreScreens();
        ui::setModalHandler([this](QDialog& d) { return screens.run(d); });
    }
    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        sli_SetLogInScreenHook(nullptr);
        ssv_SetSupervisorScreenHook(nullptr);
        ssv_SetSupervisorRecorder(nullptr);
        sfg_SetDoubleSupervisorHook(nullptr);
        TillDbTest::TearDown();
    }
    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    void setPassword(const QString& user, const QString& stored)
    {
        exec(QStringLiteral("UPDATE SysUser SET UserPswd = ? WHERE UserCode = ?"), {stored, user});
    }
    QString storedPassword(const QString& user)
    {
        const QStringList v = column(QStringLiteral("SELECT UserPswd FROM SysUser WHERE UserCode = ?"), {user});
        return v.isEmpty() ? QString() : v.first();
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    static void enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }
    static QString status(ui::TillStatusBar* bar) { return bar->panelText(1); }
    static QString statusKind() { return Glob().StatusPanelTexts[0].Kind; }
    static QStringList dialogForms() { return ScriptedDialogs::forms(); }

    ScreenScript screens;
};

} // namespace till::test
