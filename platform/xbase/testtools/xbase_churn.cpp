// A process for the crash tests: changes a table with an index until it is killed.
//
//   xbase_churn <table> <seed> [pack]
//
// Opens the table shared, prints "ready", then forever appends rows, edits rows (every field of
// the tags changes), deletes rows and packs the table (closed, opened exclusively, packed and
// opened shared again), chosen at random from the seed; with "pack", packs far more often. The
// table is kept to a few hundred rows. The test kills it with SIGKILL at a random moment and
// checks the table and its index afterwards.

#include <iostream>
#include <random>
#include <string>

#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/money.h"
#include "platform/xbase/dbf_table.h"

namespace {

using lv::xbase::DbfTable;

void fill(DbfTable& t, std::mt19937& rnd) {
    std::uniform_int_distribution<int> id(1, 999999);
    std::uniform_int_distribution<int> name(0, 199);
    std::uniform_int_distribution<long long> sum(-100000, 10000000);
    std::uniform_int_distribution<int> day(0, 3650);
    t.setInteger("ID", id(rnd));
    // Long shared prefixes and trailing blanks: the leaves compress them.
    t.setText("NAME", "ПОЛУЧАТЕЛЬ " + std::to_string(name(rnd) * 37));
    t.setMoney("SUM", lv::Money::fromKopecks(sum(rnd)));
    t.setDate("DAT", lv::Date::fromYmd(2020, 1, 1)->addDays(day(rnd)));
}

int run(const std::string& path, unsigned seed, bool packOften) {
    std::mt19937 rnd(seed);
    DbfTable t(path, "Churn");
    t.setShowDeleted(true);
    t.open();
    std::cout << "ready" << std::endl;
    std::uniform_int_distribution<int> pick(0, 99);
    for (;;) {
        const int what = pick(rnd);
        const auto count = t.recordCount();
        const bool full = count > 400;
        if (what < (packOften ? 8 : 2) || (full && what < 20)) {
            t.close();
            t.setExclusive(true);
            t.open();
            t.pack();
            t.close();
            t.setExclusive(false);
            t.open();
        } else if (what < 45 && !full) {
            t.append();
            fill(t, rnd);
            t.post();
        } else if (what < 85 && count > 0) {
            std::uniform_int_distribution<long long> row(1, count);
            if (!t.gotoBookmark(row(rnd))) continue;
            t.edit();
            fill(t, rnd);
            t.post();
        } else if (count > 0) {
            std::uniform_int_distribution<long long> row(1, count);
            if (t.gotoBookmark(row(rnd)) && !t.isDeleted()) t.deleteRecord();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: xbase_churn <table> <seed> [pack]\n";
        return 1;
    }
    try {
        return run(argv[1], static_cast<unsigned>(std::stoul(argv[2])),
                   argc > 3 && std::string(argv[3]) == "pack");
    } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << std::endl;
        return 2;
    }
}
