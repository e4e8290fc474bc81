/*
 * Builds the journal's lines and appends them. Each append reads the journal, strips and checks
 * its trailer in unseal, and adds the broken-seal line when the old seal failed. It then adds the
 * new sealed lines, and writeJournal writes the whole file back with a fresh trailer.
 * AppendSessionLogOnce first searches the unsealed body for the same block starting at a line
 * start, and writes nothing when it is found.
 */
#include "exchange/session/session_journal.h"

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

std::string timeOfDay(DateTime t) {
    // Whole seconds of the day, for example 12 545 000 ms gives 12 545 s and "03:29:05"; hours are
    // reduced modulo 100 so that they never print more than two digits.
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
    // Negating in unsigned arithmetic gives the magnitude even for the most negative kopecks
    // value, where -k would overflow.
    const unsigned long long a =
        k < 0 ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu.%.2llu", k < 0 ? "-" : "", a / 100, a % 100);
    std::string field(text);
    // This only pads: a wider value stays whole, for example 999999999999999 kopecks gives the 16
    // characters "9999999999999.99".
    if (field.size() < 15) field.insert(0, 15 - field.size(), ' ');
    return field;
}

}  // namespace

namespace {

// The journal's file, found whatever the letter case of its name.
fs::path journalFile(const fs::path& journal) {
    std::error_code ec;
    if (!fs::exists(journal, ec)) {
        // When no file has the exact name, its folder (or the current folder for a bare name) is
        // searched. With no match the given path is kept, so a new journal takes the given name.
        const fs::path dir = journal.has_parent_path() ? journal.parent_path() : fs::path(".");
        if (auto found = findExisting(dir, journal.filename().string())) return *found;
    }
    return journal;
}

// A journal's lines without the seal, and whether the seal held.
struct Unsealed {
    std::string body;
    bool sealed = false;
};

Unsealed unseal(std::string content) {
    Unsealed u;
    const std::size_t n = content.size();
    // Only a tail that begins with the trailer mark counts as a seal. Any other content becomes
    // the body unchanged and is reported unsealed, so a sealed journal with a byte added after the
    // trailer keeps its old trailer inside the body.
    if (n >= kChecksumTrailerSize &&
        std::string_view(content).substr(n - kChecksumTrailerSize, kChecksumTrailerMark.size()) ==
            kChecksumTrailerMark) {
        const std::string digest = content.substr(n - kChecksumTrailerSize + 5);
        content.resize(n - kChecksumTrailerSize);
        u.sealed = sha1Hex(content) == digest;
    }
    u.body = std::move(content);
    return u;
}

// A line as the journal holds it: its text, "# ", its digest, " #", CR LF.
std::string journalLine(std::string_view line) {
    // The digest covers the Windows-1251 bytes, not the UTF-8 text passed in.
    const std::string text = fromUtf8(line, CodePage::Cp1251);
    return text + "# " + sha1Hex(text) + " #\r\n";
}

void writeJournal(const fs::path& file, const Unsealed& old, bool existed,
                  const std::string& lines) {
    std::string out = old.body;
    // The broken-seal line goes in only for an existing file whose seal failed. The new trailer
    // then covers it, so the next append finds the seal whole and does not repeat the line.
    if (existed && !old.sealed) {
        out += fromUtf8(kJournalSealBrokenLine, CodePage::Cp1251);
        out += "\r\n";
    }
    out += lines;
    const std::string digest = sha1Hex(out);
    out += kChecksumTrailerMark;
    out += digest;
    try {
        writeFileAtomic(file, out);
    } catch (const Error& e) {
        throw Error("Ошибка записи в журнал сеансов " + file.string() + ": " + e.what());
    }
}

}  // namespace

int AppendSessionLog(const fs::path& journal, std::string_view line) {
    const fs::path file = journalFile(journal);
    std::error_code ec;
    const bool existed = fs::exists(file, ec);
    const Unsealed old = existed ? unseal(readFile(file)) : Unsealed{};
    writeJournal(file, old, existed, journalLine(line));
    return 1;
}

bool AppendSessionLogOnce(const fs::path& journal, const std::vector<std::string>& lines) {
    const fs::path file = journalFile(journal);
    std::error_code ec;
    const bool existed = fs::exists(file, ec);
    const Unsealed old = existed ? unseal(readFile(file)) : Unsealed{};
    std::string block;
    for (const std::string& line : lines) block += journalLine(line);
    // Whole lines only: the block starts the journal or follows a line end.
    for (std::size_t at = old.body.find(block); at != std::string::npos;
         at = old.body.find(block, at + 1)) {
        // A match that starts inside a longer line is skipped and the search resumes one byte
        // later. An empty list of lines matches at 0, so it is never written.
        if (at == 0 || old.body[at - 1] == '\n') return false;
    }
    writeJournal(file, old, existed, block);
    return true;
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
    // %6d pads NPP to six places and wider numbers grow: 123 gives "   123" and 1234567 stays
    // seven digits.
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
