#include "rubdocs/orders/duplicate_document.h"

#include <gtest/gtest.h>

#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

TEST(DuplicateDocument, SameRequisitesElsewhereExceptRefused) {
    testing::DocWorkspace w;
    xbase::DbfTable& dok = w.dm.DDok;
    auto add = [&](const char* state, std::int64_t kopecks) {
        testing::DocWorkspace::appendRow(dok, [&](data::Dataset& d) {
            d.setInteger("NPP", 15);
            d.setDate("DATFOR", *Date::fromYmd(2026, 3, 4));
            d.setText("NSCHPL", testing::kClientAccount);
            d.setText("MFOPL", testing::kClientBic);
            d.setText("NSCHPOL", "40702810900000000025");
            d.setText("MFOPOL", "044514512");
            d.setMoney("SUMDOK", Money::fromKopecks(kopecks));
            d.setText("SOOB1", state);
        });
    };
    add("1", 150000);  // record 1
    add("4", 150000);  // record 2, refused
    add("1", 150050);  // record 3, another amount

    dok.open();
    dok.first();
    const std::string key = DuplicateKey(dok);
    EXPECT_EQ(key, "1504.03.202640602810700000000025407028109000000000250498057460445145121500.00");
    dok.close();
    const auto path = std::filesystem::path(dok.path());
    // Only itself and a refused twin: no duplicate.
    EXPECT_FALSE(FindDuplicateDocument(path, key, 1));
    // Seen from the refused row (or a new one), record 1 is a duplicate.
    EXPECT_TRUE(FindDuplicateDocument(path, key, 2));
    EXPECT_TRUE(FindDuplicateDocument(path, key, 0));
    add("6", 150000);  // record 4
    EXPECT_TRUE(FindDuplicateDocument(path, key, 1));
}

}  // namespace
}  // namespace lv::rubdocs
