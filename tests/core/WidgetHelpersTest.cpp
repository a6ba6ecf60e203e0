/*
 * Tests the till's widget helpers on real Qt widgets: coloured status-bar messages, grid clearing,
 * combo-box lookup, key pictures and the named cursor. A status message goes from
 * sfg_StatusBarMessage to a numbered panel of a bar and, through the installed UiSession, to a
 * cell numbered one lower; the till's own session keeps those cells in Glob(). ScreenBar shows
 * such a bar so that its drawn pixels can be sampled. Session and cursor are shared by the whole
 * process, so the fixtures put them back after each test.
 */
#include "platform/session/UiSession.h"
#include "platform/ui/KeyPictures.h"
#include "platform/ui/ModalHost.h"
#include "platform/ui/SysFuncWidgets.h"
#include "platform/ui/TillStatusBar.h"
#include "support/TillTestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {
class WidgetHelpers : public TillTest {
protected:
    // The override cursor belongs to the application, so one left set by a test would still be
    // there in the next.
    void TearDown() override
    {
        sfg_SetCursor(QStringLiteral("RESET"));
        TillTest::TearDown();
    }
};

// A screen's bar: its name, three message panels and a version panel.
struct ScreenBar {
    // Without the button the panels are 0 name, 1 to 3 messages and 4 version. With it, the button
    // takes index 1, the messages move to 2 to 4 and the version to 5.
    explicit ScreenBar(bool buttonFirst)
    {
        bar.addPanel(QStringLiteral("WQM002TD"), 80);
        if (buttonFirst)
            bar.addButtonPanel(QStringLiteral("Help"), 40);
        for (int i = 0; i < 3; ++i)
            bar.addPanel(QString(), 200);
        bar.addPanel(QStringLiteral("Version : 1.00.0"), 120);
        // A pixel can be sampled only once the panels have their real geometry, so the bar is
        // sized and shown and the pending events are run here.
        bar.resize(bar.sizeHint().width() + 40, 26);
        bar.show();
        QApplication::processEvents();
    }
    // The colour well inside a panel, clear of its picture and text.
    QColor colourIn(int panel)
    {
        // The panel's geometry is relative to the bar, so its corner serves directly as a position
        // in the grabbed image. This counts on one image pixel per logical pixel.
        const QImage image = bar.grab().toImage();
        const QWidget* w = bar.panelWidget(panel);
        return image.pixelColor(w->geometry().right() - 4, w->geometry().bottom() - 3);
    }
    ui::TillStatusBar bar;
};
} // namespace

struct KindCase {
    const char* kind;
    QRgb background; // 0: the bar's own colour
};

class StatusBarKinds : public WidgetHelpers, public ::testing::WithParamInterface<KindCase> {};

TEST_P(StatusBarKinds, MessagePanelsAreDrawnInTheirKindsColour)
{
    ScreenBar s(false);
    const QString kind = QString::fromLatin1(GetParam().kind);
    sfg_StatusBarMessage(kind, QStringLiteral("Loading"), &s.bar, 2);
    EXPECT_EQ(Glob().StatusPanelTexts[1].Text, QStringLiteral("Loading"));
    EXPECT_EQ(Glob().StatusPanelTexts[1].Kind, kind);
    EXPECT_TRUE(s.bar.isOwnerDrawn(2));
    // 0 can stand for the bar's own colour because qRgb sets full alpha: even black would be
    // 0xFF000000.
    const QColor expected =
        GetParam().background ? QColor(GetParam().background) : s.bar.palette().color(QPalette::Window);
    EXPECT_EQ(s.colourIn(2).rgb(), expected.rgb()) << GetParam().kind;
    EXPECT_FALSE(s.bar.isOwnerDrawn(1));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StatusBarKinds,
                         ::testing::Values(KindCase{"Msg", qRgb(0xD5, 0xFF, 0xD5)},
                                           KindCase{"Info", qRgb(0xFF, 0xF3, 0x9F)},
                                           KindCase{"Error", qRgb(0xFF, 0, 0)}, KindCase{"Warn", qRgb(0xFF, 0xFF, 0)},
                                           KindCase{"Other", 0}));

