/*
 * Writes a whole table at once: indexFileFor names the CDX beside a table, FieldMap turns a record
 * of one layout into another, and TableWriter streams records through a DbfWriter into a
 * replacement file for the target. When the index is to be rebuilt, the writer compiles each tag's
 * expression up front and gathers one key per record per tag as records are added. commit() then
 * finishes the table file and builds the new CDX from the gathered keys into its own replacement
 * file. It removes the old index, puts the table in place, and finally puts the index in place.
 * Records go in through add or addAll, and commit comes last.
 */
#include "platform/xbase/table_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/date.h"
#include "platform/base/fileio.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/expr.h"

namespace lv::xbase {

// "data/DOK.DBF" gives "data/DOK.CDX" and "ADok.dbf" gives "ADok.cdx". A dot before the last slash
// ("v1.2/DOK") is no extension, so the whole path gets ".CDX". An extension with no capital
// letters, such as "123", gets ".cdx", while an empty one ("DOK.") gets ".CDX".
std::string indexFileFor(const std::string& tablePath) {
    const auto slash = tablePath.rfind('/');
    const auto dot = tablePath.rfind('.');
    std::string stem = tablePath;
    bool lower = false;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        stem = tablePath.substr(0, dot);
        const std::string ext = tablePath.substr(dot + 1);
        lower = !ext.empty() &&
                std::all_of(ext.begin(), ext.end(), [](char c) { return c < 'A' || c > 'Z'; });
    }
    const std::string name = stem + (lower ? ".cdx" : ".CDX");
    const std::string found = findFileNoCase(name);
    return found.empty() ? name : found;
}

// ---------------------------------------------------------------- FieldMap

FieldMap::FieldMap(const DbfStructure& from, const DbfStructure& to, Bytes bytes)
    : from_(from), to_(to) {
    // Pairs are found from the target's side, so a target field without a source match gets no
    // pair and map() leaves it blank.
    for (std::size_t t = 0; t < to_.fields.size(); ++t) {
        const int f = from_.fieldIndex(to_.fields[t].name);
        if (f < 0) continue;
        const DbfField& a = from_.fields[static_cast<std::size_t>(f)];
        const DbfField& b = to_.fields[t];
        const bool same = a.type == b.type && a.length == b.length && a.decimals == b.decimals;
        pairs_.push_back({static_cast<std::size_t>(f), t, same && bytes == Bytes::AsStored});
    }
    // A plain copy needs the same record length and field count, every target field paired at the
    // same position and offset, and every pair copied as stored. Adding, removing or widening any
    // field breaks it.
    identity_ = bytes == Bytes::AsStored && from_.recordLength == to_.recordLength &&
                from_.fields.size() == to_.fields.size() && pairs_.size() == to_.fields.size() &&
                std::all_of(pairs_.begin(), pairs_.end(), [&](const Pair& p) {
                    return p.asStored && p.from == p.to &&
                           from_.fields[p.from].offset == to_.fields[p.to].offset;
                });
}

void FieldMap::map(const char* from, char* to) const {
    const auto length = static_cast<std::size_t>(to_.recordLength);
    if (identity_) {
        std::memcpy(to, from, length);
        return;
    }
    // Filling with blanks first is what leaves unpaired fields empty, and byte 0 carries the
    // deletion flag across.
    std::memset(to, ' ', length);
    to[0] = from[0];
    for (const Pair& p : pairs_) {
        const DbfField& a = from_.fields[p.from];
        const DbfField& b = to_.fields[p.to];
        if (p.asStored) {
            std::memcpy(to + b.offset, from + a.offset, static_cast<std::size_t>(b.length));
        } else {
            // The value is decoded from the source type and encoded in the target's type and
            // width.
            encodeField(b, decodeField(a, from), to);
        }
    }
}

std::string FieldMap::map(const char* from) const {
    std::string out(static_cast<std::size_t>(to_.recordLength), ' ');
    map(from, out.data());
    return out;
}

// ---------------------------------------------------------------- TableWriter

// The tags of a rebuilt index, their keys gathered as the records come.
struct TableWriter::Index {
    // These are parallel vectors with one element per tag, indexed alike.
    std::vector<CdxTagInfo> infos;
    std::vector<Expression> expressions;
    std::vector<std::vector<CdxKeyEntry>> entries;
};

