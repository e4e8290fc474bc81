// lv_demo_workspace <data root> <administrator password> [--key-medium]
// Makes a demo workspace (a registered demo client, the user "Admin" with the given password,
// the refusal codes) under the data root; an existing workspace is left as it is. With
// --key-medium a test key medium of the demo client lies beside the workspace, in
// "<data root>-keys/medium" (the bank's keys in "<data root>-keys/bank"), and the workspace's
// settings name it as the key folder, so that the program starts with GOST keys.
#include <exception>
#include <iostream>
#include <string>

#include "core/demo_workspace.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace {

void addKeyMedium(const std::filesystem::path& dataRoot) {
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
    const auto docDir = lv::resolvePath(root, "Doc");
    std::filesystem::create_directories(docDir);
    lv::IniFile ini;
    ini.load(lv::resolvePath(docDir, "LV.ini"));
    ini.writeString("Config", "PathKluch", request.mediumDir.string() + "/");
    ini.save(lv::resolvePath(docDir, "LV.ini"));
}

}  // namespace

int main(int argc, char** argv) {
    const bool keyMedium = argc == 4 && std::string(argv[3]) == "--key-medium";
    if (argc != 3 && !keyMedium) {
        std::cerr << "usage: lv_demo_workspace <data root> <administrator password> "
                     "[--key-medium]\n";
        return 2;
    }
    try {
        const auto result = lv::core::makeDemoWorkspace(argv[1], argv[2]);
        std::cout << (result.created ? "Демонстрационное рабочее место создано: "
                                     : "Рабочее место уже есть, оставлено как было: ")
                  << result.sprMain.parent_path().parent_path().string() << "\n";
        if (keyMedium) addKeyMedium(argv[1]);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
