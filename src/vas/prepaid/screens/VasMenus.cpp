// The value-added-service menus.
#include "vas/prepaid/screens/VasMenus.h"

#include "core/MainMenu.h"
#include "core/NotInBuild.h"
#include "core/SysDialogs.h"
#include "core/SysParams.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/TillStatusBar.h"
#include "vas/prepaid/screens/UnsettledSales.h"
#include "vas/prepaid/screens/WQM071T.h"
#include "vas/prepaid/screens/WQM072T.h"
#include "vas/prepaid/screens/WQM073T.h"
#include "vas/prepaid/screens/WQM074T.h"
#include "vas/prepaid/screens/WQM075T.h"
#include "vas/prepaid/screens/WQM076T.h"

#include <QAction>
#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace till {

namespace {
// Builds the three value-added-service menus on one shared dialog and opens the chosen service.
// Each menu's constructor adds its entries, disabled at first, and then finishes the layout; till
// parameters, an access right or the constructor itself enable them afterwards. A button click
// runs the entry's function directly, while a key press goes through runKey to the entry's action,
// or to a message when that action is disabled. The service functions sit in one shared table that
// is read at the moment of the press, so a screen installed later is still found.
const QString kHeading = QStringLiteral("V A L U E   A D D E D   S E R V I C E S");
const QString kReturn = QStringLiteral("RETURN TO MAIN MENU");

bool paramIsY(const QString& code, int number)
{
    // The whole value must be one letter, in either case: "y" enables, while "Yes" or an empty
    // value does not.
    return sfg_GetTillParam(code, number).compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
}

// What an entry is called in what its key says.
QString captionOf(const TVasMenuEntry& e)
{
    // Titles double the ampersand for the action text, so "R&&A CELLULAR" becomes "R&A CELLULAR"
    // in messages. The replacement works on a copy because replace changes the string in place. An
    // entry without a title is called by its name.
    return e.title.isEmpty() ? e.name : QString(e.title).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void runOrSayMissing(const std::function<void()>& run, const QString& caption)
{
    // Calling an empty std::function would throw, so the test has to come first.
    if (run)
        run();
    else
        sfg_ShowNotAvailable(caption);
}
} // namespace

QString svas_NotEnabledText(const QString& entry, const QString& code, int number)
{
    return QStringLiteral("%1 is refused: it is not enabled for this till (%2 [%3]).").arg(entry, code).arg(number);
}

TVasMenuScreens svas_DefaultMenuScreens()
{
    // WebSale and WebReprints are left empty here, so their entries report that the screen is not
    // available until something fills those members.
    TVasMenuScreens s;
    s.BlueLabel = [] { svas_RunBlueLabelMenu(); };
    s.Reprints = [] { svas_RunReprintMenu(); };
    s.Vouchers = [] { svas_RunVoucherSales(); };
    s.BlueLabelReprints = [] { svas_RunVoucherReprints(); };
    s.Chat4Change = [] { svas_RunChat4Change(); };
    s.DirectTopup = [] { svas_RunDirectTopup(); };
    s.Electricity = [] { svas_ShowElectricityScreen(); };
    s.BillPayments = [] {
        bluelabel::TfrmWQM072T screen;
        ui::execModal(screen);
    };
    return s;
}

TVasMenuScreens& svas_MenuScreens()
{
    // Created from the defaults on the first call and then kept for the whole run. Callers get a
    // reference, so assigning a member changes what every menu opens from then on.
    static TVasMenuScreens screens = svas_DefaultMenuScreens();
    return screens;
}

// ---- the shared menu ----

TVasMenuScreen::TVasMenuScreen(const QString& objectName, const QString& caption, const QString& title,
                               const QString& body, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(kHeading, this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    auto* lblTitle = new QLabel(title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont big = lblTitle->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    lblTitle->setFont(big);
    auto* lblBody = new QLabel(body, this);
    lblBody->setObjectName(QStringLiteral("lblBody"));
    lblBody->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(lblTitle);
    layout->addWidget(lblBody);
    m_entriesLayout = new QVBoxLayout;
    layout->addLayout(m_entriesLayout);
    layout->addStretch();

    btnExit = new QPushButton(kReturn, this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setMinimumHeight(44);
    // Push buttons in a QDialog are auto-default, which would let Enter press one. Turning it off
    // here and for the entry buttons leaves the menus to their own keys.
    btnExit->setAutoDefault(false);
    acExit = new QAction(kReturn, this);
    acExit->setObjectName(QStringLiteral("acExit"));
    connect(acExit, &QAction::triggered, this, &QDialog::reject);
    // The button goes through the action, and runKey triggers the same action for Escape, so both
    // ways out end in one reject.
    connect(btnExit, &QPushButton::clicked, acExit, &QAction::trigger);
    layout->addWidget(btnExit);

    StatusBar1 = new ui::TillStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->addPanel();
    layout->addWidget(StatusBar1);
}

// Takes the entry by value, fills in the widgets it creates and stores the finished copy in
// m_entries. An entry may lack labels, a button or both, and the pointers for those then stay
// null.
void TVasMenuScreen::addEntry(TVasMenuEntry entry)
{
    auto* row = new QGridLayout;
    if (!entry.title.isEmpty()) {
        entry.lblTitle = new QLabel(entry.title, this);
        entry.lblTitle->setObjectName(QStringLiteral("lbl") + entry.name);
        QFont bold = entry.lblTitle->font();
        bold.setBold(true);
        entry.lblTitle->setFont(bold);
        entry.lblDescription = new QLabel(entry.description, this);
        entry.lblDescription->setObjectName(QStringLiteral("lbl") + entry.name + QStringLiteral("Desc"));
        row->addWidget(entry.lblTitle, 0, 1);
        row->addWidget(entry.lblDescription, 1, 1);
    }
    // The action gets no shortcut. runKey matches the key itself, which is how the key of a
    // disabled entry can still give an answer.
    entry.action = new QAction(entry.title, this);
    entry.action->setObjectName(QStringLiteral("ac") + entry.name);
    // A key without a screen of its own says so rather than nothing.
    const QString caption = captionOf(entry);
    // The fallback must be in place before connect, which stores its own copy of the function. The
    // same holds for the button below.
    if (!entry.onAction)
        entry.onAction = [caption] { sfg_ShowNotAvailable(caption); };
    connect(entry.action, &QAction::triggered, this, entry.onAction);
    if (entry.hasButton) {
        entry.button = new QPushButton(entry.key, this);
        entry.button->setObjectName(QStringLiteral("btn") + entry.name);
        entry.button->setMinimumSize(72, 44);
        entry.button->setAutoDefault(false);
        if (!entry.onButton)
            entry.onButton = [caption] { sfg_ShowNotAvailable(caption); };
        connect(entry.button, &QPushButton::clicked, this, entry.onButton);
        // The button spans both grid rows in column 0, beside the title and the description.
        row->addWidget(entry.button, 0, 0, 2, 1);
    }
    m_entriesLayout->addLayout(row);
    // The entry must be stored before the next call, because setEntryEnabled finds it by name in
    // m_entries.
    m_entries << entry;
    // Every group is disabled until the screen enables it.
    setEntryEnabled(entry.name, false);
}

void TVasMenuScreen::finishLayout()
{
    // Without the keyboard layout the buttons keep the plain key text given to them in addEntry.
    // An entry added after this call would get no picture.
    if (!ui::isKeyboardLayout())
        return;
    for (const TVasMenuEntry& e : std::as_const(m_entries))
        if (e.button)
            ui::setKeyPicture(e.button, e.key);
    ui::setKeyPicture(btnExit, QStringLiteral("ESC"));
}

QPushButton* TVasMenuScreen::button(const QString& name) const
{
    for (const TVasMenuEntry& e : m_entries)
        if (e.name == name)
            return e.button;
    return nullptr;
}

QAction* TVasMenuScreen::action(const QString& name) const
{
    for (const TVasMenuEntry& e : m_entries)
        if (e.name == name)
            return e.action;
    return nullptr;
}

void TVasMenuScreen::setEntryEnabled(const QString& name, bool enabled, const QString& shutReason)
{
    for (TVasMenuEntry& e : m_entries) {
        if (e.name != name)
            continue;
        // Overwritten on every call, so a call without a reason clears an earlier one. The text is
        // read only while the action is disabled, so storing it for an enabled entry has no
        // effect.
        e.shutReason = shutReason;
        for (QWidget* w : {static_cast<QWidget*>(e.lblTitle), static_cast<QWidget*>(e.lblDescription),
                           static_cast<QWidget*>(e.button)})
            if (w)
                w->setEnabled(enabled);
        // With actionAlwaysEnabled the key keeps working while the labels and the button are
        // greyed out; the entry's function then has to do its own check.
        e.action->setEnabled(enabled || e.actionAlwaysEnabled);
    }
}

bool TVasMenuScreen::entryEnabled(const QString& name) const
{
    const QPushButton* b = button(name);
    // The answer comes from the button alone, so an unknown name and an entry without a button
    // both give false, even when the entry's action is enabled.
    return b ? b->isEnabled() : false;
}

void TVasMenuScreen::enableByParameters()
{
    // Looks up the entry's caption for the refusal text and then switches the group by the
    // parameter. If BRANCH 101 is not "Y", F2 answers "BLUE LABEL TELECOMS is refused: it is not
    // enabled for this till (BRANCH [101])." A name the menu does not hold changes nothing.
    const auto byParameter = [this](const char* name, const char* code, int number) {
        const QString entry = QString::fromLatin1(name);
        QString caption = entry;
        for (const TVasMenuEntry& e : std::as_const(m_entries))
            if (e.name == entry)
                caption = captionOf(e);
        const QString paramCode = QString::fromLatin1(code);
        setEntryEnabled(entry, paramIsY(paramCode, number), svas_NotEnabledText(caption, paramCode, number));
    };
    byParameter("BlueLabel", "BRANCH", 101);
    byParameter("RACellular", "SYS", 153);
    byParameter("HotRecharge", "SYS", 178);
}

void TVasMenuScreen::sayShut(const TVasMenuEntry& e)
{
    // An entry disabled without a recorded reason is reported as not available, under its caption.
    if (e.shutReason.isEmpty())
        sfg_ShowNotAvailable(captionOf(e));
    else
        sfg_ShowInformation(e.shutReason);
}

// Returns true when the key belongs to this menu, even if all it did was show a message, and false
// to let the dialog handle it.
bool TVasMenuScreen::runKey(int key)
{
    if (key == Qt::Key_Escape) {
        acExit->trigger();
        return true;
    }
    for (const TVasMenuEntry& e : std::as_const(m_entries)) {
        // The stored text is parsed into a key sequence, so "F2" equals the code Qt::Key_F2.
        if (QKeySequence(e.key) != QKeySequence(key))
            continue;
        // Triggering a disabled QAction does nothing, so the press would go unanswered without the
        // other branch.
        if (e.action->isEnabled())
            e.action->trigger();
        else
            sayShut(e);
        return true;
    }
    return false;
}

void TVasMenuScreen::keyPressEvent(QKeyEvent* e)
{
    // A key held with Shift, Ctrl or Alt is not a menu key and goes to QDialog.
    if (e->modifiers() == Qt::NoModifier && runKey(e->key()))
        return;
    QDialog::keyPressEvent(e);
}

// ---- the services menu ----

TfrmWQM200T::TfrmWQM200T(QWidget* parent)
    : TVasMenuScreen(QStringLiteral("frmWQM200T"), kVasMenuCaption, QStringLiteral("Value Added Services"),
                     QStringLiteral("Brevant Retail Software\u00ae goes beyond the ordinary, offering an array of "
                                    "value-added services that transcend your typical software solutions."),
                     parent)
{
    // The table is read inside the lambda, at the press. Copying the member here would fix the
    // choice when the menu is built.
    const auto blueLabel = [] { runOrSayMissing(svas_MenuScreens().BlueLabel, QStringLiteral("BLUE LABEL TELECOMS")); };
    const auto webSale = [] { runOrSayMissing(svas_MenuScreens().WebSale, QStringLiteral("R&A CELLULAR")); };
    addEntry({QStringLiteral("BlueLabel"), QStringLiteral("BLUE LABEL TELECOMS"),
              QStringLiteral("A range of innovative solutions for the transactional market."), QStringLiteral("F2"),
              true, false, blueLabel, blueLabel});
    addEntry({QStringLiteral("RACellular"), QStringLiteral("R&&A CELLULAR"),
              QStringLiteral("Sell Electricity, Data, Airtime, Gaming, And More!"), QStringLiteral("F3"), true, false,
              webSale, webSale});
    // A label without a buddy shows both ampersands, so its text is set again with one. The entry
    // keeps the doubled title for the action and captionOf.
    m_entries.last().lblTitle->setText(QStringLiteral("R&A CELLULAR"));
    // Hot Recharge has no screen of its own: its button and key say so.
    addEntry({QStringLiteral("HotRecharge"),
              QStringLiteral("HOT RECHARGE"),
              QStringLiteral("Zimbabwe's Leading Electronic Airtime Distributor."),
              QStringLiteral("F4"),
              true,
              false,
              {},
              {}});
    // F5 always reaches the access check, even while the entry's button is disabled.
    addEntry({QStringLiteral("ReprintVouchers"), QStringLiteral("REPRINT VOUCHERS"),
              QStringLiteral("If the previous print was unclear or didn't come out."), QStringLiteral("F5"), true, true,
              [this] { btnReprintVouchersClick(); }, [this] { btnReprintVouchersClick(); }});
    finishLayout();
}

void TfrmWQM200T::FormShow()
{
    enableByParameters();
    // No reason is passed because this entry's action stays enabled, so its key never reaches
    // sayShut.
    setEntryEnabled(QStringLiteral("ReprintVouchers"), sst_CheckAccess(520));
}

void TfrmWQM200T::btnReprintVouchersClick()
{
    // Checked again at each press, since F5 gets here even when FormShow found the right missing
    // and disabled the button.
    if (!sst_CheckAccess(520))
        return;
    runOrSayMissing(svas_MenuScreens().Reprints, QStringLiteral("REPRINT VOUCHERS"));
}

// ---- the Blue Label menu ----

TfrmWQM070T::TfrmWQM070T(QWidget* parent)
    : TVasMenuScreen(
          QStringLiteral("frmWQM070T"), QStringLiteral("Brevant TIll: Blue Label Telecoms VAS Products"),
          QStringLiteral("Blue Label Telecoms"),
          QStringLiteral("Our offering includes a variety of electronic vouchers for mobile services, water, "
                         "electricity and airtime."),
          parent)
{
    struct Item {
        const char* name;
        const char* title;
        const char* description;
        const char* key;
        // A pointer to a member of the table, so each row names which screen to open without
        // reading it yet.
        std::function<void()> TVasMenuScreens::*screen;
    };
    const Item items[] = {
        {"VouchersF2", "PREPAID VOUCHERS", "Purchase airtime vouchers for various mobile networks.", "F2",
         &TVasMenuScreens::Vouchers},
        {"Chat4ChangeF3", "CHAT 4 CHANGE", "Convert your airtime into cash or other value through chat.", "F3",
         &TVasMenuScreens::Chat4Change},
        {"DirectTopupF4", "DIRECT TOPUP", "Instantly recharge airtime directly to a mobile number.", "F4",
         &TVasMenuScreens::DirectTopup},
        {"ElectricityF5", "PREPAID ELECTRICITY", "Buy prepaid electricity tokens.", "F5",
         &TVasMenuScreens::Electricity},
        {"BillPaymentsF6", "BILL PAYMENTS", "Pay various bills such as utilities and accounts.", "F6",
         &TVasMenuScreens::BillPayments},
    };
    for (const Item& item : items) {
        const QString title = QString::fromLatin1(item.title);
        const auto member = item.screen;
        // Captures the member pointer and the title by value, because the items array is gone once
        // the constructor returns.
        const auto open = [member, title] { runOrSayMissing(svas_MenuScreens().*member, title); };
        addEntry({QString::fromLatin1(item.name), title, QString::fromLatin1(item.description),
                  QString::fromLatin1(item.key), true, false, open, open});
        // These entries depend on no parameter, so they are enabled here and the menu needs no
        // FormShow before it runs.
        setEntryEnabled(QString::fromLatin1(item.name), true);
    }
    // The ticketing key has no entry and stays disabled: it says ticketing is not in this build.
    addEntry({QStringLiteral("TicketingF7"), QString(), QString(), QStringLiteral("F7"), false, false, {}, {}});
    // Must follow addEntry, whose closing setEntryEnabled call clears the reason. With no button
    // and a disabled action, F7 leads runKey to sayShut, which shows this text.
    m_entries.last().shutReason = sfg_NotAvailableText(QStringLiteral("TICKETING"));
    finishLayout();
}

// ---- the re-print menu ----

TfrmWQM210T::TfrmWQM210T(QWidget* parent)
    : TVasMenuScreen(
          QStringLiteral("frmWQM210T"), QStringLiteral("Brevant Till: Value-Added Services Voucher Reprints"),
          QStringLiteral("Reprint Vouchers"),
          QStringLiteral("No need to worry about lost slips. Reprint airtime, electricity, and other vouchers "
                         "effortlessly."),
          parent)
{
    const auto blueLabel = [this] {
        // The right is checked before the screen is looked up, so a user without it is not told
        // whether the screen exists. Button and key share this lambda.
        if (checkReprintAccess())
            runOrSayMissing(svas_MenuScreens().BlueLabelReprints, QStringLiteral("BLUE LABEL TELECOMS"));
    };
    const auto web = [this] {
        if (checkReprintAccess())
            runOrSayMissing(svas_MenuScreens().WebReprints, QStringLiteral("R&A CELLULAR"));
    };
    addEntry({QStringLiteral("BlueLabel"), QStringLiteral("BLUE LABEL TELECOMS"),
              QStringLiteral("Reprint airtime, electricity, and more."), QStringLiteral("F2"), true, false, blueLabel,
              blueLabel});
    addEntry({QStringLiteral("RACellular"), QStringLiteral("R&&A CELLULAR"),
              QStringLiteral("Reprint your R&A Cellular top-up slip."), QStringLiteral("F3"), true, false, web, web});
    m_entries.last().lblTitle->setText(QStringLiteral("R&A CELLULAR"));
    // Hot Recharge has no re-print screen: its button and key check the right, then say so.
    const auto hotRecharge = [this] {
        if (checkReprintAccess())
            sfg_ShowNotAvailable(QStringLiteral("HOT RECHARGE"));
    };
    addEntry({QStringLiteral("HotRecharge"), QStringLiteral("HOT RECHARGE"),
              QStringLiteral("Reprint your Hot Recharge voucher."), QStringLiteral("F4"), true, false, hotRecharge,
              hotRecharge});
    // Has neither labels nor a button. Its action is marked always enabled, so F5 gives the
    // message although FormShow never enables the entry.
    addEntry({QStringLiteral("ReprintVouchers"), QString(), QString(), QStringLiteral("F5"), false, true, {}, [] {
                  sfg_ShowNotAvailable(QStringLiteral("REPRINT VOUCHERS"));
              }});
    finishLayout();
}

void TfrmWQM210T::FormShow() { enableByParameters(); }

bool TfrmWQM210T::checkReprintAccess()
{
    // Panel 0 is the one the base constructor adds. It is taken out of owner drawing before each
    // access check.
    StatusBar1->setOwnerDrawn(0, false);
    return sst_CheckAccess(520);
}

// ---- running and installing ----

void svas_RunVasMenu()
{
    TfrmWQM200T screen;
    // Must run before the modal loop: addEntry left the entries disabled, and FormShow enables
    // those the parameters and the access right allow.
    screen.FormShow();
    ui::execModal(screen);
}

void svas_RunBlueLabelMenu()
{
    TfrmWQM070T screen;
    ui::execModal(screen);
}

void svas_RunReprintMenu()
{
    TfrmWQM210T screen;
    screen.FormShow();
    ui::execModal(screen);
}

void svas_InstallVasMenus()
{
    // The unsettled list is modal, so the services menu opens only after it closes. With no rows,
    // or after a failed read has been reported, the menu follows directly.
    sst_SetAdminScreen(TAdminScreen::ValueAddedServices, [] {
        svas_ShowUnsettledSales();
        svas_RunVasMenu();
    });
}

} // namespace till
