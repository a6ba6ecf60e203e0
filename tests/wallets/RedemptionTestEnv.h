/*
 * Drives modal till screens with no user present. A test queues handlers under a screen's object
 * name and then calls the code under test; the modal handler installed in SetUp takes the next
 * handler for the screen that opens, runs it and makes sure the screen closes. Screens shown and
 * screens their handler left open are collected in two lists for the test to check. The remaining
 * helpers seed vouchers, payment rows and documents in the till's database and read back what the
 * sale holds. Handlers have to be queued before the screen opens, because a screen without one is
 * just rejected.
 */
#pragma once
#include "core/InFlight.h"
#include "documents/SysTempFiles.h"
#include "wallets/LoyaltyTestEnv.h"
#include "wallets/loyalty/Cashback.h"
#include "wallets/loyalty/screens/WQM003TE.h"

#include <QCoreApplication>
#include <QMap>

#include <functional>

namespace till::test {

// A loyalty till whose screens are driven by their object names: the payload screen runs its
// waits at once, every other screen gets the handler registered for its name (then closes when
// it stayed open). Store vouchers are on for the user.
class RedemptionTest : public LoyaltyDbTest {
protected:
    void SetUp() override
    {
        LoyaltyDbTest::SetUp();
        // A fatal assertion inside the base SetUp returns from that call alone, so the failure is
        // checked here before anything builds on a half-made environment.
        if (HasFatalFailure())
            return;
        Glob().UserProfile.AllowVouchers = QStringLiteral("Y");
        ui::setModalHandler([this](QDialog& d) {
            d.show();
            QCoreApplication::processEvents();
            shown << d.objectName();
            if (auto* payload = qobject_cast<TfrmWQM003TE*>(&d)) {
                // The timers are fired by hand in the order the screen would reach them. The last
                // is fired just when the request left it active, so a screen that ended without a
                // result is not pushed on.
                payload->Timer1->fire();
                payload->tmBeforeRequest->fire();
                if (payload->tmAfterResult->isActive())
                    payload->tmAfterResult->fire();
            } else if (handlers.contains(d.objectName()) && !handlers[d.objectName()].isEmpty()) {
                // The handler leaves the queue before it runs, so it serves one showing, and a
                // screen of the same name opened from inside it gets the next handler.
                const auto handler = handlers[d.objectName()].takeFirst();
                handler(d);
            }
            if (d.isVisible()) {
                // Recorded before the reject, so a test can tell a screen that closed itself from
                // one closed here.
                stayedOpenScreens << d.objectName();
                d.reject();
            }
            // If reject left the screen up, done is tried so that the modal call gets a result.
            if (d.isVisible())
                d.done(QDialog::Rejected);
            return d.result();
        });
    }

    template <typename Form>
    void on(const char* name, std::function<void(Form&)> handler)
    {
        handlers[QLatin1String(name)].push_back([handler](QDialog& d) {
            auto* f = qobject_cast<Form*>(&d);
            // The assertion returns from this lambda when the name belongs to another class, so
            // the handler is not given a null form.
            ASSERT_TRUE(f) << d.objectName().toStdString();
            handler(*f);
        });
    }

    void addVoucher(const QString& number, const QString& status, double amount, const QString& expiry = QString(),
                    const QString& name = QStringLiteral("R SMITH"))
    {
        SqlBatch b;
        b.add(QStringLiteral(
                  "INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, VoucherType, DateCreated, VoucherExpDate, "
                  "Amount, Status, Name, Account, PaidDate, PaidTillNo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {QStringLiteral("01"), QStringLiteral("001"), number, QStringLiteral("RV"), QStringLiteral("2026/12/01"),
               expiry, amount, status, name, QStringLiteral("CASH"), QStringLiteral("2026/12/10"),
               QStringLiteral("07")});
        ASSERT_TRUE(tData().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }
    QString voucherStatus(const QString& number)
    {
        const QStringList s = column(QStringLiteral("SELECT Status FROM POSVouchers WHERE VoucherNo = ?"), {number});
        return s.isEmpty() ? QString() : s.first();
    }
    // A redeem row of the sale as the cashback screen writes it.
    int addRedeemRow(const QString& card, double amount)
    {
        SqlBatch b;
        // EXPECT is used because ASSERT returns nothing and will not compile in a function that
        // returns a value.
        EXPECT_TRUE(slc_AddRedeemPayment(b, card, QStringLiteral("HOLDER"), amount));
        EXPECT_TRUE(tData().til_ExecSQL(b, false));
        const QStringList ids = column(QStringLiteral("SELECT MAX(RecID) FROM TempPayments"));
        return ids.isEmpty() ? 0 : ids.first().toInt();
    }
    // Some other payment row of the sale.
    void addPaymentRow(const QString& payCode, double amount, const QString& voucherNo = QString(),
                       const QString& vouchName = QString())
    {
        // The payment group is shared by the whole document: cleared first so no old field gets
        // into this row, and again afterwards so the code under test does not start from it.
        st_Clear_Payment();
        TDocPaymentGroup& p = CurrentDocument().Payment;
        p.PayCode = payCode;
        p.LineNo = 1;
        p.Amount = amount;
        p.VoucherNo = voucherNo;
        p.VouchName = vouchName;
        ASSERT_TRUE(st_Write_Payment());
        st_Clear_Payment();
    }
    QStringList rowsOf(const char* what)
    {
        // The text is joined into the SQL as it stands, so it can be a whole column expression but
        // cannot be bound as a value.
        return column(QStringLiteral("SELECT ") + QLatin1String(what) +
                      QStringLiteral(" FROM TempPayments ORDER BY RecID"));
    }
    QStringList redeemRecIds()
    {
        return column(
            QStringLiteral("SELECT RecID FROM TempPayments WHERE PayCode = 'VC' AND VoucherType = 'I' ORDER BY RecID"));
    }
    int requests(const char* path) { return int(platform.requestsTo(QLatin1String(path)).size()); }
    // A stored cash sale under `docNo`.
    void storeDocument(const QString& docNo)
    {
        SqlBatch b;
        b.add(SqlInsert(QStringLiteral("DOCHeader"))
                  .set(QStringLiteral("CO"), QStringLiteral("01"))
                  .set(QStringLiteral("Branch"), QStringLiteral("001"))
                  .set(QStringLiteral("TxTp"), QStringLiteral("POSCSH"))
                  .set(QStringLiteral("DocNo"), docNo));
        ASSERT_TRUE(tData().til_ExecSQL(b, false)) << Glob().LastErrorText.toStdString();
    }

    QMap<QString, QList<std::function<void(QDialog&)>>> handlers;
    QStringList shown, stayedOpenScreens;
};

} // namespace till::test
