/*
 * Turns a SessionRecord into line text and back, and writes, reads and removes it on disk.
 * Encoding writes the magic line and then, for each file, a file line followed by its order lines.
 * Decoding splits the text at LF, checks the magic line, and attaches each order line to the last
 * file line before it. Any malformed piece ends decoding through damaged(), so the caller gets an
 * Error and never a partial record. Writing goes through writeFileAtomic, and removal syncs the
 * folder afterwards.
 */
#include "exchange/session_record.h"

#include <charconv>
#include <system_error>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

// Lines of the record (UTF-8, LF):
//   LV-SESSION 1
//   file <sent: - | 0 | 1> <packet number> <full name>
//   order <NPPFOR> <NPP> <kopecks> <DATFOR yyyymmdd or ->
// Each "order" line belongs to the "file" line before it. Names are the rest of their line.
constexpr std::string_view kMagic = "LV-SESSION 1";

// The single failure used for every format fault; the message does not give where the fault was
// found.
[[noreturn]] void damaged() {
    throw Error("Запись о сеансе связи повреждена.");
}

// The whole word has to parse as a signed decimal. For "12x" parsing stops at 'x', p is not at the
// end, and the word is rejected. An out-of-range value sets ec and is rejected too.
std::int64_t number(std::string_view s) {
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) damaged();
    return v;
}

// The next word of `rest`, removed from it with its blank.
std::string_view word(std::string_view& rest) {
    // Splits at the first single space. Two spaces in a row give an empty word, which counts as
    // damage. The last word leaves rest empty.
    const auto blank = rest.find(' ');
    const std::string_view w = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (w.empty()) damaged();
    return w;
}

}  // namespace

std::string encodeSessionRecord(const SessionRecord& record) {
    std::string out(kMagic);
    out += '\n';
    for (const SentFile& f : record.files) {
        out += "file ";
        // The three-state verdict is written as '-' for undecided, '1' for sent and '0' for not
        // sent.
        out += !f.sent ? '-' : (*f.sent ? '1' : '0');
        // The name is written last and as it is, so it may contain blanks; the decoder takes the
        // rest of the line as the name.
        out += ' ' + std::to_string(f.packetNumber) + ' ' + f.name + '\n';
        for (const SentOrder& o : f.orders) {
            // The sum goes as an integer number of kopecks, and a null date as "-". For example
            // NPPFOR 7, NPP 15, 1234.50 with no date gives "order 7 15 123450 -".
            out += "order " + std::to_string(o.nppfor) + ' ' + std::to_string(o.npp) + ' ' +
                   std::to_string(o.sum.kopecks()) + ' ' +
                   (o.datfor.isNull() ? std::string("-") : o.datfor.toCompact()) + '\n';
        }
    }
    return out;
}

SessionRecord decodeSessionRecord(std::string_view text) {
    const auto lines = split(text, '\n');
    // The first line has to equal the magic text exactly; an empty text or any other header is
    // damage.
    if (lines.empty() || lines[0] != kMagic) damaged();
    SessionRecord r;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view rest = lines[i];
        // Blank lines, such as one after the final LF, are skipped.
        if (rest.empty()) continue;
        const std::string_view kind = word(rest);
        if (kind == "file") {
            SentFile f;
            const std::string_view sent = word(rest);
            if (sent == "1") {
                f.sent = true;
            } else if (sent == "0") {
                f.sent = false;
            } else if (sent != "-") {
                damaged();
            }
            // The packet number is parsed as a 64-bit value and then narrowed to int.
            f.packetNumber = static_cast<int>(number(word(rest)));
            // Whatever follows the packet number is the name, with its inner blanks kept; a file
            // line with no name is damage.
            if (rest.empty()) damaged();
            f.name = std::string(rest);
            r.files.push_back(std::move(f));
        } else if (kind == "order") {
            // An order line needs a file line before it to belong to.
            if (r.files.empty()) damaged();
            SentOrder o;
            o.nppfor = number(word(rest));
            o.npp = number(word(rest));
            o.sum = Money::fromKopecks(number(word(rest)));
            const std::string_view d = word(rest);
            // "-" leaves datfor at its default, which the encoder writes back as "-" because it is
            // null.
            if (d != "-") {
                const auto date = Date::parseCompact(d);
                if (!date) damaged();
                o.datfor = *date;
            }
            r.files.back().orders.push_back(o);
        } else {
            damaged();
        }
    }
    return r;
}

void writeSessionRecord(const fs::path& file, const SessionRecord& record) {
    writeFileAtomic(file, encodeSessionRecord(record));
}

std::optional<SessionRecord> readSessionRecord(const fs::path& file) {
    std::error_code ec;
    // Because the error_code overload is used, an error while checking for the file counts as no
    // record, the same as an absent file.
    if (!fs::exists(file, ec)) return std::nullopt;
    return decodeSessionRecord(readFile(file));
}

void removeSessionRecord(const fs::path& file) {
    std::error_code ec;
    // Removing a file that is already gone sets no error, so removing twice is accepted. The
    // folder is synced so the removal is on disk before the caller goes on.
    fs::remove(file, ec);
    if (ec) throw Error("Не удалось удалить " + file.string() + ": " + ec.message());
    syncFolder(file.parent_path());
}

}  // namespace lv::exchange
