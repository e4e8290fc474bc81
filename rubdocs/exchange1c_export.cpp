#include "rubdocs/exchange1c_export.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/money.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "rubdocs/directory_defaults.h"
#include "rubdocs/payment_order.h"

namespace lv::rubdocs::ex1c {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExchangeFolder = "Exchange1C";
constexpr std::string_view kDefaultExportName = "Export.txt";
constexpr std::string_view kExportFailure = "Ошибка выгрузки данных: ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::int64_t kExportProgressStep = 1024;
constexpr std::size_t kSpillChunk = std::size_t{1} << 20;

// A total over many rows can pass what 64 bits of kopecks hold only in theory (92,000 rows of
// the widest amount); the sum is kept wider so that it is never wrong.
__extension__ using WideKopecks = __int128;

// An amount in its shortest form: "1500.5", "1500", "0.05", "-12.3".
void appendExchangeAmount(std::string& out, WideKopecks kopecks) {
    if (kopecks < 0) {
        out += '-';
        kopecks = -kopecks;
    }
    const WideKopecks rubles = kopecks / 100;
    const int cents = static_cast<int>(kopecks % 100);
    char digits[48];
    int n = 0;
    WideKopecks r = rubles;
    do {
        digits[n++] = static_cast<char>('0' + static_cast<int>(r % 10));
        r /= 10;
    } while (r > 0);
    while (n > 0) out += digits[--n];
    if (cents == 0) return;
    out += '.';
    out += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) out += static_cast<char>('0' + cents % 10);
}

