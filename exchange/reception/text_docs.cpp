/*
 * Decides which entries of a text-document zip archive are listed, sorts names by the day and
 * month they carry, builds the Russian captions for date, kind and checksum state, and reads one
 * entry back. Names are parsed by fixed positions: kind letter at index 0, number at 1 to 3, day
 * at 4 and 5, month at 6 and 7, extension from 8. listTextDocs runs each archive entry through
 * isListedTextDoc, while the sort and caption helpers work on names alone. readStoredTextDoc
 * extracts one entry to a temporary file so the checksum check runs on it before its bytes are
 * read.
 */
#include "exchange/reception/text_docs.h"

#include <algorithm>

#include "exchange/keys/checksum_trailer.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

bool isTextDigit(char c) {
    return c >= '0' && c <= '9';
}

// Expects at least two characters that are both digits; callers check them with isTextDigit first.
int parseTwoDigits(std::string_view s) {
    return (s[0] - '0') * 10 + (s[1] - '0');
}

// Month names as the calendar shows them, and their genitive: "а" appended for March and
// August, the last letter replaced by "я" for every other month.
constexpr std::string_view kMonths[] = {"январь",   "февраль", "март",   "апрель",
                                        "май",      "июнь",    "июль",   "август",
                                        "сентябрь", "октябрь", "ноябрь", "декабрь"};

std::string genitive(int month) {
    // month must be 1 to 12; textDocDateCaption only calls this after Date::fromYmd has accepted
    // the month.
    std::string name(kMonths[month - 1]);
    if (month == 3 || month == 8) return name + "а";
    // Every name ends in one two-byte Cyrillic letter.
    name.resize(name.size() - 2);
    return name + "я";
}

// Month digits come before day digits, so plain string order is date order within a year:
// "V0022012.txt" gives "1220" and "V0010503.txt" gives "0305". Names shorter than eight characters
// are compared whole.
std::string sortKey(const std::string& name) {
    if (name.size() < 8) return upperAscii(name);
    return upperAscii(name.substr(6, 2) + name.substr(4, 2));
}

}  // namespace

bool isListedTextDoc(std::string_view name, const DateTime& stored, const TextDocsFilter& f) {
    // A single-document filter ignores the kind flags, the name format and the date ranges.
    if (f.singleDocument) return equalNoCase(name, f.documentName);
    if (name.size() != 12) return false;
    const std::string ext = upperAscii(name.substr(8));
    if (ext != ".TXT" && ext != ".RTF") return false;
    const char kind = upperAscii(name[0]);
    if (!((kind == 'K' && f.showReceipts) || (kind == 'V' && f.showStatements) ||
          (kind == 'P' && f.showLetters))) {
        return false;
    }
    // Indices 1 to 6 must be digits, so "V00A0503.txt" fails at index 3.
    for (std::size_t i = 1; i < 7; ++i) {
        if (!isTextDigit(name[i])) return false;
    }
    const auto& r = f.dateRanges;
    // Fewer than two dates, or an odd count, limits nothing.
    if (r.size() >= 2 && r.size() % 2 == 0) {
        bool inside = false;
        for (std::size_t i = 0; i + 1 < r.size(); i += 2) {
            inside = inside || (stored >= r[i] && stored < r[i + 1]);
        }
        if (!inside) return false;
    }
    return true;
}

std::vector<std::string> listTextDocs(const fs::path& archive, const TextDocsFilter& filter) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overload keeps a failing existence check from throwing; the archive then
    // counts as absent and the list is empty.
    if (!fs::exists(archive, ec)) return out;
    ZipArchive zip(archive, ZipArchive::Mode::Read);
    for (const ZipEntry& e : zip.entries()) {
        if (!e.isFolder() && isListedTextDoc(e.name, e.date, filter)) out.push_back(e.name);
    }
    return out;
}

void sortTextDocsByDate(std::vector<std::string>& names, bool ascending, int& selected) {
    const std::string chosen =
        selected >= 0 && selected < static_cast<int>(names.size()) ? names[selected] : "";
    // Stable, so names with the same day and month keep archive order in both directions.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return ascending ? sortKey(a) < sortKey(b) : sortKey(b) < sortKey(a);
    });
    if (selected < 0) return;
    // The selection is found again by name; with duplicate names the first match takes the index.
    const auto it = std::find(names.begin(), names.end(), chosen);
    selected = it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

std::string textDocDateCaption(std::string_view name, int workingYear) {
    if (name.size() < 8 || !isTextDigit(name[4]) || !isTextDigit(name[5]) ||
        !isTextDigit(name[6]) || !isTextDigit(name[7])) {
        return "без даты";
    }
    const int day = parseTwoDigits(name.substr(4, 2));
    const int month = parseTwoDigits(name.substr(6, 2));
    // The year is not in the name, and 29 February would fail validation in a non-leap working
    // year, so 2008 is used: "V0012902.txt" shows "29 февраля 2008".
    const int year = day == 29 && month == 2 ? 2008 : workingYear;
    // Rejects days such as 30 February and months such as 13.
    if (!Date::fromYmd(year, month, day)) return "без даты";
    // The day text is taken from the name and keeps its leading zero, as in "05 марта 2026".
    std::string out = std::string(name.substr(4, 2)) + ' ' + genitive(month) + ' ';
    return out + std::to_string(year);
}

std::string textDocKindCaption(std::string_view name) {
    // An empty name falls to the generic caption; the three kinds start with a space, the generic
    // caption does not.
    const char c = name.empty() ? ' ' : upperAscii(name[0]);
    if (c == 'V') return " Выписка";
    if (c == 'K') return " Квитанция";
    if (c == 'P') return " Письмо";
    return "Текстовый документ";
}

SealCaption sealCaption(int verify) {
    // Any value other than 1 or -1 reads as unsigned.
    if (verify == 1) return {" [контрольная сумма совпадает]", true};
    if (verify == -1) return {" [контрольная сумма НЕ совпадает]", false};
    return {" [документ НЕ подписан]", false};
}

std::optional<StoredTextDoc> readStoredTextDoc(const fs::path& archive, std::string_view name) {
    std::error_code ec;
    if (name.empty() || !fs::exists(archive, ec)) return std::nullopt;
    ZipArchive zip(archive, ZipArchive::Mode::Read);
    const std::optional<ZipEntry> entry = zip.find(name);
    if (!entry) return std::nullopt;
    TempDir work;
    const fs::path tmp = work / "tmp.tmp";
    zip.extract(entry->index, tmp);
    StoredTextDoc doc;
    std::string digest;
    // The check runs on the extracted file and, with true, removes the trailer from it, so the
    // bytes are read only afterwards; reading them first would keep the trailer in the shown text.
    doc.verify = VerifyChecksumTrailer(tmp, true, digest);
    doc.bytes = readFile(tmp);
    return doc;
}

}  // namespace lv::exchange
