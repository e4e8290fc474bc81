#pragma once
// The coder of the key-table mode: every file exchanged with the bank passes through it. By
// SPRMAIN.CODETYPE:
//   "3"  the bank's coder program, named by the settings' CodeCommand (coding) or DeCodeCommand
//        (decoding): the command line is split into arguments, and each "%s" argument, or "%s"
//        inside one, takes a file name (the first the source, the second the target) as one
//        argument, so a received name is never read as a command. The program runs with the
//        time limit CoderTimeLimit, its output in Log/coder.log; a start that fails, an exit code
//        other than 0, a time-out or a missing target is a failure with its reason;
//   "1"  a plain copy;
//   else the built-in byte map: every byte plus kByteMapOffset modulo 256. The offset is half of
//        256, so the map is its own inverse and coding and decoding are one operation.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/directory_layout.h"
#include "platform/data/dataset.h"

namespace lv::exchange {

inline constexpr unsigned kByteMapOffset = 128;

struct CoderSettings {
    std::string codeType = "2";
    std::string codeCommand;
    std::string deCodeCommand;
    std::chrono::seconds timeLimit{300};
    std::filesystem::path logFile;  // empty: the output is thrown away
    // Called while the coder runs (a window processes its events).
    std::function<void()> whileWaiting;
};
// The settings of the workspace: CODETYPE of the SPRMAIN row (the table is opened when closed),
// the commands and the time limit from LVMain.ini, the log in Log/.
CoderSettings readCoderSettings(const core::DirectoryLayout& layout, data::Dataset& sprMain);

// The program and arguments of a command template with the two file names filled in. A template
// without "%s" runs unchanged. Throws lv::Error for an empty template, a quote not closed, or more
// than two "%s".
std::vector<std::string> coderArguments(std::string_view commandTemplate,
                                        const std::filesystem::path& source,
                                        const std::filesystem::path& target);

// Writes the coded (decode false) or decoded form of `source` into `target`. Throws lv::Error
// "Ошибка внешней шифрации..." with the reason; a target left from before never passes for the
// coder's work.
void ExternalCoder(const CoderSettings& settings, const std::filesystem::path& source,
                   const std::filesystem::path& target, bool decode);

// The built-in byte map of a whole file.
void ApplyByteMap(const std::filesystem::path& source, const std::filesystem::path& target);
unsigned char mapByte(unsigned char b);

}  // namespace lv::exchange
