#include "platform/xbase/table_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_file.h"
#include "platform/xbase/table_writer.h"

namespace lv::xbase {

namespace {

bool fileIdentity(const std::string& path, std::uint64_t& dev, std::uint64_t& ino) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    dev = static_cast<std::uint64_t>(st.st_dev);
    ino = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

// Whether an expression uses UPPER() or LOWER(), whose keys depend on the case rule.
bool usesCase(const std::string& text) {
    const std::string up = upperAscii(text);
    return up.find("UPPER") != std::string::npos || up.find("LOWER") != std::string::npos;
}

}  // namespace

std::string TableIndex::defaultPath() const {
    return indexFileFor(table_.path());
}

int TableIndex::tagIndex(std::string_view name) const {
    const std::string up = upperAscii(name);
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        if (tags_[i].info.name == up) return static_cast<int>(i);
    }
    return -1;
}

std::vector<std::string> TableIndex::tagNames() const {
    std::vector<std::string> out;
    for (const auto& t : tags_) out.push_back(t.info.name);
    return out;
}

bool TableIndex::isKept(std::string_view name) const {
    const std::string up = upperAscii(name);
    return std::any_of(keptTags_.begin(), keptTags_.end(),
                       [&](const CdxTagInfo& t) { return t.name == up; });
}

std::vector<CdxTagInfo> TableIndex::tagList() const {
    std::vector<CdxTagInfo> list;
    for (const auto& t : tags_) list.push_back(t.info);
    list.insert(list.end(), keptTags_.begin(), keptTags_.end());
    std::stable_sort(list.begin(), list.end(), [](const CdxTagInfo& a, const CdxTagInfo& b) {
        return a.headerOffset < b.headerOffset;
    });
    return list;
}

void TableIndex::open(const std::string& path) {
    cdx_ = CdxFile::open(path, table_.writable());
    cdxPath_ = path;
    fileIdentity(path, cdxDev_, cdxIno_);
    loadTags();
}

void TableIndex::detach() {
    cursor_.reset();
    cdx_.reset();
    tags_.clear();
    forgetHeldKeys();
    keptTags_.clear();
    cdxPath_.clear();
}

// A tag whose FOR condition our expressions cannot evaluate is kept aside, untouched: it is
// neither an order here nor changed, and rebuilds carry it over as it is.
void TableIndex::loadTags() {
    tags_.clear();
    keptTags_.clear();
    for (const auto& info : cdx_->tags()) {
        try {
            Expression e = Expression::compile(info.expression, table_.structure());
            // A tag built by another program does not record its key type: the expression
            // tells it.
            cdx_->setKeyType(info.name, e.type());
            std::optional<Expression> condition;
            if (!info.forExpression.empty()) {
                try {
                    condition.emplace(compileFilter(info.forExpression, table_.structure()));
                } catch (const Error&) {
                    keptTags_.push_back(info);
                    continue;
                }
            }
            if (e.keyLength() != info.keyLength) continue;
            // Keys made by this program's former UPPER() and LOWER() (Ё Є Ї Ў changed case):
            // the tag is built again.
            if (info.oldCaseRule && (usesCase(info.expression) || usesCase(info.forExpression))) {
                continue;
            }
            tags_.push_back(IndexTag{info, std::move(e), std::move(condition)});
        } catch (const CorruptFileError&) {
            forgetHeldKeys();
            throw;
        } catch (const Error&) {
            // an expression over fields this table does not have
        }
    }
    forgetHeldKeys();
}

// The tags changed (or the index went): keys held for the tags before are not the new tags'.
// Whoever changes them has the table's records in the file, from which the index was built.
void TableIndex::forgetHeldKeys() {
    discardChanges();
    held_.clear();
    held_.resize(tags_.size());
    heldCount_ = 0;
    uniqueTags_ = static_cast<int>(
        std::count_if(tags_.begin(), tags_.end(), [](const IndexTag& t) { return t.info.unique; }));
}

