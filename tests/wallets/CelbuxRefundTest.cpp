/*
 * Runs the Celbux refund screen against the fake service and checks how a refund is routed,
 * confirmed, stored, released or reversed. The hook installed in SetUp picks the refund type,
 * types the number and clicks, unless a test supplies onRefund; refund() queues the cashier's
 * answer and runs the screen. The type selects the request: by transaction goes to refund with a
 * TID, by voucher to refund2 with a VoucherNo. Either is then settled through confirm, whose
 * Amount of -1 accepts and 0 releases.
 */
#include "support/RefusedWrites.h"
#include "wallets/CelbuxTestEnv.h"
#include "wallets/screens/WalletScreens.h"
#include "wallets/wallet/screens/WQM006TA.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace till;
using namespace till::test;

namespace {

// Fixture for the refund screen. The type, the typed text and onRefund must be set before refund()
// is called, because the hook reads them while the screen is up.
class CelbuxRefund : public CelbuxDbTest {
protected:
    void SetUp() override
    {
        CelbuxDbTest::SetUp();
        if (HasFatalFailure())
            return;
        // The current document is made a cash return before the screen opens, matching the POSCSR
        // that refund() passes.
        TDocHeaderGroup& h = CurrentDocument().Header;
        h.TxTp = QStringLiteral("POSCSR");
        h.TxTpDesc = QStringLiteral("CASH RETURN");
        onScreen = [this](QDialog& d) {
            auto* f = qobject_cast<TfrmWQM006TA*>(&d);
            ASSERT_TRUE(f);
            // Read before a type is chosen, so it holds the screen's own default.
            shownType = f->cmbRefundType->currentText();
            if (onRefund) {
                onRefund(*f);
                return;
            }
            if (!type.isEmpty()) {
                // The list items begin with the type letter, so "T" or "V" is enough to find one.
                // A missing item gives -1, which must not be passed on as an index.
                const int index = f->cmbRefundType->findText(type, Qt::MatchStartsWith);
                ASSERT_GE(index, 0);
                f->cmbRefundType->setCurrentIndex(index);
                // Setting the index in code does not emit activated in Qt, which is kept for
                // choices by the user. It is emitted by hand so that the screen reacts as to a
                // cashier, and the labels are read after it because they depend on the type.
                emit f->cmbRefundType->activated(index);
                shownPrompt = f->lblVouucherNo->text();
                shownPrefix = f->lblPrefix->text();
            }
            QTest::keyClicks(f->edVoucherNo, typed);
            f->btnRefundNow->click();
        };
    }
    // Queues the answer before the run, as the question is asked inside it. The default of 45.5 is
    // sent as "4550" cents.
    TWalletAnswer refund(double amount = 45.5, bool yes = true)
    {
        dialogs.answerNext(yes);
        return swl_RunCelbuxRefund(QStringLiteral("POSCSR"), amount);
    }
    std::function<void(TfrmWQM006TA&)> onRefund;
    QString type; // the list item to choose ("T", "V"); empty: left as shown
    QString typed = QStringLiteral("1234");
    QString shownType, shownPrompt, shownPrefix;
};

// One way through the refund screen: what is chosen and typed, which request and member carry it,
// and the labels expected. Prompt and prefix are compared just where a type is chosen.
struct RouteCase {
    const char* name;
    const char* type;
    const char* typed;
    const char* path;
    const char* member; // where the text travels
    const char* sent;
    const char* prompt;
    const char* prefix;
};

class CelbuxRefundRoute : public CelbuxRefund, public ::testing::WithParamInterface<RouteCase> {};

// Follows the text from the field to the request and into VoucherNo. That column takes a
// transaction id as well as a voucher number, so both kinds of refund can be traced from the row.
TEST_P(CelbuxRefundRoute, SendsByTypeWithThePrefixOnlyForVouchersAndTheTextAsTyped)
{
    const RouteCase& rc = GetParam();
    type = QString::fromLatin1(rc.type);
    typed = QString::fromUtf8(rc.typed);
    ASSERT_EQ(refund().xReturn, QStringLiteral("OK"));
    EXPECT_EQ(shownType, QStringLiteral("V - Voucher Nnumber"));
    if (!type.isEmpty()) {
        EXPECT_EQ(shownPrompt, QString::fromUtf8(rc.prompt));
        EXPECT_EQ(shownPrefix, QString::fromUtf8(rc.prefix));
    }
    EXPECT_EQ(service.paths(), (QStringList{QString::fromLatin1(rc.path), QStringLiteral("confirm")}));
    const QJsonObject body = service.body(QString::fromLatin1(rc.path));
    EXPECT_EQ(body.value(QLatin1String(rc.member)).toString(), QString::fromUtf8(rc.sent));
    EXPECT_EQ(body.value(QStringLiteral("Amount")).toString(), QStringLiteral("4550"));
    if (QLatin1String(rc.path) == QLatin1String("refund")) {
        // An absent member also reads as an empty string, so this accepts OldReference left out or
        // sent empty.
        EXPECT_EQ(body.value(QStringLiteral("OldReference")).toString(), QString());
    }
    // The card-number column keeps only what the card rule lets through; the voucher column keeps it whole.
    EXPECT_EQ(walletRows(QStringLiteral("VoucherNo")), QStringList{QString::fromUtf8(rc.sent)});
}

// Unlike a payment, a refund keeps the blanks: " 12 " becomes "CBX- 12 ", and " 98765 " goes out
// unchanged as a TID. The prefix is added for vouchers that lack it, so CBX-77 stays as it is.
// ByVoucherAsShown chooses nothing and shows that the default takes the voucher route.
INSTANTIATE_TEST_SUITE_P(Types, CelbuxRefundRoute,
                         ::testing::Values(RouteCase{"ByTransaction", "T", "98765", "refund", "TID", "98765",
                                                     "Enter Celbux Transaction #Id", ""},
                                           RouteCase{"ByVoucher", "V", "1234", "refund2", "VoucherNo", "CBX-1234",
                                                     "Enter Celbux Voucher Number", " CBX - "},
                                           RouteCase{"ByVoucherAsShown", "", "1234", "refund2", "VoucherNo", "CBX-1234",
                                                     "", ""},
                                           RouteCase{"TransactionUntrimmed", "T", " 98765 ", "refund", "TID", " 98765 ",
                                                     "Enter Celbux Transaction #Id", ""},
                                           RouteCase{"VoucherUntrimmed", "V", " 12 ", "refund2", "VoucherNo",
                                                     "CBX- 12 ", "Enter Celbux Voucher Number", " CBX - "},
                                           RouteCase{"VoucherPrefixed", "V", "CBX-77", "refund2", "VoucherNo", "CBX-77",
                                                     "Enter Celbux Voucher Number", " CBX - "}),
                         [](const ::testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

TEST_F(CelbuxRefund, AnAcceptedRefundIsOneWLRowOfItsReplyWithItsInFlightRecordApprovedUntilTheSaleIsStored)
{
    int inFlightAtRefund = -1;
    // Looks at the record while the refund request is being served, since it has to exist before
    // the service can act on it. The start value of -1 would reveal a request that never came.
    service.onRequest = [&](const QString& path, const FakeHttpRequest&) {
        if (path == QLatin1String("refund2"))
            inFlightAtRefund = inFlight();
    };
    ASSERT_EQ(refund().xReturn, QStringLiteral("OK"));
    EXPECT_EQ(inFlightAtRefund, 1);
    // Kept, approved with the service's TID, until the sale holding the row is stored.
    EXPECT_EQ(
        column(QStringLiteral("SELECT Status || ' ' || TempDocNo || ' ' || TransactionID FROM SysInFlightRequests")),
        QStringList{kInFlightApproved + QStringLiteral(" T0001 5001")});
    // No type was set, so the voucher route is in use. Its reference must end up in CCRRN of the
    // stored row, not that of the confirmation.
    const QString reference = service.body(QStringLiteral("refund2")).value(QStringLiteral("Reference")).toString();
    EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("Amount")).toInt(99), -1);
    EXPECT_EQ(service.body(QStringLiteral("confirm")).value(QStringLiteral("TID")).toString(), QStringLiteral("5001"));
    EXPECT_EQ(
        walletRows(QStringLiteral("PayCode || '|' || CardType || '|' || VoucherNo || '|' || CCSessionID || '|' || "
                                  "CCRRN || '|' || CCMerchantID || '|' || CCMerchantRef || '|' || DocNo")),
        QStringList{QStringLiteral("WL|Celbux|CBX-1234|5001|%1|ST-9|MEID-4|T0001").arg(reference)});
    EXPECT_DOUBLE_EQ(column(QStringLiteral("SELECT Amount FROM TempPayments")).value(0).toDouble(), 45.5);
    EXPECT_TRUE(walletRows(QStringLiteral("Response")).value(0).contains(QStringLiteral("\"TID\":\"5001\"")));
    EXPECT_TRUE(shownText(kRefundSuccessful));
    EXPECT_TRUE(logFiles().isEmpty());
}

struct RefusalCase {
    const char* name;
    const char* type;
    const char* code;
};
class CelbuxRefundRefusal : public CelbuxRefund, public ::testing::WithParamInterface<RefusalCase> {};

// After a refused refund the confirm request is the release, with Amount 0 and the refund's
// reference in OldReference. No row, no open record and no slip may remain; a refused payment, by
// contrast, does print one.
TEST_P(CelbuxRefundRefusal, ShowsTheErrorThenReleasesWithTheRefundsReferenceAndLogsUnderIt)
{
    type = QString::fromLatin1(GetParam().type);
    const QString path = type == QLatin1String("T") ? QStringLiteral("refund") : QStringLiteral("refund2");
    service.script(path, FakeWalletService::refused(-6, QStringLiteral("bad TID")));
    // Set when the release arrives, by looking for the error dialog at that moment. It proves the
    // order, which the dialogs and requests left after the run could not show, and stays false if
    // no release is sent.
    bool errorBeforeRelease = false;
    service.onRequest = [&](const QString& p, const FakeHttpRequest&) {
        if (p == QLatin1String("confirm"))
            errorBeforeRelease = shownCode(QString::fromLatin1(GetParam().code)) != nullptr;
    };
    EXPECT_EQ(refund().xReturn, QStringLiteral("FAILED"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(errorBeforeRelease);
    const ShownDialog* error = shownCode(QString::fromLatin1(GetParam().code));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("\n") + TSysCelbuxAPI::StatusCodeToMessage(-6));
    EXPECT_EQ(error->program, QStringLiteral("WQM006TA"));
    const QString reference = service.body(path).value(QStringLiteral("Reference")).toString();
    const QJsonObject release = service.body(QStringLiteral("confirm"));
    EXPECT_EQ(release.value(QStringLiteral("OldReference")).toString(), reference);
    EXPECT_EQ(release.value(QStringLiteral("Amount")).toInt(99), 0);
    EXPECT_EQ(logFiles(), QStringList{QStringLiteral("cbRefund") + reference + QStringLiteral(".log")});
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_EQ(inFlight(), 0);
    EXPECT_TRUE(printer.settledJobs().isEmpty());
}

// The two routes report under separate codes, so the code alone tells which kind of refund was
// refused.
INSTANTIATE_TEST_SUITE_P(Types, CelbuxRefundRefusal,
                         ::testing::Values(RefusalCase{"ByTransaction", "T", "006AT-001"},
                                           RefusalCase{"ByVoucher", "V", "006AT-002"}),
                         [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST_F(CelbuxRefund, ARefusedConfirmationIsReportedWithNoRowAndReleasedAsCelbuxHasItOpen)
{
    // Just the first confirm is refused. Celbux is then asked through payment, and the confirm at
    // index 1 releases the refund it still has open.
    service.script(QStringLiteral("confirm"), FakeWalletService::refused(-7, QStringLiteral("general")));
    EXPECT_EQ(refund().xReturn, QStringLiteral("FAILED"));
    const ShownDialog* error = shownCode(QStringLiteral("006AT-003"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QStringLiteral("\n") + TSysCelbuxAPI::StatusCodeToMessage(-7) + kConfirmNotTaken);
    const QString reference = service.body(QStringLiteral("refund2")).value(QStringLiteral("Reference")).toString();
    // The reply echoed the reference: the log is named after it.
    EXPECT_EQ(logFiles(), QStringList{QStringLiteral("cbRefund") + reference + QStringLiteral(".log")});
    EXPECT_TRUE(walletRows(QStringLiteral("RecID")).isEmpty());
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("refund2"), QStringLiteral("confirm"),
                                            QStringLiteral("payment"), QStringLiteral("confirm")}));
    EXPECT_EQ(service.body(QStringLiteral("confirm"), 1).value(QStringLiteral("Amount")).toInt(99), 0);
    EXPECT_EQ(inFlight(), 0);
}

// The refund was already confirmed when the insert fails, so a release is no longer enough: it is
// reversed, and the second confirm belongs to that reversal. The record may go because the service
// answered both.
TEST_F(CelbuxRefund, ARowTheDatabaseRefusesIsReversedAtTheService)
{
    RefusedWrites refused(db(), QStringLiteral("TempPayments"), RefusedWrites::Insert);
    ASSERT_TRUE(refused.isActive());
    EXPECT_EQ(refund().xReturn, QStringLiteral("FAILED"));
    EXPECT_EQ(service.paths(), (QStringList{QStringLiteral("refund2"), QStringLiteral("confirm"),
                                            QStringLiteral("reverse"), QStringLiteral("confirm")}));
    EXPECT_TRUE(shownCode(QStringLiteral("006AT-004")));
    refused.remove();
    EXPECT_EQ(count(QStringLiteral("TempPayments")), 0);
    EXPECT_EQ(inFlight(), 0);
}

TEST_F(CelbuxRefund, AnEmptyEntrySendsNothingAndNoThenEscCancels)
{
    // One No is queued for two attempts. The click with an empty field must not use it up, so that
    // it is still there when F10 asks about the typed number.
    onRefund = [](TfrmWQM006TA& f) {
        f.btnRefundNow->click();
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(Glob().StatusPanelTexts[0].Text, kEnterVoucherNumber);
        QTest::keyClicks(f.edVoucherNo, QStringLiteral("1234"));
        QTest::keyClick(f.edVoucherNo, Qt::Key_F10);
        EXPECT_EQ(f.xReturn, QStringLiteral("CANCEL"));
        EXPECT_TRUE(f.isVisible());
        QTest::keyClick(f.edVoucherNo, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
    };
    EXPECT_EQ(refund(45.5, false).xReturn, QStringLiteral("CANCEL"));
    EXPECT_TRUE(service.peer.requests.isEmpty());
    int asked = 0;
    // Counts the question in the dialog log. Two would mean that the empty entry was put to the
    // cashier as well.
    for (const ShownDialog& d : sfg_DialogLog())
        asked += d.message.contains(QStringLiteral("Process celbux voucher refund?")) ? 1 : 0;
    // Only the entry with a number was asked about.
    EXPECT_EQ(asked, 1);
}

// Although a transaction id is sent with its blanks, blanks alone still count as no entry. The
// status text names the transaction id here rather than the voucher number, so it follows the
// chosen type.
TEST_F(CelbuxRefund, AnEmptyTransactionIdSaysSo)
{
    type = QStringLiteral("T");
    typed = QStringLiteral("  ");
    EXPECT_EQ(refund().xReturn, QStringLiteral("START"));
    EXPECT_TRUE(service.peer.requests.isEmpty());
    EXPECT_EQ(Glob().StatusPanelTexts[0].Text, kEnterTransactionId);
}

} // namespace
