/*
 * Checks, names, packs and stores card lists for the bank. DBF lists are checked by the salary
 * list checker; INI lists are checked here and rebuilt as DBF tables. PrepareList either protects
 * the list with ProtectCardList (key tables) or builds a transport with BuildCardListTransport. It
 * then adds the result under a new name to the pending-lists zip, with a comment that holds the
 * original name, a summary and, for key tables, the key identifier. File names come from a counter
 * in an INI file and skip any name already in the pending or sent archive. Amounts are 64-bit
 * integers at four decimal places (10000 is one unit), so no floating point touches them.
 */
#include "currency/cards/card_lists.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <system_error>
#include <vector>

#include "core/text/text_helpers.h"
#include "exchange/packets/archive_request.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/base/utf8.h"
#include "platform/data/value.h"
#include "platform/xbase/dbf_table.h"
#include "platform/zip/zip_archive.h"
#include "plugins/salarylist/salary_list_check.h"

namespace lv::currency {

namespace fs = std::filesystem;

namespace {

// Four decimal places: 12.5 is stored as 125000.
constexpr std::int64_t kCardFixedOne = 10000;
constexpr std::int64_t kCardMaxAccount = 9999999;
// Numbers 0000 to 9999 fit the 4-digit part of a list file name.
constexpr int kCardListNumbers = 10000;

// The field list of the table built from an INI list, in the order of a record's keys.
constexpr std::string_view kCardListStructure =
    "KASSA;C;10;0\r\n"
    "LITERA;C;10;0\r\n"
    "SCHET;N;10;0\r\n"
    "FAM;C;40;0\r\n"
    "IM;C;40;0\r\n"
    "OT;C;40;0\r\n"
    "SUMMA;N;15;2\r\n";

// Same order as kCardListTextWidths, index by index; upper-cased, they are also the table's field
// names.
constexpr const char* kCardListTextFields[] = {"kassa", "litera", "fam", "im", "ot"};
// Their widths in the table built from the list (kCardListStructure): a longer value would be
// cut there without a word, so the check refuses it.
constexpr int kCardListTextWidths[] = {10, 10, 40, 40, 40};

// Characters of UTF-8 text (each is one byte in the table's code page).
std::size_t cardListChars(std::string_view text) {
    std::size_t n = 0;
    // Each step moves by the byte length of the decoded character, so "Иванов" is 12 bytes and
    // counts as 6.
    for (std::size_t i = 0; i < text.size(); i += utf8::decode(text, i).size) ++n;
    return n;
}

// An amount of an INI list: decimal text with a point or a comma, never through a double (the
// locale would decide the separator and binary fractions the last digit).
std::optional<std::int64_t> cardListAmount(std::string_view text) {
    std::string copy(trim(text));
    // A comma becomes a point first, so "12,5" and "12.5" read the same.
    std::replace(copy.begin(), copy.end(), ',', '.');
    for (const char c : copy) {
        if (!(c == '.' || c == '-' || c == '+' || (c >= '0' && c <= '9'))) return std::nullopt;
    }
    // Empty or blank text counts as zero rather than as an error.
    if (copy.empty()) return 0;
    return plugins::fixedPoint4(copy);
}

std::string cardListNumber(int n, int width) {
    char buf[16];
    // Zero-padded to the width: 7 with width 4 gives "0007".
    std::snprintf(buf, sizeof buf, "%0*d", width, n);
    return buf;
}

std::string cardListSection(int n) {
    return "Record" + std::to_string(n);
}

// Names are upper-cased so later lookups ignore letter case; an archive that does not exist adds
// nothing.
std::set<std::string> cardListArchiveNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const char* archive : {kPendingCardLists, kSentCardLists}) {
        const auto found = findExisting(dir, archive);
        if (!found) continue;
        ZipArchive zip(*found, ZipArchive::Mode::Read, ZipTextEncoding::Cp1251);
        for (const ZipEntry& e : zip.entries()) names.insert(upperUtf8(e.name));
    }
    return names;
}

std::vector<std::string> cardListStructureLines(const fs::path& cardListDir) {
    // Writes the default field list first if the folder has no structure file yet.
    EnsureCardListStructure(cardListDir);
    const std::string text = readFile(resolvePath(cardListDir, kCardListStructureFile));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Using <= lets a last line without a newline through; start then passes the end and the loop
    // stops.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line =
            trimmed(std::string_view(text).substr(start, end - start), Blanks::SpaceNul);
        // Trimming strips only spaces and NULs, so a CRLF line ending still leaves its '\r' to
        // remove here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    if (lines.empty()) throw Error("Файл " + std::string(kCardListStructureFile) + " пуст");
    return lines;
}

