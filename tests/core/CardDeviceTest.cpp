/*
 * Exercises the card terminal screen TfrmWQM630T from the stored row to the session's copy in
 * CardTerminal. The fixture gives the demo row known values and marks the session's terminal, then
 * run opens the screen, lets a test fill it and reports whether it stayed open. A closed screen
 * means the save was accepted; an open one means it was refused or failed, and the row, the status
 * text, the focus and the session then show what happened. One test also calls scd_Validate
 * without the screen.
 */
#include "AdminScreensTestEnv.h"

#include "core/screens/CMN910.h"
#include "core/screens/WQM630T.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// The list shows a code and a name, but the row and the session keep just the part before the
// dash, TJ.
const QString kTJ = QStringLiteral("TJ - Transaction Junction");
const QString kHttpsURL = QStringLiteral("https://switch.example.com/tjpos/v1/");

class CardDevice : public AdminScreensTest {
protected:
    void SetUp() override
    {
        AdminScreensTest::SetUp();
        // The demo terminal, as the back office would have set it up.
        exec(QStringLiteral("UPDATE SysCardDevices SET BankName = ?, Issuer = ?, HostAddress = ?, DefaultMACID = ?, "
                            "DefaultPrinter = ?"),
             {QStringLiteral("DEMO BANK"), QStringLiteral("TJ"), kHttpsURL, QStringLiteral("00-11-22-33-44-55"),
              QStringLiteral("Office Laser")});
        // A marker no row contains. If it is still there after a save, the session was not
        // touched; a successful save replaces it with the device's own id.
        Glob().CardTerminal.DeviceID = QStringLiteral("AT LOG-IN");
    }
    // Opens the screen; `drive` fills it. Answers whether the screen was still open afterwards.
    bool run(const std::function<void(TfrmWQM630T&)>& drive)
    {
        bool open = false;
        // The handler runs inside execModal. Whatever a test wants to know about the open form has
        // to be read here, because the form is cancelled as soon as the handler returns.
        screens.on<TfrmWQM630T>([&](TfrmWQM630T& f) {
            drive(f);
            open = f.isVisible();
            // After an accepted save the screen is gone and lastStatus keeps its previous value,
            // so it is meaningful only when run answers true.
            if (open)
                lastStatus = f.statusBar()->panelText(1);
            // Stored by object name, since the widget itself goes away with the form when run
            // returns.
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        });
        TfrmWQM630T form;
        ui::execModal(form);
        // The handler holds this call's `drive` and `open`: a later run must not reach it.
        screens.dropLast();
        return open;
    }
    QString stored(const char* columnName, const QString& till = demo::kTill)
    {
        // A column name cannot be bound as a parameter, so it is put into the text; it comes from
        // literals in these tests. When the till has no row, value(0) gives an empty text.
        return column(
                   QStringLiteral("SELECT %1 FROM SysCardDevices WHERE DefaultTill = ?").arg(QLatin1String(columnName)),
                   {till})
            .value(0);
    }
    static void fillNew(TfrmWQM630T& f, const QString& deviceId, const QString& issuer)
    {
        // Sets the two fields an empty screen lacks for a valid save with an issuer that needs no
        // URL; the printer is already preselected.
        f.edDeviceID->setText(deviceId);
        f.cbIssuer->setCurrentIndex(f.cbIssuer->findText(issuer));
    }

    QString lastStatus;
    QString focused;
};

