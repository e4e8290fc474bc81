// A second process for the sharing tests: does to a table what another program would.
//
//   xbase_peer hold <table> shared|exclusive    open, print "ready", wait for a line on stdin
//   xbase_peer lock <table> <recno>             open shared, lock the record (edit), print
//                                               "ready", wait for a line on stdin
//   xbase_peer append <table> <n> [FIELD=VALUE...]   append n records with these texts
//   xbase_peer edit <table> <recno> <field> <value>  change one field of a record
//
// Prints "ok" on success; on failure "sharing: <text>" (lv::SharingError) or "error: <text>"
// and exits with 3 or 2.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/xbase/dbf_table.h"

namespace {

using lv::xbase::DbfTable;

void waitForLine() {
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
}

int run(const std::vector<std::string>& a) {
    if (a.size() < 3) {
        std::cerr << "usage: xbase_peer hold|lock|append|edit <table> ...\n";
        return 1;
    }
    const std::string& cmd = a[1];
    DbfTable t(a[2], "Peer");
    if (cmd == "hold" && a.size() == 4) {
        t.setExclusive(a[3] == "exclusive");
        t.open();
        waitForLine();
    } else if (cmd == "lock" && a.size() == 4) {
        t.open();
        if (!t.gotoBookmark(std::stoll(a[3]))) throw lv::Error("нет записи " + a[3]);
        t.edit();
        waitForLine();
        t.cancel();
    } else if (cmd == "append" && a.size() >= 4) {
        t.open();
        const long n = std::stol(a[3]);
        for (long i = 0; i < n; ++i) {
            t.append();
            for (std::size_t k = 4; k < a.size(); ++k) {
                const auto eq = a[k].find('=');
                if (eq == std::string::npos) throw lv::Error("ожидается ПОЛЕ=ЗНАЧЕНИЕ: " + a[k]);
                t.setText(a[k].substr(0, eq), a[k].substr(eq + 1));
            }
            t.post();
        }
    } else if (cmd == "edit" && a.size() == 6) {
        t.open();
        if (!t.gotoBookmark(std::stoll(a[3]))) throw lv::Error("нет записи " + a[3]);
        t.edit();
        t.setText(a[4], a[5]);
        t.post();
    } else {
        std::cerr << "unknown command\n";
        return 1;
    }
    t.close();
    std::cout << "ok" << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    try {
        return run(args);
    } catch (const lv::SharingError& e) {
        std::cout << "sharing: " << e.what() << std::endl;
        return 3;
    } catch (const lv::Error& e) {
        std::cout << "error: " << e.what() << std::endl;
        return 2;
    }
}
