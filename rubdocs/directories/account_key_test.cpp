#include "rubdocs/directories/account_key.h"

#include <gtest/gtest.h>

#include "platform/base/error.h"

namespace lv::rubdocs {
namespace {

// Worked examples of the Bank of Russia's rule for the control key (letter of 08.09.97 N 515,
// appendix), published bank requisites and a textbook example; the key position holds the
// published key, which the computation must ignore and reproduce.
TEST(CalcAccountKey, ReproducesPublishedKeys) {
    struct Case {
        const char* bic;
        const char* account;
        char key;
    };
    const Case cases[] = {
        // Correspondent account at a cash settlement centre (BIC digits 7-8 "00": "0" + 5-6).
        {"049805000", "30101810800000000746", '8'},
        // Client account at a credit institution (BIC digits 7-9).
        {"049805746", "40602810700000000025", '7'},
        // Accounts of Sberbank at its own BIC, as published in its requisites.
        {"044525225", "30301810800006003800", '8'},
        {"044525225", "30301810000006000001", '0'},
        {"044514512", "40702810900000000025", '9'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        EXPECT_EQ(CalcAccountKey(c.bic, c.account), c.key);
        std::string wrong = c.account;
        wrong[8] = wrong[8] == '0' ? '1' : '0';
        EXPECT_EQ(CalcAccountKey(c.bic, wrong), c.key);
        EXPECT_TRUE(AccountKeyMatches(c.bic, c.account));
        EXPECT_FALSE(AccountKeyMatches(c.bic, wrong));
    }
}

TEST(CalcAccountKey, RefusesTextThatIsNoBicOrAccount) {
    EXPECT_THROW(CalcAccountKey("04980574", "40602810700000000025"), Error);
    EXPECT_THROW(CalcAccountKey("04980574X", "40602810700000000025"), Error);
    EXPECT_THROW(CalcAccountKey("049805746", "4060281070000000002"), Error);
    EXPECT_THROW(CalcAccountKey("049805746", "4060281070000000002A"), Error);
    EXPECT_FALSE(AccountKeyMatches("049805746", ""));
}

TEST(MakeTransitAccount, SetsDigit14AndRecomputesTheKey) {
    const std::string transit = MakeTransitAccount("049805746", "40702840700000100025");
    EXPECT_EQ(transit.substr(0, 8), "40702840");
    EXPECT_EQ(transit.substr(9), "00002100025");
    EXPECT_TRUE(AccountKeyMatches("049805746", transit));
    EXPECT_THROW(MakeTransitAccount("049805746", "407"), Error);
}

}  // namespace
}  // namespace lv::rubdocs