void addToPendingLists(const CardListSetup& setup, const fs::path& target, const std::string& name,
                       const std::string& comment) {
    ZipArchive zip(resolvePath(setup.cardListDir, kPendingCardLists), ZipArchive::Mode::Update,
                   ZipTextEncoding::Cp1251);
    zip.addFile(target, name,
                {.comment = comment, .date = setup.now ? setup.now() : DateTime::now()});
    zip.commit();
}

void showCardListFailure(Prompt& prompt, std::string_view heading, const std::string& text) {
    prompt.message({PromptIcon::Error, kCardListErrorCaption, std::string(heading) + text,
                    PromptButton::Ok, PromptButton::None});
}

}  // namespace

CardListCheck CheckDbfList(const fs::path& file) {
    // The 0 is passed through unchanged as the checker's second argument.
    const plugins::SalaryListCheck check = plugins::checkSalaryList(file.string(), 0);
    if (!check.valid()) return {false, plugins::salaryListRefusal(check)};
    return {true, plugins::salaryListSummary(check)};
}

std::string cardListRubles(std::int64_t units) {
    std::string text = units < 0 ? "-" : "";
    // The negation is done in unsigned arithmetic, so even the lowest int64 value has a magnitude.
    const std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    // Whole units, then four fraction digits with trailing zeros dropped: -1234500 gives "-123.45"
    // and 20000 gives "2".
    text += std::to_string(magnitude / kCardFixedOne);
    std::string fraction = cardListNumber(static_cast<int>(magnitude % kCardFixedOne), 4);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += '.' + fraction;
    return text;
}

CardListCheck CheckIniList(const fs::path& file) {
    // Record errors pile up in errors; a thrown Error ends the check and adds its own line in the
    // catch.
    std::string errors;
    std::int64_t total = 0;
    std::int64_t sum = 0;
    int count = 0;
    try {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) throw Error("файл " + file.string() + " не найден");
        IniFile ini;
        ini.load(file);
        // A file without it is no list at all, not an empty one.
        if (!ini.sectionExists("Info")) throw Error("секция \"Info\" не существует");
        // A missing TotalCount reads as 0, which means a list with no records.
        count = ini.readInteger("Info", "TotalCount", 0);
        const std::string totalText = ini.readString("Info", "TotalSum");
        const auto totalSum = cardListAmount(totalText);
        if (!totalSum) throw Error("\"" + totalText + "\" не является числом (TotalSum)");
        total = *totalSum;
        if (count < 0) throw Error("неверное число записей (TotalCount): " + std::to_string(count));
        // Every record section beyond those the file holds is missing: stop at the first of
        // them rather than list millions.
        const int sections = static_cast<int>(ini.sections().size());
        const int visited = std::min(count, sections + 1);
        for (int n = 1; n <= visited; ++n) {
            const std::string section = cardListSection(n);
            std::string recordErrors;
            if (!ini.sectionExists(section)) {
                recordErrors = "Секция не существует!!!\r\n";
            } else {
                for (std::size_t k = 0; k < std::size(kCardListTextFields); ++k) {
                    const char* field = kCardListTextFields[k];
                    const std::string value = trimmed(ini.readString(section, field));
                    const std::size_t chars = cardListChars(value);
                    if (value.empty()) {
                        recordErrors += std::string("- поле \"") + field +
                                        "\" отсутствует или не заполнено\r\n";
                    } else if (chars > static_cast<std::size_t>(kCardListTextWidths[k])) {
                        recordErrors += std::string("- поле \"") + field + "\" длиннее " +
                                        std::to_string(kCardListTextWidths[k]) + " символов (" +
                                        std::to_string(chars) + ")\r\n";
                    }
                }
                // The account must parse and lie between 1 and 9999999.
                const auto schet = parseDelphiInteger(trimmed(ini.readString(section, "schet")));
                if (!schet || *schet < 1 || *schet > kCardMaxAccount) {
                    recordErrors += "- поле \"schet\" отсутствует или неверно заполнено\r\n";
                }
                const std::string summaText = trimmed(ini.readString(section, "summa"));
                const auto summa = cardListAmount(summaText);
                if (!summa) {
                    recordErrors +=
                        "Ошибка при чтении данных:\"" + summaText + "\" не является числом\r\n";
                } else if (*summa <= 0 || *summa % 100 != 0) {
                    recordErrors += "- поле \"summa\" отсутствует или неверно заполнено\r\n";
                } else if (__builtin_add_overflow(sum, *summa, &sum)) {
                    recordErrors += "- поле \"summa\" отсутствует или неверно заполнено\r\n";
                }
            }
            if (!recordErrors.empty()) {
                errors +=
                    "Ошибки при разборе секции №" + std::to_string(n) + ":\r\n" + recordErrors;
            }
        }
        if (visited < count) {
            throw Error("секций записей меньше, чем указано в TotalCount (" +
                        std::to_string(count) + ")");
        }
    } catch (const Error& e) {
        errors += std::string("Ошибка при чтении данных:") + e.what() + "\r\n";
    }
    // The totals are compared only when every record was read cleanly, otherwise the sum would be
    // partial.
    if (errors.empty() && total != sum) {
        errors = "Ошибка при чтении данных:\r\nНесовпадение общей суммы: указано " +
                 cardListRubles(total) + " д.б. " + cardListRubles(sum) + "\r\n";
    }
    if (!errors.empty()) return {false, plugins::salaryListRefusal(errors)};
    // A summary built only from layout, count and total, as the checker would report it.
    plugins::SalaryListCheck summary;
    summary.layout = plugins::SalaryListLayout::Card;
    summary.count = count;
    summary.total = total;
    return {true, plugins::salaryListSummary(summary)};
}

