/*
 * Decides which shared libraries in a plug-in folder may be loaded, loads them and calls their
 * file check. LoadPlugins collects and sorts the *.so names, refuses the whole folder if its
 * ownership or mode fails, then for each file checks type, owner, mode and ELF header through one
 * O_NOFOLLOW descriptor before the library is opened and its code runs. A library is kept only
 * when its marker export answers 1 and all three getters exist and return text; the kept TPlugin
 * owns the library handle. callIsValidFile passes a length-prefixed CP1251 path and turns the
 * reply buffer back into UTF-8. Each skip is reported through the optional PluginLog, one line
 * each.
 */
#include "currency/freedocs/plugin_host.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <type_traits>

#include "exchange/reception/reception_log.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "plugins/include/lv_plugin_api.h"

namespace lv::currency {

namespace fs = std::filesystem;

namespace {

// The longest getter text taken: the texts are constants of a few dozen bytes; a library whose
// string never ends is not read past this.
constexpr std::size_t kPluginTextLimit = 4096;

#if defined(__x86_64__)
// The e_machine a loadable library must carry; a build for an architecture not listed stops at the
// #error, so isOwnSharedObject never compares against an unset value.
constexpr std::uint16_t kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kOwnMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t kOwnMachine = EM_386;
#else
#error "the machine's ELF code is not known"
#endif

// Owned by the user or root, and writable by neither the group nor others.
std::optional<std::string> pluginOwnershipRefusal(const struct stat& st) {
    // Root's uid 0 is accepted besides the effective uid. The mode test refuses 0775 (S_IWGRP set)
    // and 0757 (S_IWOTH set) but passes 0755.
    if (st.st_uid != geteuid() && st.st_uid != 0) return "владелец - другой пользователь";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "запись разрешена группе или другим";
    return std::nullopt;
}

std::optional<std::string> pluginFolderRefusal(const fs::path& dir) {
    struct stat st {};
    // stat follows a symbolic link, so a folder reached through one is judged by its target; a
    // missing path or a non-directory refuses every library in it.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "папка недоступна";
    if (auto why = pluginOwnershipRefusal(st)) return "папка: " + *why;
    return std::nullopt;
}

// An ELF shared object of this machine, read from the descriptor that was checked.
bool isOwnSharedObject(int fd) {
    using Header = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
    Header h{};
    // The header type follows the pointer size, so a 32-bit build reads Elf32_Ehdr; a file shorter
    // than the header is a short read and counts as no library.
    if (::pread(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
    constexpr unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    constexpr unsigned char ownData =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    // All six fields must match, so an executable (ET_EXEC) or a library for another class, byte
    // order or machine is refused before the loader runs any of its code.
    return std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == ownClass &&
           h.e_ident[EI_DATA] == ownData && h.e_ident[EI_VERSION] == EV_CURRENT &&
           h.e_type == ET_DYN && h.e_machine == kOwnMachine;
}

// Why the file must not be loaded; nullopt when it may be.
std::optional<std::string> pluginFileRefusal(const fs::path& file) {
    // O_NOFOLLOW makes a link in the last component fail with ELOOP instead of being followed;
    // O_NONBLOCK keeps open from waiting on a FIFO, which S_ISREG then refuses.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return "символическая ссылка";
        return std::string("не открывается: ") + std::strerror(errno);
    }
    struct stat st {};
    std::optional<std::string> why;
    // The checks run in order and the first failing one sets the reason, so a directory is refused
    // as not regular before its header is read; the descriptor is closed on every path.
    if (::fstat(fd, &st) != 0) {
        why = "не читается";
    } else if (!S_ISREG(st.st_mode)) {
        why = "не обычный файл";
    } else if (auto owner = pluginOwnershipRefusal(st)) {
        why = "файл: " + *owner;
    } else if (!isOwnSharedObject(fd)) {
        why = "не разделяемая библиотека ELF этой машины";
    }
    ::close(fd);
    return why;
}

bool isLibraryName(const std::string& name) {
    // The last three characters are compared in lower case, so "A.SO" qualifies; a name of just
    // ".so" (size 3) does not.
    return name.size() > 3 && lowerAscii(name.substr(name.size() - 3)) == ".so";
}

template <typename Fn>
Fn pluginExport(const SharedLibrary& lib, const char* name) {
    // Casts to the expected function type; every caller treats a null result as the export being
    // absent.
    return reinterpret_cast<Fn>(lib.symbol(name));
}

// The text a getter returned, as UTF-8; nullopt for a null pointer.
std::optional<std::string> pluginText(LvGetTextFn fn) {
    const char* p = fn();
    if (p == nullptr) return std::nullopt;
    // strnlen stops at kPluginTextLimit, so a text with no terminator within 4096 bytes is cut
    // there; the bytes are read as CP1251.
    return toUtf8(std::string_view(p, ::strnlen(p, kPluginTextLimit)), CodePage::Cp1251);
}

void writePluginLog(const PluginLog& log, const std::string& line) {
    // An empty std::function means no log is wanted; calling it would throw
    // std::bad_function_call.
    if (log) log(line);
}

}  // namespace

void appendPluginLog(const fs::path& logDir, const DateTime& when, std::string_view utf8) {
    try {
        // An empty logDir keeps no log. Otherwise the whole file is read, one line added, and the
        // result written back with writeFileAtomic.
        if (logDir.empty()) return;
        createFolders(logDir);
        const fs::path path = resolvePath(logDir, kPluginLogName);
        std::string text;
        std::error_code ec;
        // With the error_code overload a failed existence check reads as absent, so the file then
        // starts over from this line.
        if (fs::exists(path, ec)) text = readFile(path);
        // The line is sanitized while still UTF-8 and only then converted to CP1251 with a CRLF
        // ending, the file's own encoding.
        text += fromUtf8(exchange::sanitizeLogText(when.format() + ' ' + std::string(utf8)),
                         CodePage::Cp1251);
        text += "\r\n";
        writeFileAtomic(path, text);
    } catch (const Error&) {
        // Skipping the library is what matters; its line is a help.
    }
}

PluginVerdict callIsValidFile(const TPlugin& plugin, const fs::path& file) {
    const auto fn = pluginExport<LvIsValidFileFn>(plugin.Handle, "IsValidFile");
    if (fn == nullptr) {
        throw Error("Модуль " + plugin.FileName + " не проверяет файлы (нет IsValidFile)");
    }
    const std::string path = file.string();
    // The path must survive a round trip: a character CP1251 lacks, as in "/tmp/日本.txt", comes
    // back different and is refused rather than replaced.
    const std::string bytes = fromUtf8(path, CodePage::Cp1251);
    if (bytes.size() > LV_PLUGIN_MAX_TEXT || toUtf8(bytes, CodePage::Cp1251) != path) {
        throw Error("Путь к файлу не передается модулю без искажений: " + path);
    }
    // name[0] holds the byte count and the bytes follow with no terminator; a 10-byte path gives
    // name[0]=10 and name[1..10], the rest staying zero.
    unsigned char name[LV_PLUGIN_MSG_SIZE] = {};
    name[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(name + 1, bytes.data(), bytes.size());
    unsigned char msg[LV_PLUGIN_MSG_SIZE] = {};
    PluginVerdict v;
    // The plug-in answers in msg in the same layout; msg starts zeroed, so a plug-in that writes
    // nothing yields length 0 and an empty Msg.
    v.result = fn(name, msg);
    v.Msg =
        toUtf8(std::string_view(reinterpret_cast<const char*>(msg + 1), msg[0]), CodePage::Cp1251);
    return v;
}

TPlugins::~TPlugins() {
    FreePlugins();
}

void TPlugins::FreePlugins() {
    // Each handle is closed in list order before clear destroys the TPlugin objects.
    for (auto& p : list_) p->Handle.close();
    list_.clear();
}

std::vector<std::string> TPlugins::descriptions() const {
    std::vector<std::string> out;
    for (const auto& p : list_) out.push_back(p->Description);
    return out;
}

bool TPlugins::LoadPlugins(const fs::path& folder, const PluginLog& log) {
    // Freed first, so an empty or refused folder never leaves the previous plug-ins in place.
    FreePlugins();
    std::error_code ec;
    // Errors from absolute or the iterator leave names empty, so a missing folder returns false
    // just like one without libraries.
    const fs::path dir = fs::absolute(folder, ec);
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (isLibraryName(name)) names.push_back(std::move(name));
    }
    if (names.empty()) return false;
    // Byte order of the names fixes the plug-ins' order, whatever order the listing gave.
    std::sort(names.begin(), names.end());
    // The folder is judged only once a library name was found: no *.so returns false without a log
    // line, while a refused folder returns true with an empty list.
    if (auto why = pluginFolderRefusal(dir)) {
        writePluginLog(log, "Модули из " + dir.string() + " не загружены: " + *why);
        return true;
    }
    for (const std::string& name : names) {
        const fs::path file = dir / name;
        if (auto why = pluginFileRefusal(file)) {
            writePluginLog(log, "Модуль " + file.string() + " не загружен: " + *why);
            continue;
        }
        std::string error;
        // Only here does the library's code run; a failure is logged with the loader's own
        // message.
        SharedLibrary lib = SharedLibrary::open(file, &error);
        if (!lib.isOpen()) {
            writePluginLog(log, "Модуль " + file.string() + " не загружен: " + error);
            continue;
        }
        const auto mark = pluginExport<LvIsPluginFreeDocsFn>(lib, "IsPluginFreeDocs");
        const auto tag = pluginExport<LvGetTextFn>(lib, "GetTagName");
        const auto description = pluginExport<LvGetTextFn>(lib, "GetPluginDescription");
        const auto mask = pluginExport<LvGetTextFn>(lib, "GetMaskDescription");
        // A library missing any export, or whose marker answers other than 1, is dropped silently
        // and lib is left at the end of the iteration.
        if (mark == nullptr || mark() != 1 || tag == nullptr || description == nullptr ||
            mask == nullptr) {
            continue;  // not a plug-in: closed again, nothing said
        }
        auto p = std::make_unique<TPlugin>();
        const auto tagText = pluginText(tag);
        const auto descriptionText = pluginText(description);
        const auto maskText = pluginText(mask);
        // A getter returning null also drops the library without a log line.
        if (!tagText || !descriptionText || !maskText) continue;
        p->TagName = *tagText;
        p->FileName = file.string();
        p->Description = *descriptionText;
        p->MaskDescription = *maskText;
        // The handle moves in only after all three texts were read, so a dropped library never
        // enters the list.
        p->Handle = std::move(lib);
        list_.push_back(std::move(p));
    }
    return true;
}

}  // namespace lv::currency
