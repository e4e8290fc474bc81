/*
 * Keeps what a session sent as a small text record. encodeSessionRecord writes the layout below,
 * decodeSessionRecord reads it back and also accepts the first layout, and any malformed line
 * throws through damaged. markDelivered sets the delivery mark of the files with a given name, and
 * wentToBank decides from the record whether a file reached the bank. Packets kept for later are
 * copied into a folder under the data root and listed in a second record of the same format,
 * managed by readKeptPackets, keepPacket and dropKeptPackets.
 */
#include "exchange/session/session_record.h"

#include <charconv>
#include <system_error>

#include "exchange/session/session_files.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

// Lines of the record (UTF-8, LF):
//   LV-SESSION 2
//   date <working date yyyymmdd or ->
//   time <yyyymmdd> <milliseconds of the day>    (or "time -")
//   gone <0 | 1>
//   file <sent: - | 0 | 1> <delivered: 0 | 1> <packet number> <full name>
//   filedate <the packet's own working date yyyymmdd>     (only when it has one)
//   order <NPPFOR> <NPP> <kopecks> <DATFOR yyyymmdd or ->
// Each "filedate" and "order" line belongs to the "file" line before it. Names are the rest of
// their line. The first layout ("LV-SESSION 1") had only the file lines, without the delivery mark.
constexpr std::string_view kMagic1 = "LV-SESSION 1";
constexpr std::string_view kMagic = "LV-SESSION 2";

// Every decoding failure throws this one message, whatever the line.
[[noreturn]] void damaged() {
    throw Error("Запись о сеансе связи повреждена.");
}

std::int64_t number(std::string_view s) {
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole word must be a decimal number, and a leading minus is allowed, so negative kopecks
    // written by to_string read back.
    if (ec != std::errc() || p != s.data() + s.size()) damaged();
    return v;
}

// The next word of `rest`, removed from it with its blank.
std::string_view word(std::string_view& rest) {
    // Words split at single blanks: two blanks in a row, or a line that ends early, give an empty
    // word and a damaged record.
    const auto blank = rest.find(' ');
    const std::string_view w = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (w.empty()) damaged();
    return w;
}

Date dateWord(std::string_view w) {
    if (w == "-") return {};
    const auto date = Date::parseCompact(w);
    if (!date) damaged();
    return *date;
}

bool flag(std::string_view w) {
    if (w == "1") return true;
    if (w != "0") damaged();
    return false;
}

}  // namespace

std::string encodeSessionRecord(const SessionRecord& record) {
    std::string out(kMagic);
    out += '\n';
    out += "date " + (record.workDate.isNull() ? std::string("-") : record.workDate.toCompact());
    out += '\n';
    out += "time ";
    if (record.sessionTime.isNull()) {
        out += '-';
    } else {
        // For example, 03:29:05 on 13.12.2026 is written as "time 20261213 12545000".
        out += record.sessionTime.date().toCompact() + ' ' +
               std::to_string(record.sessionTime.msecOfDay());
    }
    out += '\n';
    out += "gone ";
    out += record.goneMeansDelivered ? '1' : '0';
    out += '\n';
    for (const SentFile& f : record.files) {
        out += "file ";
        out += !f.sent ? '-' : (*f.sent ? '1' : '0');
        out += ' ';
        out += f.delivered ? '1' : '0';
        // The name comes last so that it may hold blanks; a line end inside it would split the
        // record.
        out += ' ' + std::to_string(f.packetNumber) + ' ' + f.name + '\n';
        if (!f.workDate.isNull()) out += "filedate " + f.workDate.toCompact() + '\n';
        for (const SentOrder& o : f.orders) {
            out += "order " + std::to_string(o.nppfor) + ' ' + std::to_string(o.npp) + ' ' +
                   std::to_string(o.sum.kopecks()) + ' ' +
                   (o.datfor.isNull() ? std::string("-") : o.datfor.toCompact()) + '\n';
        }
    }
    return out;
}

