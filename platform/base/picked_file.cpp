#include "platform/base/picked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/utf8.h"

namespace lv {

namespace {

// The name as the user sees it: bytes that are no UTF-8 shown as '?'.
std::string shownName(const std::filesystem::path& path) {
    const std::string raw = path.string();
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const utf8::Decoded d = utf8::decode(raw, i);
        if (d.valid)
            out.append(raw, i, d.size);
        else
            out += '?';
        i += d.size;
    }
    return out;
}

std::string megabytes(std::uint64_t bytes) {
    if (bytes < (std::uint64_t{1} << 20)) return std::to_string(bytes) + " байт";
    const std::uint64_t tenths = (bytes * 10 + (1u << 19)) >> 20;
    return std::to_string(tenths / 10) + ',' + std::to_string(tenths % 10) + " МБ";
}

[[noreturn]] void refuse(const std::string& text) {
    throw PickedFileError(text);
}

// The open descriptor of a file that passed, and its size.
struct Opened {
    int fd = -1;
    std::uint64_t size = 0;
};

Opened openChecked(const std::filesystem::path& path, const PickedFileRules& rules) {
    if (rules.nameIsText && !utf8::valid(path.filename().string()))
        refuse(pickedFileNameNotTextText(path));
    // O_NONBLOCK: opening a named pipe for reading does not wait for a writer; O_NOCTTY: a
    // terminal does not become ours. Neither changes how a regular file reads.
    const int fd = fileOps().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        const int err = errno;
        refuse("Не удалось открыть файл " + shownName(path) + ": " +
               std::error_code(err, std::generic_category()).message());
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fileOps().close(fd);
        refuse(pickedFileNotRegularText(path));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > rules.maxBytes) {
        fileOps().close(fd);
        refuse(pickedFileTooLargeText(path, size, rules));
    }
    return {fd, size};
}

}  // namespace

std::string pickedFileNotRegularText(const std::filesystem::path& path) {
    return "Файл " + shownName(path) +
           " не является обычным файлом (это папка, канал или устройство) и не может быть "
           "загружен.";
}

std::string pickedFileTooLargeText(const std::filesystem::path& path, std::uint64_t size,
                                   const PickedFileRules& rules) {
    return "Файл " + shownName(path) + " слишком велик для " + rules.holder + ": " +
           megabytes(size) + ", допускается не более " + megabytes(rules.maxBytes) + '.';
}

std::string pickedFileNameNotTextText(const std::filesystem::path& path) {
    return "Имя файла " + shownName(path) +
           " содержит символы не в кодировке UTF-8 и не может быть сохранено. Переименуйте "
           "файл и загрузите его снова.";
}

std::uint64_t checkPickedFile(const std::filesystem::path& path, const PickedFileRules& rules) {
    const Opened f = openChecked(path, rules);
    fileOps().close(f.fd);
    return f.size;
}

std::string readPickedFile(const std::filesystem::path& path, const PickedFileRules& rules) {
    const Opened f = openChecked(path, rules);
    const FileDescriptor fd(f.fd);
    std::string out;
    CallLibrary("Ошибка чтения файла " + shownName(path),
                [&] { out.reserve(static_cast<std::size_t>(f.size)); });
    char buf[65536];
    for (;;) {
        const ssize_t n = fileOps().read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            refuse("Ошибка чтения файла " + shownName(path) + ": " +
                   std::error_code(err, std::generic_category()).message());
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // A file that grows while it is read is held to the same limit.
        if (out.size() > rules.maxBytes) refuse(pickedFileTooLargeText(path, out.size(), rules));
    }
    return out;
}

}  // namespace lv