void TableIndex::holdKeys(std::uint32_t recno, const char* record) {
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const IndexTag& t = tags_[i];
        if (!t.admits(record)) continue;
        CdxKeyEntry& e = held_[i].emplace_back();
        e.recno = recno;
        try {
            t.expr.evalKey(record, e.key);
        } catch (...) {
            held_[i].pop_back();
            dropHeldKeys(recno);
            throw;
        }
        ++heldCount_;
    }
}

void TableIndex::dropHeldKeys(std::uint32_t recno) {
    for (auto& keys : held_) {
        while (!keys.empty() && keys.back().recno == recno) {
            keys.pop_back();
            --heldCount_;
        }
    }
}

void TableIndex::discardHeldKeys() {
    for (auto& keys : held_) keys.clear();
    heldCount_ = 0;
}

void TableIndex::sortHeldKeys(std::vector<CdxKeyEntry>& keys) {
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const int c = keys[a].key.compare(keys[b].key);
        return c != 0 ? c < 0 : keys[a].recno < keys[b].recno;
    };
    // Rows appended in the order of a tag's key (a running number, a date) come sorted.
    bool sorted = true;
    for (std::size_t k = 1; k < keys.size() && sorted; ++k) {
        sorted = !before(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(k - 1));
    }
    if (sorted) return;
    // The order is found on the keys' first eight bytes as one number beside the entries'
    // numbers (the keys compared whole only where those bytes are equal), and each entry then
    // moved once: the keys' strings are not swapped at every step of the sort.
    sortOrder_.resize(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        unsigned char head[8] = {};
        const std::string& key = keys[k].key;
        std::memcpy(head, key.data(), std::min<std::size_t>(key.size(), 8));
        std::uint64_t prefix = 0;
        for (const unsigned char b : head) prefix = prefix << 8 | b;
        sortOrder_[k] = {prefix, static_cast<std::uint32_t>(k)};
    }
    std::sort(sortOrder_.begin(), sortOrder_.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return before(a.second, b.second);
    });
    sortedKeys_.clear();
    sortedKeys_.reserve(keys.size());
    for (const auto& [prefix, k] : sortOrder_) sortedKeys_.push_back(std::move(keys[k]));
    keys.swap(sortedKeys_);
}

void TableIndex::flushKeys() {
    if (heldCount_ == 0) return;
    std::vector<std::vector<CdxKeyEntry>> held(tags_.size());
    held.swap(held_);
    heldCount_ = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        std::vector<CdxKeyEntry>& keys = held[i];
        if (keys.empty()) continue;
        sortHeldKeys(keys);
        cdx_->insertKeys(tags_[i].info.name, keys);
    }
    // The buffers serve the next keys held.
    for (std::size_t i = 0; i < held.size() && i < held_.size(); ++i) {
        held[i].clear();
        held_[i].swap(held[i]);
    }
}

void TableIndex::collectChange(std::uint32_t recno, const char* oldRec, const char* newRec) {
    leaving_.resize(tags_.size());
    coming_.resize(tags_.size());
    std::optional<std::string> oldKey;
    std::optional<std::string> newKey;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const IndexTag& t = tags_[i];
        oldKey.reset();
        newKey.reset();
        if (t.admits(oldRec)) t.expr.evalKey(oldRec, oldKey.emplace());
        if (t.admits(newRec)) t.expr.evalKey(newRec, newKey.emplace());
        if (oldKey == newKey) continue;
        if (t.info.unique) {
            CdxKeyChange c;
            c.tag = t.info.name;
            c.recno = recno;
            c.oldKey = std::move(oldKey);
            c.newKey = std::move(newKey);
            uniqueChanges_.emplace_back(i, std::move(c));
        } else {
            if (oldKey) leaving_[i].push_back({std::move(*oldKey), recno});
            if (newKey) coming_[i].push_back({std::move(*newKey), recno});
        }
        ++changedCount_;
    }
}