TEST_F(WidgetHelpers, AButtonInPanelOneMovesTheMessagesAlong)
{
    ScreenBar s(true);
    // The caller still asks for message 1. The button holds panel 1, so the text is drawn in panel
    // 2 while its cell remains 0.
    sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Please deposit cash to finish"), &s.bar, 1);
    EXPECT_FALSE(s.bar.isOwnerDrawn(1));
    EXPECT_TRUE(s.bar.isOwnerDrawn(2));
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text, QStringLiteral("Please deposit cash to finish"));
    EXPECT_EQ(s.colourIn(2).rgb(), qRgb(0xFF, 0, 0));

    // The reset takes the same message number and must make the same shift, clearing panel 2 and
    // leaving the name in panel 0.
    sfg_StatusBarReset(&s.bar, 1);
    EXPECT_FALSE(s.bar.isOwnerDrawn(2));
    EXPECT_TRUE(s.bar.panelText(2).isEmpty());
    EXPECT_EQ(s.colourIn(2).rgb(), s.bar.palette().color(QPalette::Window).rgb());
    EXPECT_EQ(s.bar.panelText(0), QStringLiteral("WQM002TD"));
}

// A screen opened after another showed a message starts with its own, empty status: a bar
// draws only the messages it was given.
TEST_F(WidgetHelpers, ANewScreensBarDoesNotShowTheLastScreensMessage)
{
    const QColor plain = ScreenBar(false).bar.palette().color(QPalette::Window);
    {
        ScreenBar card(false);
        sfg_StatusBarMessage(QStringLiteral("Warn"), QStringLiteral("Processing card payment..."), &card.bar, 1);
        EXPECT_EQ(card.colourIn(1).rgb(), qRgb(0xFF, 0xFF, 0));
    }
    ScreenBar next(false);
    // As the screens set their message panel up.
    next.bar.setOwnerDrawn(1, true);
    // Owner drawing is on but this bar was given no message, so it must not paint the earlier
    // bar's yellow.
    EXPECT_EQ(next.colourIn(1).rgb(), plain.rgb());
    EXPECT_TRUE(next.bar.panelText(1).isEmpty());

    // Each bar keeps its own message while another shows a different one.
    ScreenBar other(false);
    sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Lost"), &other.bar, 1);
    sfg_StatusBarMessage(QStringLiteral("Msg"), QStringLiteral("Ready"), &next.bar, 1);
    EXPECT_EQ(other.colourIn(1).rgb(), qRgb(0xFF, 0, 0));
    EXPECT_EQ(next.colourIn(1).rgb(), qRgb(0xD5, 0xFF, 0xD5));
    EXPECT_EQ(other.bar.panelText(1), QStringLiteral("Lost"));
    // Both bars wrote message 1 into the same session cell, so it holds the later text, "Ready",
    // although the other bar still shows "Lost".
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text, QStringLiteral("Ready"));
}

TEST_F(WidgetHelpers, PanelsOutsideTheThreeCellsAreLeftPlain)
{
    ScreenBar s(false);
    // Only messages 1 to 3 have cells. 4 would land on the version panel and 0 on the name, so
    // both calls must leave the bar as it was.
    sfg_StatusBarMessage(QStringLiteral("Msg"), QStringLiteral("x"), &s.bar, 4);
    sfg_StatusBarMessage(QStringLiteral("Msg"), QStringLiteral("x"), &s.bar, 0);
    EXPECT_FALSE(s.bar.isOwnerDrawn(4));
    EXPECT_FALSE(s.bar.isOwnerDrawn(0));
    EXPECT_EQ(s.bar.panelText(4), QStringLiteral("Version : 1.00.0"));
}

