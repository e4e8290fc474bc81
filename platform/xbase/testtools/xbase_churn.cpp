// A process for the crash tests: changes a table with an index until it is killed.
//
//   xbase_churn <table>
//
// Reads commands from stdin, one a line, and ends at the end of its input:
//   run <seed> [pack]  starts a worker (a fork of this process, so that a round costs no program
//                      start) that opens the table shared, prints "ready <process id>", then
//                      forever appends rows, edits rows (every field of the tags changes),
//                      deletes rows and packs the table (closed, opened exclusively, packed and
//                      opened shared again), chosen at random from the seed; with "pack" it packs
//                      far more often; now and then it sets one field in many rows at once
//                      (replaceAll). The table is kept to a few hundred rows. The test kills
//                      the worker with SIGKILL at a random moment.
//   run <seed> replace starts a worker that opens the table shared, prints "ready <process id>"
//                      and then forever turns every NAME of kReplaceA into kReplaceB and back,
//                      each turn one replaceAll over the whole table.
//   reap               waits for the worker to end; prints "killed" when SIGKILL ended it,
//                      otherwise "ended <wait status>".
// A worker that fails prints "error: <text>" and ends.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <sstream>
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

// Full-width names that differ in every byte: a record written in part shows.
const char* const kReplaceA = "АААААААААААААААААААААААА";
const char* const kReplaceB = "ББББББББББББББББББББББББ";

[[noreturn]] void replaceForever(const std::string& path) {
    DbfTable t(path, "Churn");
    t.open();
    std::cout << "ready " << ::getpid() << std::endl;
    const int name = t.requireField("NAME");
    for (bool toB = true;; toB = !toB) {
        const std::string from = toB ? kReplaceA : kReplaceB;
        t.replaceAll(name, toB ? kReplaceB : kReplaceA, "NAME='" + from + "'");
    }
}

[[noreturn]] void churn(const std::string& path, unsigned seed, bool packOften) {
    std::mt19937 rnd(seed);
    DbfTable t(path, "Churn");
    t.setShowDeleted(true);
    t.open();
    std::cout << "ready " << ::getpid() << std::endl;
    std::uniform_int_distribution<int> pick(0, 99);
    for (;;) {
        const int what = pick(rnd);
        const auto count = t.recordCount();
        const bool full = count > 300;
        if (what < (packOften ? 8 : 2) || (full && what < 20)) {
            t.close();
            t.setExclusive(true);
            t.open();
            t.pack();
            t.close();
            t.setExclusive(false);
            t.open();
        } else if (what < 40 && !full) {
            t.append();
            fill(t, rnd);
            t.post();
        } else if (what < 45 && !full) {
            // A group of rows written at once under the header lock, as loads write them.
            std::uniform_int_distribution<int> rows(2, 60);
            t.beginLockedAppendBatch();
            for (int n = rows(rnd); n > 0; --n) {
                t.append();
                fill(t, rnd);
                t.post();
            }
            t.endAppendBatch();
        } else if (what < 48 && count > 0) {
            // One field of many rows at once, chosen by another field.
            std::uniform_int_distribution<long long> sum(-100000, 10000000);
            t.replaceAll(t.requireField("NAME"), "ЗАМЕНА " + std::to_string(pick(rnd)),
                         "SUM>" + std::to_string(sum(rnd) / 100));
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
    if (argc != 2) {
        std::cerr << "usage: xbase_churn <table>\n";
        return 1;
    }
    const std::string path = argv[1];
    pid_t worker = -1;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "run") {
            unsigned seed = 0;
            std::string mode;
            words >> seed >> mode;
            std::cout.flush();
            worker = ::fork();
            if (worker == 0) {
                try {
                    if (mode == "replace") replaceForever(path);
                    churn(path, seed, mode == "pack");
                } catch (const lv::Error& e) {
                    // A failed file is reported; a fault of the program's own ends the
                    // process as it is (the test sees it was not killed).
                    std::cout << "error: " << e.what() << std::endl;
                }
                ::_exit(2);
            }
        } else if (command == "reap" && worker > 0) {
            int status = 0;
            ::waitpid(worker, &status, 0);
            worker = -1;
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
                std::cout << "killed" << std::endl;
            } else {
                std::cout << "ended " << status << std::endl;
            }
        }
    }
    return 0;
}
