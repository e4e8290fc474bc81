#include "rubdocs/exchange1c/exchange1c_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/byte_image_set.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/flush_behind.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/directories/directory_defaults.h"
#include "rubdocs/exchange1c/exchange1c_export_rows.h"
#include "rubdocs/exchange1c/exchange1c_keys.h"
#include "rubdocs/exchange1c/exchange1c_write.h"
#include "rubdocs/orders/payment_order.h"

// An export is a pipeline: the rows of the four tables walked (exchange1c_export_rows), those of
// the period and not seen before counted for the header's totals, then walked again and written
// as sections (the keys of exchange1c_keys, the values of exchange1c_write) into a temporary file
// that replaces the old export.

namespace lv::rubdocs::ex1c {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExchangeFolder = "Exchange1C";
constexpr std::string_view kDefaultExportName = "Export.txt";
constexpr std::string_view kExportFailure = "Ошибка выгрузки данных: ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::int64_t kExportProgressStep = 1024;
// The sections go to the file a megabyte at a time.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;
// How many times the file is written over when the documents change under the export.
constexpr int kExportAttempts = 3;

// The lines whose value is always empty: the receipt's three, and those from СрокАкцепта to the
// closing word.
constexpr bool alwaysEmptyLine(SectionKey key) {
    return (key >= SectionKey::ReceiptDate && key <= SectionKey::ReceiptText) ||
           key >= SectionKey::AcceptTerm;
}

// Where SectionWords::leads keeps the bytes that end a section.
constexpr std::size_t kSectionEnd = kSectionKeyCount;

// The lines of a party's texts after its account and its date.
struct PartyKeys {
    SectionKey inn, kpp, name, bank, city, bic, corr;
};
constexpr PartyKeys kPayerKeys{SectionKey::PayerInn,  SectionKey::PayerKpp,  SectionKey::PayerName,
                               SectionKey::PayerBank, SectionKey::PayerCity, SectionKey::PayerBic,
                               SectionKey::PayerCorr};
constexpr PartyKeys kPayeeKeys{SectionKey::PayeeInn,  SectionKey::PayeeKpp,  SectionKey::PayeeName,
                               SectionKey::PayeeBank, SectionKey::PayeeCity, SectionKey::PayeeBic,
                               SectionKey::PayeeCorr};

// What joins a party's city and its region.
constexpr std::string_view kRegionSeparator = ", ";
// The room of a section's values that are not texts: four dates (the document's, the days
// written off and credited, the payment term), the number, the amount, the two region
// separators and the blank before the VAT line.
constexpr std::size_t kSectionDates = 4;
constexpr std::size_t kSectionValuesRoom =
    kSectionDates * kDateRoom + kIntegerRoom + kAmountRoom + 2 * kRegionSeparator.size() + 1;

// The constant bytes of a section in Windows-1251, converted once. leads[i], for a line with a
// value, is what goes before the value: the end of the line before, the lines always empty
// since, and the line's key; leads[kSectionEnd] ends the section.
struct SectionWords {
    std::array<std::string, kSectionKeyCount + 1> leads;
    std::array<std::string, 4> paymentKinds;
    std::size_t room = 0;  // all of them together

    static const SectionWords& get() {
        static const SectionWords words = [] {
            SectionWords w;
            std::string run;
            for (std::size_t i = 0; i < kSectionKeyCount; ++i) {
                const auto key = static_cast<SectionKey>(i);
                if (i > 0) run += kLineEnd;
                run += fromUtf8(kSectionKeyWords[i], CodePage::Cp1251);
                if (key != SectionKey::Close) run += '=';
                if (!alwaysEmptyLine(key)) w.leads[i] = std::exchange(run, {});
            }
            w.leads[kSectionEnd] = run + std::string(kLineEnd);
            for (const std::string& l : w.leads) w.room += l.size();
            for (std::size_t k = 0; k < kPaymentKindWords.size(); ++k) {
                w.paymentKinds[k + 1] = fromUtf8(kPaymentKindWords[k], CodePage::Cp1251);
            }
            for (const std::string& k : w.paymentKinds) w.room += k.size();
            return w;
        }();
        return words;
    }
};

bool inExportPeriod(Date d, Date start, Date end) {
    return !d.isNull() && d >= start && d <= end;
}

// What the export failed on while writing the file: a table (the message to show) rather than
// the file.
struct ExportTableFailure {
    std::string text;
};
// A write into the export file failed.
struct ExportFileFailure {};
// The totals the header was written with are not those of the documents written after it: the
// tables changed between the two passes.
struct ExportTotalsChanged {};

// The tables of one export, each with the message that names it when a row of it cannot be read.
struct WalkedTable {
    data::Dataset* table;
    std::string_view failure;
    bool credit;
    bool passRefused;  // a debit document refused or found bad is passed over
};

// One export under way. The file is written in two passes over the tables: the first finds the
// count and the totals the header holds before the documents, the second writes the sections
// straight into the file after the header and checks that it comes to the same totals.
class ExchangeFileWriter {
  public:
    ExchangeFileWriter(const ExportRequest& request, const Progress& progress,
                       std::vector<WalkedTable> tables, std::int64_t rows)
        : request_(request),
          account_(trim(request.account)),
          progress_(progress),
          tables_(std::move(tables)),
          rows_(rows),
          words_(SectionWords::get()) {}

