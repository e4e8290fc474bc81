#include "exchange/session/session_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "exchange/keys/checksum_trailer.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/hash.h"
#include "platform/base/paths.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failJournalWrite(const fs::path& path, int err) {
    throw Error("Ошибка записи в журнал сеансов " + path.string() + ": " +
                std::error_code(err, std::generic_category()).message());
}

std::string timeOfDay(DateTime t) {
    const int seconds = t.msecOfDay() / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", seconds / 3600 % 100, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

std::string header(std::string_view title, DateTime sessionTime, Date workDate) {
    std::string line(title);
    line += sessionTime.format();
    line += " [";
    line += workDate.toDots();
    line += "] -----";
    return line;
}

// "%15.2f" of an amount, from its kopecks so that no binary fraction rounds it.
std::string amountField(Money amount) {
    const long long k = amount.kopecks();
    const unsigned long long a =
        k < 0 ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%.2llu", k < 0 ? "-" : "", a / 100, a % 100);
    std::string field(text);
    if (field.size() < 15) field.insert(0, 15 - field.size(), ' ');
    return field;
}

}  // namespace

int AppendSessionLog(const fs::path& journal, std::string_view line) {
    std::error_code ec;
    fs::path file = journal;
    if (!fs::exists(file, ec)) {
        const fs::path dir = journal.has_parent_path() ? journal.parent_path() : fs::path(".");
        if (auto found = findExisting(dir, journal.filename().string())) file = *found;
    }
    std::string digest;
    const bool existed = fs::exists(file, ec);
    const int seal = existed ? VerifyChecksumTrailer(file, true, digest) : 1;

    const std::string text = fromUtf8(line, CodePage::Cp1251);
    std::string bytes;
    if (seal != 1) {
        bytes += fromUtf8(kJournalSealBrokenLine, CodePage::Cp1251);
        bytes += "\r\n";
    }
    bytes += text;
    bytes += "# ";
    bytes += sha1Hex(text);
    bytes += " #\r\n";

    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) failJournalWrite(file, errno);
    int err = writeAll(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    if (err != 0) failJournalWrite(file, err);
    return AddChecksumTrailer(file, true, digest);
}

std::string rubleSessionHeader(DateTime sessionTime, Date workDate) {
    return header("------ Сеанс связи с банком ", sessionTime, workDate);
}

std::string currencySessionHeader(DateTime sessionTime, Date workDate) {
    return header("------ Сеанс связи с банком (валюта) ", sessionTime, workDate);
}

std::string sessionDocumentLine(Date workDate, int packet, int npp, Money amount, Date datfor,
                                DateTime sessionTime) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " <%.2d><%6d><", packet, npp);
    std::string line = "# " + workDate.toDots() + " #";
    line += numbers;
    line += amountField(amount);
    line += "><";
    line += datfor.toDots();
    line += "><";
    line += timeOfDay(sessionTime);
    line += '>';
    return line;
}

}  // namespace lv::exchange