TEST_F(CardDevice, ShowsTheTillsRowAndSavesChangesIntoTheRowAndTheSession)
{
    const bool open = run([](TfrmWQM630T& f) {
        EXPECT_EQ(f.edDeviceID->text(), QStringLiteral("DEMO-PED-01"));
        EXPECT_EQ(f.edMacID->text(), QStringLiteral("00-11-22-33-44-55"));
        EXPECT_EQ(f.edTillNo->text(), demo::kTill);
        EXPECT_EQ(f.cbIssuer->currentText(), kTJ);
        EXPECT_EQ(f.cbPrinter->currentText(), QStringLiteral("Office Laser"));
        EXPECT_TRUE(f.chkStatus->isChecked());
        EXPECT_EQ(f.edHostAddress->placeholderText(), kHttpsURL);
        f.edSerialNo->setText(QStringLiteral("SN-2"));
        f.chkStatus->setChecked(false);
        f.btnSave->click();
    });
    EXPECT_FALSE(open);
    // Still one row: the save updated the till's row and did not add another.
    EXPECT_EQ(count(QStringLiteral("SysCardDevices")), 1);
    EXPECT_EQ(stored("SerialNo"), QStringLiteral("SN-2"));
    EXPECT_EQ(stored("Status"), QStringLiteral("N"));
    EXPECT_EQ(stored("Issuer"), QStringLiteral("TJ"));
    // The update keeps what the screen does not own.
    EXPECT_EQ(stored("DefaultMACID"), QStringLiteral("00-11-22-33-44-55"));
    EXPECT_EQ(stored("DeviceType"), QStringLiteral("PED"));
    // The session copy has to match the row after the save, including fields this test never
    // typed, such as UniqueID, so the till can go on without a new log-in.
    const TCardTerminal& t = Glob().CardTerminal;
    EXPECT_EQ(t.DeviceID, QStringLiteral("DEMO-PED-01"));
    EXPECT_EQ(t.SerialNo, QStringLiteral("SN-2"));
    EXPECT_EQ(t.Status, QStringLiteral("N"));
    EXPECT_EQ(t.Issuer, QStringLiteral("TJ"));
    EXPECT_EQ(t.HostAddress, kHttpsURL);
    EXPECT_EQ(t.UniqueID, QStringLiteral("DEMO0001"));
    EXPECT_EQ(t.DefaultPrinter, QStringLiteral("Office Laser"));
}

TEST_F(CardDevice, ATillWithoutARowOpensEmptyAndInsertsOne)
{
    // With no row for the till, the save has to take the insert path.
    exec(QStringLiteral("DELETE FROM SysCardDevices"));
    const bool open = run([](TfrmWQM630T& f) {
        EXPECT_TRUE(f.edDeviceID->text().isEmpty());
        // An index of -1 means no issuer is chosen, so the cashier has to pick one instead of
        // saving a preset by accident.
        EXPECT_EQ(f.cbIssuer->currentIndex(), -1);
        EXPECT_FALSE(f.chkStatus->isChecked());
        EXPECT_EQ(f.cbPrinter->currentText(), QStringLiteral("Slip Printer"));
        // A RecID of 0 marks that no row was read.
        EXPECT_EQ(f.readRecID(), 0);
        // Typed in lower case on purpose; the row and the session are both expected to hold
        // PED-77.
        QTest::keyClicks(f.edDeviceID, QStringLiteral("ped-77"));
        f.cbIssuer->setCurrentIndex(f.cbIssuer->findText(QStringLiteral("S2S - Shop2Shop Interface")));
        f.btnSave->click();
    });
    EXPECT_FALSE(open);
    TillQuery q(QStringLiteral("SELECT * FROM SysCardDevices"), {});
    ASSERT_TRUE(q.first());
    // Covers what the screen fills in by itself, such as company, branch and till, and what has to
    // be stored empty when it was left blank. The unticked status is written as N.
    const std::pair<const char*, const char*> expected[] = {{"CO", "01"},           {"Branch", "001"},
                                                            {"DeviceID", "PED-77"}, {"DefaultTill", "01"},
                                                            {"DeviceType", ""},     {"ReferenceID", ""},
                                                            {"Issuer", "S2S"},      {"Status", "N"},
                                                            {"HostAddress", ""},    {"DefaultPrinter", "Slip Printer"}};
    for (const auto& [col, value] : expected)
        EXPECT_EQ(q.str(QString::fromLatin1(col)), QString::fromLatin1(value)) << col;
    EXPECT_EQ(Glob().CardTerminal.DeviceID, QStringLiteral("PED-77"));
}