void TableIndex::discardChanges() {
    leaving_.clear();
    coming_.clear();
    uniqueChanges_.clear();
    changedCount_ = 0;
}

void TableIndex::applyChanges() {
    struct Drop {
        TableIndex& t;
        ~Drop() { t.discardChanges(); }
    } drop{*this};
    if (changedCount_ == 0) return;
    std::vector<CdxKeyChange> removals;
    for (std::size_t i = 0; i < leaving_.size() && i < tags_.size(); ++i) {
        std::vector<CdxKeyEntry>& out = leaving_[i];
        if (!out.empty()) {
            // In key order the removals walk the leaves from left to right, each leaf read once.
            sortHeldKeys(out);
            removals.clear();
            removals.reserve(out.size());
            for (CdxKeyEntry& e : out) {
                CdxKeyChange& c = removals.emplace_back();
                c.tag = tags_[i].info.name;
                c.oldKey = std::move(e.key);
                c.recno = e.recno;
            }
            out.clear();
            cdx_->changeKeys(removals);
        }
        std::vector<CdxKeyEntry>& in = coming_[i];
        if (!in.empty()) {
            sortHeldKeys(in);
            cdx_->insertKeys(tags_[i].info.name, in);
            in.clear();
        }
    }
    for (const auto& [i, c] : uniqueChanges_) changeUniqueKey(tags_[i], c);
}

void TableIndex::makeCursor(const std::string& tag) {
    cursor_ = std::make_unique<CdxCursor>(cdx_->cursor(tag));
}

// Tags whose expressions do not compile against the table are left out. A tag whose FOR
// condition does not compile goes over with the entries it has (renumbered after a pack), or is
// left out when they cannot be read.
std::exception_ptr TableIndex::rebuild(std::vector<CdxTagInfo> list,
                                       const std::vector<std::uint32_t>* renumbered) {
    std::string path = cdxPath_;
    if (path.empty()) path = defaultPath();
    std::vector<CdxTagInfo> infos;
    std::vector<std::optional<IndexTag>> built;  // empty for a tag carried over
    std::vector<std::vector<CdxKeyEntry>> entries;
    for (CdxTagInfo& info : list) {
        info.name = upperAscii(info.name);
        try {
            Expression e = Expression::compile(info.expression, table_.structure());
            std::optional<Expression> condition;
            if (!info.forExpression.empty()) {
                try {
                    condition.emplace(compileFilter(info.forExpression, table_.structure()));
                } catch (const Error&) {
                    std::optional<std::vector<CdxKeyEntry>> carried =
                        carriedEntries(info.name, renumbered);
                    if (!carried) continue;
                    info.keyType = e.type();
                    infos.push_back(info);
                    built.emplace_back();
                    entries.push_back(std::move(*carried));
                    continue;
                }
            }
            info.keyType = e.type();
            info.keyLength = e.keyLength();
            infos.push_back(info);
            built.emplace_back(IndexTag{info, std::move(e), std::move(condition)});
            entries.emplace_back();
        } catch (const CorruptFileError&) {
            throw;
        } catch (const Error&) {
        }
    }
    table_.refreshCount();
    std::string r(static_cast<std::size_t>(table_.recordLength()), ' ');
    for (std::uint32_t n = 1; n <= table_.recordCount(); ++n) {
        if (!table_.read(n, r.data())) break;
        for (std::size_t i = 0; i < built.size(); ++i) {
            if (!built[i] || !built[i]->admits(r.data())) continue;
            CdxKeyEntry e;
            built[i]->expr.evalKey(r.data(), e.key);
            e.recno = n;
            entries[i].push_back(std::move(e));
        }
    }
    cursor_.reset();
    // After a pack the old index names the old record numbers: whatever happens below, it is
    // not used again (its mark makes the next open rebuild it). Any other keeps it until the
    // new one is in place, so that a rebuild that fails leaves the table with its index.
    if (renumbered) cdx_.reset();
    std::unique_ptr<CdxFile> fresh;
    std::exception_ptr unflushed;
    {
        ReplacementFile out(path);
        fresh = CdxFile::create(out.tempPath());
        for (std::size_t i = 0; i < infos.size(); ++i) {
            fresh->createTag(infos[i], std::move(entries[i]));
        }
        if (const auto stamp = tableStamp()) fresh->setTableStamp(*stamp);
        unflushed = commitInPlace(out);
    }
    // The new file is used as it was written: no open by name that could fail after the rename.
    fresh->renamed(path);
    cdx_ = std::move(fresh);
    cdxPath_ = path;
    fileIdentity(path, cdxDev_, cdxIno_);
    loadTags();
    return unflushed;
}

