#pragma once
// The index beside a table (DbfTable): the CDX file attached, the tags of it whose expressions
// the table's fields can make keys for, the tags kept aside (a FOR condition our expressions
// cannot evaluate), and the cursor the table's order walks. It does the index work that needs
// no record position: the keys a record's change moves, whether the index still describes the
// table, a new index built from the table's records, and a file another process put in its
// place noticed. The table decides when: it holds the locks and the order, and repairs the
// index when a call here finds it out of step (lv::CorruptFileError).

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/cdx.h"
#include "platform/xbase/expr.h"

namespace lv::xbase {

class DbfFile;

// A tag of the attached index as the table keeps it up to date.
struct IndexTag {
    CdxTagInfo info;
    Expression expr;
    std::optional<Expression> condition;  // the tag's FOR condition, when it has one

    // Whether the record gets a key in this tag at all (a unique tag keeps one of them).
    bool admits(const char* record) const { return !condition || condition->evalBool(record); }
};

class TableIndex {
  public:
    // `table`: the table's file, which outlives this object.
    explicit TableIndex(DbfFile& table) : table_(table) {}
    TableIndex(const TableIndex&) = delete;
    TableIndex& operator=(const TableIndex&) = delete;

    // The index attached (nullptr when none) and its path ("" when none).
    CdxFile* file() const { return cdx_.get(); }
    const std::string& path() const { return cdxPath_; }
    // Where the table's index lies by its name ("DOK.CDX" beside "DOK.DBF").
    std::string defaultPath() const;

    const std::vector<IndexTag>& tags() const { return tags_; }
    // The tag's place in tags(), -1 when the table keeps no such tag.
    int tagIndex(std::string_view name) const;
    std::vector<std::string> tagNames() const;
    bool hasKeptTags() const { return !keptTags_.empty(); }
    bool isKept(std::string_view name) const;
    // The tags of the attached file, those kept aside too, in the order they lie in the file (a
    // rebuild of an unchanged table then writes the same bytes).
    std::vector<CdxTagInfo> tagList() const;

    // Opens the index at `path` and takes its tags (raises what CdxFile::open raises).
    void open(const std::string& path);
    // Drops the index, its tags and the cursor.
    void detach();
    // Takes the tags of the attached CDX whose expressions fit the table.
    void loadTags();

    // The cursor of the table's order (nullptr when none is made), made in `tag` by
    // makeCursor; it goes with the file it was made from.
    CdxCursor* cursor() const { return cursor_.get(); }
    void makeCursor(const std::string& tag);
    void dropCursor() { cursor_.reset(); }

    // The table's state for the index's stamp (CdxFile::setTableStamp).
    std::optional<CdxTableStamp> tableStamp() const;
    // Rows appended or taken away by a program that does not keep the index.
    bool behindTable();
    // An index made by another program whose key counts do not match the table.
    bool foreignDisagrees();

    // Whether the index file is still the one attached, looked at once per kLeafTrust: a
    // rebuild by another process renames a new file into place, which a step in a trusted leaf
    // notices as late as it notices a change of the leaf itself.
    bool stillAttached() {
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t writes = indexWritesInProcess();
        if (writes == lookedWrites_ && now - lookedAt_ < kLeafTrust) return true;
        if (replaced()) return false;
        lookedAt_ = now;
        lookedWrites_ = writes;
        return true;
    }
    bool replaced() const;

    enum class Reopen {
        Same,      // the file attached is the one at its path (or none is attached)
        Reopened,  // another process put a new file there: it is attached now, its tags taken
        Gone,      // the file is gone or cannot be used: nothing is attached now
    };
    // Another process may have rebuilt the index into a new file (or removed it). Raises when a
    // file is there that a writer cannot open now (it keeps the one it has).
    Reopen reopenIfReplaced();

    // Every tag's keys follow record `recno` changing from `oldRec` (nullptr for a new record)
    // to `newRec`. lv::CorruptFileError when the index is out of step.
    void updateKeys(std::uint32_t recno, const char* oldRec, const char* newRec);

