/*
 * Drives a prepaid sale from start to finish inside a test, with the till's own sale flow, ledger
 * and tender run against a scripted switch and a capture printer. SetUp prepares the till,
 * makeFlow builds a sale flow whose hooks lead back into the fixture, and sellLine carries one
 * working line to the switch and reports the result to the flow. Tests steer a run through fixture
 * fields such as amounts, cash and supervisorAnswer, and read counters and logs afterwards. Switch
 * answers are queued with answerSold or answerRefused, which use the same event name that sellLine
 * sends.
 */
#pragma once
#include "core/DataUTIL.h"
#include "core/SupervisorAuth.h"
#include "core/SysFuncGen.h"
#include "documents/CurrentDocument.h"
#include "print/SysRawPrint.h"
#include "stock/StockTestEnv.h"
#include "support/CapturePrinter.h"
#include "support/EscPosReader.h"
#include "support/FakeVasSwitch.h"
#include "tender/Tender.h"
#include "tilldb/DemoData.h"
#include "vas/prepaid/flow/VasLedger.h"
#include "vas/prepaid/flow/VasSaleFlow.h"
#include "vas/prepaid/switch/VasClients.h"

#include <QSqlRecord>
#include <iostream>

#include "support/QStringPrint.h"

// Failure messages stream texts as they stand.
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }

