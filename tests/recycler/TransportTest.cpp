/*
 * Runs the recycler client against a fake device and checks which addresses and certificates it
 * accepts, and how a bad answer becomes a failed call. A test sets the address or authority in
 * Glob(), or queues a fault on the fake, then makes the call. The outcome is read from the
 * returned bool, from lastError() and from the requests the fake peer recorded. An empty or
 * unchanged request list shows that a refusal came before any HTTP request arrived.
 */
#include "RecyclerTestEnv.h"

#include "recycler/soap/BrueBoxPort.h"

using namespace till;
using namespace till::test;

namespace {

using Fault = FakeRecycler::Fault;

class Transport : public RecyclerTest {};

TEST_F(Transport, TheDevicesOwnAuthorityIsTrustedAndTheCardOneIsNot)
{
    ASSERT_TRUE(openSession()) << lastError().toStdString();
    ASSERT_TRUE(gci_CloseAsync());
    // The card hosts' authority file does not vouch for the device.
    Glob().CashRecyclerAuthorityFile.clear();
    Glob().CardAuthorityFile = TestAuthority::get().caFile;
    // Counted after the first open and close, so an equal count at the end means the refused open
    // sent nothing.
    const int before = fake.peer.requests.size();
    EXPECT_FALSE(openSession());
    EXPECT_FALSE(lastError().isEmpty());
    EXPECT_EQ(fake.peer.requests.size(), before);
}

TEST_F(Transport, ACertificateForAnotherHostIsRefused)
{
    FakeRecycler other;
    // The peer does listen here, so the refusal comes from the certificate's host name and not
    // from an unreachable port.
    ASSERT_TRUE(other.peer.listenHttps(FakeHttpPeer::Certificate::WrongHost));
    Glob().CashRecyclerServiceAddress = other.address();
    EXPECT_FALSE(openSession());
    EXPECT_FALSE(lastError().isEmpty());
    EXPECT_TRUE(other.peer.requests.isEmpty());
}

struct AddressCase {
    const char* name;
    const char* address;
    // Empty in the Blank row as well, because a blank address with a default host would be
    // completed to an endpoint instead of refused.
    const char* defaultHost;
    const char* reason; // part of the reason
};

class BadAddress : public Transport, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(BadAddress, IsRefusedWithAReasonAndNothingSent)
{
    const AddressCase& c = GetParam();
    Glob().CashRecyclerServiceAddress = QString::fromLatin1(c.address);
    Glob().CashRecyclerDefaultHost = QString::fromLatin1(c.defaultHost);
    EXPECT_FALSE(openSession());
    EXPECT_TRUE(lastError().contains(QString::fromLatin1(c.reason))) << lastError().toStdString();
    EXPECT_TRUE(fake.peer.requests.isEmpty());
}

// The .invalid domain is reserved and does not resolve, so the last row reaches name lookup and
// fails there on any network.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAddress,
    ::testing::Values(AddressCase{"Blank", "", "", "no address"},
                      AddressCase{"PlainHttpToTheLan", "http://192.168.1.50/axis2/services/BrueBoxService", "x",
                                  "Plain http is only allowed"},
                      AddressCase{"NotAWebAddress", "ftp://device/", "x", "Only http and https"},
                      AddressCase{"Malformed", "https://", "x", "not a valid web address"},
                      AddressCase{"UnresolvedName", "https://no-such-device.invalid/", "x", "no-such-device.invalid"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortFactory, ABlankAddressTakesTheDefaultEndpointAndWsdlModeRefuses)
{
    Glob().CashRecyclerDefaultHost = QStringLiteral("10.0.0.9");
    QString error;
    const auto port = GetBrueBoxPortType(false, QString(), error);
    ASSERT_TRUE(port) << error.toStdString();
    EXPECT_EQ(port->url, QStringLiteral("https://10.0.0.9/axis2/services/BrueBoxService"));
    EXPECT_EQ(bb_DefaultAddress(true), QStringLiteral("https://10.0.0.9/axis2/services/BrueBoxService?wsdl"));
    // WSDL mode yields no port, although bb_DefaultAddress(true) can build the ?wsdl address.
    EXPECT_FALSE(GetBrueBoxPortType(true, QString(), error));
    EXPECT_EQ(error, kBrueBoxWsdlRefused);
    // An address naming only the device takes the service's path.
    const auto bare = GetBrueBoxPortType(false, QStringLiteral("https://10.0.0.7:8443/"), error);
    ASSERT_TRUE(bare);
    // The host and port 8443 are kept; just the bare "/" is replaced by the service path.
    EXPECT_EQ(bare->url, QStringLiteral("https://10.0.0.7:8443/axis2/services/BrueBoxService"));
    // A plain TEST has no fixture to restore the default host set above, so it is reset by hand.
    sfg_ResetGlobals();
}

// The counterpart of the PlainHttpToTheLan row: the same scheme is accepted when the host is this
// machine.
TEST_F(Transport, PlainHttpToThisMachineIsAllowed)
{
    FakeRecycler local;
    ASSERT_TRUE(local.listenHttp());
    Glob().CashRecyclerServiceAddress = local.address();
    EXPECT_TRUE(openSession()) << lastError().toStdString();
    EXPECT_EQ(local.operations(), QStringList{QStringLiteral("OpenOperation")});
}

struct FaultCase {
    const char* name;
    Fault fault;
    const char* reason; // part of gci_LastError
};

class BadAnswers : public Transport, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BadAnswers, FailTheCallWithAReasonAndLeaveTheClientWorking)
{
    const FaultCase& c = GetParam();
    ASSERT_TRUE(openSession());
    // One fault is queued, for the first inventory call; the second call then gets a normal
    // answer.
    fake.faults[QStringLiteral("InventoryOperation")] = {c.fault};
    EXPECT_FALSE(gci_InventoryAsync(1, 0));
    EXPECT_TRUE(lastError().contains(QString::fromLatin1(c.reason))) << lastError().toStdString();
    // A failed call leaves no response behind, so a caller cannot mistake an earlier inventory for
    // the current one.
    EXPECT_FALSE(gci().gci_InventoryResponse);
    // The next call is answered as usual.
    EXPECT_TRUE(gci_InventoryAsync(1, 0)) << lastError().toStdString();
}

// A hang-up and a cut reply give the same reason as silence. WrongType is well-formed XML and
// fails later, when a member is read as a number.
INSTANTIATE_TEST_SUITE_P(Faults, BadAnswers,
                         ::testing::Values(FaultCase{"SoapFault", Fault::SoapFault, "Device busy"},
                                           FaultCase{"Http500", Fault::Http500, "HTTP 500"},
                                           FaultCase{"HangUp", Fault::Close, "did not answer"},
                                           FaultCase{"Cut", Fault::Cut, "did not answer"},
                                           FaultCase{"Malformed", Fault::Malformed, "not readable XML"},
                                           FaultCase{"Oversized", Fault::Oversized, "longer than"},
                                           FaultCase{"WrongType", Fault::WrongType, "not a number"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Transport, AGzipReplyIsRead)
{
    ASSERT_TRUE(openSession());
    fake.faults[QStringLiteral("InventoryOperation")] = {Fault::Gzip};
    ASSERT_TRUE(gci_InventoryAsync(1, 0)) << lastError().toStdString();
    EXPECT_EQ(gci_DispensableCents(gci().gci_InventoryResponse), FakeRecycler::totalOf(fake.stock));
}

TEST_F(Transport, ASilentDeviceIsBounded)
{
    ASSERT_TRUE(openSession());
    // Cuts the wait to 1.5 seconds, since a silent device ends the call by timeout alone.
    client.callTimeoutMs = 1500;
    fake.faults[QStringLiteral("GetStatus")] = {Fault::Silence};
    EXPECT_FALSE(gci_GetStatusAsync(1, QStringLiteral("N"), QStringLiteral("N"), 0));
    EXPECT_TRUE(lastError().contains(QStringLiteral("did not answer"))) << lastError().toStdString();
}

} // namespace
