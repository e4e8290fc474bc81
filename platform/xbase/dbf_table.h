#pragma once
// A dBASE table as a Dataset: the one class forms, search and record copying use for DBF files.
//
// Sharing: every open holds the table's open byte (see locks.h) shared, or exclusively when
// setExclusive(true) was set before open(); edit() and deleteRecord() lock the record, an append
// and every index update lock the header. A shared reader sees what others appended or changed:
// the record count is reread by first(), last(), refresh() and when next() reaches the known end.
//
// Order: the natural (physical) order, or one tag of the CDX file beside the table ("DOK.CDX"
// for "DOK.DBF"), attached at open when it exists. Deleted records stay in the index, as FoxPro
// keeps them; they are hidden from the cursor unless setShowDeleted(true). A CDX that does not
// match the table (a tag whose expression does not compile or whose key length differs, a record
// number beyond the table, a damaged file) is rebuilt from the table; so is one that recorded
// another record count or file size than the table's (see CdxFile::tableStamp): rows appended or
// taken away by a program that does not keep the index.
//
// Tags another program made descending, unique or with a FOR condition are kept so: their order
// is followed, only records the condition admits get a key, a unique tag holds the first record
// of each key, and rebuilds (reindex, pack, repair) keep the flags. A tag whose FOR condition
// our expressions cannot evaluate is left untouched: not offered as an order, never changed,
// carried over as it is by rebuilds (renumbered by a pack). A record the active tag leaves out
// can still be the current one; a step goes to the tag's entries either side of its place.
//
// Crashes: records an append wrote past the header's count before it died (a batch's above all)
// are cut off by the first writable open, with their end marker, so that readers that read up to
// the marker see only the counted rows. An append, an edit and a pack mark the CDX as being changed
// before they write the table and clear the mark once the index matches it again (see
// CdxFile::beginChange). An index found marked by a process that died midway is rebuilt by the next
// open, or by the next use of it in a table already open, before anything is read through it; a
// table opened only for reading goes in its natural order instead.
//
// I/O errors: a post that raises leaves the table as it was wherever the disk still lets it: an
// edited record is put back, an appended one taken back, and the index keeps its mark for a
// rebuild. An appended record that cannot be taken back stays as the current record, so that
// posting again does not add it twice. A writer never changes the table without the index
// beside it: an index that is there but cannot be opened or rebuilt fails the open or the change.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/dbf_structure.h"
#include "platform/xbase/table_index.h"

namespace lv::xbase {

class DbfTable : public data::Dataset {
  public:
    explicit DbfTable(std::string path = {}, std::string name = {});
    ~DbfTable() override;