namespace till::test {

// Returns string literals, so the pointer stays valid for the whole run; "?" is reached only by a
// value outside the four versions.
inline const char* versionName(TVasVersion v)
{
    switch (v) {
    case TVasVersion::A:
        return "A";
    case TVasVersion::B:
        return "B";
    case TVasVersion::C:
        return "C";
    case TVasVersion::D:
        return "D";
    }
    return "?";
}

// Hands back a policy by value, so makeFlow can change its copy for one flow. A value outside the
// four versions gives a default-constructed policy.
inline TVasSalePolicy policyOf(TVasVersion v)
{
    switch (v) {
    case TVasVersion::A:
        return TVasSalePolicy::versionA();
    case TVasVersion::B:
        return TVasSalePolicy::versionB();
    case TVasVersion::C:
        return TVasSalePolicy::versionC();
    case TVasVersion::D:
        return TVasSalePolicy::versionD();
    }
    return {};
}

// The demo till trading today under CASHIER1, the value-added-service item "AIRTIME" (BRANCH
// 107, VAT 15 %), a capture printer as slip printer and a fake switch on 127.0.0.1. Each
// version's screen is a scripted Call_Requests: one selling request per working line through
// the voucher client and the ledger, the switch's answer written into the line.
class VasSaleTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // here before building on a half-prepared environment.
        if (HasFatalFailure())
            return;
        QString error;
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown, which must therefore cope with a flow that was never made.
        ASSERT_TRUE(demo::openDemoTillForToday(db(), &error)) << error.toStdString();
        SysGlobals& g = Glob();
        g.PoleDisplayMode = QStringLiteral("N");
        setParam(QStringLiteral("BRANCH"), 107, QStringLiteral("AIRTIME"));
        setParam(QStringLiteral("BRANCH"), 62, QStringLiteral("N"));
        setParam(QStringLiteral("BRANCH"), 70, QStringLiteral("N"));
        setParam(QStringLiteral("CO"), 3, QStringLiteral("A"));
        setParam(QStringLiteral("USER"), 68, QStringLiteral("Y"));
        // The inclusive costs are the exclusive ones plus 15 %: 5.5 gives 6.33 and 6.5 gives 7.48.
        // Last and average cost differ, so a test can tell which of them was used.
        addItem(QStringLiteral("AIRTIME"), QString(),
                {{"Description1", "Prepaid airtime"},
                 {"StockType", "M"},
                 {"LastCostExcl", 5.5},
                 {"LastCostIncl", 6.33},
                 {"AvgCostExcl", 6.5},
                 {"AvgCostIncl", 7.48},
                 {"MiscGP", 0}});
        ASSERT_TRUE(printer.isListening());
        RawPrintTimeouts t;
        t.connectMs = 2000;
        t.sendMs = 2000;
        t.closeWaitMs = 1000;
        sp_SetDefaultPrintTimeouts(t);
        g.SessionPrinter = printer.destination();
        // Listening comes first because the client is given the fake's port just below.
        ASSERT_TRUE(fake.listen());
        client.Host = QStringLiteral("127.0.0.1");
        client.Port = fake.portText();
        // An empty function, so a pause requested through this hook takes no time.
        client.Pause = [](int) {};
        TVasPoleTimers::setDrivenByHand(true);
        TVasPoleTimers::stop();
        // The answer is read when the hook is called, so a test may change supervisorAnswer after
        // SetUp. Only "OK" puts a supervisor name into DocBufStr[0]; any other answer leaves that
        // buffer as it was.
        ssv_SetSupervisorScreenHook([this](const QString&, const QString&, int, const QString&, const QString&) {
            ++supervisorAsks;
            if (supervisorAnswer == QLatin1String("OK"))
                Glob().DocBufStr[0] = QStringLiteral("SUPER1");
            return supervisorAnswer;
        });
    }
    // The dialogs are printed only for a failed test, to show what the till reported. The flow is
    // destroyed before the base TearDown, while the environment it worked in still stands;
    // resetting an empty pointer does no harm.
    void TearDown() override
    {
        if (HasFailure())
            for (const ShownDialog& d : sfg_DialogLog())
                std::cerr << "  dialog " << d.form.toStdString() << " " << d.code.toStdString() << " "
                          << d.message.simplified().toStdString() << "\n";
        flow.reset();
        TVasPoleTimers::stop();
        StockTest::TearDown();
    }

    // ---- the screen of a version ----

    // The sale's rows: version A sells each amount as one voucher line.
    QList<double> amounts{10.00};
    QString tenderAnswer; // a scripted tender answer instead of the tender unit
    std::function<void()> beforeTender;
    double cash = -1; // the cash typed; below 0: the total
    int tenders = 0;
    int callRequests = 0;

    // Stands in for the cashier at the tender screen. beforeTender runs first, so it also takes
    // effect when tenderAnswer is scripted. An empty tenderAnswer means the real tender unit is
    // used, so an empty answer cannot be scripted here.
    QString tender()
    {
        ++tenders;
        if (beforeTender)
            beforeTender();
        if (!tenderAnswer.isEmpty())
            return tenderAnswer;
        TTender t;
        t.show();
        // The total is read at this point, after beforeTender, so a change made there to the
        // header is picked up. A cash value of 0 is typed as zero; only a negative one stands for
        // the total.
        t.setAmount(TenderField::Cash, cash < 0 ? CurrentDocument().Header.TotalIncl : cash);
        t.leaveField(TenderField::Cash, true);
        t.accept();
        return t.xReturn;
    }

    // This name ties three places together: the request sent, the key under which the fake's
    // answers are queued, and the comparison of the reply in sellLine. Changing it in one place
    // alone would break the match.
    static QString eventOf(TVasVersion v)
    {
        switch (v) {
        case TVasVersion::A:
            return QStringLiteral("GetVoucher");
        case TVasVersion::B:
            return QStringLiteral("SyntellConfirm");
        case TVasVersion::C:
            return QStringLiteral("DoBundleTopup");
        case TVasVersion::D:
            return QStringLiteral("SoldVoucher");
        }
        return {};
    }

    // Call_Requests: connect, one selling request, disconnect, the answer into the line.
    bool sellLine(TVasSaleFlow& f, const QSqlRecord& line)
    {
        ++callRequests;
        // Nothing has been sent yet, so the line is refused without a ledger entry.
        if (!client.Connect())
            return f.LineRefused(line, TVasStep::Connect, client.StatusText);
        // RecID tells lines of the same sale apart: a TempDocNo of T5 and a RecID of 12 give
        // "-T5-12".
        const QString reference =
            QStringLiteral("-") + f.TempDocNo + QStringLiteral("-") + line.value(QStringLiteral("RecID")).toString();
        const double amount = line.value(QStringLiteral("LineTotalIncl")).toDouble();
        TVasRequest request;
        request.lead = TVasRequest::Lead::SessionId;
        request.sessionId = QStringLiteral("S-1001");
        request.eventType = eventOf(f.policy().Version);
        request.elements = {TVasElement::of(QStringLiteral("Reference"), reference),
                            TVasElement::of(QStringLiteral("Amount"), svas_FormatAmount(amount))};
        TVasExchange step;
        TVasLedgerEntry entry;
        const TVasLedgerOutcome outcome =
            f.Sell(client, line, request.eventType, reference, amount, request, step, &entry);
        // Taken before Disconnect, so the text describes the request whatever disconnecting does
        // to the client. The exchange's own reason goes before the client's status.
        const QString status = step.reason.isEmpty() ? client.StatusText : step.reason;
        client.Disconnect();
        if (outcome != TVasLedgerOutcome::Answered)
            return f.LineRefused(line, TVasStep::Request, status);
        QString answered;
        step.reply.text(vaspath::EventType, answered);
        // Checked before the success code, so a success meant for another event cannot mark this
        // line as sold. The line is reported as unanswered rather than refused, together with its
        // ledger entry.
        if (answered != request.eventType)
            return f.LineUnanswered(line, TVasStep::Request, QStringLiteral("The reply answers another request"),
                                    entry);
        int last = 0;
        const TVasSuccess success = svas_TestSuccess(step.reply, TVasSuccessRule::TextMissingFails, last);
        if (!success.ok) {
            QString text;
            step.reply.text(vaspath::ErrorText, text);
            // Here the switch did answer, so the ledger entry goes along with the refusal, unlike
            // the two refusals above.
            return f.LineRefused(line, TVasStep::Request, text, &entry);
        }
        QString transRef, voucherRef;
        step.reply.text(QStringLiteral("//response/data/TransRef"), transRef);
        step.reply.text(QStringLiteral("//response/data/Ref"), voucherRef);
        // Only built here; LineSold receives it together with the ledger entry. RecID limits the
        // change to this working line.
        SqlStatement update(
            QStringLiteral("UPDATE TempDetails SET Text1 = ?, Text3 = ?, Text4 = ?, AuthoriseCode = ? "
                           "WHERE RecID = ?"),
            {QStringLiteral("S-1001"), reference, transRef, voucherRef, line.value(QStringLiteral("RecID"))});
        return f.LineSold(entry, update, transRef + QLatin1Char('/') + voucherRef);
    }

    // Replaces any earlier flow, so a reference from a previous call is no longer valid; the new
    // one lasts until the next call or TearDown. The hooks read amounts when called, so a test may
    // still change them afterwards, while the version is fixed here.
    TVasSaleFlow& makeFlow(TVasVersion v)
    {
        TVasSaleHooks hooks;
        hooks.SaleTotal = [this] {
            double t = 0;
            for (double a : amounts)
                t += a;
            return t;
        };
        hooks.Lines = [this, v] {
            QList<TVasSaleLine> rows;
            // One row per amount. For 10.00 the VAT is 10 - 10 / 1.15 = 1.30, the inclusive cost
            // 9.50, the exclusive cost 8.26 and the commission 0.50.
            if (v == TVasVersion::A) {
                for (int i = 0; i < amounts.size(); ++i) {
                    TVasSaleLine l;
                    l.Description = QStringLiteral("Vodacom R%1").arg(amounts[i]);
                    l.Amount = amounts[i];
                    l.VAT = sfg_RoundValue(2, amounts[i] - amounts[i] / 1.15);
                    l.CostIncl = sfg_RoundValue(2, amounts[i] * 0.95);
                    l.CostExcl = sfg_RoundValue(2, l.CostIncl / 1.15);
                    l.Commission = sfg_RoundValue(2, amounts[i] * 0.05);
                    l.ProductCode = QStringLiteral("VOD%1").arg(i + 1);
                    l.Manufacturer = QStringLiteral("Vodacom");
                    rows << l;
                }
                return rows;
            }
            // The other versions sell all amounts as a single row: 10 and 20 become one line of
            // 30. Only version C carries VAT, here 3.91; B and D have none.
            TVasSaleLine l;
            l.Description =
                v == TVasVersion::B ? QStringLiteral("Syntell - Traffic Fine") : QStringLiteral("Prepaid service");
            double total = 0;
            for (double a : amounts)
                total += a;
            l.Amount = total;
            l.VAT = v == TVasVersion::C ? sfg_RoundValue(2, total - total / 1.15) : 0;
            l.ProductCode = QStringLiteral("P1");
            rows << l;
            return rows;
        };
        hooks.FillHeader = [v] {
            TCurrentDocument& doc = CurrentDocument();
            switch (v) {
            case TVasVersion::A:
                doc.Header.UField1 = QStringLiteral("BluLabel Vouchers");
                doc.Header.UField4 = QStringLiteral("Pinned");
                break;
            case TVasVersion::B:
                doc.Header.Reference = QStringLiteral("NOTICE-123");
                doc.Header.UField1 = QStringLiteral("Traffic Fine");
                doc.Header.UField4 = QStringLiteral("BillPayment");
                doc.BluPayment.ProviderID = QStringLiteral("SYN");
                doc.BluPayment.ProductID = QStringLiteral("FINE");
                doc.BluPayment.AccountNo = QStringLiteral("NOTICE-123");
                // A fixed figure that equals the default amounts; it does not follow when a test
                // changes them.
                doc.BluPayment.AmountDue = 10;
                break;
            case TVasVersion::C:
                doc.Header.UField1 = QStringLiteral("BluLabel Direct Top-up");
                doc.Header.UField4 = QStringLiteral("Pinless");
                break;
            case TVasVersion::D:
                doc.Header.UField1 = QStringLiteral("Electricity");
                doc.Header.UField4 = QStringLiteral("Electricity");
                doc.BluPayment.ProviderID = QStringLiteral("ESKOM");
                doc.BluPayment.AccountNo = QStringLiteral("04040404040");
                break;
            }
        };
        hooks.Call_Requests = [this](TVasSaleFlow& f, const QSqlRecord& line) { return sellLine(f, line); };
        hooks.RunTender = [this] { return tender(); };
        hooks.ReEnableProcess = [this] { ++reEnabled; };
        hooks.Log = [this](const QString& text, int) { logLines << text; };
        // Both hooks write to one list, so a test can check the order and pairing of start and end
        // as well as their number.
        hooks.RequestsStarting = [this] { requestWindow << QStringLiteral("start"); };
        hooks.RequestsEnded = [this] { requestWindow << QStringLiteral("end"); };
        TVasSalePolicy policy = policyOf(v);
        // The counter lives inside the lambda, so numbering begins at "302A-1" again for each flow
        // made.
        if (v == TVasVersion::C)
            policy.NextNumber = [n = 0]() mutable { return QStringLiteral("302A-%1").arg(++n); };
        flow = std::make_unique<TVasSaleFlow>(policy, hooks);
        return *flow;
    }

    // The switch answers every request of the event: sold, or refused.
    void answerSold(TVasVersion v, int times = 1)
    {
        // Answers are appended, so repeated calls queue up behind each other. TransRef counts from
        // TR-1 within a call and starts over with the next; the first line sold then reports
        // "TR-1/V-9".
        for (int i = 0; i < times; ++i)
            fake.byEvent[eventOf(v).toLatin1()] << FakeVasAnswer::line(
                FakeVasReply::make(eventOf(v).toLatin1(), "0", "S-1001",
                                   {{"TransRef", "TR-" + QByteArray::number(i + 1)}, {"Ref", "V-9"}}));
    }
    // The reply is made with the event name the request uses, so that sellLine gets past its event
    // comparison and the refusal is decided by the success test.
    void answerRefused(TVasVersion v)
    {
        fake.byEvent[eventOf(v).toLatin1()]
            << FakeVasAnswer::line(FakeVasReply::error(eventOf(v).toLatin1(), "1", "Product out of stock", "E12"));
    }

    // Reads the first value of the result as a number. -1 means no row came back, which keeps it
    // apart from a count of 0.
    int rows(const QString& sql, std::initializer_list<QVariant> values = {})
    {
        const QStringList v = column(sql, values);
        return v.isEmpty() ? -1 : v.first().toInt();
    }
    QList<TVasLedgerRow> ledger()
    {
        QList<TVasLedgerRow> r;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_TRUE(svl_ReadRows(r)) << Glob().LastErrorText;
        return r;
    }
    static QStringList codes()
    {
        QStringList c;
        for (const ShownDialog& d : sfg_DialogLog())
            c << d.code;
        return c;
    }
    static QString dialogText()
    {
        QStringList c;
        for (const ShownDialog& d : sfg_DialogLog())
            c << d.code + QLatin1Char(' ') + d.message;
        return c.join(QLatin1Char('\n'));
    }
    // The printed jobs' text lines joined.
    QString printedText()
    {
        QString all;
        // Each job ends with a line break, so the last line of one slip does not run into the
        // first line of the next.
        for (const QByteArray& job : printer.settledJobs())
            all += sfgt_ReadEscPos(job).lines().join(QLatin1Char('\n')) + QLatin1Char('\n');
        return all;
    }

    CapturePrinter printer;
    FakeVasSwitch fake;
    TSysAeonVoucher client;
    // Empty until makeFlow is called; the fixture owns the flow and tests only borrow it.
    std::unique_ptr<TVasSaleFlow> flow;
    QString supervisorAnswer = QStringLiteral("CANCEL");
    int supervisorAsks = 0;
    int reEnabled = 0;
    QStringList logLines;
    QStringList requestWindow;
    QList<TVasLedgerRow> attachedRows;
};

} // namespace till::test
