/*
 * Connects the core units to their screens by installing callbacks. The log-in and supervisor
 * hooks turn a form name into a form type, run that form modally on the stack and hand back its
 * xReturn. The wait hook instead keeps one label and one busy flag between calls: text shows or
 * updates the notice, empty text hides it and gives the cursor back.
 */
#include "core/screens/CoreScreens.h"

#include "core/LogIn.h"
#include "core/SupervisorAuth.h"
#include "core/WaitNotice.h"
#include "core/screens/WQM810T.h"
#include "core/screens/WQM810TA.h"
#include "core/screens/WQM811T.h"
#include "core/screens/WQM999.h"
#include "core/screens/WQM999TB.h"
#include "core/screens/WQM999TC.h"
#include "platform/ui/ModalHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

namespace till {

namespace {

// The wait's message over the screen that waits (a panel of its own window, so it never takes
// the cashier's window or field away), and the busy cursor.
void showWaitNotice(const QString& text)
{
    // A QPointer, because the label is a child of the screen it covers and dies with it; the
    // pointer then reads null and the next text builds a new label.
    static QPointer<QLabel> notice;
    static bool busy = false;
    if (text.isEmpty()) {
        if (notice)
            notice->hide();
        // Qt stacks override cursors. The flag pairs one push with one restore, however many texts
        // are shown in between.
        if (busy)
            QApplication::restoreOverrideCursor();
        busy = false;
        return;
    }
    QWidget* host = QApplication::activeModalWidget();
    if (!host)
        host = QApplication::activeWindow();
    // A notice of its own window may be the active one: it is no host of itself.
    if (notice && host && (host == notice.data() || notice->isAncestorOf(host)))
        host = notice->parentWidget();
    // The notice belongs to another screen than the one now waiting. Deleting it also nulls the
    // QPointer, which sends the code into the creation branch below.
    if (notice && notice->parentWidget() != host)
        delete notice.data();
    if (!notice) {
        notice = new QLabel(host);
        notice->setObjectName(QStringLiteral("lblWaitNotice"));
        if (!host)
            notice->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                   Qt::WindowDoesNotAcceptFocus);
        notice->setAttribute(Qt::WA_ShowWithoutActivating);
        notice->setAttribute(Qt::WA_TransparentForMouseEvents);
        notice->setFocusPolicy(Qt::NoFocus);
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        notice->setMargin(16);
        notice->setAutoFillBackground(true);
        notice->setStyleSheet(QStringLiteral("QLabel { background: #FFF39F; border: 2px solid #404040; }"));
        QFont f = notice->font();
        f.setBold(true);
        f.setPointSize(f.pointSize() + 2);
        notice->setFont(f);
    }
    notice->setText(text);
    const QRect area =
        host ? host->rect()
             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
    // Host width less 20, held between 200 and 480: a 400-pixel host gives 380, a 1024-pixel one
    // 480. The width is fixed before adjustSize so the height follows the wrapped text.
    notice->setFixedWidth(qMin(480, qMax(200, area.width() - 20)));
    notice->adjustSize();
    // Host coordinates when there is a host, screen coordinates otherwise; either way centred
    // across and an eighth of the way down.
    notice->move(area.center().x() - notice->width() / 2, area.top() + area.height() / 8);
    notice->show();
    notice->raise();
    if (!busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    busy = true;
}

template <class Form>
QString runLogIn()
{
    Form form;
    ui::execModal(form);
    return form.xReturn;
}

template <class Form>
QString runCheck(const QString& modCode, int accessNo, const QString& forceFlag, const QString& message)
{
    Form form;
    form.xModCode = modCode;
    form.xAccessNo = accessNo;
    form.xForceLogIn = forceFlag;
    form.xMessage = message;
    ui::execModal(form);
    return form.xReturn;
}

} // namespace

void sfg_InstallCoreScreens()
{
    sli_SetLogInScreenHook([](const QString& form) -> QString {
        if (form == QLatin1String("TfrmWQM999T"))
            return runLogIn<TfrmWQM999T>();
        if (form == QLatin1String("TfrmWQM999TB"))
            return runLogIn<TfrmWQM999TB>();
        if (form == QLatin1String("TfrmWQM999TC"))
            return runLogIn<TfrmWQM999TC>();
        // Any other name, an empty one included, opens this form.
        return runLogIn<TfrmWQM999K>();
    });
    ssv_SetSupervisorScreenHook([](const QString& form, const QString& modCode, int accessNo, const QString& forceFlag,
                                   const QString& message) -> QString {
        if (form == QLatin1String("TfrmWQM810TA"))
            return runCheck<TfrmWQM810TA>(modCode, accessNo, forceFlag, message);
        if (form == QLatin1String("TfrmWQM810TB"))
            return runCheck<TfrmWQM810TB>(modCode, accessNo, forceFlag, message);
        return runCheck<TfrmWQM810T>(modCode, accessNo, forceFlag, message);
    });
    sfg_InstallDoubleSupervisorCheck();
    sfg_SetWaitNoticeShow(showWaitNotice);
}

} // namespace till