// UTF-8 text appended in Windows-1251 as fromUtf8 converts it; the Cyrillic letters, nearly all
// of a section that is not ASCII, through a table of their two-byte forms (a year's export is a
// hundred megabytes of text).
void appendInCp1251(std::string& out, std::string_view utf8) {
    static const std::array<char, 128> kCyrillic = [] {
        std::array<char, 128> t{};
        for (char32_t i = 0; i < 128; ++i) {
            t[i] = static_cast<char>(byteOf(0x400 + i, CodePage::Cp1251));
        }
        return t;
    }();
    // A character never takes more bytes in Windows-1251 than in UTF-8: the room is made once
    // and the bytes written straight into it.
    const std::size_t start = out.size();
    out.resize(start + utf8.size());
    char* to = out.data() + start;
    const char* from = utf8.data();
    const char* const stop = from + utf8.size();
    while (from < stop) {
        const auto lead = static_cast<unsigned char>(*from);
        if (lead < 0x80) {
            *to++ = *from++;
            continue;
        }
        if ((lead == 0xD0 || lead == 0xD1) && from + 1 < stop &&
            (static_cast<unsigned char>(from[1]) & 0xC0) == 0x80) {
            *to++ = kCyrillic[static_cast<std::size_t>(
                (lead - 0xD0) * 64 + (static_cast<unsigned char>(from[1]) & 0x3F))];
            from += 2;
            continue;
        }
        const char* next = from + 1;
        while (next < stop && (static_cast<unsigned char>(*next) & 0xC0) == 0x80) ++next;
        const std::string other = fromUtf8(
            std::string_view(from, static_cast<std::size_t>(next - from)), CodePage::Cp1251);
        for (char c : other) *to++ = c;
        from = next;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

// A date as dd.mm.yyyy, nothing for an empty date; toDots() without its formatting machinery, for
// the three dates of each of a year's documents.
void appendExchangeDate(std::string& out, Date d) {
    if (d.isNull()) return;
    const auto two = [&out](int v) {
        out += static_cast<char>('0' + v / 10 % 10);
        out += static_cast<char>('0' + v % 10);
    };
    two(d.day());
    out += '.';
    two(d.month());
    out += '.';
    const int year = d.year();
    if (year >= 0 && year <= 9999) {
        two(year / 100);
        two(year % 100);
    } else {
        out += d.toDots().substr(6);
    }
}

// A total's text: "0.00" while it is not above zero.
std::string exchangeTotalText(WideKopecks total) {
    if (total <= 0) return "0.00";
    std::string s;
    appendExchangeAmount(s, total);
    return s;
}

// The client's account and a document's account name the same account when they are equal
// without the blanks around them (the account filter and the date lines agree on this).
bool sameExchangeAccount(std::string_view a, std::string_view b) {
    return trim(a) == trim(b);
}

// What a document section reads: the document and the export's settings.
struct SectionSource {
    const PaymentOrder& doc;
    std::string_view account;
    bool needSrokPlt;
};

// Appends the value of one line of a document section; false leaves the whole line out.
using PutSectionValue = bool (*)(const SectionSource&, std::string&);

struct SectionLine {
    std::string_view key;  // with its "=", except the closing word
    PutSectionValue put;
};

constexpr PutSectionValue kEmptyValue = [](const SectionSource&, std::string&) { return true; };

// The lines of one document section, in the order the accounting program reads them.
constexpr SectionLine kDocumentSectionLines[] = {
    {"СекцияДокумент=",
     [](const SectionSource& s, std::string& out) {
         out += DocKindName(s.doc.docKind);
         return true;
     }},
    {"Номер=",
     [](const SectionSource& s, std::string& out) {
         if (s.doc.number) out += std::to_string(*s.doc.number);
         return true;
     }},
    {"Дата=",
     [](const SectionSource& s, std::string& out) {
         appendExchangeDate(out, s.doc.date);
         return true;
     }},
    {"Сумма=",
     [](const SectionSource& s, std::string& out) {
         if (s.doc.amount) appendExchangeAmount(out, s.doc.amount->kopecks());
         return true;
     }},
    {"КвитанцияДата=", kEmptyValue},
    {"КвитанцияВремя=", kEmptyValue},
    {"КвитанцияСодержание=", kEmptyValue},
    {"ПлательщикСчет=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payer.account;
         return true;
     }},
    {"ДатаСписано=",
     [](const SectionSource& s, std::string& out) {
         if (sameExchangeAccount(s.doc.payer.account, s.account)) {
             appendExchangeDate(out, s.doc.writtenOffOn.isNull() ? s.doc.date : s.doc.writtenOffOn);
         }
         return true;
     }},
    {"ПлательщикИНН=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payer.inn;
         return true;
     }},
    {"ПлательщикКПП=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payer.kpp;
         return true;
     }},
    {"Плательщик1=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payer.name;
         return true;
     }},
    {"ПлательщикБанк1=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payer.bankName;
         return true;
     }},
    {"ПлательщикБанк2=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payer.city;
         if (!trim(s.doc.payer.region).empty()) out.append(", ").append(s.doc.payer.region);
         return true;
     }},
    {"ПлательщикБИК=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payer.bic;
         return true;
     }},
    {"ПлательщикКорсчет=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payer.corrAccount;
         return true;
     }},
    {"ПолучательСчет=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payee.account;
         return true;
     }},
    {"ДатаПоступило=",
     [](const SectionSource& s, std::string& out) {
         if (sameExchangeAccount(s.doc.payee.account, s.account)) {
             appendExchangeDate(out, s.doc.writtenOffOn);
         }
         return true;
     }},
    {"ПолучательИНН=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payee.inn;
         return true;
     }},
    {"ПолучательКПП=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payee.kpp;
         return true;
     }},
    {"Получатель1=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payee.name;
         return true;
     }},
    {"ПолучательБанк1=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payee.bankName;
         return true;
     }},
    {"ПолучательБанк2=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payee.city;
         if (!trim(s.doc.payee.region).empty()) out.append(", ").append(s.doc.payee.region);
         return true;
     }},
    {"ПолучательБИК=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payee.bic;
         return true;
     }},
    {"ПолучательКорсчет=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.payee.corrAccount;
         return true;
     }},
    {"ВидПлатежа=",
     [](const SectionSource& s, std::string& out) {
         const std::string_view kind = trim(s.doc.paymentKind);
         if (kind == "001") {
             out += "Почтой";
         } else if (kind == "002") {
             out += "Телеграфом";
         } else if (kind == "003") {
             out += "Электронно";
         } else {
             return false;
         }
         return true;
     }},
    {"ВидОплаты=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.docKind;
         return true;
     }},
    {"СтатусСоставителя=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.budget.payerStatus;
         return true;
     }},
    {"ПоказательКБК=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.budget.classification;
         return true;
     }},
    {"ОКАТО=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.budget.okato;
         return true;
     }},
    {"ПоказательОснования=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.budget.basis;
         return true;
     }},
    {"ПоказательПериода=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.budget.period;
         return true;
     }},
    {"ПоказательНомера=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.budget.docNumber;
         return true;
     }},
    {"ПоказательДаты=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.budget.docDate;
         return true;
     }},
    {"ПоказательТипа=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.budget.paymentType;
         return true;
     }},
    {"СрокПлатежа=",
     [](const SectionSource& s, std::string& out) {
         if (s.needSrokPlt) appendExchangeDate(out, s.doc.term);
         return true;
     }},
    {"Очередность=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.priority;
         return true;
     }},
    {"НазначениеПлатежа=",
     [](const SectionSource& s, std::string& out) {
         out.append(s.doc.purpose).append(1, ' ').append(s.doc.vatLine);
         return true;
     }},
    {"НазначениеПлатежа1=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.purpose;
         return true;
     }},
    {"НазначениеПлатежа2=",
     [](const SectionSource& s, std::string& out) {
         out += s.doc.vatLine;
         return true;
     }},
    {"СрокАкцепта=", kEmptyValue},
    {"ВидАккредитива=", kEmptyValue},
    {"УсловиеОплаты1=", kEmptyValue},
    {"УсловиеОплаты2=", kEmptyValue},
    {"УсловиеОплаты3=", kEmptyValue},
    {"ПлатежПоПредст=", kEmptyValue},
    {"ДополнУсловия=", kEmptyValue},
    {"НомерСчетаПоставщика=", kEmptyValue},
    {"ДатаОтсылкиДок=", kEmptyValue},
    {"КонецДокумента", kEmptyValue},
};
static_assert(std::size(kDocumentSectionLines) == 50);

