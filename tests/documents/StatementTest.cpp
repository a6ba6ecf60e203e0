/*
 * Checks how the document records (header, line, payment, bill payment, voucher) turn their fields
 * into one parameterised INSERT. A test prepares a record, sets fields by enum or by name, calls
 * GenerateSQL or generate, and then reads the result from the record's zReturnSQL: the text, and
 * one bound value per column. An answer of "0" means the statement was built; anything else is the
 * refusal. The later tests leave the statement aside and check the field storage itself:
 * conversion to the column's kind, lookup by name, and copying from another record or a database
 * row.
 */
#include "AnyRecord.h"
#include "support/TillTestEnv.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QSqlField>
#include <cmath>

using namespace till;
using namespace till::test;

namespace {

class RecordStatement : public TillTest {
protected:
    // Handed to the records whose constructor takes a connection. No test in this class connects
    // it, because they look at built statements and field values and execute nothing.
    TtData offline{QStringLiteral("never-connected")};

    // Using the column number as the parameter index works because parameters stand in column
    // order, one for each column, blank ones included. The first test checks that layout; if the
    // builder ever skipped a column, the lookups made through here would read a neighbour's value.
    static QVariant bound(const DocRecord& r, int column) { return r.zReturnSQL.params().at(column).value; }
    template <typename Col>
    static QVariant bound(const DocRecordOf<Col>& r, Col column)
    {
        return bound(r, int(column));
    }
};

TEST_F(RecordStatement, NamesEveryColumnOnceInTheSetsOrderAndBindsEveryValue)
{
    for (RecordKind kind :
         {RecordKind::Header, RecordKind::Line, RecordKind::Payment, RecordKind::BillPayment, RecordKind::Voucher}) {
        AnyRecord a = makeRecord(kind, offline);
        fillValid(a, kind);
        // docTable is a pointer that can be null, so the name is overridden only where the record
        // has one to set. The expected text below takes a.table() and so fits both cases.
        if (a.docTable)
            *a.docTable = QStringLiteral("TMP");
        ASSERT_EQ(a.generate(), QStringLiteral("0")) << kindName(kind);
        QStringList names;
        QStringList marks;
        for (const DocColumn& c : a->columns()) {
            names << QString::fromLatin1(c.name);
            marks << QStringLiteral("?");
        }
        EXPECT_EQ(a->zReturnSQL.sql(),
                  QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(a.table(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        ASSERT_EQ(a->zReturnSQL.params().size(), a->columnCount());
        // The type matters as well as the value: a text column must bind a QString, a number
        // column a double, and the remaining kind an int. An amount bound as text would fail here
        // even if it read the same.
        for (int i = 0; i < a->columnCount(); ++i) {
            const QVariant v = a->zReturnSQL.params().at(i).value;
            const QMetaType::Type want = a->column(i).kind == ColKind::Text  ? QMetaType::QString
                                         : a->column(i).kind == ColKind::Num ? QMetaType::Double
                                                                             : QMetaType::Int;
            EXPECT_EQ(v.typeId(), want) << kindName(kind) << " " << a->column(i).name;
        }
    }
}

TEST_F(RecordStatement, TextIsCutToItsKeptWidthAndWrittenAsTyped)
{
    using H = DocHeaderCol;
    TDocHeader h(offline);
    h.Prepare();
    h.zDocTable = QStringLiteral("TMP");
    h.set(H::CO, "01");
    h.set(H::Branch, "001");
    // The prefix is 33 characters and the tail 30, so the name has 63 and loses its last 13 at the
    // width of 50. The quote, semicolon and dashes lie inside the kept part and must come back
    // unchanged.
    const QString name = QStringLiteral("O'Brien; DROP TABLE DOCHeader -- ") + QString(30, QLatin1Char('x'));
    h.set(H::Name, name);
    const QString longText(400, QLatin1Char('7'));
    h.set(H::CellPhone, longText);
    h.set(H::InUsePick, longText);
    h.set(H::DocOriginRef, longText);
    // The last character takes two UTF-16 units, so the value is 39 + 2 = 41 units long. The
    // expected result is the 39 letters alone, with no half of the pair left behind.
    h.set(H::Telephone, QString(39, QLatin1Char('t')) + QString::fromUtf8("\U0001F600"));
    ASSERT_EQ(h.GenerateSQL(), QStringLiteral("0"));
    EXPECT_EQ(bound(h, H::Name).toString(), name.left(50));
    EXPECT_EQ(h.str(H::Name), name) << "the field keeps the whole value";
    EXPECT_EQ(bound(h, H::CellPhone).toString(), longText);
    EXPECT_EQ(bound(h, H::InUsePick).toString(), longText);
    EXPECT_EQ(bound(h, H::DocOriginRef).toString(), longText);
    // A cut never splits a character in two.
    EXPECT_EQ(bound(h, H::Telephone).toString(), QString(39, QLatin1Char('t')));
    // The name travels as a bound parameter, so none of it may show up in the statement's text.
    EXPECT_FALSE(h.zReturnSQL.sql().contains(QStringLiteral("O'Brien")));
}

TEST_F(RecordStatement, NumbersAreBoundTyped)
{
    using H = DocHeaderCol;
    TDocHeader h(offline);
    h.Prepare();
    h.zDocTable = QStringLiteral("TMP");
    h.set(H::CO, "01");
    h.set(H::Branch, "001");
    h.set(H::TotalIncl, 0.000001);
    // 0.1 + 0.2 is 0.30000000000000004 as a double. Written with 15 significant digits it becomes
    // 0.3, which is why the exact comparison with 0.3 below holds.
    h.set(H::TotalVAT, 0.1 + 0.2);
    h.set(H::PrintCount, 2);
    h.set(H::LoyaltyPnts, -15);
    ASSERT_EQ(h.GenerateSQL(), QStringLiteral("0"));
    EXPECT_EQ(bound(h, H::TotalIncl).toDouble(), 1e-6);
    EXPECT_EQ(bound(h, H::TotalVAT).toDouble(), 0.3) << "15 significant digits, as the till has always stored";
    EXPECT_EQ(bound(h, H::PrintCount), QVariant(2));
    EXPECT_EQ(bound(h, H::LoyaltyPnts), QVariant(-15));
}

TEST_F(RecordStatement, AmountsAreTheDoubleOfTheirFifteenDigitText)
{
    using L = DocLineCol;
    // Picked for the edges of a 15-digit conversion: both zeros, a decimal tie, sums and fractions
    // with a long binary tail, whole numbers of 15 digits and more, and the largest and smallest
    // doubles.
    QList<double> values{0.0,
                         -0.0,
                         1.0,
                         -17.5,
                         2.675,
                         0.1 + 0.7,
                         1.0 / 3.0,
                         -2.0 / 3.0,
                         123456789.123456789,
                         999999999999999.0,
                         1e15,
                         1e15 + 1,
                         12345678901234567.0,
                         1e-7,
                         3.14159e-12,
                         9.99999999999999e20,
                         1.7976931348623157e308,
                         4.9e-324};
    // The seed is fixed, so a value that fails once fails again on the next run.
    QRandomGenerator random(20240615);
    // The exponent runs from -8 to 15, as the upper bound of bounded() is excluded. The values
    // therefore have either sign and stay within 5e14 in size.
    for (int i = 0; i < 500; ++i)
        values << (random.generateDouble() - 0.5) * std::pow(10.0, double(random.bounded(-8, 16)));
    for (double v : values) {
        TDocDetails line;
        line.Prepare();
        line.zDocTable = QStringLiteral("TMP");
        line.set(L::CO, "01");
        line.set(L::Branch, "001");
        line.set(L::TxTp, "POSCSH");
        line.set(L::DocNo, "1");
        line.set(L::Account, "CASH");
        line.set(L::LineTotalIncl, v);
        ASSERT_EQ(line.GenerateSQL(), QStringLiteral("0"));
        // The reference result goes through text: 12345678901234567 becomes 1.23456789012346e+16
        // and is read back as that double. The largest double turns into 1.79769313486232e+308,
        // which is out of range and reads back as infinity, hence the exception that follows.
        double expected = QLocale::c().toString(v, 'g', 15).toDouble();
        // The largest doubles' text overflows: they are kept rather than stored as infinite.
        if (std::isinf(expected) && !std::isinf(v))
            expected = v;
        EXPECT_EQ(bound(line, L::LineTotalIncl).toDouble(), expected) << QString::number(v, 'g', 17).toStdString();
    }
}

// Three treatments meet in one record: the card number is cut to 50 characters, the card code is
// bound as empty text although the field was set, and the six long texts pass through at their
// full 300 characters.
TEST_F(RecordStatement, PaymentWritesMaskedCardNumberCutAndNeverACardCode)
{
    using P = DocPaymentCol;
    TDocPayments p;
    p.Prepare();
    p.set(P::CO, "01");
    p.set(P::Branch, "001");
    p.set(P::TxTp, "POSCSH");
    p.set(P::TillNo, "03");
    p.set(P::DocNo, "031523");
    p.set(P::PayCode, "CR");
    p.set(P::Amount, -12.5); // a refund passes
    p.set(P::CardNo, QString(60, QLatin1Char('*')));
    p.set(P::CardCVC, "123");
    const QString whole(300, QLatin1Char('w'));
    for (P c : {P::ReconNo, P::CCYCode, P::CCYRateDate, P::Signature, P::Response, P::BPNumber})
        p.set(c, whole);
    ASSERT_EQ(p.GenerateSQL(), QStringLiteral("0"));
    EXPECT_EQ(bound(p, P::CardNo).toString(), QString(50, QLatin1Char('*')));
    EXPECT_EQ(bound(p, P::CardCVC).toString(), QString());
    for (P c : {P::ReconNo, P::CCYCode, P::CCYRateDate, P::Signature, P::Response, P::BPNumber})
        EXPECT_EQ(bound(p, c).toString(), whole) << p.column(int(c)).name;
    EXPECT_EQ(bound(p, P::Amount).toDouble(), -12.5);
}

TEST_F(RecordStatement, BillPaymentAndVoucherWriteEveryTextWhole)
{
    TDocBluPayments b;
    b.Prepare();
    for (const char* c : {"CO", "Branch", "TxTp", "TillNo", "DocNo"})
        EXPECT_TRUE(b.setByName(QString::fromLatin1(c), "X"));
    const QString message(5000, QLatin1Char('m'));
    b.set(DocBillPaymentCol::Message, message);
    ASSERT_EQ(b.GenerateSQL(), QStringLiteral("0"));
    EXPECT_EQ(bound(b, DocBillPaymentCol::Message).toString(), message);
    EXPECT_TRUE(b.zReturnSQL.sql().contains(QStringLiteral(", Noticenumber, OffenceDatetime, ")));

    AnyRecord v = makeRecord(RecordKind::Voucher, offline);
    fillValid(v, RecordKind::Voucher);
    EXPECT_TRUE(v->setByName(QStringLiteral("Description"), message));
    ASSERT_EQ(v.generate(), QStringLiteral("0"));
    // The voucher is reached through the generic record, so its column index is looked up by name
    // and passed to the int form of bound.
    EXPECT_EQ(bound(*v.record, v->indexOf(QStringLiteral("Description"))).toString(), message);
}

TEST_F(RecordStatement, FailureKeepsWhatTheStatementHeld)
{
    TDocDetails l;
    l.Prepare();
    for (const char* c : {"CO", "Branch", "TxTp", "DocNo", "Account"})
        EXPECT_TRUE(l.setByName(QString::fromLatin1(c), "X"));
    ASSERT_EQ(l.GenerateSQL(), QStringLiteral("0"));
    const QString built = l.zReturnSQL.sql();
    // The record has already built a good statement when Account is blanked. The refused second
    // call must leave both the text and the parameters of the first, so Account still reads "X" in
    // the statement while the field itself is empty.
    l.set(DocLineCol::Account, "");
    EXPECT_EQ(l.GenerateSQL(), QStringLiteral("5 - [vtDocDetails]-Account is Blank"));
    EXPECT_EQ(l.zReturnSQL.sql(), built);
    EXPECT_EQ(l.zReturnSQL.params().at(int(DocLineCol::Account)).value.toString(), QStringLiteral("X"));
}

TEST_F(RecordStatement, EachTablesTextIsBuiltOnceAndShared)
{
    // Each call uses a record of its own, so a shared text must come from outside the record. The
    // checks inside are EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value.
    auto line = [](const QString& table) {
        TDocDetails l;
        l.Prepare();
        l.zDocTable = table;
        for (const char* c : {"CO", "Branch", "TxTp", "DocNo", "Account"})
            EXPECT_TRUE(l.setByName(QString::fromLatin1(c), "X"));
        EXPECT_EQ(l.GenerateSQL(), QStringLiteral("0"));
        return l.zReturnSQL.sql();
    };
    const QString first = line(QStringLiteral("TMP"));
    const QString second = line(QStringLiteral("TMP"));
    // Equal constData pointers mean that both strings share one buffer, which comparing the text
    // could not show. Both strings are still alive here, so the match cannot come from a freed
    // address being used again.
    EXPECT_EQ(first.constData(), second.constData());
    EXPECT_NE(line(QStringLiteral("DOC")).constData(), first.constData());
}

// ---- reading and setting through the descriptors ----

TEST_F(RecordStatement, ValuesTakeTheirColumnsKind)
{
    using H = DocHeaderCol;
    TDocHeader h(offline);
    h.Prepare();
    h.set(H::AP, "12");
    // Whole-number columns round and do not truncate, whether the value arrives as a number or as
    // text: 30.9 gives 31 and "2.6" gives 3.
    h.set(H::TermDays, 30.9);
    h.set(H::PrintCount, "2.6");
    h.set(H::Name, 12.5);
    h.set(H::TotalIncl, "3.25");
    EXPECT_EQ(h.value(H::AP), QVariant(12));
    EXPECT_EQ(h.value(H::TermDays), QVariant(31));
    EXPECT_EQ(h.value(H::PrintCount), QVariant(3));
    EXPECT_EQ(h.value(H::Name), QVariant(QStringLiteral("12.5")));
    EXPECT_EQ(h.value(H::TotalIncl), QVariant(3.25));
    EXPECT_EQ(h.toInt(H::AP), 12);
    EXPECT_EQ(h.dbl(H::TotalIncl), 3.25);
}

TEST_F(RecordStatement, NamesAreLookedUpWithoutRegardToCaseAndUnknownOnesAreRefused)
{
    TDocHeader h(offline);
    h.Prepare();
    EXPECT_TRUE(h.setByName(QStringLiteral("TILLNO"), "03"));
    EXPECT_EQ(h.str(DocHeaderCol::Tillno), QStringLiteral("03"));
    EXPECT_TRUE(h.setByName(QStringLiteral("cashupnumber"), "7"));
    EXPECT_EQ(h.value(DocHeaderCol::CashUpNumber), QVariant(7));
    EXPECT_FALSE(h.setByName(QStringLiteral("TillNumber"), "03"));
    EXPECT_FALSE(h.hasColumn(QStringLiteral("NoOfBox")));
    // An unknown name answers with an invalid QVariant, while a known column that was never set
    // answers with a valid, empty text. Callers can tell the two apart only by isValid.
    EXPECT_FALSE(h.valueByName(QStringLiteral("RecID")).isValid());
    EXPECT_EQ(h.valueByName(QStringLiteral("salesREP")), QVariant(QString()));
}

TEST_F(RecordStatement, CopyBetweenRecordsTakesTheColumnsOfTheSameName)
{
    using H = DocHeaderCol;
    using P = DocPaymentCol;
    TDocHeader h(offline);
    h.Prepare();
    h.set(H::CO, "01");
    h.set(H::Tillno, "03");
    h.set(H::DocNo, "031523");
    h.set(H::CashUpNumber, 7);
    h.set(H::Account, "CASH");
    h.set(H::Status, "A");

    TDocPayments p;
    p.Prepare();
    p.set(P::PayCode, "CA");
    // The expected count is worked out from the two column lists, so adding a column to either
    // record does not break the test.
    int shared = 0;
    for (const DocColumn& c : p.columns())
        shared += h.hasColumn(QString::fromLatin1(c.name)) ? 1 : 0;
    EXPECT_EQ(p.copyFrom(h), shared);
    EXPECT_EQ(p.str(P::CO), QStringLiteral("01"));
    EXPECT_EQ(p.str(P::TillNo), QStringLiteral("03"));
    EXPECT_EQ(p.str(P::DocNo), QStringLiteral("031523"));
    EXPECT_EQ(p.str(P::CashUpNumber), QStringLiteral("7")) << "the payment keeps it as text";
    EXPECT_EQ(p.str(P::Status), QStringLiteral("A"));
    EXPECT_EQ(p.str(P::PayCode), QStringLiteral("CA")) << "a column the header lacks keeps its value";

    TDocHeader copy(offline);
    copy.Prepare();
    EXPECT_EQ(copy.copyFrom(h), h.columnCount());
    for (int i = 0; i < h.columnCount(); ++i)
        EXPECT_EQ(copy.valueAt(i), h.valueAt(i)) << h.column(i).name;
}

TEST_F(RecordStatement, CopyFromARowTakesItsColumnsByName)
{
    QSqlRecord row;
    auto field = [&row](const char* name, const QVariant& v) {
        QSqlField f(QString::fromLatin1(name), v.metaType());
        f.setValue(v);
        row.append(f);
    };
    field("recid", qlonglong(5));
    field("tillno", QStringLiteral("03"));
    field("totalincl", 12.5);
    field("printcount", qlonglong(2));
    field("somethingelse", QStringLiteral("x"));
    // A null field still counts as copied. Together with tillno, totalincl and printcount it makes
    // the 4 expected below, while recid and somethingelse match no column; the null also replaces
    // the "before" already in the field.
    QSqlField nullName(QStringLiteral("name"), QMetaType(QMetaType::QString));
    row.append(nullName);

    TDocHeader h(offline);
    h.Prepare();
    h.set(DocHeaderCol::Name, "before");
    EXPECT_EQ(h.copyFrom(row), 4);
    EXPECT_EQ(h.str(DocHeaderCol::Tillno), QStringLiteral("03"));
    EXPECT_EQ(h.value(DocHeaderCol::TotalIncl), QVariant(12.5));
    EXPECT_EQ(h.value(DocHeaderCol::PrintCount), QVariant(2));
    EXPECT_EQ(h.value(DocHeaderCol::Name), QVariant(QString())) << "a null reads as empty text";
}

} // namespace