TEST_F(CardDevice, ADuplicateTerminalIdIsRefusedOnInsertOnly)
{
    // Moves the single demo row to till 02. Till 01 then has no row of its own, so the save
    // inserts and meets the id already in use.
    exec(QStringLiteral("UPDATE SysCardDevices SET DefaultTill = ?, DeviceID = ?"),
         {QStringLiteral("02"), QStringLiteral("PED-02")});
    EXPECT_TRUE(run([](TfrmWQM630T& f) {
        fillNew(f, QStringLiteral("PED-02"), QStringLiteral("S2S - Shop2Shop Interface"));
        f.btnSave->click();
    }));
    EXPECT_EQ(lastStatus, QStringLiteral("Duplicate Terminal ID Entered"));
    EXPECT_EQ(Glob().StatusPanelTexts[0].Kind, QStringLiteral("Error"));
    EXPECT_EQ(focused, QStringLiteral("edDeviceID"));
    EXPECT_EQ(count(QStringLiteral("SysCardDevices")), 1);
    // The marker from SetUp is still there: a refused save leaves the session alone as well as the
    // table.
    EXPECT_EQ(Glob().CardTerminal.DeviceID, QStringLiteral("AT LOG-IN"));

    // The till's own row may take a terminal id another till uses.
    exec(QStringLiteral("INSERT INTO SysCardDevices (CO, Branch, DeviceID, DefaultTill) VALUES (?, ?, ?, ?)"),
         {demo::kCompany, demo::kBranch, QStringLiteral("PED-01"), demo::kTill});
    // Till 01 now has a row, so the same id goes through as an update. The duplicate check belongs
    // to the insert path alone.
    EXPECT_FALSE(run([](TfrmWQM630T& f) {
        fillNew(f, QStringLiteral("PED-02"), QStringLiteral("S2S - Shop2Shop Interface"));
        f.btnSave->click();
    }));
    EXPECT_EQ(stored("DeviceID"), QStringLiteral("PED-02"));
}

struct Refusal {
    const char* name;
    // Changes the form from the valid demo row into the refused state, so the fault it introduces
    // is the one reason the save can fail.
    std::function<void(TfrmWQM630T&)> fill;
    const char* message;
    // Object name of the widget expected to have the focus after the refusal.
    const char* field;
};

