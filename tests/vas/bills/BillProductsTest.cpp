/*
 * Drives the bill product list screen against a fake switch on the local machine and checks what a
 * refresh leaves behind. Each test puts the till parameters in place, queues the switch's answers,
 * opens the screen and in most cases clicks its create button. The client then authenticates and
 * asks for the product list on one link. The outcome is read back from the STKBluProducts table,
 * the grid, the kept list file and the log of scripted dialogs. Parameters and answers have to be
 * set before the step that uses them, and the fixture's client is shared by each screen a test
 * opens.
 */
#include "core/DataUTIL.h"
#include "core/SysDialogs.h"
#include "support/FakeVasSwitch.h"
#include "support/RefusedWrites.h"
#include "support/TillTestEnv.h"
#include "vas/prepaid/BillProducts.h"
#include "vas/prepaid/screens/WQM072TI.h"

#include "support/QStringPrint.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QLineEdit>
#include <QStandardItemModel>

inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

using namespace till;
using namespace till::test;

namespace {

// Overwrites the first parameter with this code and number and appends one only when none matches.
// A test can therefore replace a value from SetUp, such as port 103, without leaving two entries
// for the same key.
void setParam(const QString& code, int no, const QString& value)
{
    for (TParameter& p : Glob().TillParamList)
        if (p.ParamCode == code && p.ParamNo == no) {
            p.ParamValue = value;
            return;
        }
    Glob().TillParamList.append(TParameter{code, no, QString(), value});
}

// Builds one Provider element from products given by position: id, name, category, region. A
// shorter list is allowed, since value() yields an empty array past the end. Nothing is escaped
// here, so a caller has to write entities itself, as the O&apos;Reilly case does.
QByteArray provider(const QByteArray& name, const QByteArray& id, const QList<QList<QByteArray>>& products)
{
    QByteArray s = "<Provider Name=\"" + name + "\"><Id>" + id + "</Id><Products>";
    for (const QList<QByteArray>& p : products)
        s += "<Product category=\"" + p.value(2) + "\" region=\"" + p.value(3) + "\"><Id>" + p.value(0) +
             "</Id><Name>" + p.value(1) + "</Name></Product>";
    return s + "</Products></Provider>";
}

QByteArray listReply(const QByteArray& providers)
{
    return FakeVasReply::make("ProductList", "0", "S-1", {{"Providers", providers}});
}

// One stored row as "provider id|provider|product id|product|category|region".
QString rowText(const TBluProduct& p)
{
    // The last three texts go in through a single arg() call, which fills their places in one
    // pass. A percent sign followed by a digit in a product name is thus not taken for the place
    // of the category or region.
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(p.ProviderID)
        .arg(p.ProviderName)
        .arg(p.ProductID)
        .arg(p.ProductName, p.Category, p.Region);
}

// Yields an empty string when no TfrmCMN001 dialog was shown, so a comparison with an expected
// code fails cleanly instead of following a null pointer.
QString lastErrorCode()
{
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    return d ? d->code : QString();
}

// The product list screen on the stock branch of company 01, its client on the fake switch.
class BillProductsTest : public TillDbTest {
protected:
    void SetUp() override
    {
        TillDbTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function. Without this check the
        // lines below would go on with a half-built environment.
        if (HasFatalFailure())
            return;
        SysGlobals& g = Glob();
        g.SessionCO = QStringLiteral("01");
        g.SessionBranch = QStringLiteral("001");
        g.StockBranch = QStringLiteral("002");
        ASSERT_TRUE(fake.listen());
        // The address has a blank on either side, so a refresh that reaches the fake switch also
        // shows that such blanks do not stop the connection.
        setParam(QStringLiteral("BRANCH"), 102, QStringLiteral(" 127.0.0.1 "));
        setParam(QStringLiteral("BRANCH"), 103, fake.portText());
        setParam(QStringLiteral("BRANCH"), 104, QStringLiteral("4321"));
        setParam(QStringLiteral("BRANCH"), 105, QStringLiteral("DEV7"));
        setParam(QStringLiteral("BRANCH"), 106, QStringLiteral("SER9"));
        client.Settings.readMs = 3000;
        QDir().mkpath(g.TempPath);
    }
    void TearDown() override
    {
        // The screen goes first, while the environment that the base class takes down is still
        // there for its destructor.
        screen.reset();
        TillDbTest::TearDown();
    }

