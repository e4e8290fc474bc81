/*
 * Runs the coding step of the key-table mode. readCoderSettings gathers the type, commands, time
 * limit and log path, and ExternalCoder then chooses a plain copy, the built-in byte map or a bank
 * program by the type. For a program, coderArguments splits the template and fills in the file
 * names only after splitting. The old target is then removed, the process runs through runProcess,
 * and the step needs both a succeeded result and a target file. Every failure leaves as lv::Error
 * whose text starts with the common coder message.
 */
#include "exchange/keys/external_coder.h"

#include "core/settings/settings.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/process.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCoderError = "Ошибка внешней шифрации";

// Every coder failure shares this prefix, so callers and tests can match on it.
[[noreturn]] void coderFailure(const std::string& why) {
    throw Error(std::string(kCoderError) + ": " + why);
}

}  // namespace

CoderSettings readCoderSettings(const core::DirectoryLayout& layout, data::Dataset& sprMain) {
    CoderSettings s;
    {
        data::OpenForScope open(sprMain);
        sprMain.first();
        // An empty table leaves codeType at its default "2", which selects the byte map.
        if (!sprMain.isEmpty()) s.codeType = trimmed(sprMain.text("CODETYPE"));
    }
    const core::ConfigFile ini(layout.mainIni);
    s.codeCommand = ini.text(core::cfg::CodeCommand);
    s.deCodeCommand = ini.text(core::cfg::DeCodeCommand);
    s.timeLimit = core::readTimeLimit(ini, core::cfg::CoderTimeLimit);
    // Without a log folder logFile stays empty and the coder's output is discarded.
    if (!layout.logDir.empty()) s.logFile = layout.logDir / "coder.log";
    return s;
}

std::vector<std::string> coderArguments(std::string_view commandTemplate, const fs::path& source,
                                        const fs::path& target) {
    std::vector<std::string> words;
    try {
        // Splitting happens before any name is filled in, so spaces or quotes in a file name
        // cannot break it into more arguments.
        words = splitCommandLine(commandTemplate);
    } catch (const Error& e) {
        coderFailure(e.what());
    }
    if (words.empty()) coderFailure("команда программы шифрования не задана в настройках");
    const std::string names[] = {source.string(), target.string()};
    // filled counts across all words, so the two names go to the first and second "%s" of the
    // whole command, whichever words they sit in.
    int filled = 0;
    for (std::string& word : words) {
        std::string out;
        for (std::size_t i = 0; i < word.size(); ++i) {
            // A '%' followed by anything other than 's' or '%', or standing at the end of a word,
            // is copied as it is.
            if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == 's') {
                if (filled == 2)
                    coderFailure("в команде больше двух \"%s\": " + std::string(commandTemplate));
                out += names[filled++];
                ++i;
            } else if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') {
                out += '%';
                ++i;
            } else {
                out += word[i];
            }
        }
        word = std::move(out);
    }
    return words;
}

// With the offset 128, 0x01 maps to 0x81 and 0x81 back to 0x01, since the sum is cut to 8 bits.
unsigned char mapByte(unsigned char b) {
    return static_cast<unsigned char>((b + kByteMapOffset) & 0xFF);
}

void ApplyByteMap(const fs::path& source, const fs::path& target) {
    std::string bytes = readFile(source);
    for (char& c : bytes) c = static_cast<char>(mapByte(static_cast<unsigned char>(c)));
    writeFileAtomic(target, bytes);
}

void ExternalCoder(const CoderSettings& settings, const fs::path& source, const fs::path& target,
                   bool decode) {
    try {
        // Errors from the copy or the byte map are rethrown with the coder prefix as well.
        if (settings.codeType == "1") {
            copyFile(source, target);
            return;
        }
        if (settings.codeType != "3") {
            ApplyByteMap(source, target);
            return;
        }
    } catch (const Error& e) {
        coderFailure(e.what());
    }

    const std::string& command = decode ? settings.deCodeCommand : settings.codeCommand;
    // The arguments are built before the target is removed, so a bad template leaves an existing
    // target in place.
    const std::vector<std::string> words = coderArguments(command, source, target);
    std::error_code ec;
    // When source and target are the same file it is kept, since removing it would lose the input.
    // For a missing target, equivalent reports an error and false, and removing a missing file
    // does nothing.
    if (!fs::equivalent(source, target, ec)) fs::remove(target, ec);
    ProcessRequest request;
    // coderArguments never returns an empty list, so front() always has an element.
    request.program = words.front();
    request.arguments.assign(words.begin() + 1, words.end());
    request.timeLimit = settings.timeLimit;
    request.logFile = settings.logFile;
    request.whileWaiting = settings.whileWaiting;
    const ProcessResult result = runProcess(request);
    if (!result.succeeded()) coderFailure(describeFailure(request, result));
    // An earlier target was removed above unless it is the source itself, so a file found here was
    // made by this run.
    if (!fs::is_regular_file(target, ec)) {
        coderFailure("программа " + request.program.filename().string() + " не создала файл " +
                     target.string());
    }
}

}  // namespace lv::exchange