// What tells two documents apart for the export: the fields themselves, not their texts run
// together ("1" + "23" and "12" + "3" are two documents).
struct ExportKey {
    std::optional<std::int64_t> npp;
    Date datot;
    std::string nschpl;
    std::string nschpol;
    std::string mfopl;
    std::string mfopol;
    std::optional<Money> sumdok;

    bool operator==(const ExportKey&) const = default;
};

struct ExportKeyHash {
    std::size_t operator()(const ExportKey& k) const noexcept {
        std::size_t h = std::hash<std::optional<std::int64_t>>()(k.npp);
        const auto mix = [&h](std::size_t v) {
            h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        };
        mix(k.datot.isNull() ? 0 : std::hash<std::int64_t>()(k.datot.delphiDay()));
        mix(std::hash<std::string>()(k.nschpl));
        mix(std::hash<std::string>()(k.nschpol));
        mix(std::hash<std::string>()(k.mfopl));
        mix(std::hash<std::string>()(k.mfopol));
        mix(k.sumdok ? std::hash<std::int64_t>()(k.sumdok->kopecks()) : 1);
        return h;
    }
};

bool inExportPeriod(Date d, Date start, Date end) {
    return !d.isNull() && d >= start && d <= end;
}

// One export under way: the document sections written so far (Windows-1251), the keys of the
// documents written, the count and the two totals.
class ExchangeFileWriter {
  public:
    ExchangeFileWriter(const ExportRequest& request, const Progress& progress,
                       std::int64_t rowsToWalk)
        : request_(request),
          account_(trim(request.account)),
          progress_(progress),
          rowsToWalk_(rowsToWalk) {
        pending_.reserve(kSpillChunk + kSpillChunk / 8);
    }

    // Credit documents: the bank's operation date in the period, the payee being the client.
    void walkCredit(data::Dataset& table, std::string_view failure) {
        const int datot = table.requireField("DATOT");
        walk(table, datot, failure, [this](const PaymentOrder& doc) {
            if (!sameExchangeAccount(doc.payee.account, account_)) return;
            if (!RememberExported(doc)) return;
            WriteDocument(doc);
            if (doc.amount) credit_ += doc.amount->kopecks();
        });
    }

