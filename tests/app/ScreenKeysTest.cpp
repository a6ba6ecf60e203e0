// Every key a service screen (and every other screen outside the cash office, the sales
// screen and the tender) offers answers, or says why not: its button's or action's work runs,
// a screen opens, something on the screen changes or closes, a slip prints or a message is
// said; never nothing. Each key is pressed on the screen as it opens, and again on a screen
// another screen was shown over and closed. The keys are those the layout shows: the key
// pictures on the buttons, the buttons', shortcuts' and actions' keys, Enter where a default
// button takes it, and Esc.
#include "ServiceScreens.h"

#include "core/SysDialogs.h"
#include "support/CapturePrinter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <string>
#include <tuple>

using namespace till;
using namespace till::test;

namespace {

// Keys a screen leaves quiet on purpose, and why.
struct QuietKey {
    const char* screen; // the test's name
    const char* key; // as QKeySequence spells it
    const char* why;
};
const QuietKey kQuietKeys[] = {
    // The loyalty request's screen takes no key: it closes itself once the platform answered
    // (its ring and caption say it is waiting).
    {"TfrmWQM003TE", "Esc", "the loyalty request runs; the screen closes itself when it is done"},
    // The touch log-in and password screens take no Esc: their CANCEL is on the screen.
    {"TfrmWQM999T", "Esc", "the touch log-in has no Esc"},
    {"TfrmWQM999TA", "Esc", "the touch password change has no Esc"},
    // The promotion picker's Esc has no action: CANCEL closes it.
    {"TfrmWQM820T", "Esc", "the promotion picker's Esc has no action"},
    // The pad's F10 clears its entry: an empty entry has nothing to clear.
    {"TfrmCMN900", "F10", "the entry is empty"},
};

// Keys a screen takes that no picture on it shows: its hints, its fields' and grids' ENTER.
const std::pair<const char*, const char*> kKeysWithoutPictures[] = {
    {"TfrmCMN900", "Return"}, // the pad's OK
    {"TfrmCMN900", "F10"}, // its clear button's hint
    {"TfrmWQM005TA", "Ctrl+P"}, // the QR code's print
    {"TfrmWQM073T", "Return"}, // the product grid's choice
    {"TfrmWQM074T", "Return"}, // the supplier grid's choice
};

// What a mended key says: the right, the parameter or the state that shuts its function.
struct SaidKey {
    const char* screen;
    const char* key;
    const char* says;
    bool whileOff = true; // said while the functions are off (else in either case)
};
const SaidKey kKeysSay[] = {
    {"TfrmWQM003TA", "F2", "Shop2Shop digital wallet is currently inactive for this branch."},
    {"TfrmWQM003TA", "F3", "Celbux digital wallet is currently inactive for this branch."},
    {"TfrmWQM150T", "F3", "Zuridude rewards program is currently inactive for this branch."},
    {"TfrmWQM086T", "F10", "The card is not authenticated yet", false},
    {"TfrmWQM093T", "F10", "The card is not authenticated yet", false},
    {"TfrmWQM088T", "F10", "The card is not authenticated yet", false},
    {"TfrmWQM003TD", "Return", "Enter the amount to redeem.", false},
    {"TfrmWQM003TB", "F2", "(TIL [135])"},
    {"TfrmWQM003TB", "F3", "(Allow Vouchers)"},
    {"TfrmWQM003TB", "F4", "LOYALTY FUNDS is not available in this build."},
    {"TfrmWQM004T", "F5", "TIL [90]"},
    {"TfrmWQM074T", "Return", "There is no supplier to choose", false},
    {"TfrmWQM072TA_AfterTheLookUp", "Return", "The account is looked up", false},
    {"TfrmWQM072TG_AfterTheLookUp", "Return", "The account is looked up", false},
    {"TfrmWQM811T", "F2", "The first supervisor authorises first (F1)."},
    {"TfrmCMN010", "Ctrl+Up", "Choose the column to move first."},
    {"TfrmWQM600T", "F5", "Choose a document in the list first."},
    {"TfrmWQM670T", "Del", "Choose a line to delete first."},
    {"TfrmWQM680T", "F11", "copied on the branch server"},
    {"TfrmWQM800K", "Return", "No debtor is listed to select."},
};

const char* expectedSaying(const char* screen, const QString& key, bool functionsOn)
{
    for (const SaidKey& k : kKeysSay)
        if (QLatin1String(k.screen) == QLatin1String(screen) && key == QLatin1String(k.key) &&
            !(functionsOn && k.whileOff))
            return k.says;
    return nullptr;
}

const char* quietBecause(const char* screen, const QString& key)
{
    for (const QuietKey& q : kQuietKeys)
        if (QLatin1String(q.screen) == QLatin1String(screen) && key == QLatin1String(q.key))
            return q.why;
    return nullptr;
}

// The key a picture names ("F10", "ENTER", "ESC", "DEL", "CTRL-P", "ALT-1").
QKeySequence keyOfPicture(const QString& picture)
{
    QString key = picture.trimmed().toUpper();
    if (key == QLatin1String("ENTER"))
        return QKeySequence(Qt::Key_Return);
    if (key == QLatin1String("ESC"))
        return QKeySequence(Qt::Key_Escape);
    key.replace(QLatin1String("CTRL-"), QLatin1String("Ctrl+")).replace(QLatin1String("ALT-"), QLatin1String("Alt+"));
    key.replace(QLatin1String("DEL"), QLatin1String("Del")).replace(QLatin1String("INS"), QLatin1String("Ins"));
    if (key.endsWith(QLatin1String("+DN")))
        key = key.chopped(2) + QLatin1String("Down");
    else if (key.endsWith(QLatin1String("+UP")))
        key = key.chopped(2) + QLatin1String("Up");
    return QKeySequence::fromString(key);
}

QString nameOf(const QObject* o)
{
    QString name = o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
    if (auto* b = qobject_cast<const QAbstractButton*>(o); b && !b->text().isEmpty())
        name += QStringLiteral(" \"") + b->text().simplified() + QLatin1Char('"');
    return name;
}

struct OfferedKey {
    QKeySequence key;
    QString by; // what offers it
    QString button; // the object name of the button whose key it is, if any
};

bool ownWidget(const QWidget* w, const QDialog& d) { return w->window() == &d; }

// What the screen offers as it stands.
QList<OfferedKey> offeredKeys(QDialog& d)
{
    QList<OfferedKey> keys;
    const auto offer = [&](const QKeySequence& key, const QString& by, QAbstractButton* b) {
        if (key.isEmpty())
            return;
        const QString button = b ? b->objectName() : QString();
        for (OfferedKey& k : keys)
            if (k.key == key) {
                if (k.button.isEmpty() && !button.isEmpty())
                    k = OfferedKey{key, by, button};
                return;
            }
        keys << OfferedKey{key, by, button};
    };
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
        if (!ownWidget(b, d) || !b->isVisible())
            continue;
        if (const QString picture = b->property("keyPicture").toString(); !picture.isEmpty())
            offer(keyOfPicture(picture), QStringLiteral("the key picture on ") + nameOf(b), b);
        offer(b->shortcut(), QStringLiteral("the shortcut of ") + nameOf(b), b);
        if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault())
            offer(QKeySequence(Qt::Key_Return), QStringLiteral("the default button ") + nameOf(b), b);
    }
    for (QShortcut* s : d.findChildren<QShortcut*>())
        if (s->isEnabled())
            offer(s->key(), QStringLiteral("a shortcut"), nullptr);
    for (QAction* a : d.findChildren<QAction*>())
        if (a->isVisible() && a->isEnabled())
            offer(a->shortcut(), QStringLiteral("the action ") + nameOf(a), nullptr);
    offer(QKeySequence(Qt::Key_Escape), QStringLiteral("the screen"), nullptr);
    const QString form = QString::fromLatin1(d.metaObject()->className()).section(QStringLiteral("::"), -1);
    for (const auto& [screen, key] : kKeysWithoutPictures)
        if (form == QLatin1String(screen))
            offer(QKeySequence::fromString(QString::fromLatin1(key)), QStringLiteral("the screen's own key"), nullptr);
    return keys;
}