// The entries of a tag carried over by a rebuild, read from the attached file (none when they
// cannot be read); after a pack the records that went are left out and the others get their new
// numbers.
std::optional<std::vector<CdxKeyEntry>> TableIndex::carriedEntries(
    const std::string& tag, const std::vector<std::uint32_t>* renumbered) {
    if (!cdx_) return std::nullopt;
    std::vector<CdxKeyEntry> out;
    try {
        out = cdx_->entries(tag);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (renumbered == nullptr) return out;
    std::vector<CdxKeyEntry> kept;
    for (CdxKeyEntry& e : out) {
        if (e.recno < renumbered->size() && (*renumbered)[e.recno] != 0) {
            e.recno = (*renumbered)[e.recno];
            kept.push_back(std::move(e));
        }
    }
    return kept;
}

std::optional<CdxTableStamp> TableIndex::tableStamp() const {
    return stampOfTableFile(table_.fd(), table_.recordCount());
}

// The table's count or size is not the one the index last recorded. (An index without a record
// is taken as it is: it was made by another program, or before the record was kept.) A
// different time alone is not taken for that here, since a copy of the files changes it too;
// DbfTable::indexCurrent() tells it.
bool TableIndex::behindTable() {
    const std::optional<CdxTableStamp> recorded = cdx_->tableStamp();
    if (!recorded) return false;
    const std::optional<CdxTableStamp> now = tableStamp();
    return now &&
           (recorded->recordCount != now->recordCount || recorded->fileSize != now->fileSize);
}

// An index without our record of the table (made by another program) may miss rows that program
// appended without keeping the index: each tag's key count is checked against the records it
// takes (every record, those its FOR condition admits, one per key in a unique tag). Tags whose
// condition we cannot evaluate are left as they are.
bool TableIndex::foreignDisagrees() {
    if (tags_.empty() || cdx_->tableStamp()) return false;
    table_.refreshCount();
    const std::uint32_t count = table_.recordCount();
    std::vector<std::uint64_t> expected(tags_.size(), 0);
    std::vector<std::set<std::string>> keys(tags_.size());
    bool scan = false;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        if (tags_[i].condition || tags_[i].info.unique) {
            scan = true;
        } else {
            expected[i] = count;
        }
    }
    if (scan) {
        std::string r(static_cast<std::size_t>(table_.recordLength()), ' ');
        std::string key;
        for (std::uint32_t n = 1; n <= count; ++n) {
            if (!table_.read(n, r.data())) return true;
            for (std::size_t i = 0; i < tags_.size(); ++i) {
                const IndexTag& t = tags_[i];
                if (!t.condition && !t.info.unique) continue;
                if (!t.admits(r.data())) continue;
                if (t.info.unique) {
                    t.expr.evalKey(r.data(), key);
                    keys[i].insert(key);
                } else {
                    ++expected[i];
                }
            }
        }
        for (std::size_t i = 0; i < tags_.size(); ++i) {
            if (tags_[i].info.unique) expected[i] = keys[i].size();
        }
    }
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        if (cdx_->leafUse(tags_[i].info.name).entries != expected[i]) return true;
    }
    return false;
}

