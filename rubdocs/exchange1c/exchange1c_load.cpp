#include "rubdocs/exchange1c/exchange1c_load.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/documents/document_state.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/picked_file.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/mapped_view.h"
#include "rubdocs/exchange1c/exchange1c_feed.h"
#include "rubdocs/orders/payment_order.h"

// A load is a pipeline: the file's bytes (mapped, or read whole), their code page and lines
// (exchange1c_lines), the document sections found and read into payment orders on a thread of
// their own (exchange1c_feed, exchange1c_section), each stored unless the keys of DOK
// (exchange1c_dok_keys) already hold it, in groups under the table's lock.

namespace lv::rubdocs::ex1c {

namespace {

// The bytes of the file read between two calls of the progress function.
constexpr std::size_t kLoadProgressBytes = 16 * 1024;
// The documents written to the table under one hold of its header lock: a group's rows and their
// index keys are written together (each leaf of the index once per group, so a file of usual size
// touches each leaf once), and others wait for one group at most, some 25 MB of rows or a few
// tenths of a second.
constexpr std::size_t kLoadGroupRows = 16384;

// Errors named by line in the result; the others are only counted.
constexpr std::size_t kNamedErrors = 10;

// ---------------------------------------------------------------- the table

std::string dokFileName(const data::Dataset& dok) {
    if (const auto* t = dynamic_cast<const xbase::DbfTable*>(&dok)) {
        if (!t->filePath().empty()) return t->filePath();
        if (!t->path().empty()) return t->path();
    }
    return dok.name();
}

[[noreturn]] void throwDokFailure(const data::Dataset& dok) {
    throw Error("Нет доступа к файлу базы данных " + dokFileName(dok));
}

// Takes back a row whose write failed: the insert is cancelled, and a record the table could
// not take back itself (it stands on it, past the records there were before) is deleted.
void dropFailedRow(data::Dataset& dok, std::int64_t recordsBefore) {
    if (dok.isEditing()) dok.cancel();
    if (dok.recNo() > recordsBefore) dok.deleteRecord();
}

// ---------------------------------------------------------------- one document

// `writeFailure`, when given, receives why the row could not be written (the table refused the
// write), and the result is then Error.
template <class Keys>
LoadResult storeSection(const PreparedSection& section, data::Dataset& dok,
                        PaymentOrderWriter& writer, Keys& keys,
                        std::string* writeFailure = nullptr) {
    if (section.doc.error) return LoadResult::Error;
    if (section.doc.mismatch) return LoadResult::AccountMismatch;
    // The duplicate test runs on the row as the table holds it (texts cut to their widths), before
    // it is written: a duplicate never becomes a row.
    const std::int64_t recordsBefore = dok.recordCount();
    try {
        dok.append();
        writer.write(section.doc.order);
        if (keys.holdsCurrent(dok)) {
            dok.cancel();
            return LoadResult::Duplicate;
        }
    } catch (const Error&) {
        dropFailedRow(dok, recordsBefore);
        return LoadResult::Error;
    }
    try {
        core::SetDocumentState(dok, core::DocStatus::Imported);
    } catch (const Error& e) {
        if (writeFailure != nullptr) *writeFailure = e.what();
        dropFailedRow(dok, recordsBefore);
        return LoadResult::Error;
    }
    keys.keepPending();
    return LoadResult::Stored;
}

// The counts of a load as they stood after each row of the group being written: the rows of a
// group reach the disk when it is written (a megabyte at a time, and at its end), and a write that
// fails leaves only those before it. The load then reports what it had counted up to the last row
// on disk, so that the count is the rows in DOK and a second load of the file takes up the
// documents after it (the rows before are found again as duplicates).
class GroupCounts {
  public:
    void begin(const LoadReport& counts, std::int64_t records) {
        before_ = counts;
        records_ = records;
        afterStored_.clear();
    }
    void stored(const LoadReport& counts) { afterStored_.push_back(counts); }
    // The counts that match the table holding `records` records now.
    LoadReport onDisk(std::int64_t records) const {
        const std::int64_t written = std::clamp<std::int64_t>(
            records - records_, 0, static_cast<std::int64_t>(afterStored_.size()));
        return written == 0 ? before_ : afterStored_[static_cast<std::size_t>(written - 1)];
    }

