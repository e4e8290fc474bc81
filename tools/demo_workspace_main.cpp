// lv_demo_workspace <data root> <administrator password> [--key-medium] [--currency]
// Makes a demo workspace (a registered demo client, the user "Admin" with the given password,
// the refusal codes) under the data root; an existing workspace is left as it is. With
// --key-medium a test key medium of the demo client lies beside the workspace, in
// "<data root>-keys/medium" (the bank's keys in "<data root>-keys/bank"), and the workspace's
// settings name it as the key folder, so that the program starts with GOST keys, and the
// workspace's mail program (Bink/run.sh) is the demo bank: lv_bank_simulator of this build,
// which confirms the packets the session hands it and answers with a statement and a letter.
// Orders it is to refuse are listed in Bink/refuse.txt. With --currency the demo client's
// account is a US dollar account, and the program shows the currency client's menus.
#include <exception>
#include <iostream>
#include <string>

#include "core/startup/demo_workspace.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/private_files.h"

namespace {

namespace fs = std::filesystem;

// This program's own folder (the build's tools/).
fs::path ownFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Bink/run.sh: the session starts it in Bink/ with Pered/ holding what goes to the bank.
void addDemoBank(const fs::path& root, const fs::path& bankKeys, int keyNumber, bool currency) {
    const fs::path tools = ownFolder();
    const fs::path simulator = tools / "lv_bank_simulator";
    std::error_code ec;
    if (tools.empty() || !fs::is_regular_file(simulator, ec)) {
        std::cout << "Демонстрационный банк не подключен: нет " << simulator.string() << "\n";
        return;
    }
    const fs::path bink = lv::resolvePath(root, "Bink");
    fs::create_directories(bink);
    const fs::path script = bink / "run.sh";
    if (!fs::exists(script, ec)) {
        const std::string text =
            "#!/bin/sh\n"
            "# The demo bank in place of the mail program: it takes what the session put into\n"
            "# Pered/, confirms the payment packets (or refuses the orders listed in refuse.txt),\n"
            "# the currency-control and free-form documents and the archive requests, and\n"
            "# answers into Priem/ with a statement of the executed orders and a letter.\n"
            "exec " +
            quoted(simulator) + " " + quoted(bankKeys) + " " + std::to_string(keyNumber) +
            " ../Pered ../Priem --program " + quoted(tools.parent_path() / "program") +
            " --statement --take-all bank --refuse-orders refuse.txt" +
            // A currency client also gets the bank's notice of funds credited, a currency
            // document from the bank (its number is one: received once).
            (currency ? std::string(" --notice 0001:1") : std::string()) + "\n";
        lv::writeFileAtomic(script, text);
    }
    const fs::path refuse = bink / "refuse.txt";
    if (!fs::exists(refuse, ec)) {
        lv::writeFileAtomic(refuse,
                            "# Orders the demo bank refuses, one a line: "
                            "<order number>:<refusal code>:<reason>\n"
                            "# for example\n"
                            "# 5:002:Неверные реквизиты получателя\n"
                            "# (the codes are those of the refusal table: 001 to 004)\n");
    }
}

void addKeyMedium(const std::filesystem::path& dataRoot, bool currency) {
    const std::filesystem::path root = std::filesystem::absolute(dataRoot).lexically_normal();
    const std::filesystem::path keys = root.string() + "-keys";
    lv::exchange::testing::TestKeyMediumRequest request;
    request.mediumDir = keys / "medium";
    request.bankDir = keys / "bank";
    request.mailboxCode = "0001";
    if (!lv::findExisting(request.mediumDir, lv::exchange::testing::kManifestFile)) {
        lv::exchange::testing::makeTestKeyMedium(request);
        std::cout << "Ключевой носитель создан: " << request.mediumDir.string() << "\n";
    }
    addDemoBank(root, request.bankDir, request.keyNumber, currency);
    const auto docDir = lv::resolvePath(root, "Doc");
    std::filesystem::create_directories(docDir);
    lv::IniFile ini;
    ini.load(lv::resolvePath(docDir, "LV.ini"));
    ini.writeString("Config", "PathKluch", request.mediumDir.string() + "/");
    ini.save(lv::resolvePath(docDir, "LV.ini"));
}

}  // namespace

int main(int argc, char** argv) {
    // What it makes (workspace, key medium, answers for the client) is the user's alone.
    lv::keepNewFilesPrivate();
    bool keyMedium = false;
    bool currency = false;
    bool usage = argc < 3;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--key-medium") {
            keyMedium = true;
        } else if (option == "--currency") {
            currency = true;
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::cerr << "usage: lv_demo_workspace <data root> <administrator password> "
                     "[--key-medium] [--currency]\n";
        return 2;
    }
    try {
        const auto result = lv::core::makeDemoWorkspace(argv[1], argv[2], currency);
        std::cout << (result.created ? "Демонстрационное рабочее место создано: "
                                     : "Рабочее место уже есть, оставлено как было: ")
                  << result.sprMain.parent_path().parent_path().string() << "\n";
        if (keyMedium) addKeyMedium(argv[1], currency);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