bool TableIndex::replaced() const {
    if (!cdx_) return false;
    std::uint64_t dev = 0, ino = 0;
    return !fileIdentity(cdxPath_, dev, ino) || dev != cdxDev_ || ino != cdxIno_;
}

TableIndex::Reopen TableIndex::reopenIfReplaced() {
    if (!cdx_) return Reopen::Same;
    struct stat st;
    if (::stat(cdxPath_.c_str(), &st) != 0) {
        detach();
        return Reopen::Gone;
    }
    const auto dev = static_cast<std::uint64_t>(st.st_dev);
    const auto ino = static_cast<std::uint64_t>(st.st_ino);
    if (dev == cdxDev_ && ino == cdxIno_) {
        // The file attached, as it is now: its next look at itself needs no call of its own.
        cdx_->noteFileState(static_cast<std::uint64_t>(st.st_size), st.st_mtim);
        return Reopen::Same;
    }
    cursor_.reset();
    try {
        cdx_ = CdxFile::open(cdxPath_, table_.writable());
        cdxDev_ = dev;
        cdxIno_ = ino;
        loadTags();
    } catch (const CorruptFileError&) {
        detach();
        return Reopen::Gone;
    } catch (const Error&) {
        // There but not to be opened now. A writer keeps what it has, which looks for the new
        // file again at its next use, rather than change the table without it (see
        // DbfTable::attachIndex).
        if (table_.writable()) throw;
        detach();
        return Reopen::Gone;
    }
    return Reopen::Reopened;
}

void TableIndex::updateKeys(std::uint32_t recno, const char* oldRec, const char* newRec) {
    // Every tag's change in one operation on the index file; unique tags after it.
    std::vector<CdxKeyChange> changes;
    std::vector<std::pair<const IndexTag*, CdxKeyChange>> uniqueChanges;
    changes.reserve(tags_.size());
    for (const auto& t : tags_) {
        CdxKeyChange c;
        if (t.admits(newRec)) t.expr.evalKey(newRec, c.newKey.emplace());
        if (oldRec && t.admits(oldRec)) t.expr.evalKey(oldRec, c.oldKey.emplace());
        if (c.oldKey == c.newKey) continue;
        c.tag = t.info.name;
        c.recno = recno;
        if (t.info.unique) {
            uniqueChanges.emplace_back(&t, std::move(c));
        } else {
            changes.push_back(std::move(c));
        }
    }
    cdx_->changeKeys(changes);
    for (const auto& [t, c] : uniqueChanges) changeUniqueKey(*t, c);
}

// A unique tag holds, of the records its condition admits, the one with the lowest number for
// each key: the record taking a key from one with a higher number takes its entry, and the next
// record with a key the changed record held (found by reading the table) takes that one.
void TableIndex::changeUniqueKey(const IndexTag& t, const CdxKeyChange& c) {
    const std::string& tag = t.info.name;
    if (c.oldKey && cdx_->removeKey(tag, *c.oldKey, c.recno)) {
        table_.refreshCount();
        std::string r(static_cast<std::size_t>(table_.recordLength()), ' ');
        std::string key;
        for (std::uint32_t n = 1; n <= table_.recordCount(); ++n) {
            if (n == c.recno || !table_.read(n, r.data()) || !t.admits(r.data())) continue;
            t.expr.evalKey(r.data(), key);
            if (key == *c.oldKey) {
                cdx_->insertKey(tag, key, n);
                break;
            }
        }
    }
    if (!c.newKey) return;
    CdxCursor holder = cdx_->cursor(tag);
    if (!holder.seek(*c.newKey)) {
        cdx_->insertKey(tag, *c.newKey, c.recno);
    } else if (holder.recno() > c.recno) {
        cdx_->removeKey(tag, *c.newKey, holder.recno());
        cdx_->insertKey(tag, *c.newKey, c.recno);
    }
}

}  // namespace lv::xbase