SessionRecord decodeSessionRecord(std::string_view text) {
    const auto lines = split(text, '\n');
    if (lines.empty() || (lines[0] != kMagic && lines[0] != kMagic1)) damaged();
    // The first layout has no delivery mark and only file and order lines. Its records are read
    // with goneMeansDelivered set, and any date, time, gone or filedate line in them is damaged.
    const bool first = lines[0] == kMagic1;
    SessionRecord r;
    r.goneMeansDelivered = first;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view rest = lines[i];
        // The empty piece after the final line end, like any blank line, is skipped.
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
            if (!first) f.delivered = flag(word(rest));
            f.packetNumber = static_cast<int>(number(word(rest)));
            if (rest.empty()) damaged();
            f.name = std::string(rest);
            r.files.push_back(std::move(f));
        } else if (kind == "order") {
            // Order and filedate lines attach to the latest file line, so one that comes before
            // any file line is damaged.
            if (r.files.empty()) damaged();
            SentOrder o;
            o.nppfor = number(word(rest));
            o.npp = number(word(rest));
            o.sum = Money::fromKopecks(number(word(rest)));
            o.datfor = dateWord(word(rest));
            if (!rest.empty()) damaged();
            r.files.back().orders.push_back(o);
        } else if (kind == "filedate" && !first) {
            if (r.files.empty()) damaged();
            r.files.back().workDate = dateWord(word(rest));
        } else if (kind == "date" && !first) {
            r.workDate = dateWord(word(rest));
        } else if (kind == "time" && !first) {
            const Date day = dateWord(word(rest));
            if (!day.isNull()) {
                const std::int64_t ms = number(word(rest));
                if (ms < 0 || ms >= 86'400'000) damaged();
                const int m = static_cast<int>(ms);
                // For example, 12 545 000 ms gives 3 h, 29 min, 5 s and 0 ms.
                r.sessionTime =
                    DateTime(day, m / 3'600'000, m / 60'000 % 60, m / 1000 % 60, m % 1000);
            }
        } else if (kind == "gone" && !first) {
            r.goneMeansDelivered = flag(word(rest));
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
    if (!fs::exists(file, ec)) return std::nullopt;
    return decodeSessionRecord(readFile(file));
}

void removeSessionRecord(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    // A missing file is no error, because remove then reports no error code.
    if (ec) throw Error("Не удалось удалить " + file.string() + ": " + ec.message());
    syncFolder(file.parent_path());
}

void markDelivered(const fs::path& file, const std::string& name) {
    auto record = readSessionRecord(file);
    if (!record) return;
    const std::string base = fs::path(name).filename().string();
    bool changed = false;
    for (SentFile& f : record->files) {
        // Names are compared by their last component, ignoring case. Every matching file not yet
        // delivered is marked, and the record is rewritten only when one changed.
        if (!f.delivered && sameFileName(fs::path(f.name).filename().string(), base)) {
            f.delivered = true;
            changed = true;
        }
    }
    if (changed) writeSessionRecord(file, *record);
}

bool wentToBank(const SessionRecord& record, const SentFile& file) {
    // A delivery mark wins, then a recorded sent mark. With neither, the file counts as gone only
    // when the record says gone means delivered and the listed file has left its folder.
    if (file.delivered) return true;
    if (file.sent) return *file.sent;
    return record.goneMeansDelivered && !listedFileExists(file.name);
}

std::string packetKind(std::string_view fileName) {
    const std::string ext = upperExtension(fileName);
    // The zipped and plain forms of one packet give the same kind, for example "00420703.z01"
    // gives ".M01"; other extensions give an empty string.
    if (ext == ".M01" || ext == ".Z01") return ".M01";
    if (ext == ".M90" || ext == ".Z90") return ".M90";
    return {};
}

namespace {

fs::path keptFolder(const fs::path& dataRoot) {
    return dataRoot / kKeptPacketsFolder;
}

fs::path keptList(const fs::path& dataRoot) {
    return dataRoot / kPinnedPacketsFile;
}

std::string baseName(const std::string& name) {
    return fs::path(name).filename().string();
}

}  // namespace

std::vector<SentFile> readKeptPackets(const fs::path& dataRoot) {
    try {
        auto kept = readSessionRecord(keptList(dataRoot));
        if (!kept) return {};
        for (SentFile& f : kept->files) {
            if (f.workDate.isNull()) f.workDate = kept->workDate;
        }
        return kept->files;
    } catch (const Error&) {
        return {};
    }
}

std::optional<fs::path> keptPacketFile(const fs::path& dataRoot, const SentFile& packet) {
    return findExisting(keptFolder(dataRoot), baseName(packet.name));
}

bool keepPacket(const fs::path& dataRoot, const SentFile& packet, Date workDate) {
    const fs::path listed(packet.name);
    const auto onDisk = findExisting(
        listed.has_parent_path() ? listed.parent_path() : fs::path("."), baseName(packet.name));
    // A packet no longer found in its listed folder (the current folder for a bare name) is not
    // kept, and the result is false.
    if (!onDisk) return false;
    SessionRecord kept;
    kept.files = readKeptPackets(dataRoot);
    SentFile f = packet;
    f.name = baseName(packet.name);
    f.workDate = workDate;
    f.sent.reset();
    f.delivered = false;
    for (const SentFile& k : kept.files) {
        // When an entry with the same name and working date is already kept, the result is true
        // and nothing is copied again.
        if (sameFileName(k.name, f.name) && k.workDate == f.workDate) return true;
    }
    createFolders(keptFolder(dataRoot));
    syncFolder(dataRoot);
    // The bytes first, then the list that names them.
    writeFileAtomic(keptFolder(dataRoot) / onDisk->filename(), readFile(*onDisk));
    kept.files.push_back(std::move(f));
    // Because the list is written after the copy, a stop between the two leaves at worst an
    // unlisted copy, never a listed packet without its bytes.
    writeSessionRecord(keptList(dataRoot), kept);
    return true;
}

void dropKeptPackets(const fs::path& dataRoot) {
    std::error_code ec;
    // The list goes before the folder, and errors are ignored; the data root is synced only when a
    // list was actually removed.
    if (fs::remove(keptList(dataRoot), ec)) syncFolder(dataRoot);
    fs::remove_all(keptFolder(dataRoot), ec);
}

}  // namespace lv::exchange
