#include "platform/base/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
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

}  // namespace

// ---------------------------------------------------------------- file operations

int FileOps::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int FileOps::close(int fd) {
    return ::close(fd);
}
ssize_t FileOps::read(int fd, void* out, std::size_t size) {
    return ::read(fd, out, size);
}
ssize_t FileOps::pread(int fd, void* out, std::size_t size, off_t offset) {
    return ::pread(fd, out, size, offset);
}
ssize_t FileOps::write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}
ssize_t FileOps::pwrite(int fd, const void* data, std::size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
}
int FileOps::fsync(int fd) {
    return ::fsync(fd);
}
int FileOps::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileOps::unlink(const char* path) {
    return ::unlink(path);
}

namespace {

// Ready before any dynamic initialisation: file I/O in another static initialiser finds them.
constinit FileOps posixOps;
constinit std::atomic<FileOps*> currentOps{&posixOps};

// One write or read loop for both kinds of position: `offset` negative for the descriptor's.
int writeLoop(int fd, std::string_view bytes, std::int64_t offset) noexcept {
    FileOps& ops = fileOps();
    while (!bytes.empty()) {
        const ssize_t n =
            offset < 0 ? ops.write(fd, bytes.data(), bytes.size())
                       : ops.pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (offset >= 0) offset += n;
    }
    return 0;
}

}  // namespace

FileOps& fileOps() noexcept {
    return *currentOps.load(std::memory_order_acquire);
}

FileOpsOverride::FileOpsOverride(FileOps& ops) noexcept
    : previous_(currentOps.exchange(&ops, std::memory_order_acq_rel)) {}

FileOpsOverride::~FileOpsOverride() {
    currentOps.store(previous_, std::memory_order_release);
}

int writeAllAt(int fd, std::string_view bytes, std::uint64_t offset) noexcept {
    return writeLoop(fd, bytes, static_cast<std::int64_t>(offset));
}

int writeAll(int fd, std::string_view bytes) noexcept {
    return writeLoop(fd, bytes, -1);
}

ssize_t readAllAt(int fd, char* out, std::size_t size, std::uint64_t offset) noexcept {
    FileOps& ops = fileOps();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ops.pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

void syncFolder(const std::filesystem::path& dir) {
    const std::filesystem::path folder = dir.empty() ? std::filesystem::path(".") : dir;
    FileDescriptor fd(fileOps().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    int err = 0;
    if (fd.get() < 0) {
        err = errno;
        // A folder we may write in but not read: nothing of ours to flush it with.
        if (err == EACCES || err == EPERM) return;
    } else if (fileOps().fsync(fd.get()) == 0) {
        return;
    } else {
        err = errno;
        // What file systems that keep no folder of their own to flush answer.
        if (err == EINVAL || err == EROFS || err == ENOTSUP) return;
    }
    throw Error("Ошибка записи в папку " + folder.string() + ": " + systemText(err));
}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) fileOps().close(fd_);
}

mode_t replacementFileMode(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
}

std::string readFile(const std::filesystem::path& path) {
    FileDescriptor fd(fileOps().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
    if (fd.get() < 0) fail("Не удалось открыть файл", path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail("Ошибка чтения файла", path, errno);
    if (S_ISDIR(st.st_mode)) fail("Не удалось открыть файл", path, EISDIR);
    std::string out;
    if (st.st_size > 0) {
        CallLibrary("Ошибка чтения файла " + path.string(),
                    [&] { out.reserve(static_cast<std::size_t>(st.st_size)); });
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = fileOps().read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Ошибка чтения файла", path, errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

void createFolders(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) fail("Не удалось создать папку", dir, ec.value());
}

void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes) {
    writeFileAtomic(path, bytes, replacementFileMode(path));
}

void writeFileAtomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    const std::filesystem::path dir = path.parent_path();
    try {
        TempFile temp(dir.empty() ? std::filesystem::path(".") : dir,
                      '.' + path.filename().string() + '.', ".tmp");
        if (::fchmod(temp.fd(), mode) != 0) fail("Ошибка записи в файл", temp.path(), errno);
        temp.write(bytes);
        temp.sync();
        temp.close();
        if (fileOps().rename(temp.path().c_str(), path.c_str()) != 0) {
            fail("Ошибка переименования файла", temp.path(), errno);
        }
        temp.keep();  // renamed: nothing left to delete
        syncFolder(dir);
    } catch (const Error& e) {
        throw Error("Не удалось записать файл " + path.string() + ". " + e.what());
    }
}

void writeFileAtomic(const std::filesystem::path& path,
                     const std::function<void(const PieceWriter& write)>& produce) {
    const std::filesystem::path dir = path.parent_path();
    const mode_t mode = replacementFileMode(path);
    std::optional<TempFile> temp;
    try {
        temp.emplace(dir.empty() ? std::filesystem::path(".") : dir,
                     '.' + path.filename().string() + '.', ".tmp");
        if (::fchmod(temp->fd(), mode) != 0) fail("Ошибка записи в файл", temp->path(), errno);
    } catch (const Error& e) {
        throw Error("Не удалось записать файл " + path.string() + ". " + e.what());
    }
    // What 'produce' raises passes as it is; the temporary file goes with 'temp'.
    produce([&](std::string_view piece) {
        try {
            temp->write(piece);
        } catch (const Error& e) {
            throw Error("Не удалось записать файл " + path.string() + ". " + e.what());
        }
    });
    try {
        temp->sync();
        temp->close();
        if (fileOps().rename(temp->path().c_str(), path.c_str()) != 0) {
            fail("Ошибка переименования файла", temp->path(), errno);
        }
        temp->keep();  // renamed: nothing left to delete
        syncFolder(dir);
    } catch (const Error& e) {
        throw Error("Не удалось записать файл " + path.string() + ". " + e.what());
    }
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
    // The copy takes the source's permissions: less what the process's umask withholds, so that
    // a file copied from a folder others may read does not stay readable by them here.
    struct stat st {};
    if (!ec && ::stat(to.c_str(), &st) == 0 && (st.st_mode & currentUmask()) != 0 &&
        ::chmod(to.c_str(), st.st_mode & 07777 & ~currentUmask()) != 0) {
        ec = std::error_code(errno, std::generic_category());
    }
    if (ec) {
        throw Error("Не удалось скопировать файл " + from.string() + " в " + to.string() + ": " +
                    ec.message());
    }
}

void moveFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (fileOps().rename(from.c_str(), to.c_str()) == 0) return;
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
