/*
 * Checks the document column sets and the table schema built from them. The parameterised tests
 * take each set first by itself, for its count, unique names and presets, and then against its
 * tables, whose leading columns must match it in order, name and kind. The later tests pin what
 * differs between sets and tables, such as spelling, defaults, unique keys and the columns of
 * three companion tables. The expected values are written out here, so a change to the schema has
 * to be made in both places.
 */
#include "core/schema/DocumentColumns.h"
#include "core/schema/Schema.h"

#include <gtest/gtest.h>

using namespace till;

namespace {

struct SetCase {
    const char* name;
    // A function and not the set itself, so the set is fetched when a test runs and not while the
    // cases are registered during static initialisation.
    const DocColumnSet& (*set)();
    int count;
    int enumCount;
    std::vector<const char*> tables;
};

// GoogleTest prints the case through this; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const SetCase& c) { return os << c.name; }

class ColumnSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(ColumnSet, HasItsCountOfUniqueColumns)
{
    const DocColumnSet& set = GetParam().set();
    EXPECT_EQ(set.size(), GetParam().count);
    // The enum's count comes from the schema code and the other number from the cases below, so
    // adding a column without updating both fails here.
    EXPECT_EQ(GetParam().enumCount, GetParam().count);
    for (int i = 0; i < set.size(); ++i) {
        // indexOf gives the first match. If a name stood at both 3 and 7, looking it up at 7 would
        // give 3 and fail.
        EXPECT_EQ(set.indexOf(QString::fromLatin1(set[i].name)), i) << set[i].name << " twice";
        // Lookup ignores letter case, so names that differ only in case would count as duplicates
        // too.
        EXPECT_EQ(set.indexOf(QString::fromLatin1(set[i].name).toUpper()), i) << set[i].name;
        if (set[i].kind != ColKind::Text) {
            EXPECT_EQ(QString::fromLatin1(set[i].preset), QString()) << set[i].name;
        }
        if (set[i].kind == ColKind::Text && QLatin1String(set[i].name) != QLatin1String("CardCVC")) {
            EXPECT_NE(set[i].kept, kKeepNothing) << set[i].name << ": only CardCVC is never written";
        }
    }
}

TEST_P(ColumnSet, TablesAreBuiltFromTheSetInItsOrder)
{
    const DocColumnSet& set = GetParam().set();
    for (const char* table : GetParam().tables) {
        const TableDef* t = sfg_FindTable(QString::fromLatin1(table));
        ASSERT_NE(t, nullptr) << table;
        EXPECT_STREQ(t->name, table);
        ASSERT_GE(int(t->columns.size()), set.size()) << table;
        for (int i = 0; i < set.size(); ++i) {
            EXPECT_STREQ(t->columns[size_t(i)].name, set[i].name) << table;
            EXPECT_EQ(t->columns[size_t(i)].kind, set[i].kind) << table << "." << set[i].name;
        }
        // TempPayments' NoOfBox; a park's claim (the till and the working document holding it).
        const int extra = QLatin1String(table) == QLatin1String("TempPayments")    ? 1
                          : QLatin1String(table) == QLatin1String("POSParkHeader") ? 2
                                                                                   : 0;
        // Nothing beyond the set and these extras is allowed: TempPayments needs 63 + 1 = 64
        // columns and POSParkHeader 134 + 2 = 136.
        EXPECT_EQ(int(t->columns.size()), set.size() + extra) << table;
        EXPECT_FALSE(t->uniqueKeys.empty() && t->indexes.empty()) << table << " has no key";
    }
}

// Every set and the tables made from it.
INSTANTIATE_TEST_SUITE_P(
    Documents, ColumnSet,
    ::testing::Values(SetCase{"header",
                              &docHeaderColumns,
                              134,
                              kDocHeaderColumnCount,
                              {"TempHeader", "DOCHeader", "ORDHeader", "POSParkHeader", "ImportHeader"}},
                      SetCase{"line",
                              &docLineColumns,
                              135,
                              kDocLineColumnCount,
                              {"TempDetails", "DOCDetails", "ORDDetails", "POSParkDetails", "POSLBDetail",
                               "TempComboDetails", "TempDetailsParked", "ImportDetails"}},
                      SetCase{
                          "payment", &docPaymentColumns, 63, kDocPaymentColumnCount, {"TempPayments", "DOCPayments"}},
                      SetCase{"billpayment",
                              &docBillPaymentColumns,
                              22,
                              kDocBillPaymentColumnCount,
                              {"TempBluPayments", "DocBluPayments"}},
                      SetCase{"voucher", &posVoucherColumns, 49, kVoucherColumnCount, {"POSVouchers"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaymentColumnSet, TempPaymentsAloneAddsNoOfBoxAndNoTableRefusesASecondTender)
{
    const DocColumnSet& set = docPaymentColumns();
    // One document may be paid with several tenders, and a unique key on the document would make
    // the second insert fail.
    for (const char* table : {"TempPayments", "DOCPayments"})
        EXPECT_TRUE(sfg_FindTable(QString::fromLatin1(table))->uniqueKeys.empty()) << table;
    const TableDef* temp = sfg_FindTable(QStringLiteral("TempPayments"));
    ASSERT_EQ(temp->columns.size(), 64u);
    EXPECT_STREQ(temp->columns.back().name, "NoOfBox");
    EXPECT_EQ(temp->columns.back().kind, ColKind::Int);
    EXPECT_EQ(sfg_FindTable(QStringLiteral("DOCPayments"))->columns.size(), 63u);

    const int cvc = set.indexOf(QStringLiteral("CardCVC"));
    ASSERT_GE(cvc, 0);
    EXPECT_EQ(set[cvc].kept, kKeepNothing);
    EXPECT_EQ(set[set.indexOf(QStringLiteral("CardNo"))].kept, 50);
}

TEST(DocumentColumnSpelling, EachSetKeepsItsRecordsSpellingAndKinds)
{
    // Finds the column whatever the letter case, so the caller's EXPECT_STREQ can compare the
    // exact spelling. A missing name is reported and gives column 0, which keeps the index valid.
    auto at = [](const DocColumnSet& set, const char* name) -> const DocColumn& {
        const int i = set.indexOf(QString::fromLatin1(name));
        EXPECT_GE(i, 0) << name;
        return set[i < 0 ? 0 : i];
    };
    const DocColumnSet& h = docHeaderColumns();
    for (const char* n : {"Tillno", "Salesrep", "WH", "SAPDocNo", "CashUpNumber", "EMail"})
        EXPECT_STREQ(at(h, n).name, n);
    const DocColumnSet& l = docLineColumns();
    for (const char* n : {"TillNo", "SalesRep", "Wh", "SapDocNo", "QtyInvoice", "QtyBalance"})
        EXPECT_STREQ(at(l, n).name, n);
    for (const char* n : {"Noticenumber", "OffenceDatetime"})
        EXPECT_STREQ(at(docBillPaymentColumns(), n).name, n);
    EXPECT_STREQ(at(posVoucherColumns(), "PickUpdate").name, "PickUpdate");

    // Same name, different kind: a number in the header, but text with a limit of 20 in the
    // payments.
    EXPECT_EQ(at(h, "CashUpNumber").kind, ColKind::Int);
    EXPECT_EQ(at(docPaymentColumns(), "CashUpNumber").kind, ColKind::Text);
    EXPECT_EQ(at(docPaymentColumns(), "CashUpNumber").kept, 20);
    EXPECT_EQ(at(posVoucherColumns(), "CashupNo").kind, ColKind::Int);
    EXPECT_EQ(at(h, "CellPhone").kept, kKeepWhole);
    EXPECT_EQ(at(h, "Name").kept, 50);
    EXPECT_EQ(at(l, "LineNotes").kept, kKeepWhole);
    for (int i = 0; i < docBillPaymentColumns().size(); ++i)
        if (docBillPaymentColumns()[i].kind == ColKind::Text) {
            EXPECT_EQ(docBillPaymentColumns()[i].kept, kKeepWhole) << docBillPaymentColumns()[i].name;
        }

    // Only the header has defaults other than empty or 0.
    QStringList presets;
    // An empty preset starts with the terminating zero and is skipped. The list is compared in
    // column order, so moving one of these columns past another changes the result.
    for (const DocColumn& c : h)
        if (*c.preset)
            presets << QStringLiteral("%1=%2").arg(QLatin1String(c.name), QLatin1String(c.preset));
    EXPECT_EQ(presets, (QStringList{"Status=0", "Version=0.0.0.0", "InUse=N", "OnlineAccount=N", "CCYSale=N"}));
    for (const DocColumnSet* s : {&l, &docPaymentColumns(), &docBillPaymentColumns(), &posVoucherColumns()})
        for (const DocColumn& c : *s)
            EXPECT_STREQ(c.preset, "") << s->name() << "." << c.name;
}

TEST(DocumentKeys, WorkingAndStoredHeadersAreUniqueOnTheirDocumentKey)
{
    auto keys = [](const char* table) {
        QStringList out;
        for (const auto& key : sfg_FindTable(QString::fromLatin1(table))->uniqueKeys) {
            QStringList cols;
            for (const char* c : key)
                cols << QString::fromLatin1(c).toLower();
            // Each key becomes one string such as "co,branch,txtp,docno", lower-cased so that
            // Tillno and TillNo compare alike; the column order still counts.
            out << cols.join(QLatin1Char(','));
        }
        return out;
    };
    // The working key includes the till, so two tills may hold the same document number at once.
    // The stored key leaves it out, so there a number is unique within CO, Branch and TxTp
    // whichever till made it.
    EXPECT_EQ(keys("TempHeader"), QStringList{QStringLiteral("co,branch,tillno,txtp,docno")});
    EXPECT_EQ(keys("DOCHeader"), QStringList{QStringLiteral("co,branch,txtp,docno")});
    for (const char* t : {"ORDHeader", "POSParkHeader", "ImportHeader", "DOCDetails", "TempDetails", "TempBluPayments",
                          "DocBluPayments", "POSVouchers", "TempDOCSignatures", "TempDetLineDisp", "TempSerials"})
        EXPECT_TRUE(keys(t).isEmpty()) << t;
}

TEST(DocumentCompanions, HaveTheColumnsTheirCallersName)
{
    auto names = [](const char* table) {
        QStringList out;
        for (const ColumnDef& c : sfg_FindTable(QString::fromLatin1(table))->columns)
            out << QString::fromLatin1(c.name);
        return out;
    };
    // The lists are compared whole, so order and letter case count as well. Of the three, only
    // TempSerials has TillNo.
    EXPECT_EQ(names("TempDOCSignatures"), (QStringList{"CO", "Branch", "TxTp", "DocNo", "SignImage"}));
    EXPECT_EQ(names("TempDetLineDisp"), (QStringList{"CO", "Branch", "TxTp", "DocNo", "StockCode", "LinkCode"}));
    EXPECT_EQ(names("TempSerials"), (QStringList{"CO", "Branch", "TillNo", "TxTp", "DocNo", "StockCode", "LinkCode"}));
}

} // namespace