    // Opens a fresh screen on the shared client. The new screen is built before the assignment
    // destroys the previous one, so a reference returned by an earlier call dangles once this is
    // called again.
    TfrmWQM072TI& open()
    {
        screen = std::make_unique<TfrmWQM072TI>(nullptr, client);
        screen->show();
        return *screen;
    }

    // Appends one answer for each of the two requests a refresh makes. A test that refreshes twice
    // calls this before each click.
    void answerList(const QByteArray& line)
    {
        fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::ok("Authentication", "S-1"));
        fake.byEvent["ProductList"] << FakeVasAnswer::line(line);
    }

    // An earlier list, under the stock branch.
    void storeOldList()
    {
        // ASSERT is possible here because the helper returns void, but a failure leaves only the
        // helper and the calling test runs on.
        ASSERT_TRUE(sbp_SaveProducts({{171, QStringLiteral("Old Provider"), 1, QStringLiteral("Old A"), {}, {}},
                                      {171, QStringLiteral("Old Provider"), 2, QStringLiteral("Old B"), {}, {}}}));
    }

    // Reads the table back through the product code's own reader, so the rows come in its order
    // and can be compared with the grid as they are. EXPECT is used because ASSERT cannot stand in
    // a function that returns a value.
    QStringList stored()
    {
        QList<TBluProduct> rows;
        QString error;
        EXPECT_TRUE(sbp_ReadProducts({}, rows, error)) << error;
        QStringList out;
        for (const TBluProduct& p : rows)
            out << rowText(p);
        return out;
    }

    // Joins columns 3 to 8 in the field order of rowText, which makes grid() and stored() directly
    // comparable. item() gives null for a cell that was never set, so the screen has to fill these
    // six columns even when a category or region is empty.
    QStringList grid() const
    {
        QStringList out;
        const QStandardItemModel* m = screen->qryProducts;
        for (int r = 0; r < m->rowCount(); ++r)
            out << QStringList{m->item(r, 3)->text(), m->item(r, 4)->text(), m->item(r, 5)->text(),
                               m->item(r, 6)->text(), m->item(r, 7)->text(), m->item(r, 8)->text()}
                       .join(QLatin1Char('|'));
        return out;
    }

