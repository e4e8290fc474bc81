/*
 * Copies records between datasets and DBF files. CopyTableToFile builds a DBF structure from the
 * dataset, using a DBF table's own fields or fields mapped one by one through fieldFor. It checks
 * that no one holds an existing file of that name, then writes every shown record through a
 * TableWriter. SaveDataSetToFile picks that full copy or an append of records matched by field
 * name, LoadDataSetFromFile appends a file to a dataset, and DeleteMatchingRecords deletes by
 * repeated searches. Each entry point freezes the dataset's controls and opens it for the scope;
 * the two copies also restore its position through PositionKept.
 */
#include "core/documents/record_copy.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/documents/dataset_search.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/table_writer.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

// Puts the dataset back on the record it stood on, when it was open before.
class PositionKept {
  public:
    // A bookmark is taken only when the dataset is open; a closed one has no position to keep.
    explicit PositionKept(data::Dataset& ds)
        : ds_(ds), wasOpen_(ds.isOpen()), mark_(wasOpen_ ? ds.bookmark() : data::kNoBookmark) {}
    ~PositionKept() {
        if (!wasOpen_ || !ds_.isOpen()) return;
        try {
            // If there is no bookmark, or it can no longer be reached, the dataset goes to its
            // first record.
            if (mark_ == data::kNoBookmark || !ds_.gotoBookmark(mark_)) ds_.first();
        } catch (const std::exception&) {
            // The copy's own result or error is what counts.
        }
    }
    PositionKept(const PositionKept&) = delete;
    PositionKept& operator=(const PositionKept&) = delete;

  private:
    data::Dataset& ds_;
    bool wasOpen_;
    data::Bookmark mark_;
};

// Lengths are clamped into what the DBF type allows. For example, Numeric with length 25 and 30
// decimals becomes N 20 with 18 decimals (20-2). A type with no case here gets type 0, and
// copyStructure drops that field.
xbase::DbfField fieldFor(const data::FieldDef& d) {
    xbase::DbfField f;
    f.name = d.name;
    switch (d.type) {
        case data::FieldType::Text:
            f.type = 'C';
            f.length = std::clamp(d.length, 1, 254);
            break;
        case data::FieldType::Numeric:
            f.type = 'N';
            f.length = std::clamp(d.length, 1, 20);
            f.decimals = std::clamp(d.decimals, 0, std::max(0, f.length - 2));
            break;
        case data::FieldType::Float:
            f.type = 'N';
            // Float ignores the definition's length and decimals and is always N 20.4; Integer is
            // N 11 with no decimals.
            f.length = 20;
            f.decimals = 4;
            break;
        case data::FieldType::Integer:
            f.type = 'N';
            f.length = 11;
            break;
        case data::FieldType::Date:
        // DateTime becomes a plain D field, so its time part is not kept.
        case data::FieldType::DateTime:
            f.type = 'D';
            f.length = 8;
            break;
        case data::FieldType::Logical:
            f.type = 'L';
            f.length = 1;
            break;
        default:
            f.type = 0;  // not kept
            break;
    }
    return f;
}

fs::path withDbfExtension(fs::path p) {
    // Only a path with no extension at all gets ".dbf"; "OUT.TXT" stays as it is.
    if (!p.has_extension()) p += ".dbf";
    return p;
}

std::optional<fs::path> existingFile(const fs::path& p) {
    // A bare file name is looked up in the current directory. As the tests show, the lookup finds
    // "Target.dbf" for "TARGET.dbf".
    return findExisting(p.parent_path().empty() ? fs::path(".") : p.parent_path(),
                        p.filename().string());
}

}  // namespace

xbase::DbfStructure copyStructure(const data::Dataset& ds) {
    // A DBF table keeps its exact structure, including types that fieldFor would remap.
    if (const auto* t = dynamic_cast<const xbase::DbfTable*>(&ds)) return t->structure();
    xbase::DbfStructure s;
    for (const data::FieldDef& d : ds.fieldDefs()) {
        xbase::DbfField f = fieldFor(d);
        if (f.type == 0) continue;
        // Names are upper-cased and cut to 10 characters.
        f.name = upperAscii(f.name).substr(0, 10);
        s.add(std::move(f));
    }
    return s;
}