TableWriter::TableWriter(std::string target, const DbfStructure& structure, IndexAfterWrite index,
                         std::span<const TagDefinition> tags, TableFlavor flavor)
    : target_(std::move(target)),
      structure_(structure),
      indexAfter_(index),
      out_(target_),
      writer_(out_,
              buildHeader(structure_, flavor == TableFlavor::DBase3 ? TableFlavor::DBase4 : flavor,
                          0, Date::today()),
              structure_.recordLength),
      record_(static_cast<std::size_t>(structure_.recordLength), ' ') {
    // Only Rebuilt compiles tags; with LeftAlone or Dropped the tag list is ignored and no keys
    // are gathered.
    if (index != IndexAfterWrite::Rebuilt) return;
    index_ = std::make_unique<Index>();
    for (const TagDefinition& t : tags) {
        Expression e = Expression::compile(t.expression, structure_);
        CdxTagInfo info;
        info.name = upperUtf8(t.name);
        info.expression = std::string(t.expression);
        info.keyType = e.type();
        info.keyLength = e.keyLength();
        index_->infos.push_back(std::move(info));
        index_->expressions.push_back(std::move(e));
        index_->entries.emplace_back();
    }
}

TableWriter::~TableWriter() = default;

std::uint32_t TableWriter::count() const {
    return writer_.count();
}

void TableWriter::add(const char* record) {
    writer_.add(record);
    if (!index_) return;
    for (std::size_t i = 0; i < index_->expressions.size(); ++i) {
        CdxKeyEntry e;
        index_->expressions[i].evalKey(record, e.key);
        // The count already includes this record, so record numbers start at 1. Deleted records
        // get keys too, since the flag is not checked.
        e.recno = writer_.count();
        index_->entries[i].push_back(std::move(e));
    }
}

void TableWriter::add(const FieldMap& map, const char* record) {
    map.map(record, record_.data());
    add(record_.data());
}

std::uint32_t TableWriter::addAll(data::Dataset& source, FieldMap::Bytes bytes) {
    const std::uint32_t before = count();
    // A DBF table is copied byte-wise through a FieldMap; any other dataset is read value by
    // value.
    if (const auto* table = dynamic_cast<const DbfTable*>(&source)) {
        const FieldMap map(table->structure(), structure_, bytes);
        for (source.first(); !source.eof() && !source.isEmpty(); source.next()) {
            if (map.identity()) {
                add(table->recordData());
            } else {
                add(map, table->recordData());
            }
        }
        return count() - before;
    }
    std::vector<int> sourceField;
    // A negative index marks a target field the source lacks; record_ is blanked for each row, so
    // that field stays empty.
    for (const DbfField& f : structure_.fields) sourceField.push_back(source.fieldIndex(f.name));
    for (source.first(); !source.eof() && !source.isEmpty(); source.next()) {
        record_.assign(record_.size(), ' ');
        for (std::size_t i = 0; i < structure_.fields.size(); ++i) {
            if (sourceField[i] >= 0) {
                encodeField(structure_.fields[i], source.value(sourceField[i]), record_.data());
            }
        }
        add(record_.data());
    }
    return count() - before;
}

void TableWriter::commit() {
    // The table is finished first so that its stamp below describes the complete file.
    writer_.finish();
    const std::string cdx = indexFileFor(target_);
    std::unique_ptr<ReplacementFile> rebuilt;
    if (index_) {
        rebuilt = std::make_unique<ReplacementFile>(cdx);
        {
            auto fresh = CdxFile::create(rebuilt->tempPath());
            for (std::size_t i = 0; i < index_->infos.size(); ++i) {
                // Each tag's entries are moved into the new index, which leaves index_ without
                // keys after this.
                fresh->createTag(index_->infos[i], std::move(index_->entries[i]));
            }
            // The new table is complete: its state as the index's, so that opens trust the
            // index (the rename that puts the table in place keeps its time).
            if (const auto stamp = stampOfTableFile(out_.fd(), writer_.count())) {
                fresh->setTableStamp(*stamp);
            }
        }
    }
    // Both Dropped and Rebuilt remove the old index before the table is put in place.
    if (indexAfter_ != IndexAfterWrite::LeftAlone) {
        const std::filesystem::path p(cdx);
        // A bare file name has an empty parent, which is read as the current folder.
        removeFileAnyCase(p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path(),
                          p.filename().string());
    }
    out_.commit();
    // The rebuilt index is renamed in only after the table is.
    if (rebuilt) rebuilt->commit();
}

void writeTable(const std::string& target, const DbfStructure& structure,
                std::span<const std::string> records, IndexAfterWrite index,
                std::span<const TagDefinition> tags) {
    // The table is written with the default dBASE IV flavor.
    TableWriter w(target, structure, index, tags);
    for (const std::string& r : records) w.add(r.data());
    w.commit();
}

}  // namespace lv::xbase
