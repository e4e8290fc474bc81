// lv_test_key_medium <medium folder> <bank folder> <mailbox code> <key number> [owner]
// Makes a test key medium for the client with that mailbox code (KODB) and key number, and the
// bank's matching keys in the bank folder (see test_key_medium.h for the files).
#include <exception>
#include <iostream>
#include <string>

#include "exchange/testing/test_key_medium.h"
#include "platform/base/private_files.h"

int main(int argc, char** argv) {
    // What it makes (workspace, key medium, answers for the client) is the user's alone.
    lv::keepNewFilesPrivate();
    if (argc != 5 && argc != 6) {
        std::cerr << "usage: lv_test_key_medium <medium folder> <bank folder> <mailbox code> "
                     "<key number> [owner]\n";
        return 2;
    }
    try {
        lv::exchange::testing::TestKeyMediumRequest request;
        request.mediumDir = argv[1];
        request.bankDir = argv[2];
        request.mailboxCode = argv[3];
        request.keyNumber = std::stoi(argv[4]);
        if (argc == 6) request.owner = argv[5];
        lv::exchange::testing::makeTestKeyMedium(request);
        std::cout << "Ключевой носитель: " << request.mediumDir.string()
                  << "\nКлючи банка: " << request.bankDir.string() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