  private:
    LoadReport before_;
    std::int64_t records_ = 0;
    std::vector<LoadReport> afterStored_;
};

// Errors the result names, a few of them: the rest only counted.
void noteError(const std::string& note, LoadReport& counts) {
    if (counts.errorNotes.size() < kNamedErrors) counts.errorNotes.push_back(note);
}

void countResult(LoadResult r, LoadCounts& counts) {
    switch (r) {
        case LoadResult::Stored:
            ++counts.stored;
            break;
        case LoadResult::AccountMismatch:
            ++counts.accountMismatch;
            break;
        case LoadResult::Duplicate:
            ++counts.duplicates;
            break;
        case LoadResult::Error:
            ++counts.errors;
            break;
    }
}

// Stores every section of the feed into dok, counting what became of each. A row the table
// refuses to write ends the load (a full disk refuses the next one as well): the counts are then
// those of the rows on disk, with the reason in stopReason.
template <class Keys>
void loadSections(SectionFeed& feed, std::int64_t total, data::Dataset& dok, Keys& keys,
                  const Progress& progress, LoadReport& counts) {
    // The rows go to the table in groups, each written at once under the table's header
    // lock; the lock is let go between groups, so others wait for one group at most.
    auto* const table = dynamic_cast<xbase::DbfTable*>(&dok);
    std::size_t inGroup = 0;
    std::size_t reported = 0;
    PaymentOrderWriter writer(dok);
    GroupCounts group;
    std::string failure;
    const auto endGroup = [&] {
        inGroup = 0;
        try {
            table->endAppendBatch();
        } catch (const Error& e) {
            if (failure.empty()) failure = e.what();
        }
    };
    while (const PreparedSection* section = feed.next()) {
        if (!table || inGroup == 0) {
            if (table) table->beginLockedAppendBatch();
            group.begin(counts, dok.recordCount());
        }
        const LoadResult r = storeSection(*section, dok, writer, keys, &failure);
        if (!failure.empty()) break;
        countResult(r, counts);
        if (r == LoadResult::Error && !section->doc.errorNote.empty())
            noteError(section->doc.errorNote, counts);
        if (r == LoadResult::Stored) group.stored(counts);
        if (table && ++inGroup == kLoadGroupRows) {
            endGroup();
            if (!failure.empty()) break;
        }
        if (progress && section->endAt >= reported + kLoadProgressBytes) {
            reported = section->endAt;
            progress(static_cast<std::int64_t>(reported), total);
        }
    }
    if (table && inGroup > 0) endGroup();
    if (failure.empty()) return;
    counts = group.onDisk(dok.recordCount());
    counts.stopReason = failure;
}

}  // namespace

LoadResult LoadDocument(std::span<const std::string> lines, const std::string& account,
                        data::Dataset& dok, DokKeys& keys) {
    TypedLoadKeys typed(keys);
    PaymentOrderWriter writer(dok);
    OtherKeys others(std::nullopt);
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    PreparedSection section;
    prepareSection(views, 0, std::nullopt, others, account, section);
    return storeSection(section, dok, writer, typed);
}

// ---------------------------------------------------------------- the file

namespace {

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22;  // Linux 5.14
#endif

// The largest exchange file taken: it is held in memory whole while it loads.
const PickedFileRules kEx1CFileRules{std::uint64_t{1} << 30, "файла обмена", false};

// The bytes of the exchange file. Where views of it are coherent they are its pages as the
// system keeps them, mapped: a file of tens of megabytes is then not copied into fresh memory
// page by page, which costs more than the rest of its reading. Otherwise (or where it cannot be
// mapped) it is read whole. A file cut short meanwhile reads as zero bytes past its new end,
// never as a fault.
class ExchangeFileBytes {
  public:
    explicit ExchangeFileBytes(const std::string& path) {
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat st {};
        if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            xbase::viewsCoherent(fd.get()) &&
            view_.map(fd.get(), static_cast<std::size_t>(st.st_size))) {
            // Its pages are mapped in one call rather than by a fault each, which costs far more
            // on some machines (virtual ones above all). Kernels before 5.14 refuse the advice,
            // and the pages come by faults then.
            ::madvise(const_cast<char*>(view_.data()), view_.length(), kPopulateRead);
            bytes_ = std::string_view(view_.data(), view_.length());
            return;
        }
        read_ = readPickedFile(path, kEx1CFileRules);
        bytes_ = read_;
    }
    std::string_view bytes() const { return bytes_; }

