#include "platform/base/tempfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"

namespace lv {

namespace {

std::string systemErrorText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::filesystem::path tempRoot() {
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && env[0] == '/') return env;
    return "/tmp";
}

// The private folder, removed at normal exit by the process that made it (not by a forked child
// that happens to exit normally).
struct PrivateDir {
    std::filesystem::path path;
    pid_t owner = 0;

    PrivateDir() {
        std::string templ = (tempRoot() / "lv-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) {
            const int err = errno;
            throw Error("Не удалось создать временную папку в " + tempRoot().string() + ": " +
                        systemErrorText(err));
        }
        path = buf.data();
        owner = getpid();
    }
    ~PrivateDir() {
        if (getpid() != owner) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
};

}  // namespace

const std::filesystem::path& privateTempDir() {
    static const PrivateDir dir;
    return dir.path;
}

// --- TempFile -----------------------------------------------------------------------------

TempFile::TempFile(std::string_view suffix) {
    open(privateTempDir(), "tmp-", suffix);
}

TempFile::TempFile(const std::filesystem::path& dir, std::string_view prefix,
                   std::string_view suffix) {
    open(dir, prefix, suffix);
}

void TempFile::open(const std::filesystem::path& dir, std::string_view prefix,
                    std::string_view suffix) {
    std::string templ = (dir / prefix).string();
    templ += "XXXXXX";
    templ += suffix;
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    fd_ = mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        throw Error("Не удалось создать временный файл в папке " + dir.string() + ": " +
                    systemErrorText(err));
    }
    path_ = buf.data();
}

TempFile::~TempFile() {
    reset();
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), keep_(other.keep_) {
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        reset();
        path_ = std::move(other.path_);
        other.path_.clear();
        fd_ = std::exchange(other.fd_, -1);
        keep_ = other.keep_;
    }
    return *this;
}

void TempFile::reset() noexcept {
    if (fd_ >= 0) fileOps().close(fd_);
    fd_ = -1;
    if (!path_.empty() && !keep_) fileOps().unlink(path_.c_str());
    path_.clear();
}

void TempFile::write(std::string_view bytes) {
    if (fd_ < 0) throw Error("Временный файл " + path_.string() + " уже закрыт");
    if (const int err = writeAll(fd_, bytes); err != 0) {
        throw Error("Ошибка записи в файл " + path_.string() + ": " + systemErrorText(err));
    }
}

void TempFile::sync() {
    if (fd_ < 0) throw Error("Временный файл " + path_.string() + " уже закрыт");
    if (fileOps().fsync(fd_) != 0) {
        const int err = errno;
        throw Error("Ошибка записи в файл " + path_.string() + ": " + systemErrorText(err));
    }
}

void TempFile::close() {
    if (fd_ < 0) return;
    const int rc = fileOps().close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) {
        const int err = errno;
        throw Error("Ошибка записи в файл " + path_.string() + ": " + systemErrorText(err));
    }
}

// --- TempDir ------------------------------------------------------------------------------

TempDir::TempDir() {
    std::string templ = (privateTempDir() / "dir-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        const int err = errno;
        throw Error("Не удалось создать временную папку в " + privateTempDir().string() + ": " +
                    systemErrorText(err));
    }
    path_ = buf.data();
}

TempDir::~TempDir() {
    reset();
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        reset();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

void TempDir::reset() noexcept {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    path_.clear();
}

}  // namespace lv
