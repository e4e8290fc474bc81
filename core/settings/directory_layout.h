#pragma once
// Where every file of a workspace lies: the data root and its folders, the settings file and the
// plug-in folder beside the program, the key-medium folder. Fixed at start (InitPaths); read
// everywhere. Folders are kept without a trailing separator; existing folders carry the spelling
// found on disk, new ones the exact names below.

#include <filesystem>
#include <string>

namespace lv::core {

// The sending record of an exchange session (what a session prepared and what the bank took of
// it), in the data root while a session that started its transfer has not finished its updates.
// The start-up reads only whether it exists: while it does, the outgoing folder and the prepared
// card list are evidence that the session's recovery needs, and are not cleared.
inline constexpr const char* kSessionRecordFile = "SessionSent.lst";
// The packets of unknown delivery that the next sessions send again as they were first sent
// (exchange/session/session_record.h), in the data root beside the sending record.
inline constexpr const char* kPinnedPacketsFile = "SessionPacket.pin";

// The FTP client's log in the Log folder: the FTP session writes it, the day change rotates it,
// the log viewer shows it.
inline constexpr const char* kFtpLogName = "SantFTPClient.log";

struct DirectoryLayout {
    std::filesystem::path programDir;  // folder of the executable
    std::string programName;           // file name of the executable without extension ("LV")
    std::filesystem::path mainIni;     // programDir / "LVMain.ini"
    std::filesystem::path pluginsDir;  // programDir / "PLUGINS"
    std::filesystem::path systemDir;   // programDir / "System" (the shipped users table)

    std::filesystem::path dataRoot;
    // The first command-line argument when it named the data root, else empty.
    std::string dataRootArgument;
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
    // The key-medium folder as the workspace settings hold it ("A:\" until one is chosen): kept
    // as text, because it may name a drive of the machine the settings came from.
    std::string keyDir;

    // The tables that documents are imported from (Bases/Import.ini), empty when import is off
    // or the name was refused.
    std::string creditFileName;
    std::string debetFileName;

    // The section of the main window's placement in mainIni: "StartForm", or
    // "StartForm\<argument>" when the argument named the data root.
    std::string startFormSection() const {
        return dataRootArgument.empty() ? std::string("StartForm")
                                        : "StartForm\\" + dataRootArgument;
    }

    std::filesystem::path sessionRecord() const { return dataRoot / kSessionRecordFile; }
};

}  // namespace lv::core
