/*
 * Builds the switch's three answers for one electricity sale, in the order they are needed: meter
 * confirmation, voucher and sale confirmation. The fields are the parts that tests vary, and they
 * are read when a builder is called, so a change has to come before that call. The three answers
 * share one session but carry different TransRef values, which lets a test tell from which answer
 * a stored value came.
 */
#pragma once
#include "support/FakeVasSwitch.h"

#include <QByteArray>

namespace till::test {

// The switch's electricity replies as the tests use them.
struct ElectricityReplies {
    QByteArray session = "S-ELEC-5511";
    QByteArray min = "35.5";
    QByteArray utility = "Tshwane";
    bool withAddress = false;

    // The details are passed as ready markup. The inner Name is a decoy: the customer's name must
    // come from CustomerName, not from an element further down.
    QByteArray confirmMeter() const
    {
        QList<QPair<QByteArray, QByteArray>> data = {{"TransRef", "TR-CM-1"},
                                                     {"CustomerName", "T Mokoena"},
                                                     {"CustomerDetails",
                                                      "<StandNumber>1207</StandNumber><Area>Soshanguve</Area>"
                                                      "<Name>ignored</Name>"},
                                                     {"Min", min},
                                                     {"Max", "5000"},
                                                     {"Utility", utility}};
        // Position 2 puts the address right after CustomerName and before CustomerDetails.
        if (withAddress)
            data.insert(2, {"CustomerAddress", "12 Tau Street"});
        return FakeVasReply::make("ConfirmMeter", "0", session, data);
    }

    // Two paid tokens (the first is the sale's), two free ones, a debt and a fixed cost.
    QByteArray token1 = "12345678901234567890";
    QByteArray bsst1 = "11112222333344445555";
    QByteArray bsst2 = "66667777888899990000";
    QByteArray bsstDesc = "Free Basic Electricity";
    QByteArray tenderAmount = "100";
    QByteArray debtAmount = "20";
    QByteArray fixedAmount = "5";
    // Kept as text, so a test can put something here that is no number and see how the reader
    // takes it.
    QByteArray tokenUnits = "52.3";

    QByteArray voucher() const
    {
        // The ReceiptNumber inside the first token is a decoy for the real one, RCPT-77, at the
        // outer level. The second token has neither tax nor tariff, and its distinct number
        // 99990000999900009999 would show up if it were taken for the sale's.
        const QByteArray tokens =
            "<Token><Number>" + token1 + "</Number><Amount>75.5</Amount><Tax>9.85</Tax><Units>" + tokenUnits +
            "</Units><UnitType>kWh</UnitType><IncludedFreeUnits>2.5</IncludedFreeUnits><Desc>Normal Sale</Desc>"
            "<Tariff>Domestic</Tariff><SortOrder>1</SortOrder><TariffBlocks><TariffBlock><Desc>Block "
            "1</Desc></TariffBlock>"
            "</TariffBlocks><ReceiptNumber>ignored</ReceiptNumber></Token>"
            "<Token><Number>99990000999900009999</Number><Amount>1</Amount><Units>1</Units><Desc>Second</Desc></Token>";
        // The free tokens have sort orders 2 and 3, following the paid token's 1.
        const QByteArray bssts = "<BSSTToken><Number>" + bsst1 +
                                 "</Number><Units>50</Units><UnitType>kWh</UnitType><Desc>" + bsstDesc +
                                 "</Desc><SortOrder>2</SortOrder></BSSTToken>"
                                 "<BSSTToken><Number>" +
                                 bsst2 +
                                 "</Number><Units>10</Units><UnitType>kWh</UnitType><Desc>Second free"
                                 "</Desc><SortOrder>3</SortOrder></BSSTToken>";
        return FakeVasReply::make(
            "GetVoucher", "0", session,
            {{"TransRef", "TR-GV-2"},
             {"Reference", "VREF-88"},
             {"TaxInvoiceNumber", "TI-5001"},
             {"ReceiptNumber", "RCPT-77"},
             {"AccountNumber", "ACC-12"},
             {"ReceiptHeading", "TSHWANE PREPAID"},
             {"DateTime", "2026-05-14 09:30:15"},
             {"TenderAmount", tenderAmount},
             {"Utility", utility},
             {"CustMsg", "Call 0860 123"},
             {"VatNo", "4000111222"},
             {"Operator", "Blue Label"},
             {"Processor", "Aeon"},
             {"Notes", "<Note>Keep this slip</Note>"},
             {"Meter",
              "<MeterNum>04040404040</MeterNum><Sgc>600100</Sgc><Krn>1</Krn><Ti>01</Ti><Alg>07</Alg><Tt>02</Tt>"},
             {"Tokens", tokens},
             {"BSSTTokens", bssts},
             {"Debts", "<Debt><Amount>" + debtAmount +
                           "</Amount><Reason>Arrears</Reason><Tariff><Name>DEBT1</Name><Desc>Old debt"
                           "</Desc></Tariff></Debt>"},
             {"FixedCosts",
              "<Fixed><Tariff><Name>FIX1</Name><Desc>Service fee</Desc></Tariff><Reason>Monthly</Reason><Amount>" +
                  fixedAmount + "</Amount></Fixed>"}});
    }

    QByteArray sold() const
    {
        // This reference is 25 characters long, more than the twenty places of the stored flag
        // string, so a test can see that it does not end up there.
        return FakeVasReply::make("SoldVoucher", "0", session,
                                  {{"TransRef", "TR-SV-3"}, {"Reference", "SOLD-REF-0123456789012345"}});
    }
};

} // namespace till::test
