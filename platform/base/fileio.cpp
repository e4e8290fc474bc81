#include "platform/base/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"

namespace lv {

namespace {

std::string systemText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int err) {
    throw Error(what + " " + path.string() + ": " + systemText(err));
}

// The process's umask, read from /proc: calling umask() to read it would change it for a moment
// under other threads' feet.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
        }
    }
    return 022;
}

void syncFolder(const std::filesystem::path& dir) {
    FileDescriptor fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());  // best effort: some file systems refuse it
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

mode_t replacementFileMode(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
}

std::string readFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail("Не удалось открыть файл", path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail("Ошибка чтения файла", path, errno);
    if (S_ISDIR(st.st_mode)) fail("Не удалось открыть файл", path, EISDIR);
    std::string out;
    if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Ошибка чтения файла", path, errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path dir = path.parent_path();
    const mode_t mode = replacementFileMode(path);
    try {
        TempFile temp(dir.empty() ? std::filesystem::path(".") : dir,
                      "." + path.filename().string() + ".", ".tmp");
        if (::fchmod(temp.fd(), mode) != 0) fail("Ошибка записи в файл", temp.path(), errno);
        temp.write(bytes);
        temp.sync();
        temp.close();
        if (::rename(temp.path().c_str(), path.c_str()) != 0) {
            fail("Ошибка переименования файла", temp.path(), errno);
        }
        temp.keep();  // renamed: nothing left to delete
    } catch (const Error& e) {
        throw Error("Не удалось записать файл " + path.string() + ". " + e.what());
    }
    syncFolder(dir);
}

bool isAtomicWriteTempName(std::string_view fileName) {
    constexpr std::string_view kSuffix = ".tmp";
    constexpr std::size_t kRandom = 6;  // mkstemp's XXXXXX
    if (fileName.size() < 1 + 1 + 1 + kRandom + kSuffix.size() || fileName.front() != '.' ||
        !fileName.ends_with(kSuffix)) {
        return false;
    }
    const std::string_view random =
        fileName.substr(fileName.size() - kSuffix.size() - kRandom, kRandom);
    const auto alnum = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    return fileName[fileName.size() - kSuffix.size() - kRandom - 1] == '.' &&
           std::all_of(random.begin(), random.end(), alnum);
}

void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        throw Error("Не удалось скопировать файл " + from.string() + " в " + to.string() + ": " +
                    ec.message());
    }
}

void moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return;
    const int err = errno;
    if (err != EXDEV) {
        throw Error("Не удалось переместить файл " + from.string() + " в " + to.string() + ": " +
                    systemText(err));
    }
    copyFile(from, to);
    std::error_code ec;
    if (!std::filesystem::remove(from, ec) || ec) {
        throw Error("Файл " + from.string() + " скопирован в " + to.string() +
                    ", но не удалён: " + (ec ? ec.message() : std::string("нет файла")));
    }
}

void removeFileAnyCase(const std::filesystem::path& folder, std::string_view fileName) {
    while (auto found = findExisting(folder, fileName)) {
        std::error_code ec;
        if (!std::filesystem::remove(*found, ec) || ec) {
            throw Error("Не удалось удалить файл " + found->string() + ": " +
                        (ec ? ec.message() : std::string("файл не найден")));
        }
    }
}

}  // namespace lv