    // The table's file; the name is found without regard to letter case at open().
    void setPath(std::string path);
    const std::string& path() const { return path_; }
    // The file actually open ("" when closed).
    const std::string& filePath() const;
    // Take effect at the next open().
    void setExclusive(bool on) { exclusive_ = on; }
    bool exclusive() const { return exclusive_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool readOnly() const { return readOnly_; }
    // Deleted records are hidden unless this is on (takes effect at the next move).
    void setShowDeleted(bool on) { showDeleted_ = on; }
    bool showDeleted() const { return showDeleted_; }

    // Creates (or replaces) an empty table without an index.
    static void create(const std::string& path, const DbfStructure& s,
                       TableFlavor flavor = TableFlavor::DBase4);
    // Fields as "NAME;T;LEN;DEC" texts, in order.
    static void create(const std::string& path, const std::vector<std::string>& definitions,
                       TableFlavor flavor = TableFlavor::DBase4);

    // Of the table last opened.
    const DbfStructure& structure() const { return file_.structure(); }
    TableFlavor flavor() const { return file_.flavor(); }

    // ---- Dataset
    void open() override;
    void close() override;
    void first() override;
    void last() override;
    void next() override;
    void prior() override;
    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    bool isEmpty() const override { return !hasCurrent_; }
    std::int64_t recordCount() const override { return file_.recordCount(); }
    std::int64_t recNo() const override { return hasCurrent_ ? recno_ : 0; }
    data::Bookmark bookmark() const override;
    bool gotoBookmark(data::Bookmark b) override;
    void refresh() override;
    // In a tag order through the tag's interior nodes (CdxCursor::fraction), in the natural
    // order by record number.
    std::optional<double> orderFraction() override;
    bool moveToFraction(double fraction) override;
    const std::vector<data::FieldDef>& fieldDefs() const override { return defs_; }
    int fieldIndex(std::string_view name) const override;
    using Dataset::setValue;
    using Dataset::value;
    // A field of the current record, inline: a scan reads every field of every row, and most
    // fields are blank. Anything else (no record, no such field, a closed table) goes the
    // long way, which says what is wrong.
    data::Value value(int field) const override {
        const auto& fields = file_.structure().fields;
        if (static_cast<std::size_t>(field) < fields.size() && (hasCurrent_ || isEditing()))
            [[likely]] {
            return decodeField(fields[static_cast<std::size_t>(field)], recordData());
        }
        return valueOutOfRecord(field);
    }
    void setValue(int field, const data::Value& v) override;
    // setValue(field, Value::text(utf8)) without making the value: the same bytes, errors and
    // notice, for a writer that fills many text fields a row.
    void setFieldText(int field, std::string_view utf8);
    void edit() override;
    void append() override;
    void insert() override;
    void post() override;
    void cancel() override;
    void deleteRecord() override;
    void setFilter(data::RecordFilter filter) override;
    bool isFiltered() const override;
    std::vector<std::string> indexNames() const override { return tagNames(); }
    void setIndexName(std::string_view name) override;
    std::string indexName() const override { return activeTag_; }

    // ---- bulk appends
    // On a table open exclusively, rows posted between these calls are written together (the
    // records first, the header once per batch) when the batch ends, fills, or anything else
    // reads or changes the table. The index, when tags follow the table, is marked as being
    // changed for the whole batch (see CdxFile::beginBulkChange): its nodes are changed in
    // memory and written at the end, after the rows, by the write that clears the mark. The
    // rows' keys are held until the batch ends (or anything in this process reads or changes
    // the index before: a seek, a step in a tag order, an edit) and then go in each tag's
    // sorted, a leaf taking the run of them that belongs to it at once; a post that fails takes
    // its row's keys back with the row. A
    // process that dies within the batch leaves the table as it was before the rows not yet
    // written, never a piece of a row, and an index that the next user rebuilds. endAppendBatch()
    // and close() raise when those rows or nodes cannot be written (the table is closed all the
    // same; the index keeps its mark). A write that fails within the batch (the post that filled
    // it, or anything that made it go) drops every row not yet written: recordCount() then says
    // how many rows are on disk (the batch's rows before them are whole), the index keeps its
    // mark for a rebuild, and endAppendBatch() raises all the same, so that a caller counting
    // rows at the batch's end never counts a lost one. lv::SharingError on a shared open.
    void beginAppendBatch();
    // The same on a table open shared: the header lock is taken exclusively here and held until
    // endAppendBatch() (or close()), so nobody else appends or changes the index meanwhile and
    // the batch's rows are written as on an exclusive open. Another process taking the header
    // lock waits for the batch (lv::SharingError after some seconds): keep batches short, a few
    // hundred rows. What it then finds is consistent: the header's count moves only after its
    // records are written, and the index is either written whole with the mark cleared or left
    // marked for a rebuild. A reader in the natural order, which takes no lock, sees the rows
    // before the batch until the header's count moves. On an exclusive open: beginAppendBatch().
    void beginLockedAppendBatch();
    void endAppendBatch();

    // ---- one field set in many records at once (xBase's REPLACE ... FOR ...)
    // Sets `field` to the text `utf8` in every record (deleted ones aside, unless showDeleted())
    // that `condition`, an xBase condition on the record ("" for every record), admits and whose
    // field holds other bytes; returns how many records were written. Nothing of the rows is
    // kept: they are read in blocks straight from the file, and only each changed record's keys
    // are held until the end.
    //
    // All of it under one lock, as another xBase program changes a whole file: the lock bytes of
    // every record the table has (taken first, as an edit takes its record's before the header),
    // then the header lock exclusively. A record locked by someone else (an edit in progress) is
    // waited for some seconds; then lv::SharingError, with nothing written. The condition is tested
    // on each record as it is under the lock. Rows another program appends meanwhile wait for the
    // header; those appended between the two locks are taken in when their locks can be had.
    //
    // The index follows in one pass (see TableIndex::collectChange): it is marked as being changed
    // from before the first record is written until its nodes are written at the end. Each record
    // is written by one write of the field's bytes, so a process that dies midway leaves every
    // record either as it was or changed (a field that crosses a 4 KB page boundary of the file
    // excepted: the kernel may stop a killed process's write between pages, as with any write),
    // and an index that the next open rebuilds. A write that
    // fails raises, leaving the records written before it changed and the index marked for a
    // rebuild. The cursor stays on its record, which is read again. Not within an append batch.
    std::uint32_t replaceAll(int field, std::string_view utf8, std::string_view condition);

    // ---- deleted records
    bool isDeleted() const;
    // Undeletes the current record.
    void recall();
    // Removes the deleted records (a new file renamed into place) and rebuilds the index.
    // Exclusive opens only: otherwise lv::SharingError.
    void pack();
    // The same, also removing the first `count` records that are not deleted (natural order),
    // in the one rewrite: a crash leaves the table as it was or without all of them. Returns how
    // many records are left.
    std::uint32_t packDroppingFirst(std::uint32_t count);
    // Removes every record; exclusive opens only.
    void zap();

    // ---- filter by an xBase condition ("SOOB1='3'"), evaluated on the raw record; "" removes
    // it. Works together with setFilter(). Raises lv::Error when it does not compile.
    void setFilterText(std::string_view text);
    const std::string& filterText() const { return filterText_; }

    // ---- index tags
    // Creates the tag (the CDX too when there is none), replacing a tag of that name; built in
    // one pass over the table.
    void createTag(std::string_view name, std::string_view expression);
    void deleteTag(std::string_view name);
    // Rebuilds every tag into a new CDX renamed into place.
    void reindex();
    std::vector<std::string> tagNames() const;
    // True when the attached index is known to describe the table as it is: it recorded the
    // table's record count, size and modification time with its last change and they are the
    // table's now, no change of it was cut short, and every tag is one this table keeps. What a
    // start-up asks before it rebuilds an index that may already be current. False when unsure.
    bool indexCurrent();
    // The CDX attached ("" when none).
    const std::string& indexFilePath() const { return index_.path(); }
    // Finds the key in the active tag: true when found (standing on it); otherwise standing on
    // the next greater record, or at eof. partial == true matches a text key as a prefix.
    bool seek(const data::Value& key, bool partial = false);

    // The record under the cursor, or the record buffer while editing: deletion flag + fields
    // as on disk (for expressions). Valid until the cursor moves or the record changes.
    const char* recordData() const { return isEditing() ? buf_.data() : rec_.data(); }

  private:
    data::Value valueOutOfRecord(int field) const;
    // The field setValue() writes into: raises when there is none or the table is not editing.
    const DbfField& fieldToSet(int field) const;
    class HeaderLock;
    class IndexChange;

    void requireOpen() const;
    void requireWritable() const;
    void requireExclusive(const char* what) const;
    void positionFirst();
    bool settle(std::uint32_t n, int dir);
    void step(int dir);  // next() and prior()
    bool loadCandidate(std::uint32_t n);
    bool visible();
    void restore(std::uint32_t recno);
    void setEmpty();
    void standAfterRemoval();
    void rereadCurrent();
    void lockRecord(std::uint32_t n);
    void unlockRecord();
    std::uint32_t rewrite(bool keepRecords, std::uint32_t dropFirst = 0);
    void startAppendBatch();
    void finishAppendBatch();
    void cutPastCount();

    // The active order: candidates by record number, 0 when it runs off an end.
    std::uint32_t orderFirst();
    std::uint32_t orderLast();
    std::uint32_t orderEnd(bool last);
    std::uint32_t orderNext();
    std::uint32_t orderPrior();
    void orderPlace(std::uint32_t recno);
    std::uint32_t checkedRecno(std::uint32_t recno);

    // Index plumbing.
    template <class F>
    void withIndexRepair(F&& f);
    void attachIndex();
    void detachIndex(bool keepActive);
    void loadTags();
    void tagsLoaded();
    void rebuildIndex(std::vector<CdxTagInfo> tags,
                      const std::vector<std::uint32_t>* renumbered = nullptr);
    void repairIndex();
    void reopenIndexIfReplaced();
    void updateKeys(std::uint32_t recno, const char* oldRec, const char* newRec);
    void flushHeldKeys();
    void forgetLostAppends();
    void writeDeletionFlag(char flag);
    CdxCursor& cursor();

    std::string path_;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool showDeleted_ = false;

    // The current record: on the file's read-ahead block during a scan. Declared before the
    // file, which looks after it until closed.
    CurrentRecord rec_;
    DbfFile file_;
    bool openExclusive_ = false;
    std::vector<data::FieldDef> defs_;
    // Field numbers by name in lower case (ASCII letters folded, as Dataset compares them).
    std::unordered_map<std::string, int> fieldByName_;
    // Names looked up lately, by where their text lies: a reader of a document asks for the
    // same sixty names, kept as constants, for every row. A hit is checked against the field's
    // name all the same, so a text that now holds another name is never taken for the old one.
    struct NameHit {
        const char* data = nullptr;
        std::size_t size = 0;
        int field = -1;
    };
    mutable std::array<NameHit, 256> nameHits_{};
    std::string buf_;  // the record buffer while editing
    std::uint32_t recno_ = 0;
    std::uint32_t orderPos_ = 0;  // natural order position
    bool hasCurrent_ = false;
    bool eof_ = true;
    bool bof_ = true;
    std::uint32_t lockedRecord_ = 0;
    int headerLockDepth_ = 0;
    bool headerExclusive_ = false;
    std::chrono::steady_clock::time_point nextWaiterCheck_{};

    data::RecordFilter filter_;
    std::string filterText_;
    std::unique_ptr<Expression> filterExpr_;

    // The index beside the table, its tags and the cursor of the active tag's order.
    TableIndex index_{file_};
    std::string activeTag_;
    // The current record is not in the active tag (its FOR condition, or a unique tag's other
    // record with that key): the cursor stands on the entry after the record's place.
    bool offTag_ = false;
    bool repairing_ = false;
    bool appendBatch_ = false;
    // Rows of the batch were dropped by a failed write: its end raises.
    bool batchLost_ = false;
    // The header lock of a batch on a shared open (see beginLockedAppendBatch).
    std::unique_ptr<HeaderLock> batchLock_;
};

}  // namespace lv::xbase