// The widgets know the session only through the one installed; without one they keep their
// own cells and the touch layout.
namespace {
class RecordingSession : public ui::UiSession {
public:
    bool keyboard = false;
    QStringList written;
    bool keyboardLayout() const override { return keyboard; }
    int statusCellCount() const override { return 2; }
    void setStatusCell(int cell, const QString& text, const QString& kind) override
    {
        // Kind and text go in by one arg call, so a percent sign and digit in either is not taken
        // for another placeholder.
        written << QStringLiteral("%1 %2 %3").arg(cell).arg(kind, text);
    }
};

class InstalledSession : public WidgetHelpers {
protected:
    void TearDown() override
    {
        // A session made in the test body is already destroyed here, so the till's must be back
        // before anything else asks for the session.
        ui::setUiSession(m_till);
        WidgetHelpers::TearDown();
    }
    // Taken while the fixture is built, before the test body can install another session.
    ui::UiSession* const m_till = &ui::uiSession();
};
} // namespace

TEST_F(InstalledSession, TheWidgetsReadAndWriteTheSessionTheyAreGiven)
{
    RecordingSession session;
    ui::setUiSession(&session);
    Glob().LayoutMode = QStringLiteral("K");
    EXPECT_FALSE(ui::isKeyboardLayout());
    session.keyboard = true;
    EXPECT_TRUE(ui::isKeyboardLayout());

    ScreenBar s(false);
    sfg_StatusBarMessage(QStringLiteral("Warn"), QStringLiteral("Printing..."), &s.bar, 2);
    // The session has two cells: the third message panel is left plain.
    sfg_StatusBarMessage(QStringLiteral("Msg"), QStringLiteral("x"), &s.bar, 3);
    // Message 2 becomes cell 1. The list has just this entry, so message 3, beyond the session's
    // two cells, wrote nothing.
    EXPECT_EQ(session.written, QStringList{QStringLiteral("1 Warn Printing...")});
    EXPECT_FALSE(s.bar.isOwnerDrawn(3));
    EXPECT_TRUE(Glob().StatusPanelTexts[1].Text.isEmpty());
}

TEST_F(InstalledSession, WithoutOneTheWidgetsKeepTheirOwnCells)
{
    ui::setUiSession(nullptr);
    Glob().LayoutMode = QStringLiteral("K");
    EXPECT_FALSE(ui::isKeyboardLayout());
    ScreenBar s(false);
    sfg_StatusBarMessage(QStringLiteral("Error"), QStringLiteral("Lost"), &s.bar, 3);
    // Without a session there are three cells, so message 3 is drawn here, unlike with the
    // two-cell session above.
    EXPECT_TRUE(s.bar.isOwnerDrawn(3));
    EXPECT_EQ(s.bar.panelText(3), QStringLiteral("Lost"));
    EXPECT_TRUE(Glob().StatusPanelTexts[2].Text.isEmpty());
}

TEST_F(InstalledSession, TheTillsSessionIsGlob)
{
    Glob().LayoutMode = QStringLiteral("K");
    EXPECT_TRUE(ui::isKeyboardLayout());
    // The till's session reads Glob at each call, so a new layout mode takes effect without
    // installing the session again.
    Glob().LayoutMode = QStringLiteral("T");
    EXPECT_FALSE(ui::isKeyboardLayout());
    ScreenBar s(false);
    sfg_StatusBarMessage(QStringLiteral("Info"), QStringLiteral("Saved"), &s.bar, 3);
    EXPECT_EQ(Glob().StatusPanelTexts[2].Text, QStringLiteral("Saved"));
    EXPECT_EQ(Glob().StatusPanelTexts[2].Kind, QStringLiteral("Info"));
}

// ---- grids ----

namespace {
// Refilling after a cut works because setRowCount adds the rows back and setItem replaces and
// deletes the item already in a cell. The grid owns the items.
void fillGrid(QTableWidget& grid, int rows)
{
    grid.setColumnCount(3);
    grid.setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c));
            item->setBackground(Qt::green);
            grid.setItem(r, c, item);
        }
}
QString cell(const QTableWidget& grid, int r, int c) { return grid.item(r, c) ? grid.item(r, c)->text() : QString(); }
} // namespace