class Refusals : public CardDevice, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, ShowTheReasonFocusTheFieldAndStoreNothing)
{
    // Joins the main columns into one text per row, so that one comparison before and after the
    // save catches a changed value as well as an added or missing row.
    const QStringList before = column(QStringLiteral(
        "SELECT DeviceID || '|' || BankName || '|' || HostAddress || '|' || Issuer FROM SysCardDevices"));
    const bool open = run([](TfrmWQM630T& f) {
        GetParam().fill(f);
        f.btnSave->click();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(lastStatus, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(focused, QString::fromLatin1(GetParam().field));
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT DeviceID || '|' || BankName || '|' || HostAddress || '|' || Issuer FROM SysCardDevices")),
              before);
    EXPECT_EQ(Glob().CardTerminal.DeviceID, QStringLiteral("AT LOG-IN"));
    // Refusals of input show in the status bar; a message dialog here would mean that the save had
    // reached the database and failed.
    EXPECT_TRUE(sfg_DialogLog().isEmpty());
}

const char* const kHttpsMessage =
    "The Base URL must be an https address with a host, for example https://switch.example.com/tjpos/v1/";

// The blanks in NoDeviceId show that spaces do not count as an id. The URL cases cover http, a
// missing host and a missing scheme, and FNBInClear shows that the https rule is not tied to the
// TJ issuer alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        Refusal{"NoDeviceId", [](TfrmWQM630T& f) { f.edDeviceID->setText(QStringLiteral("   ")); },
                "Enter the Device ID", "edDeviceID"},
        Refusal{"NoIssuer", [](TfrmWQM630T& f) { f.cbIssuer->setCurrentIndex(-1); }, "Select the Issuer", "cbIssuer"},
        Refusal{"TJWithoutURL", [](TfrmWQM630T& f) { f.edHostAddress->clear(); },
                "Enter the Base URL For Transaction Junction Devices", "edHostAddress"},
        Refusal{"FNBInClear",
                [](TfrmWQM630T& f) {
                    f.cbIssuer->setCurrentIndex(
                        f.cbIssuer->findText(QStringLiteral("FNB - First National Bank Interface")));
                    f.edHostAddress->setText(QStringLiteral("http://switch.example.com/tjpos/v1/"));
                },
                kHttpsMessage, "edHostAddress"},
        Refusal{"HttpsWithoutHost",
                [](TfrmWQM630T& f) { f.edHostAddress->setText(QStringLiteral("https:///tjpos/v1/")); }, kHttpsMessage,
                "edHostAddress"},
        Refusal{"NoScheme",
                [](TfrmWQM630T& f) { f.edHostAddress->setText(QStringLiteral("switch.example.com/tjpos/v1/")); },
                kHttpsMessage, "edHostAddress"},
        Refusal{"TabInBank", [](TfrmWQM630T& f) { f.edBankName->setText(QStringLiteral("DEMO\tBANK")); },
                "The Device of Bank must be upper-case printable text of at most 30 characters.", "edBankName"},
        Refusal{"ControlCharacterInUniqueId",
                [](TfrmWQM630T& f) {
                    // Puts in a control character through setText, so the refusal has to come from
                    // the check made on saving.
                    f.edUniqueID->setText(QStringLiteral("APP\x01"
                                                         "ID"));
                },
                "The Unique ID must be upper-case printable text of at most 45 characters.", "edUniqueID"},
        Refusal{"NoPrinter", [](TfrmWQM630T& f) { f.cbPrinter->clear(); }, "Select a default printer for this device.",
                "cbPrinter"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardDevice, TheFieldsFoldToUpperCaseAndTheChecksHoldWithoutTheScreen)
{
    EXPECT_FALSE(run([](TfrmWQM630T& f) {
        // The mixed case goes in through setText and not through key presses, so folding cannot
        // depend on typing.
        f.edBankName->setText(QStringLiteral("Demo Bank"));
        f.btnSave->click();
    }));
    EXPECT_EQ(stored("BankName"), QStringLiteral("DEMO BANK"));

    // Builds an entry that passes first. Each later step breaks one field and is expected to name
    // exactly that field.
    TCardDeviceEntry e;
    e.DeviceID = QStringLiteral("PED-1");
    e.IssuerText = QStringLiteral("S2S - Shop2Shop Interface");
    e.DefaultPrinter = QStringLiteral("Slip Printer");
    const QStringList printers{QStringLiteral("Slip Printer")};
    EXPECT_TRUE(scd_Validate(e, 1, printers).ok);
    // Lower case is refused here although the screen folds it: scd_Validate checks and does not
    // correct.
    e.SerialNo = QStringLiteral("sn-1");
    EXPECT_EQ(scd_Validate(e, 1, printers).field, TCardField::SerialNo);
    // 46 upper-case letters are all printable, so the length is what gets this one refused.
    e.SerialNo = QString(46, QLatin1Char('S'));
    EXPECT_EQ(scd_Validate(e, 1, printers).field, TCardField::SerialNo);
    // Puts the serial number right again; otherwise it could be reported in place of the issuer
    // tested next.
    e.SerialNo.clear();
    e.IssuerText = QStringLiteral("BOLORO - Not on the list");
    EXPECT_EQ(scd_Validate(e, 1, printers).field, TCardField::Issuer);
    e.IssuerText = QStringLiteral("S2S - Shop2Shop Interface");
    // The printer must be one of the names passed in, so a name stored on another machine does not
    // pass.
    e.DefaultPrinter = QStringLiteral("Printer of another machine");
    EXPECT_EQ(scd_Validate(e, 1, printers).field, TCardField::Printer);
}

TEST_F(CardDevice, OtherIssuersSaveWithoutABaseURL)
{
    EXPECT_FALSE(run([](TfrmWQM630T& f) {
        // The demo row starts as TJ with a URL. Changing the issuer and clearing the address shows
        // that the URL is required by issuer, and that the old address is really emptied in the
        // row.
        f.cbIssuer->setCurrentIndex(f.cbIssuer->findText(QStringLiteral("NEDBANK - Nedbank Iveri Interface")));
        f.edHostAddress->clear();
        f.btnSave->click();
    }));
    EXPECT_EQ(stored("Issuer"), QStringLiteral("NEDBANK"));
    EXPECT_EQ(stored("HostAddress"), QString());
}

TEST_F(CardDevice, AFailedSaveKeepsWhatWasTypedAndNeverShowsTheUniqueId)
{
    const bool open = run([this](TfrmWQM630T& f) {
        f.edUniqueID->setText(QStringLiteral("APPSECRET99"));
        f.edSerialNo->setText(QStringLiteral("SN-NEW"));
        // The table goes while the screen is open: the row has been read already, so the failure
        // falls on the save and not on opening.
        exec(QStringLiteral("DROP TABLE SysCardDevices"));
        f.btnSave->click();
        EXPECT_EQ(f.edSerialNo->text(), QStringLiteral("SN-NEW"));
    });
    EXPECT_TRUE(open);
    // One dialog, from the failed save. The screen stays open behind it, so the entry can be
    // corrected or tried again.
    EXPECT_EQ(codes(), QStringList{QStringLiteral("TIL-004")});
    const QString file = failedBatchFile();
    // The failed statement is kept with the unique id replaced by '****' while SN-NEW stays
    // readable. The mask has to be applied before the text reaches the file or the log.
    EXPECT_TRUE(file.contains(QStringLiteral("'****'"))) << file.toStdString();
    EXPECT_TRUE(file.contains(QStringLiteral("'SN-NEW'")));
    EXPECT_FALSE(file.contains(QStringLiteral("APPSECRET99")));
    EXPECT_FALSE(Glob().AppLogLines.join(QLatin1Char('\n')).contains(QStringLiteral("APPSECRET99")));
    EXPECT_EQ(Glob().CardTerminal.DeviceID, QStringLiteral("AT LOG-IN"));
}

TEST_F(CardDevice, ARowThatCannotBeReadClosesTheScreen)
{
    exec(QStringLiteral("DROP TABLE SysCardDevices"));
    // Runs without a handler. The screen has to close itself when its row cannot be read; if it
    // stayed open, ScreenScript would report a missing handler.
    TfrmWQM630T form;
    ui::execModal(form);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("630T-001")});
    EXPECT_TRUE(sfg_DialogLog().first().message.trimmed().startsWith(
        QStringLiteral("SQL Error on Table: SYSCardDevices :-\r")));
    EXPECT_FALSE(form.isVisible());
}