std::optional<std::string> NextListFileName(const fs::path& cardListDir, std::string_view kodb,
                                            std::string& error) {
    // On success the error text is left empty; on failure it holds the reason and nullopt is
    // returned.
    error.clear();
    try {
        IniFile ini(resolvePath(cardListDir, kCardListCounterFile));
        int stored = ini.readInteger("Config", "CountF", 0);
        // A stored value out of 0..9999 starts the search again from 0.
        if (stored < 0 || stored >= kCardListNumbers) stored = 0;
        const std::set<std::string> taken = cardListArchiveNames(cardListDir);
        for (int tried = 1; tried <= kCardListNumbers; ++tried) {
            // Tries the numbers after the stored one and wraps: a stored 9999 tries 0000 first.
            // The whole ring of 10000 is tried once.
            const int number = (stored + tried) % kCardListNumbers;
            const std::string name = std::string(kodb) + cardListNumber(number, 4) + ".SantCard";
            if (taken.count(upperUtf8(name)) != 0) continue;
            // The counter is saved as soon as a free name is found, so the next call continues
            // after it.
            ini.writeInteger("Config", "CountF", number);
            ini.save();
            return name;
        }
        error = "Нет свободного имени для файла списка: все имена от " + std::string(kodb) +
                "0000.SantCard до " + std::string(kodb) + "9999.SantCard уже есть в архивах " +
                kPendingCardLists + " и " + kSentCardLists + "\n";
    } catch (const Error& e) {
        error = e.what();
    }
    return std::nullopt;
}

std::string CardListComment(std::string_view originalName, std::string_view summary,
                            const std::optional<std::string>& keyId) {
    std::string comment;
    if (keyId) {
        // "AFD" plus the identifier, padded to 20 characters and followed by the lock text;
        // CardListCommentLockLength finds the end of this prefix.
        comment = core::PadRight("AFD" + *keyId, 20) + kCardListCommentLock;
    }
    comment += "Исходный файл:\r\n  ";
    comment += originalName;
    comment += "\r\n";
    comment += summary;
    return comment;
}

// Gives the length of the "AFD" prefix through the end of the lock text, or 0 when the comment
// lacks either part.
std::size_t CardListCommentLockLength(std::string_view comment) {
    if (comment.substr(0, 3) != "AFD") return 0;
    const std::size_t at = comment.find(kCardListCommentLock);
    if (at == std::string_view::npos) return 0;
    return at + std::string_view(kCardListCommentLock).size();
}