    // Debit documents: the document date in the period. With `passRefused` a document refused or
    // found bad is passed over once its key is remembered.
    void walkDebit(data::Dataset& table, std::string_view failure, bool passRefused) {
        const int datfor = table.requireField("DATFOR");
        walk(table, datfor, failure, [this, passRefused](const PaymentOrder& doc) {
            if (!RememberExported(doc)) return;
            if (passRefused && (doc.state == "4" || doc.state == "6")) return;
            WriteDocument(doc);
            if (doc.amount) debit_ += doc.amount->kopecks();
        });
    }

    int count() const { return count_; }

    // Writes the whole file, in Windows-1251, into `out` (open for writing, empty).
    void writeFile(TempFile& out) {
        std::string head;
        const auto line = [&head](std::string_view key, std::string_view value) {
            head.append(key).append(value).append(kLineEnd);
        };
        const std::string start = request_.start.toDots();
        const std::string end = request_.end.toDots();
        const DateTime& now = request_.now;
        line("1CClientBankExchange", {});
        line("ВерсияФормата=1.01", {});
        line("Кодировка=Windows", {});
        line("Отправитель=", trim(request_.senderTitle));
        line("Получатель=1С:Предприятие", {});
        line("ДатаСоздания=", now.date().toDots());
        line("ВремяСоздания=", now.format().substr(11));
        line("ДатаНачала=", start);
        line("ДатаКонца=", end);
        line("РасчСчет=", request_.account);
        line("СекцияРасчСчет", {});
        line("ДатаНачала=", start);
        line("ДатаКонца=", end);
        line("РасчСчет=", request_.account);
        line("НачальныйОстаток=", request_.openingBalance);
        line("ВсегоПоступило=", exchangeTotalText(credit_));
        line("ВсегоСписано=", exchangeTotalText(debit_));
        line("КонечныйОстаток=0.00", {});
        line("КонецРасчСчет", {});
        out.write(fromUtf8(head, CodePage::Cp1251));

        // The sections, from the spill file and what is still in memory.
        std::string chunk(kSpillChunk, '\0');
        for (std::uint64_t at = 0; at < spilled_;) {
            const ssize_t n = readAllAt(spill_.fd(), chunk.data(), chunk.size(), at);
            if (n <= 0) throw Error("Ошибка чтения временного файла " + spill_.path().string());
            out.write(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
            at += static_cast<std::uint64_t>(n);
        }
        out.write(pending_);
        out.write(fromUtf8("КонецФайла", CodePage::Cp1251));
        out.write(kLineEnd);
    }

  private:
    template <class Take>
    void walk(data::Dataset& table, int dateField, std::string_view failure, Take&& take) {
        const PaymentOrderReader reader(table);
        for (table.first(); !table.eof(); table.next()) {
            tick();
            if (!inExportPeriod(table.value(dateField).asDate(), request_.start, request_.end)) {
                continue;
            }
            try {
                take(reader.read());
            } catch (const Error&) {
                throw Error(std::string(failure));
            }
        }
    }

    void tick() {
        ++walked_;
        if (progress_ && walked_ % kExportProgressStep == 0) progress_(walked_, rowsToWalk_);
    }

    // True the first time a document's key comes in this export; its key is kept from then on.
    bool RememberExported(const PaymentOrder& doc) {
        return keys_
            .insert(ExportKey{doc.number, doc.sentOn, doc.payer.account, doc.payee.account,
                              doc.payer.bic, doc.payee.bic, doc.amount})
            .second;
    }

    // One document section, appended in Windows-1251.
    void WriteDocument(const PaymentOrder& doc) {
        const SectionSource source{doc, account_, request_.needSrokPlt};
        section_.clear();
        for (const SectionLine& l : kDocumentSectionLines) {
            const std::size_t mark = section_.size();
            section_ += l.key;
            if (l.put(source, section_)) {
                section_ += kLineEnd;
            } else {
                section_.resize(mark);
            }
        }
        appendInCp1251(pending_, section_);
        if (pending_.size() >= kSpillChunk) {
            spill_.write(pending_);
            spilled_ += pending_.size();
            pending_.clear();
        }
        ++count_;
    }

    const ExportRequest& request_;
    std::string_view account_;
    const Progress& progress_;
    std::int64_t rowsToWalk_;
    std::int64_t walked_ = 0;
    std::unordered_set<ExportKey, ExportKeyHash> keys_;
    std::string section_;  // the section being built, UTF-8
    // The sections written, in Windows-1251: the first `spilled_` bytes in the spill file (a
    // year of documents runs to a hundred megabytes and more), the rest here until they fill a
    // chunk. They go into the exchange file after the header, whose totals are known only at the
    // end.
    TempFile spill_{".1c"};
    std::uint64_t spilled_ = 0;
    std::string pending_;
    int count_ = 0;
    WideKopecks credit_ = 0;
    WideKopecks debit_ = 0;
};

// Writes the exchange file under a private name beside the old one, flushes it and renames it
// over the old one: a failure at any step leaves the old export as it was, and the temporary
// file is removed.
template <class Fill>
void replaceExportFile(const fs::path& file, Fill&& fill) {
    const fs::path dir = file.parent_path();
    const mode_t mode = replacementFileMode(file);
    TempFile temp(dir, '.' + file.filename().string() + '.', ".tmp");
    if (::fchmod(temp.fd(), mode) != 0) {
        throw Error("Ошибка записи в файл " + temp.path().string() + ": " +
                    std::generic_category().message(errno));
    }
    fill(temp);
    temp.sync();
    temp.close();
    if (fileOps().rename(temp.path().c_str(), file.c_str()) != 0) {
        throw Error("Ошибка переименования файла " + temp.path().string() + ": " +
                    std::generic_category().message(errno));
    }
    temp.keep();
    syncFolder(dir);
}

[[noreturn]] void failExport(std::string_view cause) {
    throw Error(std::string(kExportFailure) + std::string(cause));
}

}  // namespace

