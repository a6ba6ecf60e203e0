#pragma once
#include "core/CashGuardLink.h"
#include "core/Clock.h"
#include "core/LogIn.h"
#include "core/ProcessControl.h"
#include "core/TillStartup.h"
#include "core/screens/CoreScreens.h"
#include "core/screens/WQM000.h"
#include "core/screens/WQM999.h"
#include "documents/CustomerReads.h"
#include "platform/ui/ModalHost.h"
#include "support/TillTestEnv.h"
#include "tilldb/DemoData.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <memory>
#include <ostream>

#include "support/QStringPrint.h"

namespace till::test {

// A till as it stands on the counter: the demo database opened for today, a TillConfig.ini
// naming that database in the program folder, the real log-in screens driven as a cashier
// would, and the program's start-up run through the main form or a host of the test's own.
class TillRunTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        Clock::setFixed(QDateTime(QDate(2026, 5, 14), QTime(9, 30)));
        loadDemoData();
        QString error;
        ASSERT_TRUE(demo::openDemoTillForToday(db(), &error)) << error.toStdString();
        writeConfig();
        sfg_InstallCoreScreens();
        ui::setModalHandler([this](QDialog& d) { return runScreen(d); });
        sst_ResetRun();
    }

    void TearDown() override
    {
        ui::setModalHandler(nullptr);
        sli_SetLogInScreenHook(nullptr);
        CashGuardLink::instance().onConnectionLost = nullptr;
        CashGuardLink::instance().freeControl();
        sfg_SetCashGuardFactory(nullptr);
        sm_StopWatchedPrograms();
        TillDbTest::TearDown();
    }

    // The configuration of the test's database; `extra` adds or overrides lines.
    void writeConfig(const QString& tillExtra = QString(), const QString& extraSections = QString())
    {
        const TillDbSettings& s = Glob().TillDb;
        QString text = QStringLiteral("[Database]\nEngine=%1\nDatabase=%2\n").arg(s.Engine, s.Database);
        if (!s.Server.isEmpty())
            text += QStringLiteral("Server=%1\nPort=%2\nUserName=%3\nSchema=%4\n")
                        .arg(s.Server, s.Port, s.UserName, s.Schema);
        // The test's own lines come first: the first of a key counts.
        text += QStringLiteral("\n[Till]\n") + tillExtra +
                QStringLiteral("Company=01\nBranch=001\nTillNo=01\nLayoutMode=%1\nServerCheckSeconds=10\n"
                               "PoleDisplay=N\nMonitorProgram=N\n")
                    .arg(layout);
        text += QStringLiteral("\n[Fingerprint]\nActive=N\n") + extraSections;
        QFile file(programFolder() + QStringLiteral("TillConfig.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        file.write(text.toUtf8());
    }

    void exec(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        SqlBatch b;
        b.add(SqlStatement(sql, values));
        ASSERT_TRUE(db().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    int rows(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        const QStringList v = column(sql, values);
        return v.isEmpty() ? -1 : v.first().toInt();
    }
    int shutdownTriggers()
    {
        return rows(QStringLiteral("SELECT COUNT(*) FROM SVRTrig WHERE TxTp = ?"), {kShutdownTrigger});
    }
    void setGroupAccess(const QString& group, int accessNo, const QString& options)
    {
        exec(QStringLiteral("UPDATE SYSGrpAccess SET Options = ? WHERE UserGroup = ? AND AccessNo = ?"),
             {options, group, accessNo});
    }

    // The main form after its start-up; null (with a test failure) when the start-up ended.
    std::unique_ptr<TfrmWQM000> startTill()
    {
        auto form = std::make_unique<TfrmWQM000>();
        form->setContractLoader([] { su_LoadContracts(); });
        if (comboLoader)
            form->setComboLoader(comboLoader);
        QObject::connect(form.get(), &TfrmWQM000::finished, form.get(), [this](int code) { exitCodes << code; });
        started = form->FormShow();
        EXPECT_TRUE(started) << "start-up ended; dialogs: "
                             << ScriptedDialogs::forms().join(QLatin1Char(',')).toStdString();
        return form;
    }

    // What a dialog said, without the line break the dialogs put before their message.
    static QString said(const ShownDialog& d)
    {
        QString text = d.message;
        if (text.startsWith(QLatin1String(" \n")))
            return text.mid(2);
        return text.startsWith(QLatin1Char('\n')) ? text.mid(1) : text;
    }
    // The shutdown closes the till database; the test reads on.
    void reconnect()
    {
        if (!tData().isConnected()) {
            ASSERT_TRUE(tData().connectWith(Glob().TillDb, false)) << Glob().LastErrorText.toStdString();
        }
    }

    // Texts of the information dialogs shown, in order.
    static QStringList informations()
    {
        QStringList out;
        for (const ShownDialog& d : sfg_DialogLog())
            if (d.form == QLatin1String("TfrmCMN002"))
                out << d.message;
        return out;
    }

    int runScreen(QDialog& d)
    {
        screensShown << QString::fromLatin1(d.metaObject()->className());
        if (auto* logIn = dynamic_cast<TLogInForm*>(&d)) {
            if (cancelLogIn) {
                logIn->btnCancel->click();
                return QDialog::Rejected;
            }
            logIn->edUserCode->setText(user);
            logIn->edUserPswd->setText(password);
            logIn->btnProceed->click();
            return logIn->xReturn == QLatin1String("OK") ? QDialog::Accepted : QDialog::Rejected;
        }
        if (onScreen) {
            d.show();
            QCoreApplication::processEvents();
            if (d.isVisible())
                onScreen(d);
            if (d.isVisible())
                d.reject();
            return d.result();
        }
        ADD_FAILURE() << "unexpected screen " << d.metaObject()->className();
        return QDialog::Rejected;
    }

    // Drives the screens other than the log-in; without it they are a test failure.
    std::function<void(QDialog&)> onScreen;

    QString user = QStringLiteral("SUPER1");
    QString password = QStringLiteral("4321");
    QString layout = QStringLiteral("T");
    bool cancelLogIn = false;
    bool started = false;
    QList<int> exitCodes;
    // The combo load the program gives the form; none unless a test sets it.
    std::function<void()> comboLoader;
    QStringList screensShown;
};

} // namespace till::test