// Returns the trimmed IDKLUCH of the first row of keyinfo.dbf. A missing file, an empty table or
// any read Error gives nullopt.
std::optional<std::string> CardListKeyId(const fs::path& keyFolder) {
    try {
        const auto found = findExisting(keyFolder, "keyinfo.dbf");
        if (!found) return std::nullopt;
        xbase::DbfTable table(found->string());
        table.setReadOnly(true);
        table.open();
        table.first();
        std::optional<std::string> id;
        if (!table.eof()) id = trimmed(table.text("IDKLUCH"));
        table.close();
        return id;
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::string CardListCellText(const DateTime& date, std::string_view name) {
    // 14 characters of date and time come first: day, month, four-digit year, hours, minutes,
    // seconds. A null date writes 14 zeros.
    if (date.isNull()) return "00000000000000" + std::string(name);
    const Date d = date.date();
    const int seconds = date.msecOfDay() / 1000;
    return cardListNumber(d.day(), 2) + cardListNumber(d.month(), 2) + cardListNumber(d.year(), 4) +
           cardListNumber(seconds / 3600, 2) + cardListNumber(seconds / 60 % 60, 2) +
           cardListNumber(seconds % 60, 2) + std::string(name);
}

std::optional<CardListCellDate> CardListCellDateOf(std::string_view cell) {
    // Reads the 14 leading digits back in the same widths; any non-digit or out-of-range part
    // gives nullopt.
    if (cell.size() < 14) return std::nullopt;
    int parts[6] = {};
    const int widths[6] = {2, 2, 4, 2, 2, 2};
    std::size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++at) {
            const char c = cell[at];
            if (c < '0' || c > '9') return std::nullopt;
            parts[i] = parts[i] * 10 + (c - '0');
        }
    }
    // fromYmd takes year, month, day, in the reverse order of the cell.
    if (!Date::fromYmd(parts[2], parts[1], parts[0]) || parts[3] > 23 || parts[4] > 59 ||
        parts[5] > 59) {
        return std::nullopt;
    }
    // Returns the date as "dd.mm.yyyy" and the time as "hh:mm:ss", cut straight from the cell
    // text.
    return CardListCellDate{std::string(cell.substr(0, 2)) + '.' + std::string(cell.substr(2, 2)) +
                                '.' + std::string(cell.substr(4, 4)),
                            std::string(cell.substr(8, 2)) + ':' + std::string(cell.substr(10, 2)) +
                                ':' + std::string(cell.substr(12, 2))};
}

std::string CardListCellName(std::string_view cell) {
    // The name is whatever follows the 14-character stamp; a cell of 14 characters or fewer gives
    // an empty name.
    return cell.size() > 14 ? std::string(cell.substr(14)) : std::string();
}

// An archive that does not exist gives no entries rather than an error.
std::vector<ZipEntry> CardListEntries(const fs::path& cardListDir, const char* archive) {
    const auto found = findExisting(cardListDir, archive);
    if (!found) return {};
    ZipArchive zip(*found, ZipArchive::Mode::Read, ZipTextEncoding::Cp1251);
    return zip.entries();
}

std::optional<std::string> CardListEntryComment(const fs::path& cardListDir, const char* archive,
                                                std::string_view name) {
    const auto found = findExisting(cardListDir, archive);
    if (!found || name.empty()) return std::nullopt;
    ZipArchive zip(*found, ZipArchive::Mode::Read, ZipTextEncoding::Cp1251);
    const auto entry = zip.find(name);
    if (!entry) return std::nullopt;
    return entry->comment;
}

bool SetPendingListComment(const fs::path& cardListDir, std::string_view name,
                           std::string_view comment) {
    const auto found = findExisting(cardListDir, kPendingCardLists);
    // Returns false when the archive, the name or the entry is missing, and changes nothing then.
    if (!found || name.empty()) return false;
    ZipArchive zip(*found, ZipArchive::Mode::Update, ZipTextEncoding::Cp1251);
    const auto entry = zip.find(name);
    if (!entry) return false;
    zip.setComment(entry->index, comment);
    zip.commit();
    return true;
}

bool RemovePendingList(const fs::path& cardListDir, std::string_view name) {
    const auto found = findExisting(cardListDir, kPendingCardLists);
    if (!found || name.empty()) return false;
    ZipArchive zip(*found, ZipArchive::Mode::Update, ZipTextEncoding::Cp1251);
    if (!zip.remove(name)) return false;
    // An archive left empty is removed by the commit.
    zip.commit();
    return true;
}

void EnsureCardListStructure(const fs::path& cardListDir) {
    // An existing structure file is never overwritten.
    if (findExisting(cardListDir, kCardListStructureFile)) return;
    std::error_code ec;
    // A failure to create the folder is ignored here; writing the file then reports it.
    fs::create_directories(cardListDir, ec);
    writeFileAtomic(cardListDir / kCardListStructureFile, kCardListStructure);
}