fs::path ExportFilePath(const fs::path& typed, const fs::path& programDir) {
    std::string name = typed.string();
    std::erase(name, '"');
    if (name.empty()) name = kDefaultExportName;
    fs::path file(name);
    if (!file.has_filename()) file /= kDefaultExportName;
    if (!file.has_parent_path()) {
        file = resolvePath(programDir, std::string(kExchangeFolder) + '/' + file.string());
    }
    return file;
}

ExportResult ExportExchangeFile(const ExportRequest& request, ExportTables& tables,
                                const Progress& progress) {
    ExportResult result;
    result.file = ExportFilePath(request.file, request.programDir);
    const std::string noAccess = "Нет доступа к файлу " + result.file.string();
    try {
        createFolders(result.file.parent_path());
    } catch (const Error&) {
        failExport(noAccess);
    }
    if (!request.credit && !request.debit) return result;

    std::optional<ExchangeFileWriter> writer;
    try {
        std::vector<data::Dataset*> walked;
        if (request.credit) walked.insert(walked.end(), {&tables.abdok, &tables.bankdok});
        if (request.debit) walked.insert(walked.end(), {&tables.dok, &tables.adok});
        std::vector<std::unique_ptr<data::OpenForScope>> open;
        std::int64_t rows = 0;
        for (data::Dataset* t : walked) {
            open.push_back(std::make_unique<data::OpenForScope>(*t));
            rows += t->recordCount();
        }
        writer.emplace(request, progress, rows);
        if (request.credit) {
            writer->walkCredit(tables.abdok, "Не могу выгрузить ABDOK");
            writer->walkCredit(tables.bankdok, "Не могу выгрузить BANKDOK");
        }
        if (request.debit) {
            writer->walkDebit(tables.dok, "Не могу выгрузить DOK.DBF", true);
            writer->walkDebit(tables.adok, "Не могу выгрузить ADOK.DBF", false);
        }
        if (progress) progress(rows, rows);
        result.count = writer->count();
    } catch (const Error& e) {
        failExport(e.what());
    }

    try {
        replaceExportFile(result.file, [&writer](TempFile& out) { writer->writeFile(out); });
    } catch (const Error&) {
        failExport(noAccess);
    }
    return result;
}

std::string ExportResultText(int count) {
    return "Выгружено  " + std::to_string(count) + "  платёжных документов";
}

}  // namespace lv::rubdocs::ex1c
