#pragma once
// Where every file of a workspace lies: the data root and its folders, the settings file and the
// plug-in folder beside the program, the key-medium folder. Fixed at start; read everywhere.

#include <filesystem>

namespace lv::core {

struct DirectoryLayout {
    std::filesystem::path programDir;  // folder of the executable
    std::filesystem::path mainIni;     // programDir / "LVMain.ini"
    std::filesystem::path pluginsDir;  // programDir / "PLUGINS"
    std::filesystem::path systemDir;   // programDir / "System" (the shipped users table)

    std::filesystem::path dataRoot;
    std::filesystem::path basesDir;     // tables, Import.ini, the XML registers
    std::filesystem::path docDir;       // workspace settings, print forms
    std::filesystem::path arhivDir;     // archives
    std::filesystem::path cardListDir;  // "SantCard"
    std::filesystem::path currencyDir;
    std::filesystem::path errorFilesDir;
    std::filesystem::path priemDir;  // incoming
    std::filesystem::path peredDir;  // outgoing
    std::filesystem::path binkDir;   // modem mail program
    std::filesystem::path logDir;    // "Log"
    std::filesystem::path docIni;    // docDir / "<program name>.ini"
    std::filesystem::path keyDir;    // from docIni [Config] PathKluch
};

}  // namespace lv::core
