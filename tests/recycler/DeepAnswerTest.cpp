#include "RecyclerTestEnv.h"

#include "core/XmlLimits.h"
#include "recycler/CashRecycler.h"
#include "recycler/soap/BrueBoxPort.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace till;
using namespace till::test;

namespace {

// A SOAP answer whose body holds `levels` nested elements.
QByteArray nested(int levels, const QByteArray& name = "a")
{
    QByteArray body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    body.reserve(body.size() + levels * (2 * name.size() + 5) + 40);
    for (int i = 0; i < levels; ++i)
        body += '<' + name + '>';
    for (int i = 0; i < levels; ++i)
        body += "</" + name + '>';
    return body + "</s:Body></s:Envelope>";
}

struct ShapeCase {
    const char* name;
    QByteArray body;
    bool refused;
    const char* reason; // part of the refusal
};

class AnswerShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(AnswerShape, IsJudgedBeforeAnyTreeIsBuilt)
{
    const ShapeCase& c = GetParam();
    const TBrueBoxAnswer answer = bb_ReadAnswer(c.body);
    EXPECT_EQ(answer.refused, c.refused) << answer.parseError.toStdString();
    if (c.refused) {
        EXPECT_FALSE(answer.isXml);
        EXPECT_TRUE(answer.document.isNull());
        EXPECT_TRUE(answer.parseError.startsWith(QStringLiteral("The cash recycler")))
            << answer.parseError.toStdString();
        EXPECT_TRUE(answer.parseError.contains(QString::fromLatin1(c.reason))) << answer.parseError.toStdString();
        // Every reader of the device's answers refuses it the same way.
        TInventoryResponse inventory;
        EXPECT_FALSE(gci_ParseInventoryResponse(QString::fromUtf8(c.body), inventory));
        EXPECT_TRUE(inventory.document.isNull());
    } else {
        EXPECT_TRUE(answer.isXml) << answer.parseError.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerShape,
                         ::testing::Values(
                             // Envelope and Body are two of the levels.
                             ShapeCase{"AtTheDepthLimit", nested(kXmlMaxDepth - 2), false, ""},
                             ShapeCase{"OneLevelDeeper", nested(kXmlMaxDepth - 1), true, "deeper than 64 levels"},
                             ShapeCase{"DeepInsideTheCap", nested(149000), true, "deeper than 64 levels"},
                             ShapeCase{"FlatButLargerThanAnyAnswer",
                                       "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
                                           QByteArray(int(kBrueBoxAnswerLimit), 'x') + "</s:Body></s:Envelope>",
                                       true, "more than its replies need"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerShape, AMalformedAnswerIsNotRefusedForItsShapeButStaysUnread)
{
    const TBrueBoxAnswer answer = bb_ReadAnswer("<a><b></a>");
    EXPECT_FALSE(answer.refused);
    EXPECT_FALSE(answer.isXml);
}

class DeepAnswer : public RecyclerTest {};

// The device answers the session's opening 60,000 levels deep, over HTTPS, once a timer of the
// window's loop has ticked twice. The loop must go on ticking: a 100 ms timer ticks about once
// for every 100 ms the call took, which it cannot while a tree of the answer is being built.
TEST_F(DeepAnswer, IsRefusedAtOnceAndTheWindowsLoopKeepsTicking)
{
    FakeHttpPeer device;
    ASSERT_TRUE(device.listenHttps()) << TestAuthority::get().error.toStdString();
    device.answers << FakeHttpAnswer::held(nested(60000));
    Glob().CashRecyclerServiceAddress = device.baseUrl() + kBrueBoxEndpointPath;

    int ticks = 0;
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 2)
            device.releaseHeld();
    });
    timer.start();
    QElapsedTimer took;
    took.start();
    const bool opened = openSession();
    const qint64 ms = took.elapsed();
    timer.stop();

    EXPECT_FALSE(opened);
    EXPECT_TRUE(lastError().contains(QStringLiteral("The cash recycler's reply nests deeper than 64 levels")))
        << lastError().toStdString();
    ASSERT_EQ(device.requests.size(), 1);
    EXPECT_GE(ticks, 2);
    EXPECT_GE(ticks, ms / 100 - 2) << "the call took " << ms << " ms and the loop ticked " << ticks << " times";
}

// After a refused answer the same client goes on with the device as usual.
TEST_F(DeepAnswer, LeavesTheClientWorking)
{
    ASSERT_TRUE(openSession()) << lastError().toStdString();
    FakeHttpPeer device;
    ASSERT_TRUE(device.listenHttps());
    device.answers << FakeHttpAnswer::json(nested(5000));
    QString error;
    const auto port = GetBrueBoxPortType(false, device.baseUrl(), error);
    ASSERT_TRUE(port) << error.toStdString();
    port->authorityFile = TestAuthority::get().caFile;
    const TBrueBoxCallResult result = port->callText(QStringLiteral("GetStatus"), "<x/>");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.answered);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("The cash recycler"))) << result.error.toStdString();
    EXPECT_TRUE(gci_InventoryAsync(1, 0)) << lastError().toStdString();
}

} // namespace