std::vector<std::pair<int, int>> matchFieldsByName(const data::Dataset& source,
                                                   const data::Dataset& target) {
    std::vector<std::pair<int, int>> pairs;
    const auto& defs = source.fieldDefs();
    for (std::size_t i = 0; i < defs.size(); ++i) {
        // A negative index means the target has no such field. That source field is skipped, and
        // target fields without a match stay empty.
        const int t = target.fieldIndex(defs[i].name);
        if (t >= 0) pairs.emplace_back(static_cast<int>(i), t);
    }
    return pairs;
}

std::int64_t appendRecords(data::Dataset& source, data::Dataset& target) {
    const auto pairs = matchFieldsByName(source, target);
    std::int64_t count = 0;
    for (source.first(); !source.eof() && !source.isEmpty(); source.next()) {
        target.append();
        try {
            for (const auto& [s, t] : pairs) target.setValue(t, source.value(s));
            target.post();
        } catch (...) {
            target.cancel();
            throw;
        }
        ++count;
    }
    return count;
}

void CopyTableToFile(data::Dataset& ds, const fs::path& fileName) {
    data::ControlsFrozen frozen(ds);
    // This is constructed before OpenForScope, so it records whether the dataset was open on
    // entry. For a dataset that was closed, it does nothing on exit.
    PositionKept kept(ds);
    data::OpenForScope open(ds);

    const xbase::DbfStructure structure = copyStructure(ds);
    const auto* table = dynamic_cast<const xbase::DbfTable*>(&ds);
    // A dataset that is not a DBF table is written as dBase IV.
    const xbase::TableFlavor flavor = table ? table->flavor() : xbase::TableFlavor::DBase4;

    // Nobody may have the old file open while it is replaced.
    xbase::DbfTable old;
    const std::optional<fs::path> existing = existingFile(fileName);
    // The existing name, in its own letter case, is the one rewritten, so no second file that
    // differs only in case appears beside it.
    const fs::path target = existing ? *existing : fileName;
    if (existing) {
        old.setPath(existing->string());
        // Another program holding the file makes the exclusive open throw SharingError, which
        // aborts before anything is written. `old` is declared before `out`, so it stays open
        // until after the commit.
        old.setExclusive(true);
        try {
            old.open();
        } catch (const SharingError&) {
            throw;
        } catch (const Error&) {
            // Not a table we can read: it is replaced all the same.
        }
    }

    // The old table's index no longer describes the records: it goes with the old table.
    xbase::TableWriter out(target.string(), structure, xbase::IndexAfterWrite::Dropped, {}, flavor);
    out.addAll(ds);
    out.commit();
}

void SaveDataSetToFile(data::Dataset& ds, const fs::path& fileName, int mode) {
    // Any other mode returns without touching the file.
    if (mode != kCopyAppend && mode != kCopyReplace) return;
    const fs::path path = withDbfExtension(fileName);
    const std::optional<fs::path> existing = existingFile(path);
    // Appending to a file that does not exist falls back to the full copy, the same as replace.
    if (mode == kCopyReplace || !existing) {
        CopyTableToFile(ds, path);
        return;
    }
    data::ControlsFrozen frozen(ds);
    PositionKept kept(ds);
    data::OpenForScope open(ds);
    xbase::DbfTable target(existing->string(), "Target");
    target.open();
    appendRecords(ds, target);
    target.close();
}

void LoadDataSetFromFile(data::Dataset& ds, const fs::path& fileName, int mode) {
    // Only append is supported here; every other mode returns at once.
    if (mode != kCopyAppend) return;
    xbase::DbfTable source(fileName.string(), "Source");
    source.setReadOnly(true);
    source.open();
    data::ControlsFrozen frozen(ds);
    data::OpenForScope open(ds);
    // Unlike the save, the load does not restore the dataset's position afterwards.
    appendRecords(source, ds);
    source.close();
}

std::int64_t DeleteMatchingRecords(data::Dataset& ds, std::string_view fieldName,
                                   const data::Value& value) {
    data::ControlsFrozen frozen(ds);
    data::OpenForScope open(ds);
    std::int64_t deleted = 0;
    // Each search goes on from the record after the last deletion: one pass over the dataset.
    SearchOptions from = kSearchFromFirst;
    // Case is ignored on every search, including the first one from the first record.
    while (SearchRecord(ds, fieldName, value, from | kSearchIgnoreCase)) {
        ds.deleteRecord();
        ++deleted;
        // Deleting the last record leaves the dataset at the end, on a record already compared.
        if (ds.isEmpty() || ds.eof()) break;
        from = kSearchFromCurrent;
    }
    return deleted;
}

}  // namespace lv::core