    // The first pass: the count and the totals, nothing written. Throws lv::Error.
    void count() {
        walkAll();
        headerCredit_ = credit_;
        headerDebit_ = debit_;
    }

    int documents() const { return count_; }

    // Writes the whole file, in Windows-1251, into `out` (open for writing, empty): the header
    // with the totals of the pass before, then the second pass's sections. Throws
    // ExportTableFailure, ExportFileFailure, or ExportTotalsChanged with the totals now found
    // kept for the next attempt.
    void writeFile(TempFile& out) {
        FlushBehind flushBehind(out.fd());
        out_ = &out;
        flushBehind_ = &flushBehind;
        written_ = 0;
        size_ = 0;
        const auto done = [this] {
            out_ = nullptr;
            flushBehind_ = nullptr;
        };
        try {
            putBytes(fromUtf8(headerText(), CodePage::Cp1251));
            try {
                walkAll();
            } catch (const Error& e) {
                throw ExportTableFailure{e.what()};
            }
            putBytes(fromUtf8("КонецФайла", CodePage::Cp1251));
            putBytes(kLineEnd);
            flush();
        } catch (...) {
            done();
            throw;
        }
        done();
        if (flushBehind.finish() != 0) throw ExportFileFailure{};
        if (credit_ != headerCredit_ || debit_ != headerDebit_) {
            headerCredit_ = credit_;
            headerDebit_ = debit_;
            throw ExportTotalsChanged{};
        }
    }

  private:
    void walkAll() {
        keys_.clear(static_cast<std::size_t>(std::max<std::int64_t>(rows_, 0)), 96);
        count_ = 0;
        credit_ = 0;
        debit_ = 0;
        for (const WalkedTable& t : tables_) {
            data::Dataset& table = *t.table;
            const int dateField = table.requireField(t.credit ? "DATOT" : "DATFOR");
            if (const auto record = RecordRowReader::forTable(table, account_)) {
                walk(*record, t, dateField);
            } else {
                OrderRowReader order(table, account_);
                walk(order, t, dateField);
            }
        }
    }

    // Credit documents: the bank's operation date in the period, the payee being the client.
    // Debit documents: the document date in the period; with `passRefused` a document refused
    // or found bad is passed over once its key is remembered.
    template <class Reader>
    void walk(Reader& reader, const WalkedTable& t, int dateField) {
        data::Dataset& table = *t.table;
        for (table.first(); !table.eof(); table.next()) {
            tick();
            if (!inExportPeriod(reader.date(dateField), request_.start, request_.end)) {
                continue;
            }
            try {
                reader.readHead(head_);
                if (t.credit && !head_.payeeIsClient) continue;
                if (!keys_.insert(head_.key)) continue;
                if (t.passRefused && head_.refused) continue;
                if (out_ != nullptr) WriteDocument(head_, reader);
                ++count_;
                (t.credit ? credit_ : debit_) += head_.amount.value_or(0);
            } catch (const Error&) {
                throw Error(std::string(t.failure));
            }
        }
    }

    // Each row is walked twice, once for the totals and once for its section: the progress
    // hears half the rows walked.
    void tick() {
        ++walked_;
        if (progress_ && walked_ % kExportProgressStep == 0) {
            progress_(std::min(walked_ / 2, rows_), rows_);
        }
    }

    // The header in UTF-8, with the totals of the first pass.
    std::string headerText() const {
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
        line("ВсегоПоступило=", exchangeTotalText(headerCredit_));
        line("ВсегоСписано=", exchangeTotalText(headerDebit_));
        line("КонечныйОстаток=0.00", {});
        line("КонецРасчСчет", {});
        return head;
    }