TEST_F(WidgetHelpers, ClearGridEmptiesDataRowsAndCutsBack)
{
    QTableWidget grid;
    fillGrid(grid, 5);
    sfg_ClearGrid(&grid, false, 0);
    // Without a footer the five rows are cut to one, which is emptied but keeps its items: the
    // background check below reads one.
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(cell(grid, 0, 0), QString());
    EXPECT_EQ(grid.item(0, 1)->background().color(), grid.palette().color(QPalette::Base));

    fillGrid(grid, 5);
    sfg_ClearGrid(&grid, true, 2); // no cut: the footer keeps its totals
    EXPECT_EQ(grid.rowCount(), 5);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(cell(grid, r, 2), QString());
    EXPECT_EQ(cell(grid, 4, 0), QStringLiteral("r4c0"));

    fillGrid(grid, 5);
    sfg_ClearGrid(&grid, true, 1);
    // With a footer, 1 leaves two rows, and here the footer row is emptied as well.
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(cell(grid, 0, 0), QString());
    EXPECT_EQ(cell(grid, 1, 0), QString());
}

// ---- combo boxes ----

TEST_F(WidgetHelpers, ComboIndexOfMatchesTrimmedTextOrCode)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("0001 - Cash"), QStringLiteral(" 0002 - Card "), QStringLiteral("0003")});
    // With 1 the trimmed part before the dash is compared, so "0002" finds " 0002 - Card " at
    // index 1. An item without a dash, such as "0003", is a code in full.
    EXPECT_EQ(sfg_ComboIndexOf(QStringLiteral("0002"), &combo, 1), 1);
    EXPECT_EQ(sfg_ComboIndexOf(QStringLiteral("0003"), &combo, 1), 2);
    EXPECT_EQ(sfg_ComboIndexOf(QStringLiteral(" 0002 - Card"), &combo, 0), 1);
    // With 0 the whole trimmed text must match, so a bare code finds nothing and gives -1.
    EXPECT_EQ(sfg_ComboIndexOf(QStringLiteral("0002"), &combo, 0), -1);
    EXPECT_EQ(sfg_ComboIndexOf(QStringLiteral("9999"), &combo, 1), -1);
}

TEST_F(WidgetHelpers, ColumnComboReadsAndFindsByColumn)
{
    // setModel does not take ownership, so the model is declared before the combo box and outlives
    // it. The model does own the items appended to it.
    QStandardItemModel model(0, 2);
    for (auto [code, name] : {std::pair{"CA", "Cash"}, std::pair{"CR", " Card "}, std::pair{"CA", "Cash again"}})
        model.appendRow({new QStandardItem(QString::fromLatin1(code)), new QStandardItem(QString::fromLatin1(name))});
    QComboBox combo;
    combo.setModel(&model);
    combo.setCurrentIndex(1);
    EXPECT_EQ(sfg_ColumnComboText(&combo, 1), QStringLiteral("Card"));
    EXPECT_EQ(sfg_ColumnComboText(&combo, 0), QStringLiteral("CR"));
    EXPECT_EQ(sfg_ColumnComboIndexOf(QStringLiteral("CA"), &combo, 0), 2); // the last one
    EXPECT_EQ(sfg_ColumnComboIndexOf(QStringLiteral("Card "), &combo, 1), 1);
    // A value not found gives 0 here, where sfg_ComboIndexOf gives -1, so 0 means either the first
    // row or no match.
    EXPECT_EQ(sfg_ColumnComboIndexOf(QStringLiteral("VC"), &combo, 0), 0);
}

// ---- key pictures ----

struct KeyCase {
    int list; // 0 main, 1 green, 2 24x24
    const char* key;
    int index;
};