// Returns 0 once the list is in the pending archive and -1 otherwise. The error is shown through
// the prompt, except when there are no keys or the key question was cancelled.
int PrepareList(const CardListSetup& setup, Prompt& prompt, const fs::path& listFile,
                std::string_view summary) {
    if (setup.cryptoMode == core::CryptoMode::NoKeys) return -1;
    std::string progress;
    try {
        // The work folder and everything built in it go away when this scope ends, after the file
        // has been copied into the archive.
        TempDir work;
        const std::string original = listFile.filename().string();
        std::string error;
        if (setup.cryptoMode == core::CryptoMode::KeyTables) {
            // The name is taken only once the list is protected: a cancelled question or a
            // failed stage uses up no number.
            const fs::path made = work / "list.SantCard";
            const CardListProtectResult r =
                ProtectCardList({setup.keyFolder, setup.kodb, listFile, made, setup.askKeyFolder});
            // A cancelled question returns at once, with no error message.
            if (r.cancelled) return -1;
            progress = r.progress;
            if (r.ok()) {
                const auto name = NextListFileName(setup.cardListDir, setup.kodb, error);
                if (!name) {
                    progress = error;
                } else {
                    // The identifier of the medium the list was protected with, which may be
                    // another folder than the configured one.
                    addToPendingLists(
                        setup, made, *name,
                        CardListComment(original, summary, CardListKeyId(r.keyFolder)));
                    return 0;
                }
            }
        } else {
            // In the other modes the name comes first, because the transport file is built under
            // that name.
            const auto name = NextListFileName(setup.cardListDir, setup.kodb, error);
            if (!name) {
                progress = error;
            } else {
                const fs::path target = work / *name;
                exchange::TTransportRec transport;
                transport.SourceFile = listFile.string();
                transport.TargetFile = target.string();
                transport.BodyOriginalName = original;
                if (exchange::BuildCardListTransport(transport, setup.crypto, error)) {
                    addToPendingLists(setup, target, *name,
                                      CardListComment(original, summary, std::nullopt));
                    return 0;
                }
                progress = error;
            }
        }
    } catch (const std::exception& e) {
        progress = e.what();
    }
    showCardListFailure(prompt, "Ошибки при обработке списка зачислений:\r\n", progress);
    return -1;
}

std::string CardListTableName(const fs::path& iniFile, std::string_view kodb, const Date& today) {
    IniFile ini(iniFile);
    // They only name the table: this month's when the list does not say.
    const int year = ini.readInteger("Info", "Year", today.year());
    const int month = ini.readInteger("Info", "Month", today.month());
    // The month and the year are reduced to two digits in 0..99, even for negative values (-1
    // gives 99). Month 3 of year 125 with kodb "0001" gives "00010325.dbf".
    return std::string(kodb) + cardListNumber(((month % 100) + 100) % 100, 2) +
           cardListNumber(((year % 100) + 100) % 100, 2) + ".dbf";
}

void WriteCardListTable(const fs::path& iniFile, const fs::path& cardListDir,
                        const fs::path& tableFile) {
    IniFile ini(iniFile);
    // The values are written without checks, so CheckIniList is meant to run first. Text that does
    // not parse becomes 0 here.
    const int count = ini.readInteger("Info", "TotalCount", 0);
    xbase::DbfTable::create(tableFile.string(), cardListStructureLines(cardListDir),
                            xbase::TableFlavor::FoxPro2);
    xbase::DbfTable table(tableFile.string());
    table.setExclusive(true);
    table.open();
    for (int n = 1; n <= count; ++n) {
        const std::string section = cardListSection(n);
        table.append();
        for (const char* field : kCardListTextFields) {
            table.setText(upperAscii(field), trimmed(ini.readString(section, field)));
        }
        table.setInteger("SCHET",
                         parseDelphiInteger(trimmed(ini.readString(section, "schet"))).value_or(0));
        const std::int64_t summa = cardListAmount(ini.readString(section, "summa")).value_or(0);
        // Whole-cent amounts are stored with two decimals (125000 becomes 1250 at 2 places, that
        // is 12.50); others keep all four.
        table.setValue("SUMMA", summa % 100 == 0 ? data::Value::decimal(summa / 100, 2)
                                                 : data::Value::decimal(summa, 4));
        table.post();
    }
    table.close();
}

int ImportIniList(const CardListSetup& setup, Prompt& prompt, const fs::path& iniFile,
                  std::string_view summary) {
    std::string errors;
    // The temporary folder is optional so that a failure to create it is caught below; it lives
    // until PrepareList has returned.
    std::optional<TempDir> work;
    fs::path tableFile;
    try {
        work.emplace();
        const Date today = (setup.now ? setup.now() : DateTime::now()).date();
        tableFile = work->path() / CardListTableName(iniFile, setup.kodb, today);
        WriteCardListTable(iniFile, setup.cardListDir, tableFile);
    } catch (const std::exception& e) {
        errors += std::string("Error: ") + e.what() + "\r\n";
    }
    if (!errors.empty()) {
        showCardListFailure(prompt, "Ошибки при попытке создания DBF файла:\r\n", errors);
        return -1;
    }
    return PrepareList(setup, prompt, tableFile, summary);
}

}  // namespace lv::currency
