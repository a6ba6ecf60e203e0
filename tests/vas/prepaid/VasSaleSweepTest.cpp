// The fault sweep over a value-added-service sale (electricity): each batch the sale commits
// (the numbers, the working document, the tender and its record, the request's ledger row, the
// line's answer with its mark, the completion) failed at its COMMIT, after it landed and before.
#include "vas/prepaid/VasSaleSweep.h"

using namespace till;
using namespace till::test;

namespace {

using VasSaleSweep = VasSaleSweepTest;

TEST_P(VasSaleSweep, TheSwitchSellsOnceAndTheTillStoresWhatItSoldOrKeepsItListed)
{
    sweepSale(
        [this]() -> TVasSaleFlow& {
            answerSold(TVasVersion::D);
            return makeFlow(TVasVersion::D);
        },
        QStringLiteral("Cash 10.00"));
}

INSTANTIATE_TEST_SUITE_P(Means, VasSaleSweep, ::testing::Values(CommitSweep::Means::Seam, CommitSweep::Means::Real),
                         sweepMeansName);

} // namespace