    // Room for `n` more bytes at the end of the buffer: what it holds goes to the file first
    // when it has not that room.
    char* makeRoom(std::size_t n) {
        if (size_ + n > capacity_) {
            flush();
            if (n > capacity_) {
                capacity_ = std::max(n, kWriteChunk + kWriteChunk / 4);
                buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
            }
        }
        return buffer_.get() + size_;
    }
    // The bytes up to `end` are now part of the buffer; a megabyte of them goes to the file.
    void used(const char* end) {
        size_ = static_cast<std::size_t>(end - buffer_.get());
        if (size_ >= kWriteChunk) flush();
    }
    void putBytes(std::string_view bytes) {
        char* to = makeRoom(bytes.size());
        std::memcpy(to, bytes.data(), bytes.size());
        used(to + bytes.size());
    }

    // The buffer into the file; every few megabytes the file is flushed to the disk behind the
    // writer, so that the flush before the rename finds little left to do.
    void flush() {
        if (size_ == 0) return;
        try {
            out_->write(std::string_view(buffer_.get(), size_));
        } catch (const Error&) {
            throw ExportFileFailure{};
        }
        written_ += size_;
        size_ = 0;
        flushBehind_->written(written_);
    }

    // The document kind's name in Windows-1251; the last one is kept, for most documents are of
    // one kind.
    std::string_view kindName(std::string_view code) {
        if (!kindKnown_ || code != kindCode_) {
            kindCode_ = code;
            kindName_ = fromUtf8(DocKindName(code), CodePage::Cp1251);
            kindKnown_ = true;
        }
        return kindName_;
    }

    // One document section, in Windows-1251, written into room made for the most it can take.
    template <class Reader>
    void WriteDocument(const ExportRowHead& h, const Reader& r) {
        using K = SectionKey;
        const SectionWords& w = words_;
        const std::string_view kind = kindName(r.kindCode());
        // The keys and the payment kind's word, the kind's name, the texts with the purpose and
        // the VAT line twice, and the values that are not texts.
        const std::size_t room = w.room + kind.size() + 2 * r.textRoom() + kSectionValuesRoom;
        char* to = makeRoom(room);
        const char* const roomEnd = to + room;
        const auto bytes = [&to](std::string_view s) {
            std::memcpy(to, s.data(), s.size());
            to += s.size();
        };
        const auto lead = [&](K key) { bytes(w.leads[keyIndex(key)]); };
        const auto text = [&](std::size_t slot) { r.writeText(slot, to); };
        const auto party = [&](std::size_t base, const PartyKeys& keys) {
            lead(keys.inn);
            text(base + kInnText);
            lead(keys.kpp);
            text(base + kKppText);
            lead(keys.name);
            text(base + kNameText);
            lead(keys.bank);
            text(base + kBankNameText);
            lead(keys.city);
            text(base + kCityText);
            if (r.hasRegion(base)) {
                bytes(kRegionSeparator);
                text(base + kRegionText);
            }
            lead(keys.bic);
            text(base + kBicText);
            lead(keys.corr);
            text(base + kCorrAccountText);
        };

        lead(K::Open);
        bytes(kind);
        lead(K::Number);
        if (h.number) writeExchangeInteger(to, *h.number);
        lead(K::Date);
        writeExchangeDate(to, h.date);
        lead(K::Amount);
        if (h.amount) writeExchangeAmount(to, *h.amount);
        lead(K::PayerAccount);  // after the receipt's empty lines
        text(kPayerTexts + kAccountText);
        lead(K::WrittenOffOn);
        if (h.payerIsClient)
            writeExchangeDate(to, h.writtenOffOn.isNull() ? h.date : h.writtenOffOn);
        party(kPayerTexts, kPayerKeys);
        lead(K::PayeeAccount);
        text(kPayeeTexts + kAccountText);
        lead(K::CreditedOn);
        if (h.payeeIsClient) writeExchangeDate(to, h.writtenOffOn);
        party(kPayeeTexts, kPayeeKeys);
        if (const int paymentKind = r.paymentKind(); paymentKind != 0) {
            lead(K::PaymentKind);  // only with a payment kind
            bytes(w.paymentKinds[static_cast<std::size_t>(paymentKind)]);
        }
        lead(K::DocKind);
        text(kDocKindText);
        for (std::size_t i = 0; i < kBudgetKeys.size(); ++i) {
            lead(kBudgetKeys[i]);
            text(kBudgetTexts + i);
        }
        lead(K::Term);
        if (request_.needSrokPlt) writeExchangeDate(to, h.term);
        lead(K::Priority);
        text(kPriorityText);
        lead(K::Purpose);  // the purpose, a blank, the VAT line
        const char* const purpose = to;
        text(kPurposeText);
        const std::string_view purposeBytes(purpose, static_cast<std::size_t>(to - purpose));
        *to++ = ' ';
        const char* const vat = to;
        text(kVatLineText);
        const std::string_view vatBytes(vat, static_cast<std::size_t>(to - vat));
        lead(K::Purpose1);
        bytes(purposeBytes);
        lead(K::Purpose2);
        bytes(vatBytes);
        bytes(w.leads[kSectionEnd]);  // the empty lines and КонецДокумента
        // The room above falls short of what the section took: a fault of the sizing, stopped
        // before the bytes past the buffer's end are used.
        if (to > roomEnd) [[unlikely]]
            std::abort();
        used(to);
    }

