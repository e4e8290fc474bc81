#pragma once
// Writing a whole table at once: the records stream into a new file beside the target, which is
// flushed to disk and then renamed over the target, so that a crash leaves the old table or the
// new one, never a piece of one. Every complete rewrite of a table outside the engine's own pack
// and zap goes through here: a copy of what a dataset shows, a table rebuilt with a newer field
// list, the staging file of the day change.
//
// The index beside the target (indexFileFor) describes the records of the old table. The caller
// says what becomes of it: left alone (the file beside is not this table's: a staging file shares
// its base name with a table), dropped, or dropped and built anew from the written records. An
// index goes before the new table comes in: no moment shows the new table beside the old index.
// A crash between the two leaves the old table without its index, which the program builds
// again. A rebuilt index is complete on disk before the table is renamed in and is renamed in
// right after it.
//
// The writer holds the new file alone (nobody else knows its name), so the records go in large
// blocks without locks. The target itself is not locked: a caller that replaces a table others
// may use holds the old table exclusively meanwhile.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/dbf_structure.h"

namespace lv::xbase {

// The index file beside a table: the table's name with the extension ".CDX" ("DOK.CDX" beside
// "DOK.DBF"; ".cdx" when the table's extension is in lower case: "ADok.cdx" beside "ADok.dbf").
// The existing file of that name in any letter case when there is one, otherwise the exact name a
// new index gets.
std::string indexFileFor(const std::string& tablePath);

// Copies records of one layout into another, fields matched by name (letter case ignored): a
// target field the source lacks stays blank, a source field the target lacks is dropped, and each
// value is written in the target field's type and width. The deletion flag goes along.
class FieldMap {
  public:
    enum class Bytes {
        // A field of the same type, width and decimals on both sides is copied byte for byte:
        // fast, and it keeps exactly what another program wrote.
        AsStored,
        // Every value is read and written again: the record holds what this engine writes for
        // those values, so records mapped from equal values compare equal byte for byte.
        AsWritten,
    };
    FieldMap(const DbfStructure& from, const DbfStructure& to, Bytes bytes = Bytes::AsStored);

    // Writes the target record (`to`: the target's record length) for a source record (both:
    // deletion flag and fields as on disk). Raises lv::Error when a value does not fit its field.
    void map(const char* from, char* to) const;
    std::string map(const char* from) const;
    // Both layouts are the same and every field is copied as stored: map() is a plain copy.
    bool identity() const { return identity_; }

  private:
    struct Pair {
        std::size_t from;
        std::size_t to;
        bool asStored;
    };
    DbfStructure from_;
    DbfStructure to_;
    std::vector<Pair> pairs_;
    bool identity_ = false;
};

// A tag of an index: its name and key expression (ascending, no condition, duplicates allowed).
struct TagDefinition {
    std::string_view name;
    std::string_view expression;
};

// What becomes of the index file beside the target when the table is committed.
enum class IndexAfterWrite {
    LeftAlone,  // not this table's index: untouched
    Dropped,    // removed; the tags are made later
    Rebuilt,    // removed and built anew with the given tags from the records written
};

class TableWriter {
  public:
    // A new table for `target` (the name it gets on commit) with the given layout; a dBASE III
    // flavor is written as dBASE IV. With IndexAfterWrite::Rebuilt the tags' expressions are
    // compiled now (lv::Error for one that does not fit the layout) and every record's keys are
    // taken as it is added.
    TableWriter(std::string target, const DbfStructure& structure, IndexAfterWrite index,
                std::span<const TagDefinition> tags = {}, TableFlavor flavor = TableFlavor::DBase4);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    const DbfStructure& structure() const { return structure_; }
    std::uint32_t count() const;

    // One record in the target's layout (deletion flag and fields as on disk).
    void add(const char* record);
    // A record of another layout, through the map.
    void add(const FieldMap& map, const char* record);
    // Every record the (open) dataset shows, from its first to its end, fields matched by name: a
    // DBF table's records through a FieldMap (a plain copy when the layouts agree), another
    // dataset's values written into the target's fields. Returns how many were added.
    std::uint32_t addAll(data::Dataset& source, FieldMap::Bytes bytes = FieldMap::Bytes::AsStored);

    // Completes the new file and puts it in place of the target, its index handled as the
    // constructor was told. Without commit() the new file is removed and nothing changes.
    void commit();

  private:
    struct Index;
    std::string target_;
    DbfStructure structure_;
    IndexAfterWrite indexAfter_;
    ReplacementFile out_;
    DbfWriter writer_;
    std::unique_ptr<Index> index_;
    std::string record_;  // a mapped record
};

// The records given, each in the layout's record length, as the whole table at `target`.
void writeTable(const std::string& target, const DbfStructure& structure,
                std::span<const std::string> records, IndexAfterWrite index,
                std::span<const TagDefinition> tags = {});

}  // namespace lv::xbase
