/*
 * Tests what the parameter viewer puts on screen: refusal without access right 525, grid contents
 * and column headings, and the masking of credentials. Each viewer test sets up rights and session
 * data first, then calls view(), which copies the text of the four grids into the fixture for the
 * assertions that follow. The last test needs no fixture and checks the masking rule directly, by
 * parameter level and number.
 */
#include "AdminScreensTestEnv.h"

#include "core/SecretParams.h"
#include "core/SessionLoad.h"
#include "core/screens/WQM990T.h"

#include <QTableWidget>

using namespace till;
using namespace till::test;

namespace {

class ParameterViewer : public AdminScreensTest {
protected:
    // Every cell of a grid, row by row.
    static QList<QStringList> cells(const QTableWidget* grid)
    {
        QList<QStringList> out;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QStringList row;
            // QTableWidget returns null for a cell that was never filled, so such a cell reads as
            // an empty string, just like one holding blank text.
            for (int c = 0; c < grid->columnCount(); ++c)
                row << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
            out << row;
        }
        return out;
    }
    // Runs the viewer and keeps what its four grids showed.
    void view()
    {
        // The handler is registered before the viewer is started, and the grids are read only
        // inside it, while the form exists. What outlives the form is plain text.
        screens.on<TfrmWQM990T>([this](TfrmWQM990T& f) {
            shown = {cells(f.grdParams), cells(f.grdAccess), cells(f.grdSuperParams), cells(f.grdSuperAccess)};
            // The cell lists are replaced as a whole but headings are appended, so a second view()
            // in the same test would otherwise double them.
            headers.clear();
            for (const QTableWidget* g : {f.grdParams, f.grdAccess, f.grdSuperParams, f.grdSuperAccess}) {
                QStringList h;
                for (int c = 0; c < g->columnCount(); ++c)
                    h << g->horizontalHeaderItem(c)->text();
                headers << h;
            }
            f.btnClose->click();
        });
        sfg_ShowParameterViewer();
    }
    // UserCode is stored empty, so the row belongs to no particular user; branch and modCode may
    // be empty too. The name follows from the number: 59 becomes "Secret 59".
    void addParameter(const QString& branch, const QString& modCode, int no, const QString& value)
    {
        exec(QStringLiteral("INSERT INTO SysParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {demo::kCompany, branch, modCode, QStringLiteral(""), no, QStringLiteral("Secret %1").arg(no), value});
    }

    // Index 0 is parameters, 1 access, 2 supervisor parameters, 3 supervisor access; headers uses
    // the same order. This is not screens.shown, which holds the names of opened forms.
    QList<QList<QStringList>> shown;
    QList<QStringList> headers;
};

TEST_F(ParameterViewer, ARefusedAccessShowsNothing)
{
    allow(525, QStringLiteral("N"));
    view();
    EXPECT_TRUE(screens.shown.isEmpty());
    ASSERT_EQ(dialogForms(), QStringList{QStringLiteral("TfrmCMN007")});
    EXPECT_EQ(sfg_DialogLog().first().logMessage, QStringLiteral("UserGroup/User Access : [TIL] 525"));
}

TEST_F(ParameterViewer, ShowsTheListsInOrderWithDuplicatesAndEmptySupervisorGridsBeforeAnyCheck)
{
    allow(525);
    SysGlobals& g = Glob();
    // CO 1 appears twice with values 2 and 3, and both rows must survive in list order, neither
    // merged nor sorted.
    g.TillParamList = {{QStringLiteral("CO"), 1, QStringLiteral("Amount decimals"), QStringLiteral("2")},
                       {QStringLiteral("USER"), 29, QString(), QStringLiteral("Y")},
                       {QStringLiteral("CO"), 1, QStringLiteral("Amount decimals"), QStringLiteral("3")}};
    view();
    ASSERT_EQ(screens.shown, QStringList{QStringLiteral("TfrmWQM990T")});
    EXPECT_EQ(shown[0],
              (QList<QStringList>{
                  {"CO", "1", "Amount decimals", "2"}, {"USER", "29", "", "Y"}, {"CO", "1", "Amount decimals", "3"}}));
    // The single row is right 525 itself, granted above. Value comes before Name in this grid, so
    // the "Y" is third and the blank name last.
    EXPECT_EQ(shown[1], (QList<QStringList>{{"TIL", "525", "Y", ""}}));
    EXPECT_TRUE(shown[2].isEmpty());
    EXPECT_TRUE(shown[3].isEmpty());
    EXPECT_EQ(headers, (QList<QStringList>{{"Mod", "No.", "Name", "Value"},
                                           {"Mod", "No.", "Value", "Name"},
                                           {"Mod", "No.", "Name", "Value"},
                                           {"Mod", "No.", "Value"}}));

    g.SuperParamList = {{QStringLiteral("SUPER"), 3, QString(), QStringLiteral("N")}};
    // The supervisor access grid has no Name column, so the empty fourth field produces no cell.
    g.SuperAccessList = {{QStringLiteral("TIL"), 504, QStringLiteral("Y"), QString()}};
    view();
    EXPECT_EQ(shown[2], (QList<QStringList>{{"SUPER", "3", "", "N"}}));
    EXPECT_EQ(shown[3], (QList<QStringList>{{"TIL", "504", "Y"}}));
}

TEST_F(ParameterViewer, CredentialsShowMaskedAfterALoadAndNoConfigurationSecretAppears)
{
    addParameter(QStringLiteral(""), QStringLiteral(""), 59, QStringLiteral("mail-pass-59"));
    addParameter(demo::kBranch, QStringLiteral(""), 104, QStringLiteral("pin-104"));
    addParameter(demo::kBranch, QStringLiteral("SYS"), 149, QStringLiteral("portal-149"));
    addParameter(demo::kBranch, QStringLiteral("SYS"), 171, QStringLiteral("bearer-171"));
    addParameter(demo::kBranch, QStringLiteral("SYS"), 213, QStringLiteral("loyalty-213"));
    SysGlobals& g = Glob();
    g.LoginUserCode = QStringLiteral("SUPER1");
    ASSERT_TRUE(sli_LoadSession()) << g.LoginMessage.toStdString();
    // The session keeps the real value; masking applies only to what the viewer displays.
    ASSERT_EQ(sfg_GetTillParam(QStringLiteral("SYS"), 171),
              QStringLiteral("bearer-171")); // loaded for the session's use
    g.TillDb.Password = QStringLiteral("db-password");
    g.CashRecyclerPassword = QStringLiteral("recycler-password");
    g.MailSettings.Password = QStringLiteral("mail-settings-password");
    g.LoginPassword = QStringLiteral("4321");

    view();
    ASSERT_EQ(screens.shown, QStringList{QStringLiteral("TfrmWQM990T")});
    // Each masked row must be a secret one, and the total must equal the five parameters inserted
    // above, so masking too much or too little fails.
    int masked = 0;
    for (const QStringList& row : shown[0])
        if (row.at(3) == QLatin1String("****")) {
            ++masked;
            EXPECT_TRUE(sfg_IsSecretParam(row.at(0), row.at(1).toInt())) << row.join(QLatin1Char(' ')).toStdString();
        }
    EXPECT_EQ(masked, 5);
    // The search is by substring, and an empty string is contained in every cell, so each entry
    // must be non-empty, including SupervisorKeySecret, which this test does not set itself.
    const QStringList secrets{QStringLiteral("mail-pass-59"), QStringLiteral("pin-104"),
                              QStringLiteral("portal-149"),   QStringLiteral("bearer-171"),
                              QStringLiteral("loyalty-213"),  g.TillDb.Password,
                              g.CashRecyclerPassword,         g.MailSettings.Password,
                              g.SupervisorKeySecret,          g.LoginPassword};
    for (const auto& grid : shown)
        for (const QStringList& row : grid)
            for (const QString& cell : row)
                for (const QString& secret : secrets)
                    EXPECT_FALSE(cell.contains(secret)) << secret.toStdString();
}

TEST(SecretParams, MatchTheLevelWithoutRegardToCaseAndTheNumberExactly)
{
    // Case and surrounding blanks in the level are ignored, but level and number count as a pair:
    // 59 is secret for CO and not for BRANCH.
    EXPECT_TRUE(sfg_IsSecretParam(QStringLiteral("co"), 59));
    EXPECT_TRUE(sfg_IsSecretParam(QStringLiteral(" BRANCH "), 104));
    EXPECT_FALSE(sfg_IsSecretParam(QStringLiteral("BRANCH"), 59));
    EXPECT_FALSE(sfg_IsSecretParam(QStringLiteral("SYS"), 150));
    EXPECT_EQ(sfg_ShownParamValue({QStringLiteral("SYS"), 213, QString(), QStringLiteral("x")}),
              QStringLiteral("****"));
    EXPECT_EQ(sfg_ShownParamValue({QStringLiteral("SYS"), 214, QString(), QStringLiteral("x")}), QStringLiteral("x"));
}

} // namespace
