#pragma once
// The host of the document-type plug-ins: the libraries in PLUGINS/ beside the program that
// describe a kind of free-form document to the bank and check a file of that kind
// (plugins/include/lv_plugin_api.h).
//
// Loading. Every "*.so" of the folder (letter case of the extension ignored) is tried in the
// order of the names' bytes: the folder listing's own order is not stable on Linux, and the
// plug-in's place in the list is its place in the type chooser. A library is kept when it exports
// IsPluginFreeDocs answering 1 and the three getters; any other library is closed again without a
// word to the user.
//
// Loading a library runs its code (its constructors), so a file is opened only when it is safe to
// run as the user:
//   - the folder is a directory owned by the user or root and writable by neither its group nor
//     others, so nobody else can put a file there or swap one between the check and the load;
//   - the file is a regular file; a symbolic link is refused rather than followed (it is opened
//     with O_NOFOLLOW and checked through that descriptor), as is anything else (a FIFO, a
//     device, a folder);
//   - it is owned by the user or root and writable by neither its group nor others;
//   - it is an ELF shared object (ET_DYN) of this machine's class, byte order and architecture.
// A refused file is skipped with one line in the log naming the reason. Files the bank delivers
// reach the folder only after the user agreed to install them (the reception asks).
//
// TPlugin keeps UTF-8 copies of the three CP1251 texts, taken once at loading. Freeing closes
// the libraries in list order.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/shared_library.h"

namespace lv::currency {

// Shown when the folder has no library at all (the first letter is the Latin H).
inline constexpr const char* kNoPluginsText = "Hе найдено подключаемых модулей.";

// Where the host tells why a library was skipped: one line each.
using PluginLog = std::function<void(const std::string& line)>;

// The log of the plug-in host, Log/Plugins.log of the workspace (windows-1251, CRLF).
inline constexpr const char* kPluginLogName = "Plugins.log";
// Appends one stamped line ("dd.mm.yyyy hh:nn:ss " + the text, control characters escaped as in
// the reception's log). A log that cannot be written is let be.
void appendPluginLog(const std::filesystem::path& logDir, const DateTime& when,
                     std::string_view utf8);

struct TPlugin {
    std::string FileName;  // plug-in folder + file name
    SharedLibrary Handle;
    std::string Description;
    std::string TagName;
    std::string MaskDescription;
};

// What IsValidFile answered: 1 accepted, anything else refused; Msg in UTF-8.
struct PluginVerdict {
    std::int32_t result = 0;
    std::string Msg;
};

// Calls the plug-in's IsValidFile with `file` as a length-prefixed CP1251 string and an empty
// 256-byte message buffer. A path that does not fit 255 CP1251 bytes exactly (too long, or with a
// character the code page lacks) is refused with lv::Error rather than cut, as is a library
// without IsValidFile.
PluginVerdict callIsValidFile(const TPlugin& plugin, const std::filesystem::path& file);

class TPlugins {
  public:
    TPlugins() = default;
    ~TPlugins();
    TPlugins(const TPlugins&) = delete;
    TPlugins& operator=(const TPlugins&) = delete;

    // Frees what was loaded, then loads the plug-ins of `dir` (made absolute). False when the
    // folder holds no "*.so" at all (also when it does not exist).
    bool LoadPlugins(const std::filesystem::path& dir, const PluginLog& log);
    // Closes every library in list order and empties the list.
    void FreePlugins();

    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    const TPlugin& operator[](std::size_t i) const { return *list_.at(i); }
    std::vector<std::string> descriptions() const;

  private:
    std::vector<std::unique_ptr<TPlugin>> list_;
};

}  // namespace lv::currency