    const ExportRequest& request_;
    std::string_view account_;
    const Progress& progress_;
    std::vector<WalkedTable> tables_;
    std::int64_t rows_;
    const SectionWords& words_;
    std::int64_t walked_ = 0;
    ByteImageSet keys_;  // the export keys met so far
    ExportRowHead head_;
    bool kindKnown_ = false;
    std::string kindCode_;
    std::string kindName_;
    TempFile* out_ = nullptr;             // while the sections are written
    FlushBehind* flushBehind_ = nullptr;  // the same
    std::uint64_t written_ = 0;
    std::unique_ptr<char[]> buffer_;  // what is not yet in the file
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    int count_ = 0;
    WideKopecks credit_ = 0;
    WideKopecks debit_ = 0;
    WideKopecks headerCredit_ = 0;
    WideKopecks headerDebit_ = 0;
};

// The previous export, kept open across the rename that replaces it so that the file system
// frees it at the close, off the user's wait, and not in the rename: -1 where there is none, or
// where the rename frees nothing (another name links the file) or it is not a plain file.
int openReplacedExport(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) return fd;
    ::close(fd);
    return -1;
}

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
    const int replaced = openReplacedExport(file);
    if (fileOps().rename(temp.path().c_str(), file.c_str()) != 0) {
        const int err = errno;
        if (replaced >= 0) ::close(replaced);
        throw Error("Ошибка переименования файла " + temp.path().string() + ": " +
                    std::generic_category().message(err));
    }
    temp.keep();
    closeInBackground(replaced);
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

    std::vector<WalkedTable> walked;
    if (request.credit) {
        walked.push_back({&tables.abdok, "Не могу выгрузить ABDOK", true, false});
        walked.push_back({&tables.bankdok, "Не могу выгрузить BANKDOK", true, false});
    }
    if (request.debit) {
        walked.push_back({&tables.dok, "Не могу выгрузить DOK.DBF", false, true});
        walked.push_back({&tables.adok, "Не могу выгрузить ADOK.DBF", false, false});
    }
    std::vector<std::unique_ptr<data::OpenForScope>> open;
    std::optional<ExchangeFileWriter> writer;
    std::int64_t rows = 0;
    try {
        for (const WalkedTable& t : walked) {
            open.push_back(std::make_unique<data::OpenForScope>(*t.table));
            rows += t.table->recordCount();
        }
        writer.emplace(request, progress, walked, rows);
        writer->count();
    } catch (const Error& e) {
        failExport(e.what());
    }

    for (int attempt = 1;; ++attempt) {
        try {
            replaceExportFile(result.file, [&writer](TempFile& out) { writer->writeFile(out); });
            break;
        } catch (const ExportTableFailure& e) {
            failExport(e.text);
        } catch (const ExportTotalsChanged&) {
            if (attempt == kExportAttempts) failExport("Документы изменились во время выгрузки");
        } catch (const ExportFileFailure&) {
            failExport(noAccess);
        } catch (const Error&) {
            failExport(noAccess);
        }
    }
    if (progress) progress(rows, rows);
    result.count = writer->documents();
    return result;
}

std::string ExportResultText(int count) {
    return "Выгружено  " + std::to_string(count) + "  платёжных документов";
}

}  // namespace lv::rubdocs::ex1c