TEST_F(CardDevice, TheKeyboardButtonFillsTheFieldBeingTypedInto)
{
    QString caption;
    // Added before run, which drops the last handler when it is done. In this order run removes
    // its own handler and not this one.
    screens.on<TfrmCMN910>([&](TfrmCMN910& d) {
        caption = d.lblCaption->text();
        // The keyboard opens with the field's present text, so the script clears it before typing.
        EXPECT_EQ(d.edInput->text(), QStringLiteral("SN-000001"));
        d.edInput->clear();
        QTest::keyClicks(d.edInput, QStringLiteral("sn-9"));
        QTest::keyClick(d.edInput, Qt::Key_Return);
    });
    run([](TfrmWQM630T& f) {
        f.edSerialNo->setFocus();
        // The button has to know which field was in use before it was pressed. The caption checked
        // below, Serial No., shows that it picked the right one.
        f.btnKeyboard->click();
        // Typed as sn-9 on the keyboard and expected back as SN-9, so the upper-case rule also
        // holds for text that comes from there.
        EXPECT_EQ(f.edSerialNo->text(), QStringLiteral("SN-9"));
    });
    EXPECT_EQ(caption, QStringLiteral("Serial No."));
}

TEST_F(CardDevice, KeyboardLayoutShowsTheKeys)
{
    // Set before the form is built, because the form is never shown here and the key pictures must
    // already be in place after construction.
    Glob().LayoutMode = QStringLiteral("K");
    TfrmWQM630T form;
    EXPECT_EQ(form.btnSave->property("keyPicture").toString(), QStringLiteral("F10"));
    EXPECT_EQ(form.btnCancel->property("keyPicture").toString(), QStringLiteral("ESC"));
}

} // namespace
