// The value-added-service menus: the services menu of the main menu, the Blue Label menu and
// the voucher re-print menu. They hold no data; each entry opens its screen for one use.
#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QLabel;
class QPushButton;

namespace till {

namespace ui {
class TillStatusBar;
}

// What the menus open. The defaults run the screens of this library; a library above it (the
// web screens, the bill payments) puts its own screen in its member when the program installs
// it. An empty member tells the cashier the screen is not available in this build.
struct TVasMenuScreens {
    std::function<void()> BlueLabel; // TfrmWQM070T
    std::function<void()> WebSale; // the R&A Cellular sale
    std::function<void()> Reprints; // TfrmWQM210T
    std::function<void()> Vouchers; // prepaid PIN vouchers
    std::function<void()> Chat4Change; // TfrmWQM074T
    std::function<void()> DirectTopup; // TfrmWQM073T
    std::function<void()> Electricity; // TfrmWQM075T
    std::function<void()> BillPayments; // the bill-payment provider picker
    std::function<void()> BlueLabelReprints; // the PIN voucher re-prints
    std::function<void()> WebReprints; // the R&A Cellular re-prints
};
TVasMenuScreens& svas_MenuScreens();
// The defaults of this library (tests restore them after replacing members).
TVasMenuScreens svas_DefaultMenuScreens();

// One entry: its title and description labels, its button and its action with the key.
struct TVasMenuEntry {
    QString name; // "BlueLabel": btnBlueLabel, acBlueLabel, lblBlueLabel...
    QString title;
    QString description;
    QString key; // "F2"
    bool hasButton = true;
    bool actionAlwaysEnabled = false; // the action reacts while the entry's group is disabled
    std::function<void()> onButton; // empty: the button says the screen is not available
    std::function<void()> onAction; // empty: the key says so too
    QString shutReason{}; // what the key says while the entry is disabled
    QLabel* lblTitle = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* button = nullptr;
    QAction* action = nullptr;
};

class TVasMenuScreen : public QDialog {
    Q_OBJECT
public:
    TVasMenuScreen(const QString& objectName, const QString& caption, const QString& title, const QString& body,
                   QWidget* parent);

    QPushButton* btnExit = nullptr;
    QAction* acExit = nullptr;
    ui::TillStatusBar* StatusBar1 = nullptr;

    QPushButton* button(const QString& name) const;
    QAction* action(const QString& name) const;
    // Enables or disables an entry's group (labels, button and, unless it always reacts, action);
    // `shutReason` is what its key says while it is disabled.
    void setEntryEnabled(const QString& name, bool enabled, const QString& shutReason = QString());
    bool entryEnabled(const QString& name) const;

protected:
    void addEntry(TVasMenuEntry entry);
    // Key pictures in the keyboard layout, after every entry is added.
    void finishLayout();
    void keyPressEvent(QKeyEvent* e) override;
    // The parameter-driven groups of the services and re-print menus.
    void enableByParameters();
    QList<TVasMenuEntry> m_entries;

private:
    bool runKey(int key);
    // A disabled entry's key: why it is shut, or that its screen is not in this build.
    static void sayShut(const TVasMenuEntry& e);
    class QVBoxLayout* m_entriesLayout = nullptr;
};

// "Brevant Till: Value-Added Services".
class TfrmWQM200T : public TVasMenuScreen {
    Q_OBJECT
public:
    explicit TfrmWQM200T(QWidget* parent = nullptr);
    // The parameter groups, then access 520 for the re-print entry.
    void FormShow();
    void btnReprintVouchersClick();
};

// "Brevant TIll: Blue Label Telecoms VAS Products".
class TfrmWQM070T : public TVasMenuScreen {
    Q_OBJECT
public:
    explicit TfrmWQM070T(QWidget* parent = nullptr);
};

// "Brevant Till: Value-Added Services Voucher Reprints".
class TfrmWQM210T : public TVasMenuScreen {
    Q_OBJECT
public:
    explicit TfrmWQM210T(QWidget* parent = nullptr);
    void FormShow();
    // Access 520 with the access dialog's message line; true when allowed.
    bool checkReprintAccess();
};

// Runs each menu once.
void svas_RunVasMenu();
void svas_RunBlueLabelMenu();
void svas_RunReprintMenu();
// Installs the services menu behind the main menu's "Value-added services" entry
// (sst_SetAdminScreen, TAdminScreen::ValueAddedServices); the unsettled sales show when it opens.
void svas_InstallVasMenus();

// "<entry> is refused: it is not enabled for this till (<code> [<number>])."
QString svas_NotEnabledText(const QString& entry, const QString& code, int number);

inline const QString kVasMenuCaption = QStringLiteral("Brevant Till: Value-Added Services");

} // namespace till