// Everything a key could change on the screen, as text: what each of its widgets shows,
// whether it is shown and on, and where the keyboard is.
QString state(QDialog& d)
{
    QStringList out;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        if (!ownWidget(w, d))
            continue;
        QString line = nameOf(w) + (w->isVisibleTo(&d) ? QStringLiteral(" shown") : QStringLiteral(" hidden")) +
                       (w->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
        if (auto* e = qobject_cast<QLineEdit*>(w))
            line += QLatin1Char(' ') + e->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            line += QLatin1Char(' ') + l->text();
        else if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            line += QLatin1Char(' ') + t->toPlainText();
        else if (auto* t = qobject_cast<QTextEdit*>(w))
            line += QLatin1Char(' ') + t->toPlainText();
        else if (auto* c = qobject_cast<QComboBox*>(w))
            line += QLatin1Char(' ') + c->currentText();
        else if (auto* s = qobject_cast<QStackedWidget*>(w))
            line += QString::number(s->currentIndex());
        else if (auto* t = qobject_cast<QTabWidget*>(w))
            line += QString::number(t->currentIndex());
        else if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model())
            line += QStringLiteral(" %1 rows, at %2").arg(v->model()->rowCount()).arg(v->currentIndex().row());
        out << line;
    }
    const QWidget* focus = QApplication::focusWidget();
    out << QStringLiteral("keyboard at ") + (focus ? nameOf(focus) : QStringLiteral("nothing"));
    return out.join(QLatin1Char('\n'));
}