class KeyButtonImages : public WidgetHelpers, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyButtonImages, KeyNamesPickTheirPicture)
{
    QPushButton button;
    const QString key = QString::fromLatin1(GetParam().key);
    // Indexed by the case's list number, so the order must follow the numbering in KeyCase.
    const char* listName[] = {"MainMenuKBImages", "MainMenuKBImagesGreen", "KBImages24X24"};
    switch (GetParam().list) {
    case 0:
        sfg_SetKeyButtonImage(&button, key);
        break;
    case 1:
        sfg_SetKeyButtonImageGreen(&button, key);
        break;
    default:
        sfg_SetKeyButtonImage24(&button, key);
        break;
    }
    EXPECT_EQ(button.property("keyImageList").toString(), QString::fromLatin1(listName[GetParam().list]));
    EXPECT_EQ(button.property("keyImageIndex").toInt(), GetParam().index);
    EXPECT_FALSE(button.icon().isNull());
}

// Indexes count within their own list: ENTER is 13 in the main one and 0 in the green one. Small
// letters must find the same pictures as capitals.
INSTANTIATE_TEST_SUITE_P(Keys, KeyButtonImages,
                         ::testing::Values(KeyCase{0, "F1", 0}, KeyCase{0, "f12", 11}, KeyCase{0, "INS", 12},
                                           KeyCase{0, "enter", 13}, KeyCase{0, "?", 18}, KeyCase{0, "ctrl-p", 19},
                                           KeyCase{0, "CTRL-I", 26}, KeyCase{0, "ALT-4", 30},
                                           KeyCase{0, "CTRL-F12", 31}, KeyCase{1, "ENTER", 0}, KeyCase{1, "f10", 5},
                                           KeyCase{2, "CTRL-0", 0}, KeyCase{2, "ctrl-9", 9}));

TEST_F(WidgetHelpers, AnUnknownKeyKeepsTheIndexItHad)
{
    QPushButton button;
    button.setIcon(QIcon(QPixmap(4, 4)));
    sfg_SetKeyButtonImage(&button, QStringLiteral("NOKEY"));
    EXPECT_TRUE(button.icon().isNull()); // its own picture is gone
    sfg_SetKeyButtonImage(&button, QStringLiteral("ESC"));
    // CTRL-Z has no picture in the main list, so index 15, set by ESC, stays and is still shown.
    // NOKEY above had no earlier index to fall back on, which left the button without an icon.
    sfg_SetKeyButtonImage(&button, QStringLiteral("CTRL-Z"));
    EXPECT_EQ(button.property("keyImageIndex").toInt(), 15);
    EXPECT_FALSE(button.icon().isNull());
}

TEST_F(WidgetHelpers, ScreensKeyPicturesComeFromTheSharedList)
{
    Glob().LayoutMode = QStringLiteral("K");
    QPushButton button;
    ui::setKeyPicture(&button, QStringLiteral("ENTER"));
    EXPECT_EQ(button.property("keyImageIndex").toInt(), 13);
    EXPECT_EQ(button.property("keyPicture").toString(), QStringLiteral("ENTER"));
    Glob().LayoutMode = QStringLiteral("T");
    // Outside the keyboard layout the same call takes the picture off again.
    ui::setKeyPicture(&button, QStringLiteral("ENTER"));
    EXPECT_TRUE(button.icon().isNull());
}

// ---- cursor ----

TEST_F(WidgetHelpers, CursorByName)
{
    struct {
        const char* name;
        Qt::CursorShape shape;
    } cases[] = {{"busy", Qt::WaitCursor}, {"HAND", Qt::PointingHandCursor}, {"Sql", Qt::BusyCursor}};
    for (const auto& c : cases) {
        sfg_SetCursor(QString::fromLatin1(c.name));
        ASSERT_NE(QApplication::overrideCursor(), nullptr) << c.name;
        EXPECT_EQ(QApplication::overrideCursor()->shape(), c.shape) << c.name;
    }
    // An unknown name changes nothing: the busy cursor set by "Sql", the last case, stays.
    sfg_SetCursor(QStringLiteral("SPINNER"));
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    sfg_SetCursor(QStringLiteral("reset"));
    // Qt stacks override cursors, yet one reset after three names must leave none underneath.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
