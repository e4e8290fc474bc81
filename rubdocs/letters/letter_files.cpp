/*
 * Names, lists, numbers, checks and converts the letter files of one mailbox. A name is the
 * mailbox code plus a four-digit number and ".m07", and letterMask gives the same shape with four
 * "?" for listing. freeLetterNumber probes names from letterFileName with findExisting.
 * letterBytes and letterText convert between UTF-8 text with '\n' and Windows-1251 bytes with CR
 * LF, and are inverses of each other. createLetterFile and rewriteLetterFile both write through
 * letterBytes, so new and rewritten letters are encoded alike. letterState and letterModified only
 * read the file's metadata and locks.
 */
#include "rubdocs/letters/letter_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"

namespace lv::rubdocs {

namespace fs = std::filesystem;

namespace {

std::string letterErrnoText(int err) {
    // The generic category gives the standard errno text, e.g. for ENOENT or EACCES, for the Error
    // messages below.
    return std::error_code(err, std::generic_category()).message();
}

}  // namespace

std::string letterMask(std::string_view kodb) {
    return std::string(kodb) + "????.m07";
}

std::string letterFileName(std::string_view kodb, int number) {
    char digits[16];
    // "%04d" pads with zeros, so 7 gives "0007". A number above 9999 would give five digits, a
    // name the four "?" of letterMask do not match.
    std::snprintf(digits, sizeof digits, "%04d", number);
    return std::string(kodb) + digits + ".m07";
}

std::vector<fs::path> letterFiles(const fs::path& docDir, std::string_view kodb) {
    return listMatching(docDir, letterMask(kodb));
}

int nextLetterNumber(int countLetter) {
    const int last = countLetter < 0 || countLetter >= kLastLetterNumber ? 0 : countLetter;
    return last + 1;
}

std::optional<int> freeLetterNumber(const fs::path& docDir, std::string_view kodb,
                                    int countLetter) {
    int number = nextLetterNumber(countLetter);
    // At most kLastLetterNumber probes, so each number 1..9999 is tried once, starting at
    // `number`. For example, with counter 8 and 0009 present, 9 is taken and 10 is returned.
    for (int tried = 0; tried < kLastLetterNumber; ++tried) {
        if (!findExisting(docDir, letterFileName(kodb, number))) return number;
        number = number >= kLastLetterNumber ? 1 : number + 1;
    }
    return std::nullopt;
}

LetterState letterState(const fs::path& path) {
    struct stat st {};
    // Any stat failure, not only a missing file, is reported as Missing.
    if (::stat(path.c_str(), &st) != 0) return LetterState::Missing;
    if (S_ISDIR(st.st_mode)) return LetterState::Protected;
    // The read-only attribute: no write bit at all (root may write any file, so access() would
    // not tell).
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
        return LetterState::Protected;
    // O_NONBLOCK keeps the open from waiting. A failed open counts as Busy. The descriptor is
    // closed on every return below.
    const FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return LetterState::Busy;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    // The probe covers the whole file, so a lock on any byte range of another process conflicts
    // with it.
    probe.l_len = 0;  // to the end of the file and beyond
    if (::fcntl(fd.get(), F_GETLK, &probe) != 0) return LetterState::Busy;
    // F_GETLK leaves l_type as F_UNLCK only when the probed write lock could be placed.
    return probe.l_type == F_UNLCK ? LetterState::Editable : LetterState::Busy;
}

// "a\n" splits into "a" and "", giving "a\r\n\r\n". "a\r\nb" gives the same bytes as "a\nb", since
// the CR is dropped.
std::string letterBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // Without this, text that already has CR LF would be written as CR CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out += fromUtf8(line, CodePage::Cp1251);
        out += "\r\n";
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::string letterText(std::string_view bytes) {
    // Only one final line end is removed, so "a\r\n\r\n" becomes "a\r\n" and reads back as "a\n".
    if (bytes.ends_with("\r\n")) {
        bytes.remove_suffix(2);
    } else if (bytes.ends_with('\n')) {
        bytes.remove_suffix(1);
    }
    std::string text;
    text.reserve(bytes.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t end = bytes.find('\n', start);
        std::string_view line =
            bytes.substr(start, end == std::string_view::npos ? bytes.npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        text += toUtf8(line, CodePage::Cp1251);
        if (end == std::string_view::npos) break;
        // '\n' goes only between lines, so the last line gets none.
        text += '\n';
        start = end + 1;
    }
    return text;
}

bool createLetterFile(const fs::path& path, std::string_view text) {
    const std::string bytes = letterBytes(text);
    FileOps& ops = fileOps();
    // O_EXCL makes open fail with EEXIST when the name exists. The 0666 mode is narrowed by the
    // umask.
    const int fd = ops.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // errno is saved at once, before building the message can change it.
        const int err = errno;
        if (err == EEXIST) return false;
        throw Error("Не удалось создать файл " + path.string() + ": " + letterErrnoText(err));
    }
    // writeAll returns an errno value, or 0 on success. The first error is kept: fsync and close
    // errors are recorded only when nothing failed before them, and close always runs.
    int err = writeAll(fd, bytes);
    if (err == 0 && ops.fsync(fd) != 0) err = errno;
    if (ops.close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        // The file is ours: a half-written letter must not wait in Doc/ to be sent.
        ops.unlink(path.c_str());
        throw Error("Не удалось записать файл " + path.string() + ": " + letterErrnoText(err));
    }
    // Reached only after the file has been written, synced and closed.
    syncFolder(path.parent_path());
    return true;
}

void rewriteLetterFile(const fs::path& path, std::string_view text) {
    // Goes through the same letterBytes as createLetterFile, so a rewritten letter keeps the same
    // encoding and line ends.
    writeFileAtomic(path, letterBytes(text));
}

DateTime letterModified(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::tm local{};
    if (localtime_r(&st.st_mtime, &local) == nullptr) return {};
    const auto day = Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (!day) return {};
    // tm_year counts from 1900 and tm_mon from 0. A leap second, tm_sec 60, is clamped to 59.
    return DateTime(*day, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
}

}  // namespace lv::rubdocs