// What the screen says: its status bars' panels and its labels (a status bar's panels are
// labels too).
QString statusMessages(QDialog& d)
{
    QStringList out;
    for (QLabel* l : d.findChildren<QLabel*>())
        if (ownWidget(l, d) && l->isVisible())
            out << l->text();
    return out.join(QLatin1Char('|'));
}

// A screen, and whether the functions its options open are switched on for the till and
// the cashier (the wallets, loyalty, vouchers, the value-added services, the offline card
// payment) or left off as a fresh till has them.
using ScreenKeysCase = std::tuple<ServiceScreen, bool>;

std::string caseName(const ScreenKeysCase& c)
{
    const ServiceScreen& s = std::get<0>(c);
    return std::string(s.name ? s.name : s.form) + (std::get<1>(c) ? "_FunctionsOn" : "");
}

class ScreenKeys : public ServiceScreenTest, public ::testing::WithParamInterface<ScreenKeysCase> {
protected:
    void SetUp() override
    {
        ServiceScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        // The keyboard layout shows the keys on the buttons; the touch run (TILL_TEST_LAYOUT=T)
        // walks the keys its shortcuts, actions and default buttons still take.
        g.LayoutMode = qEnvironmentVariable("TILL_TEST_LAYOUT", QStringLiteral("K"));
        if (std::get<1>(GetParam())) {
            for (const auto& [code, no] : {std::pair{"SYS", 169}, std::pair{"SYS", 203}, std::pair{"CO", 93},
                                           std::pair{"BRANCH", 101}, std::pair{"SYS", 153}, std::pair{"SYS", 178}})
                g.TillParamList.push_back({QString::fromLatin1(code), no, QString(), QStringLiteral("Y")});
            g.LoyaltyUse = QStringLiteral("Y");
            g.UserProfile.AllowVouchers = QStringLiteral("Y");
            for (int accessNo : {90, 520})
                grant(accessNo);
        }
        // A slip a key prints is its answer too.
        ASSERT_TRUE(printer.isListening());
        g.SessionPrinter = printer.destination();
        ui::setModalHandler([this](QDialog& d) { return run(d); });
    }
    const ServiceScreen& screen() const { return std::get<0>(GetParam()); }
    std::string name() const { return caseName(GetParam()); }
    const char* testName() const { return screen().name ? screen().name : screen().form; }

    // The screen under test is driven by `drive`; any screen a key opens is noted and closed.
    int run(QDialog& d)
    {
        const QString name = QString::fromLatin1(d.metaObject()->className()).section(QStringLiteral("::"), -1);
        d.show();
        QCoreApplication::processEvents();
        if (!underTest && name == QLatin1String(screen().form)) {
            underTest = &d;
            if (screen().then)
                screen().then(d);
            if (d.isVisible() && drive)
                drive(d);
            underTest = nullptr;
        } else {
            opened << name;
        }
        if (d.isVisible())
            d.reject();
        // A screen that would not close (its request still running) is left.
        if (d.isVisible())
            d.hide();
        return d.result();
    }

    // Another screen shown over `d` and closed, the keyboard in its field meanwhile.
    void showAnotherOver(QDialog& d)
    {
        QDialog other(&d);
        other.setObjectName(QStringLiteral("anotherScreen"));
        auto* field = new QLineEdit(&other);
        field->setFocus();
        ui::execModal(other);
        QCoreApplication::processEvents();
    }