    // ---- keys held back within an append batch
    //
    // Within a bulk change of the index (see CdxFile::beginBulkChange) the keys of appended
    // records need not go into the trees one by one: they are held here and go in together,
    // each tag's sorted, when anything is to read or change the index otherwise (flushKeys), so
    // that a leaf takes the run of new keys that belong to it in one visit. Nothing outside
    // this object sees the index without them: the table flushes them before any other use.
    // Whether the record just appended may have its keys held (no unique tag, whose keys
    // depend on the entries already in it).
    bool canHoldKeys() const { return cdx_ && uniqueTags_ == 0 && cdx_->inBulkChange(); }
    // The keys record `recno`, just appended as `record`, gets in every tag.
    void holdKeys(std::uint32_t recno, const char* record);
    // The record's keys held are dropped (a post that failed took the record back).
    void dropHeldKeys(std::uint32_t recno);
    bool holdsKeys() const { return heldCount_ > 0; }
    std::size_t heldKeys() const { return heldCount_; }
    // The keys held are dropped: the batch failed, its index keeps the mark for a rebuild.
    void discardHeldKeys();
    // The keys held go into the index (lv::CorruptFileError when it is out of step: the keys
    // are dropped all the same, a rebuild from the table takes them in).
    void flushKeys();

    // ---- keys of many changed records, collected and applied together
    //
    // Within a bulk change of the index, a run that changes many records (DbfTable::replaceAll)
    // notes each record's change here and applies them all at the end: every tag's old keys
    // leave in key order, then its new keys go in sorted, a leaf taking its run of them at once
    // (a unique tag's changes one by one, as updateKeys makes them).
    void collectChange(std::uint32_t recno, const char* oldRec, const char* newRec);
    bool holdsChanges() const { return changedCount_ > 0; }
    // lv::CorruptFileError when the index is out of step; the changes are dropped either way.
    void applyChanges();
    void discardChanges();

    // Builds every listed tag, with its flags, into a new CDX renamed into place and attaches
    // it. A failure to flush the folder once the new file is in place is handed back rather
    // than raised. `renumbered`: after a pack, each old record's new number (0 when it went).
    std::exception_ptr rebuild(std::vector<CdxTagInfo> list,
                               const std::vector<std::uint32_t>* renumbered);

  private:
    std::optional<std::vector<CdxKeyEntry>> carriedEntries(
        const std::string& tag, const std::vector<std::uint32_t>* renumbered);
    void changeUniqueKey(const IndexTag& t, const CdxKeyChange& c);
    void forgetHeldKeys();

    DbfFile& table_;
    std::unique_ptr<CdxFile> cdx_;
    std::string cdxPath_;
    std::uint64_t cdxDev_ = 0;
    std::uint64_t cdxIno_ = 0;
    std::chrono::steady_clock::time_point lookedAt_{};
    std::uint64_t lookedWrites_ = 0;
    std::vector<IndexTag> tags_;
    // Tags of the CDX whose FOR condition our expressions cannot evaluate: left as they are.
    std::vector<CdxTagInfo> keptTags_;
    std::unique_ptr<CdxCursor> cursor_;
    int uniqueTags_ = 0;
    // Keys held back, by the tag's place in tags_ (see holdKeys).
    std::vector<std::vector<CdxKeyEntry>> held_;
    std::size_t heldCount_ = 0;
    // Sorts one tag's held keys by key and record number (see flushKeys), with the buffers below.
    void sortHeldKeys(std::vector<CdxKeyEntry>& keys);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sortOrder_;  // key's head, entry
    std::vector<CdxKeyEntry> sortedKeys_;
    // Changes collected (see collectChange), by the tag's place in tags_; unique tags' aside.
    std::vector<std::vector<CdxKeyEntry>> leaving_;
    std::vector<std::vector<CdxKeyEntry>> coming_;
    std::vector<std::pair<std::size_t, CdxKeyChange>> uniqueChanges_;
    std::size_t changedCount_ = 0;
};

}  // namespace lv::xbase