    // A file that cannot be opened and an empty file both give an empty array, so a test should
    // compare with text that is not empty.
    static QByteArray fileText()
    {
        QFile f(sbp_ProductListFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order: the screen, then the client it refers to, then the
    // switch. Keep this order of declaration.
    FakeVasSwitch fake;
    TSysAeonSwitch client;
    std::unique_ptr<TfrmWQM072TI> screen;
};

TEST_F(BillProductsTest, RefreshSendsAuthenticationThenTheBareProductListAndDisconnects)
{
    answerList(listReply(provider("Syntell Traffic Fines", "171", {{"11", "Tshwane", "Fines", "GP"}})));
    TfrmWQM072TI& s = open();
    s.btnCreate->click();
    // This has to be ASSERT, because the lines below index both requests.
    ASSERT_EQ(fake.requests.size(), 2);
    EXPECT_TRUE(fake.requests.at(0).contains("<EventType>Authentication</EventType>"));
    EXPECT_TRUE(fake.requests.at(0).contains("<TransType>VASProducts</TransType>"));
    EXPECT_FALSE(fake.requests.at(0).contains("<Reference>"));
    // The whole request is compared byte by byte, blanks included. Its S-1 is the session id
    // handed out by the authentication answer, which shows that the client carries it over.
    EXPECT_EQ(
        fake.requests.at(1),
        QByteArray("<request> <SessionId>S-1</SessionId> <EventType>ProductList</EventType> <event/> </request>"));
    // Both requests travelled over a single connection, and the next check shows that the link was
    // released afterwards.
    EXPECT_EQ(fake.connections, 1);
    EXPECT_FALSE(client.HoldsLink());
    EXPECT_EQ(client.StatusText, QStringLiteral("Voucher List Request Successful"));
    EXPECT_EQ(s.edSessionID->text(), QStringLiteral("****"));
    EXPECT_TRUE(s.memNotes->toPlainText().contains(QStringLiteral("Voucher List Request Successful")));
    // 4321 is the value SetUp stored as parameter 104.
    EXPECT_FALSE(s.memNotes->toPlainText().contains(QStringLiteral("4321"))) << "the pin is masked in the log";
    EXPECT_TRUE(ScriptedDialogs::forms().isEmpty()) << ScriptedDialogs::forms().join(QLatin1Char(','));
    EXPECT_EQ(grid(), QStringList{QStringLiteral("171|Syntell Traffic Fines|11|Tshwane|Fines|GP")});
}

// A reply of the switch and the rows the table and the grid then hold, in the grid's order.
struct RefreshCase {
    // Becomes the suffix of the test's name through the generator below, so it may hold only
    // letters, digits and underscores and must be unique.
    const char* name;
    QByteArray providers;
    QStringList rows;
};

class BillProductsRefresh : public BillProductsTest, public ::testing::WithParamInterface<RefreshCase> {};

// The old list is stored first, so a row that survives the refresh would show up in both
// comparisons. A successful reply without products therefore has to empty the table, as two of the
// cases expect.
TEST_P(BillProductsRefresh, TheTableHoldsOneRowPerProductOfTheReply)
{
    storeOldList();
    answerList(listReply(GetParam().providers));
    TfrmWQM072TI& s = open();
    s.btnCreate->click();
    EXPECT_TRUE(ScriptedDialogs::forms().isEmpty()) << ScriptedDialogs::forms().join(QLatin1Char(','));
    EXPECT_EQ(stored(), GetParam().rows);
    EXPECT_EQ(grid(), GetParam().rows);
    // StockBranch is 002 while SessionBranch is 001, so this tells which of the two the rows are
    // filed under. With no rows the query returns nothing and the joined text is empty.
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT Branch FROM STKBluProducts")).join(QLatin1Char(',')),
              GetParam().rows.isEmpty() ? QString() : QStringLiteral("002"));
}

// Expected rows are ordered by provider name, then product name, and not by id: products 12, 11,
// 13 of the first case come back as 11 Cape Town, 13 Durban, 12 Tshwane. Providers that share a
// name each get the products of both, so ids 169 and 170 with one product apiece give 2 x 2 = 4
// rows.
INSTANTIATE_TEST_SUITE_P(
    Replies, BillProductsRefresh,
    ::testing::Values(
        RefreshCase{"SeveralProviders",
                    provider("Syntell Traffic Fines", "171",
                             {{"12", "Tshwane", "Fines", "GP"},
                              {"11", "Cape Town", "Fines", "WC"},
                              {"13", "Durban", "Fines", "KZN"}}) +
                        provider("Blu Bill Payment", "198",
                                 {{"22", "DStv", "TV", "ZA"}, {"21", "City Power", "Utilities", "GP"}}),
                    {"198|Blu Bill Payment|21|City Power|Utilities|GP", "198|Blu Bill Payment|22|DStv|TV|ZA",
                     "171|Syntell Traffic Fines|11|Cape Town|Fines|WC", "171|Syntell Traffic Fines|13|Durban|Fines|KZN",
                     "171|Syntell Traffic Fines|12|Tshwane|Fines|GP"}},
        RefreshCase{
            "Apostrophe",
            provider("Pay@ Fine Payment", "167", {{"31", "O&apos;Reilly&apos;s Fines", "Fines", "N&apos;West"}}),
            {"167|Pay@ Fine Payment|31|O'Reilly's Fines|Fines|N'West"}},
        RefreshCase{"NoProviders", "<Nothing/>", {}},
        RefreshCase{"ProviderWithoutProducts", "<Provider Name=\"Empty\"><Id>5</Id></Provider>", {}},
        RefreshCase{"TwoProvidersOfOneName",
                    provider("SAPO Account Payment", "169", {{"41", "Post A", "", ""}}) +
                        provider("SAPO Account Payment", "170", {{"42", "Post B", "", ""}}),
                    {"169|SAPO Account Payment|41|Post A||", "170|SAPO Account Payment|41|Post A||",
                     "169|SAPO Account Payment|42|Post B||", "170|SAPO Account Payment|42|Post B||"}}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

TEST_F(BillProductsTest, TheKeptFileIsTheFormattedReplyWrittenWhole)
{
    const QByteArray line = listReply(provider("Blu Bill Payment", "198", {{"21", "City Power", "Utilities", "GP"}}));
    answerList(line);
    TfrmWQM072TI& s = open();
    s.btnCreate->click();
    const QString formatted = svas_FormatXml(QString::fromLatin1(line));
    // Guards the comparisons below: if formatting left the line unchanged, they would also hold
    // for a reply kept as it was received.
    EXPECT_TRUE(formatted.contains(QLatin1Char('\n')));
    EXPECT_EQ(QString::fromUtf8(fileText()), formatted);
    EXPECT_EQ(s.memXML->toPlainText(), formatted);
}

TEST_F(BillProductsTest, ARefusedReplyLeavesTableAndFileAsTheyWere)
{
    storeOldList();
    {
        // The inner block closes the file, so its text is on disk before the refresh starts.
        QFile f(sbp_ProductListFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old list");
    }
    answerList(FakeVasReply::error("ProductList", "5", "Device not allowed", "17"));
    TfrmWQM072TI& s = open();
    const QStringList before = stored();
    s.btnCreate->click();
    EXPECT_EQ(lastErrorCode(), QStringLiteral("072TI-004"));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QStringLiteral("Transaction Error Code\rDevice not allowed"))) << d->message;
    EXPECT_EQ(d->program, QStringLiteral("WQM072TI"));
    // The button click raises this dialog, yet the routine it reports is FormShow.
    EXPECT_EQ(d->routine, QStringLiteral("FormShow"));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(fileText(), QByteArray("old list"));
    EXPECT_FALSE(client.HoldsLink());
}

// The reply is made with an empty event code in place of "0". The stored row is the proof that the
// list was accepted.
TEST_F(BillProductsTest, AReplyWithoutEventCodeCountsAsSuccess)
{
    answerList(
        FakeVasReply::make("ProductList", QByteArray(), "S-1",
                           {{"Providers", provider("Blu Bill Payment", "198", {{"21", "City Power", "", ""}})}}));
    open().btnCreate->click();
    EXPECT_EQ(stored(), QStringList{QStringLiteral("198|Blu Bill Payment|21|City Power||")});
}

// The first reply has a bad provider id. The second has a valid product 21 ahead of the bad id
// 2.5, so it also shows that no part of a list is stored when a later id fails.
TEST_F(BillProductsTest, AnIdThatIsNoWholeNumberRefusesTheListAndKeepsTheOld)
{
    storeOldList();
    const QStringList before = stored();
    for (const QByteArray& providers :
         {provider("Blu Bill Payment", "19x", {{"21", "City Power", "", ""}}),
          provider("Blu Bill Payment", "198", {{"21", "City Power", "", ""}, {"2.5", "Water", "", ""}})}) {
        // Clears the dialogs of the previous pass, so that the last message belongs to this reply.
        sfg_ClearDialogLog();
        answerList(listReply(providers));
        open().btnCreate->click();
        EXPECT_EQ(stored(), before) << providers.constData();
        ASSERT_FALSE(sfg_DialogLog().isEmpty());
        const QString said = sfg_DialogLog().last().message;
        EXPECT_TRUE(said.contains(QStringLiteral("not a whole number"))) << said;
        EXPECT_TRUE(said.contains(QStringLiteral("19x")) || said.contains(QStringLiteral("2.5"))) << said;
    }
}

TEST_F(BillProductsTest, ARefusedInsertAtTheSecondProviderKeepsTheOldListWhole)
{
    storeOldList();
    const QStringList before = stored();
    // Makes the database refuse rows of provider 198 while those of 171 are accepted. The refresh
    // then fails partway, and the removal of the old rows and any new row must be undone together.
    // The object has to stay in scope across the click.
    RefusedWrites refused(db(), QStringLiteral("STKBluProducts"), RefusedWrites::Insert,
                          QStringLiteral("NEW.ProviderID = 198"));
    ASSERT_TRUE(refused.isActive()) << refused.error();
    answerList(listReply(provider("Syntell Traffic Fines", "171", {{"11", "Tshwane", "", ""}}) +
                         provider("Blu Bill Payment", "198", {{"21", "City Power", "", ""}})));
    TfrmWQM072TI& s = open();
    s.btnCreate->click();
    EXPECT_EQ(lastErrorCode(), QStringLiteral("TIL-004"));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(grid(), before) << "the grid shows what the table holds";
}

TEST_F(BillProductsTest, ConnectAndAuthenticationFailuresNameTheirCodes)
{
    fake.byEvent["Authentication"] << FakeVasAnswer::line(FakeVasReply::error("Authentication", "3", "Bad pin", "9"));
    TfrmWQM072TI& s = open();
    s.btnCreate->click();
    EXPECT_EQ(lastErrorCode(), QStringLiteral("072TI-003"));
    // Only the authentication went out: after its refusal the product list is not asked for.
    EXPECT_EQ(fake.requests.size(), 1);
    EXPECT_FALSE(client.HoldsLink());

    setParam(QStringLiteral("BRANCH"), 103, QStringLiteral("1")); // nothing listens there
    // The changed port is tried with a new screen. This call destroys the one behind s, which must
    // not be used from here on.
    open().btnCreate->click();
    EXPECT_EQ(lastErrorCode(), QStringLiteral("072TI-002"));
    EXPECT_TRUE(
        ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message.contains(QStringLiteral("saes_Connect Error\r")))
        << ScriptedDialogs::last(QStringLiteral("TfrmCMN001"))->message;
}

// No button is clicked: the message about the port comes from opening the screen alone. The two
// stored rows are still shown, so a bad port does not keep the user from the list already held.
TEST_F(BillProductsTest, APortThatIsNoNumberIsSaidAndTheListStillShows)
{
    storeOldList();
    setParam(QStringLiteral("BRANCH"), 103, QStringLiteral("port"));
    open();
    ASSERT_FALSE(sfg_DialogLog().isEmpty());
    EXPECT_TRUE(sfg_DialogLog().first().message.contains(QStringLiteral("\"port\"")))
        << sfg_DialogLog().first().message;
    EXPECT_EQ(grid().size(), 2);
    EXPECT_TRUE(screen->isVisible());
}

} // namespace

namespace {

TEST_F(BillProductsTest, AListReplyLongerThanAnOrdinaryLineIsRead)
{
    // Each provider element below is 155 bytes long, so the forty make 6200 bytes on one line, far
    // over this limit of 200.
    client.Settings.lineMaxChars = 200;
    QByteArray providers;
    for (int i = 0; i < 40; ++i)
        providers += provider("Blu Bill Payment", "198",
                              {{QByteArray::number(100 + i), "Product " + QByteArray::number(100 + i), "", ""}});
    answerList(listReply(providers));
    open().btnCreate->click();
    EXPECT_TRUE(ScriptedDialogs::forms().isEmpty()) << ScriptedDialogs::forms().join(QLatin1Char(','));
    // Forty providers of one name each take all forty products.
    EXPECT_EQ(count(QStringLiteral("STKBluProducts")), 1600);
}

} // namespace

namespace {

TEST_F(BillProductsTest, AListThatCannotBeReadIsSaidAndTheScreenCloses)
{
    SqlBatch drop;
    // The table is dropped before the screen opens, so reading the list already fails while it is
    // being shown.
    drop.add(SqlStatement(QStringLiteral("DROP TABLE STKBluProducts")));
    ASSERT_TRUE(db().til_ExecSQL(drop, false));
    TfrmWQM072TI& s = open();
    EXPECT_EQ(lastErrorCode(), QStringLiteral("072TI-001"));
    const ShownDialog* d = ScriptedDialogs::last(QStringLiteral("TfrmCMN001"));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->message.contains(QStringLiteral("SQL Error on Table: STKBluProducts\r"))) << d->message;
    EXPECT_EQ(d->routine, QStringLiteral("BuildBrid"));
    // Lets a close that was posted during opening take effect before the screen's state is
    // checked. The fixture still owns the screen, so s stays valid after it closes.
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(s.result(), int(QDialog::Rejected));
}

} // namespace