    // Presses `k` on the screen; empty when it answered, else what the screen did not do.
    QString press(QDialog& d, const OfferedKey& k)
    {
        // The keyboard is with the screen again, as the window system (or execModal without
        // one) gives it back.
        if (QApplication::activeWindow() != &d)
            QApplication::setActiveWindow(&d);
        QCoreApplication::processEvents();
        int reached = 0;
        QList<QMetaObject::Connection> heard;
        for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
            heard << QObject::connect(b, &QAbstractButton::clicked, [&reached] { ++reached; });
        for (QAction* a : d.findChildren<QAction*>())
            heard << QObject::connect(a, &QAction::triggered, [&reached] { ++reached; });
        for (QShortcut* s : d.findChildren<QShortcut*>())
            heard << QObject::connect(s, &QShortcut::activated, [&reached] { ++reached; });
        auto* button = k.button.isEmpty() ? nullptr : d.findChild<QAbstractButton*>(k.button);
        const bool buttonOff = button && !button->isEnabled();
        const QString message = statusMessages(d);
        const quint64 said = sfg_DialogsShown();
        const qsizetype opens = opened.size();
        const int printed = printer.connectionCount();
        const QString before = state(d);
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != &d)
            target = &d;
        if (qEnvironmentVariableIsSet("TILL_TEST_KEYS_SHOWN"))
            std::printf("  the keyboard is at %s\n", qPrintable(nameOf(target)));
        const QKeyCombination key = k.key[0];
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
        // A button's shortcut clicks it after its pressed look has shown.
        QElapsedTimer clicking;
        clicking.start();
        const auto down = [&d] {
            const QList<QAbstractButton*> buttons = d.findChildren<QAbstractButton*>();
            return std::any_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); });
        };
        while (d.isVisible() && down() && clicking.elapsed() < 2000)
            QTest::qWait(20);
        for (const auto& c : heard)
            QObject::disconnect(c);
        lastSaid = statusMessages(d);
        if (sfg_DialogsShown() > said && !sfg_DialogLog().isEmpty())
            lastSaid +=
                QLatin1Char('|') + sfg_DialogLog().last().code + QLatin1Char(' ') + sfg_DialogLog().last().message;
        if (sfg_DialogsShown() > said || opened.size() > opens || !d.isVisible() || printer.connectionCount() > printed)
            return QString();
        // A key whose button is off says why: a message, or the screen's own status line.
        if (buttonOff)
            return statusMessages(d) != message ? QString() : QStringLiteral("its button is off and nothing said why");
        if (reached > 0 || state(d) != before)
            return QString();
        return QStringLiteral("nothing happened");
    }

    std::function<void(QDialog&)> drive;
    QPointer<QDialog> underTest;
    QString lastSaid; // the status bars and the last message after the last key
    CapturePrinter printer; // the slip printer
    QStringList opened;
};

TEST_P(ScreenKeys, EveryKeyAnswersOrSaysWhyNot)
{
    QList<OfferedKey> keys;
    drive = [&](QDialog& d) { keys = offeredKeys(d); };
    screen().open();
    ASSERT_FALSE(keys.isEmpty()) << name() << " did not open; last message: "
                                 << (ScriptedDialogs::last() ? ScriptedDialogs::last()->message.toStdString()
                                                             : std::string("none"));
    for (const OfferedKey& k : keys) {
        const QString key = k.key.toString();
        if (k.key[0].key() == Qt::Key_unknown || k.key[0].key() == 0) {
            ADD_FAILURE() << name() << ": " << k.by.toStdString() << " names no key";
            continue;
        }
        const char* quiet = quietBecause(testName(), key);
        for (bool afterAnother : {false, true}) {
            QString verdict = QStringLiteral("the screen did not open");
            lastSaid.clear();
            drive = [&](QDialog& d) {
                if (afterAnother)
                    showAnotherOver(d);
                verdict = press(d, k);
            };
            screen().open();
            const char* when = afterAnother ? "after another screen" : "first";
            if (quiet) {
                EXPECT_FALSE(verdict.isEmpty()) << name() << " " << key.toStdString() << " " << when
                                                << ": listed as quiet (" << quiet << ") but it answers now";
            } else if (!verdict.isEmpty()) {
                ADD_FAILURE() << name() << " " << key.toStdString() << " (" << k.by.toStdString() << ") " << when
                              << ": " << verdict.toStdString();
            }
            if (const char* says = expectedSaying(testName(), key, std::get<1>(GetParam()))) {
                EXPECT_TRUE(lastSaid.contains(QLatin1String(says)))
                    << name() << " " << key.toStdString() << " " << when << " says \"" << lastSaid.toStdString()
                    << "\", not \"" << says << "\"";
            }
            if (qEnvironmentVariableIsSet("TILL_TEST_KEYS_SHOWN"))
                std::printf("%s %s %s: %s\n    %s\n", name().c_str(), qPrintable(key), when,
                            verdict.isEmpty() ? "answered" : qPrintable(verdict),
                            qPrintable(lastSaid.simplified().right(200)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenKeys,
                         ::testing::Combine(::testing::ValuesIn(serviceScreens()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ScreenKeysCase>& info) { return caseName(info.param); });
INSTANTIATE_TEST_SUITE_P(OtherScreens, ScreenKeys,
                         ::testing::Combine(::testing::ValuesIn(otherScreens()), ::testing::Values(false)),
                         [](const ::testing::TestParamInfo<ScreenKeysCase>& info) { return caseName(info.param); });

} // namespace