  private:
    xbase::MappedView view_;
    std::string read_;
    std::string_view bytes_;
};

}  // namespace

LoadReport LoadExchangeFile(const std::filesystem::path& file, const std::string& account,
                            data::Dataset& dok, const Progress& progress) {
    std::unique_ptr<ExchangeFileBytes> source;
    bool checked = false;
    try {
        std::string path = file.string();
        if (!std::filesystem::exists(file)) {
            if (const std::string found = xbase::findFileNoCase(path); !found.empty()) {
                path = found;
            }
        }
        // A pipe, a device, a folder or a file too large is refused before it is read, with
        // the reason; only a file that cannot be opened at all is "no access".
        if (std::filesystem::exists(path)) checkPickedFile(path, kEx1CFileRules);
        checked = true;
        source = std::make_unique<ExchangeFileBytes>(path);
    } catch (const PickedFileError&) {
        if (!checked) throw;
        throw Error("Нет доступа к файлу " + file.string());
    } catch (const Error&) {
        throw Error("Нет доступа к файлу " + file.string());
    } catch (const std::filesystem::filesystem_error&) {
        throw Error("Нет доступа к файлу " + file.string());
    }
    const std::string_view bytes = source->bytes();
    const CodePage cp = exchangeFileCodePage(bytes);
    const auto total = static_cast<std::int64_t>(bytes.size());
    if (progress) progress(0, total);

    LoadReport counts;
    try {
        data::OpenForScope open(dok);
        // The rows are read in their natural order, the fastest; the order the caller chose
        // comes back afterwards.
        const std::string order = dok.indexName();
        if (!order.empty()) dok.setIndexName("");
        // The sections are read ahead while the keys of DOK's rows are read, once, compactly
        // where the table allows it.
        SectionFeed feed(bytes, cp, account);
        feed.start();
        auto* const table = dynamic_cast<xbase::DbfTable*>(&dok);
        if (auto compact = table ? CompactLoadKeys::forTable(*table) : nullptr) {
            compact->readAll();
            loadSections(feed, total, dok, *compact, progress, counts);
        } else {
            DokKeys keys = KeysOfTable(dok);
            TypedLoadKeys typed(keys);
            loadSections(feed, total, dok, typed, progress, counts);
        }
        if (!order.empty()) {
            try {
                dok.setIndexName(order);
            } catch (const Error&) {
                // After a write that failed the index may not be had until it is rebuilt; what
                // was loaded is said all the same.
                if (counts.stopReason.empty()) throw;
            }
        }
    } catch (const Error&) {
        throwDokFailure(dok);
    }
    if (progress) progress(total, total);
    return counts;
}

std::string LoadResultText(const LoadCounts& counts) {
    const auto line = [](const char* what, int n) {
        return std::string(what) + "  " + std::to_string(n) + "  платёжных документов.";
    };
    std::string text = line("Успешно подгружено", counts.stored) + "\n\n" +
                       line("Отклонено из-за не совпадения счёта", counts.accountMismatch) +
                       "\n\n" + line("Отклонено из-за наличия дубликатов", counts.duplicates) +
                       "\n\n" + line("Не подгружено из-за ошибок", counts.errors);
    return text;
}

std::string LoadResultText(const LoadReport& counts) {
    std::string text = LoadResultText(static_cast<const LoadCounts&>(counts));
    if (!counts.errorNotes.empty()) {
        text += std::string("\n\n") + kRefusedValuesText;
        for (const std::string& note : counts.errorNotes) text += "\n" + note;
    }
    if (!counts.stopReason.empty()) {
        text += std::string("\n\n") + kLoadStoppedText + counts.stopReason + "\n" + kLoadRestText;
    }
    return text;
}

}  // namespace lv::rubdocs::ex1c