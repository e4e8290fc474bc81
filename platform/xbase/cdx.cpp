/*
 * Implements the public CdxFile and CdxCursor calls over a compound index file. Every call runs
 * its work inside guarded: each writing call adds a ChangeScope and beginWrite/endWrite, and most
 * reading calls start with beginRead. A CdxCursor holds a copy of one leaf (its image, packed keys
 * and record numbers) and the position in it. It steps within that copy while no index write has
 * been counted in gIndexWrites since the copy was read, and for no longer than kLeafTrust.
 * Otherwise it compares the leaf's bytes with the file or searches again from the root.
 */
#include "platform/xbase/cdx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/cdx_pager.h"
#include "platform/xbase/cdx_tags.h"
#include "platform/xbase/cdx_tree.h"

// The engine in three units: the pager (the file, its header and the nodes kept), the trees on
// it, and the tag directory. This file holds the public calls, each one operation on them.

namespace lv::xbase {

// Members are built in declaration order, and trees takes the pager while tags takes both, so this
// order must stay.
struct CdxFile::Impl {
    Impl(std::string path, int fd, bool writable)
        : pager(std::move(path), fd, writable), trees(pager), tags(pager, trees) {}
    cdx::Pager pager;
    cdx::Trees trees;
    cdx::TagDirectory tags;
};

namespace cdx {

namespace {

// Every operation runs here: damage becomes CorruptFileError, and a failure midway leaves
// nothing read before trusted.
template <class F>
auto guarded(Pager& e, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Corrupt&) {
        // Kept nodes are dropped before the error leaves, so the next call reads the file again.
        e.forget();
        throw CorruptFileError(e.corruptText());
    } catch (...) {
        // Any other exception, such as a rejected key or a failed read, also drops what was kept
        // and is rethrown unchanged.
        e.forget();
        throw;
    }
}

// One call's change of the file (see Pager::beginChange): the mark is cleared by done(), and
// stays when the scope is left otherwise after anything was written.
class ChangeScope {
  public:
    explicit ChangeScope(Pager& e) : e_(e) { e_.beginChange(); }
    // Destructors are implicitly noexcept, so an exception out of abandonCall here would end the
    // program.
    ~ChangeScope() {
        if (!done_) e_.abandonCall();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    void done() {
        // endChange runs before done_ is set, so if it throws, the destructor still calls
        // abandonCall.
        e_.endChange();
        done_ = true;
    }

  private:
    Pager& e_;
    bool done_ = false;
};

// Checks everything about a new tag before anything is written. The upper-cased name must be 1 to
// kTagNameLength bytes, each a letter A–Z, a digit or an underscore, and must not start with a
// digit: "cust_id" passes as CUST_ID, while "9ID" and any name with non-ASCII bytes fail.
void checkTagInfo(const CdxTagInfo& info) {
    const std::string name = upperAscii(info.name);
    const bool goodName =
        !name.empty() && name.size() <= static_cast<std::size_t>(kTagNameLength) &&
        std::all_of(
            name.begin(), name.end(),
            [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }) &&
        !(name[0] >= '0' && name[0] <= '9');
    if (!goodName) throw Error("Недопустимое имя тега индекса: \"" + info.name + "\"");
    // The key length must lie from 1 to kMaxKeyLength.
    if (info.keyLength < 1 || info.keyLength > kMaxKeyLength) {
        throw Error("Недопустимая длина ключа тега " + name + ": " +
                    std::to_string(info.keyLength));
    }
    // The two expressions share one limit: a key expression of kMaxExpressionLength bytes leaves
    // no room for a FOR expression. A NUL byte in either is refused.
    if (info.expression.empty() ||
        info.expression.size() + info.forExpression.size() >
            static_cast<std::size_t>(kMaxExpressionLength) ||
        info.expression.find('\0') != std::string::npos ||
        info.forExpression.find('\0') != std::string::npos) {
        throw Error("Недопустимое выражение ключа тега " + name);
    }
}

// Keys are fixed-width, so each must be exactly the tag's key length; record number 0 is refused
// in every tag.
void checkKey(const std::string& tag, int keyLength, std::string_view key, std::uint32_t recno) {
    if (key.size() != static_cast<std::size_t>(keyLength)) {
        throw Error("Длина ключа тега " + tag + " должна быть " + std::to_string(keyLength) +
                    " байт");
    }
    if (recno == 0) throw Error("Номер записи в теге " + tag + " не может быть нулевым");
}

}  // namespace
}  // namespace cdx

CdxFile::CdxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CdxFile::~CdxFile() = default;

namespace {

int openOrThrow(const std::string& path, int flags) {
    // O_CLOEXEC keeps the descriptor out of child processes; mode 0666 matters only when O_CREAT
    // makes the file, and the umask narrows it.
    const int fd = fileOps().open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // errno is copied at once, because building the message strings below may change it.
    const int err = errno;
    const std::string name = cdx::baseName(path);
    if (err == ENOENT) throw Error("Индексный файл " + name + " не найден");
    if (err == EACCES) throw Error("Нет доступа к индексному файлу " + name);
    throw Error("Не удается открыть индексный файл " + name + ": " + std::strerror(err));
}

}  // namespace

std::unique_ptr<CdxFile> CdxFile::open(const std::string& path, bool writable) {
    // The file is opened before Impl is built, since the descriptor is a constructor argument; if
    // opening throws, nothing is allocated.
    auto impl =
        std::make_unique<Impl>(path, openOrThrow(path, writable ? O_RDWR : O_RDONLY), writable);
    // Reading the tag directory is the first read of the file, so a file that is not a readable
    // index fails here and the Impl is destroyed with the unique_ptr.
    cdx::guarded(impl->pager, [&] { impl->tags.refreshTags(); });
    return std::unique_ptr<CdxFile>(new CdxFile(std::move(impl)));
}

std::unique_ptr<CdxFile> CdxFile::create(const std::string& path) {
    using namespace cdx;
    // O_TRUNC empties any existing file at that path.
    auto impl = std::make_unique<Impl>(path, openOrThrow(path, O_RDWR | O_CREAT | O_TRUNC), true);
    // The file header, then the tag directory: an empty root leaf.
    std::vector<char> image(kHeaderSize + kNodeSize);
    IndexHeader h;
    // The directory node sits right after the file header; its keys are tag names, hence key
    // length kTagNameLength, and only this header carries kOptionStructural.
    h.root = kHeaderSize;
    h.keyLength = kTagNameLength;
    h.options = kOptionCompact | kOptionCompound | kOptionStructural;
    encodeHeader(h, image.data());
    Node dir;
    dir.root = true;
    encodeNode(dir, kDirectoryFormat, image.data() + kHeaderSize);
    impl->pager.writeAt(0, image.data(), image.size());
    guarded(impl->pager, [&] { impl->tags.refreshTags(); });
    return std::unique_ptr<CdxFile>(new CdxFile(std::move(impl)));
}

const std::string& CdxFile::path() const {
    return impl_->pager.path();
}

void CdxFile::renamed(const std::string& path) {
    impl_->pager.setPath(path);
}

std::vector<CdxTagInfo> CdxFile::tags() const {
    return impl_->tags.tags();
}

bool CdxFile::hasTag(std::string_view name) const {
    const std::string wanted = upperAscii(name);
    // The cached tag list is searched without reading the file, so the answer reflects the last
    // refreshTags; names match only as stored, and createTag stores them upper-cased.
    return std::any_of(impl_->tags.tags().begin(), impl_->tags.tags().end(),
                       [&](const CdxTagInfo& t) { return t.name == wanted; });
}

void CdxFile::createTag(const CdxTagInfo& info, std::vector<CdxKeyEntry> entries) {
    using namespace cdx;
    checkTagInfo(info);
    const std::string name = upperAscii(info.name);
    // Every entry is checked before sorting or writing, so one bad key leaves the file untouched.
    for (const CdxKeyEntry& e : entries) checkKey(name, info.keyLength, e.key, e.recno);
    std::sort(entries.begin(), entries.end(), [&](const CdxKeyEntry& a, const CdxKeyEntry& b) {
        return comparePair(a.key, a.recno, b.key, b.recno) < 0;
    });
    // The first of equal entries stays, which for a unique tag is the lowest record number.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [&](const CdxKeyEntry& a, const CdxKeyEntry& b) {
                                  // For a non-unique tag only exact duplicates collapse:
                                  // (A,5),(A,5),(A,7) becomes (A,5),(A,7); for a unique tag it
                                  // becomes (A,5).
                                  return a.key == b.key && (info.unique || a.recno == b.recno);
                              }),
                  entries.end());
    Impl& e = *impl_;
    guarded(e.pager, [&] {
        ChangeScope change(e.pager);
        e.pager.beginWrite();
        const std::vector<DirEntry> dir = e.tags.readDirectory();
        const DirEntry* old = TagDirectory::findEntry(dir, name);
        // The new tag is written whole before the directory points at it; the old one is freed
        // after. A process dying midway leaves the old tag or the new one, and at worst nodes
        // that nothing uses.
        const std::uint32_t header = e.pager.allocateAtEnd(kHeaderSize);
        const KeyFormat format{info.keyLength, padFor(info.keyType)};
        IndexHeader h;
        // buildTree writes the entries' nodes and returns the root offset, which must be in the
        // header before it is encoded.
        h.root = e.trees.buildTree(entries, format);
        h.keyLength = info.keyLength;
        h.options = kOptionCompact | kOptionCompound;
        if (info.unique) h.options |= kOptionUnique;
        if (!info.forExpression.empty()) h.options |= kOptionFor;
        h.descending = info.descending;
        h.keyExpression = info.expression;
        h.forExpression = info.forExpression;
        h.keyType = static_cast<char>(info.keyType);
        h.caseRule = 2;
        char image[kHeaderSize];
        encodeHeader(h, image);
        e.pager.writeAt(header, image, kHeaderSize);
        // A replaced tag keeps its directory entry, repointed from the old header to the new one,
        // before the old tag's nodes are freed.
        if (old != nullptr) {
            e.trees.renumber(e.tags.directory(), old->key, old->header, header);
            e.tags.freeTag(old->header);
        } else {
            // A new name gets a directory entry keyed by directoryKey(name), with the header's
            // offset passed where a record number would go.
            e.trees.insert(e.tags.directory(), directoryKey(name), header);
        }
        // Kept nodes are dropped so that refreshTags reads the new directory from the file.
        // refreshTags runs after the change has ended, so a failure there leaves the change
        // already in the file.
        e.pager.forget();
        e.pager.endWrite();
        change.done();
        e.tags.refreshTags();
    });
}

void CdxFile::deleteTag(std::string_view name) {
    using namespace cdx;
    Impl& e = *impl_;
    guarded(e.pager, [&] {
        ChangeScope change(e.pager);
        e.pager.beginWrite();
        const std::vector<DirEntry> dir = e.tags.readDirectory();
        const DirEntry* old = TagDirectory::findEntry(dir, name);
        // Deleting a tag that does not exist is not an error: the change ends normally and nothing
        // is written.
        if (old == nullptr) {
            change.done();
            return;
        }
        // The directory entry goes first, then the tag's nodes are freed, the same order as a
        // replacement in createTag.
        e.trees.remove(e.tags.directory(), old->key, old->header);
        e.tags.freeTag(old->header);
        e.pager.forget();
        e.pager.endWrite();
        change.done();
        e.tags.refreshTags();
    });
}

void CdxFile::insertKey(std::string_view tag, std::string_view key, std::uint32_t recno) {
    Impl& e = *impl_;
    cdx::guarded(e.pager, [&] {
        cdx::ChangeScope change(e.pager);
        e.pager.beginWrite();
        const cdx::TagRef& t = e.tags.resolve(tag);
        // The key can be checked only after resolve, because the required length is the tag's own.
        cdx::checkKey(t.name, t.head.keyLength, key, recno);
        e.trees.insert(t.tree, key, recno);
        e.pager.endWrite();
        change.done();
    });
}

void CdxFile::insertKeys(std::string_view tag, const std::vector<CdxKeyEntry>& sorted) {
    // An empty list returns before any change or write is begun.
    if (sorted.empty()) return;
    Impl& e = *impl_;
    cdx::guarded(e.pager, [&] {
        cdx::ChangeScope change(e.pager);
        e.pager.beginWrite();
        const cdx::TagRef& t = e.tags.resolve(tag);
        // All keys are checked before the first insert. Unlike createTag, nothing sorts or removes
        // duplicates here: the list reaches insertSorted as given.
        for (const CdxKeyEntry& k : sorted) cdx::checkKey(t.name, t.head.keyLength, k.key, k.recno);
        e.trees.insertSorted(t.tree, sorted);
        e.pager.endWrite();
        change.done();
    });
}

bool CdxFile::removeKey(std::string_view tag, std::string_view key, std::uint32_t recno) {
    Impl& e = *impl_;
    return cdx::guarded(e.pager, [&] {
        cdx::ChangeScope change(e.pager);
        e.pager.beginWrite();
        const cdx::TagRef& t = e.tags.resolve(tag);
        cdx::checkKey(t.name, t.head.keyLength, key, recno);
        // Returns whether the pair was there; a missing pair still ends the change normally.
        const bool removed = e.trees.remove(t.tree, key, recno);
        e.pager.endWrite();
        change.done();
        return removed;
    });
}

void CdxFile::changeKeys(const std::vector<CdxKeyChange>& changes) {
    if (changes.empty()) return;
    Impl& e = *impl_;
    cdx::guarded(e.pager, [&] {
        // All changes, across any tags, share one change scope and end together. A key that fails
        // its check midway throws after the earlier changes were applied, leaving the scope
        // without done().
        cdx::ChangeScope change(e.pager);
        e.pager.beginWrite();
        for (const CdxKeyChange& c : changes) {
            const cdx::TagRef& t = e.tags.resolve(c.tag);
            if (c.oldKey) {
                cdx::checkKey(t.name, t.head.keyLength, *c.oldKey, c.recno);
                // An old key that is not found is ignored; only oldKey makes a removal, only
                // newKey an addition, and both together move the record's entry.
                e.trees.remove(t.tree, *c.oldKey, c.recno);
            }
            if (c.newKey) {
                cdx::checkKey(t.name, t.head.keyLength, *c.newKey, c.recno);
                e.trees.insert(t.tree, *c.newKey, c.recno);
            }
        }
        e.pager.endWrite();
        change.done();
    });
}

CdxCursor CdxFile::cursor(std::string_view tag) {
    Impl& e = *impl_;
    const std::string name = cdx::guarded(e.pager, [&] {
        e.pager.beginRead();
        // The cursor keeps only the resolved name; each cursor call resolves it again through
        // enterTag.
        return e.tags.resolve(tag).name;
    });
    return CdxCursor(this, name);
}

std::vector<CdxKeyEntry> CdxFile::entries(std::string_view tag) {
    Impl& e = *impl_;
    return cdx::guarded(e.pager, [&] {
        e.pager.beginRead();
        const cdx::TagRef& t = e.tags.resolve(tag);
        std::vector<CdxKeyEntry> out;
        const int len = t.head.keyLength;
        e.trees.walkLeaves(t.tree, [&](const cdx::Node& n) {
            for (std::size_t i = 0; i < n.count(); ++i) {
                out.push_back({std::string(n.key(i, len)), n.recnos[i]});
            }
        });
        // A descending tag whose tree is stored ascending is reversed, so the list is in the tag's
        // order.
        if (t.head.descending && !t.tree.descending) std::reverse(out.begin(), out.end());
        return out;
    });
}

CdxFile::LeafUse CdxFile::leafUse(std::string_view tag) {
    Impl& e = *impl_;
    return cdx::guarded(e.pager, [&] {
        e.pager.beginRead();
        const cdx::TagRef& t = e.tags.resolve(tag);
        LeafUse use;
        std::uint64_t bytes = 0;
        e.trees.walkLeaves(t.tree, [&](const cdx::Node& n) {
            ++use.leaves;
            use.entries += n.count();
            bytes += static_cast<std::uint64_t>(
                cdx::leafBytes(n.keys, n.recnos, 0, n.count(), t.tree.format));
        });
        // fill is the encoded bytes of all leaf entries over the room of that many leaves: two
        // leaves using 300 and 400 bytes give 700 / (2 × kLeafRoom). With no leaves, fill keeps
        // LeafUse's default.
        if (use.leaves > 0) {
            use.fill =
                static_cast<double>(bytes) / static_cast<double>(use.leaves * cdx::kLeafRoom);
        }
        return use;
    });
}

void CdxFile::beginChange() {
    cdx::guarded(impl_->pager, [&] { impl_->pager.beginChange(); });
}

void CdxFile::beginBulkChange() {
    // The bulk form passes true to the pager, and inBulkChange reports it back through holding().
    cdx::guarded(impl_->pager, [&] { impl_->pager.beginChange(true); });
}

bool CdxFile::inBulkChange() const {
    return impl_->pager.holding();
}

void CdxFile::endChange() {
    Impl& e = *impl_;
    cdx::guarded(e.pager, [&] {
        // If ending the change fails, the change is abandoned before the exception reaches
        // guarded.
        try {
            e.pager.endChange();
        } catch (...) {
            e.pager.abandonChange();
            throw;
        }
    });
}

void CdxFile::abandonChange() noexcept {
    impl_->pager.abandonChange();
}

bool CdxFile::changeInterrupted() {
    Impl& e = *impl_;
    return cdx::guarded(e.pager, [&] {
        e.pager.beginRead();
        return e.pager.interruptedByOther();
    });
}

void CdxFile::reload() {
    Impl& e = *impl_;
    // Kept nodes are dropped outside guarded, before the reread, so even a reread that fails has
    // nothing old to rely on.
    e.pager.forget();
    cdx::guarded(e.pager, [&] { e.tags.refreshTags(); });
}

void CdxFile::noteFileState(std::uint64_t size, const struct timespec& modified) {
    impl_->pager.noteFileState(size, modified);
}

void CdxFile::forgetFileState() {
    impl_->pager.forgetFileState();
}

std::uint64_t indexWritesInProcess() {
    // A process-wide count of index writes; cursors compare readings of it to tell whether any
    // write happened since they read a leaf.
    return cdx::gIndexWrites.load(std::memory_order_relaxed);
}

std::optional<CdxTableStamp> stampOfTableFile(int fd, std::uint32_t recordCount) {
    struct stat st {};
    // A failed fstat gives no stamp rather than an error.
    if (::fstat(fd, &st) != 0) return std::nullopt;
    CdxTableStamp s;
    s.recordCount = recordCount;
    s.fileSize = static_cast<std::uint64_t>(st.st_size);
    // The modification time is folded into nanoseconds: 3 s and 500 ns give 3000000500.
    s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

std::optional<CdxTableStamp> CdxFile::tableStamp() {
    Impl& e = *impl_;
    return cdx::guarded(e.pager, [&] {
        e.pager.beginRead();
        return e.pager.tableStamp();
    });
}

void CdxFile::setTableStamp(const CdxTableStamp& stamp) {
    Impl& e = *impl_;
    cdx::guarded(e.pager, [&] {
        // Inside a change the caller began, the stamp joins that change; otherwise it gets a
        // change of its own, ended here.
        if (e.pager.inChange()) {
            e.pager.putTableStamp(stamp);
            return;
        }
        cdx::ChangeScope change(e.pager);
        e.pager.putTableStamp(stamp);
        change.done();
    });
}

void CdxFile::setKeyType(std::string_view tag, KeyType type) {
    const std::string name = upperAscii(tag);
    impl_->tags.setKeyType(name, type);
    // The tag's key format depends on its type (padFor), so kept nodes and the tag list are
    // refreshed from the file.
    impl_->pager.forget();
    cdx::guarded(impl_->pager, [&] { impl_->tags.refreshTags(); });
}

// ---- CdxCursor ----

std::uint32_t CdxCursor::enterTag(bool knownOnly) {
    // Returns the tag's root offset and loads its key format into the cursor. With knownOnly, only
    // a tag already known without reading is used, and 0 means none. reversed_ is set when the tag
    // is descending but its tree is stored ascending, so the tag's order runs from the file's end.
    CdxFile::Impl& e = *file_->impl_;
    const cdx::TagRef* t = nullptr;
    if (knownOnly) {
        t = e.tags.knownRef(tag_);
        if (t == nullptr) return 0;
    } else {
        e.pager.beginRead();
        t = &e.tags.resolve(tag_);
    }
    keyLength_ = t->tree.format.length;
    pad_ = t->tree.format.pad;
    descending_ = t->tree.descending;
    reversed_ = t->head.descending && !descending_;
    return t->tree.root;
}

void CdxCursor::adoptLeaf(std::uint32_t offset, std::string image, std::uint64_t writes) {
    const cdx::Node n = cdx::decodeNode(image.data(), offset, cdx::KeyFormat{keyLength_, pad_});
    adoptLeaf(n, image, writes);
}

void CdxCursor::adoptLeaf(const cdx::Node& n, std::string_view image, std::uint64_t writes) {
    // An interior node throws, so the cursor only ever holds a leaf. The image is kept for
    // leafStillValid's byte comparison, and the time and write count record when the copy was last
    // known current.
    if (!n.leaf) throw cdx::Corrupt{"leaf expected"};
    leaf_ = n.offset;
    leafLeft_ = n.left;
    leafRight_ = n.right;
    leafImage_.assign(image);
    leafKeys_ = n.keys;
    leafRecnos_ = n.recnos;
    leafSeen_ = std::chrono::steady_clock::now();
    leafWrites_ = writes;
}

bool CdxCursor::leafStillValid() {
    // The count is read before the leaf is reread, so a write landing between the two leaves the
    // stored count behind and forces another check later.
    const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
    // A failed read counts as a change, as does any byte of difference.
    if (!file_->impl_->pager.tryReadImage(leaf_, scratch_) || scratch_ != leafImage_) return false;
    leafSeen_ = std::chrono::steady_clock::now();
    leafWrites_ = writes;
    return true;
}

bool CdxCursor::stepInLeaf(bool forward) {
    if (eof_ || bof_) return false;
    // Right means toward the file's end, which is forward unless the tag runs reversed.
    const bool right = forward != reversed_;
    if (right ? index_ + 1 >= leafRecnos_.size() : index_ == 0) return false;
    // Without a write counted since the copy and within kLeafTrust of it, the copy is used with no
    // reread; otherwise the leaf's bytes must still match, or the step is refused.
    const bool trusted = leafWrites_ == cdx::gIndexWrites.load(std::memory_order_relaxed) &&
                         std::chrono::steady_clock::now() - leafSeen_ < kLeafTrust;
    if (!trusted && !leafStillValid()) return false;
    standOn(right ? index_ + 1 : index_ - 1);
    return true;
}

void CdxCursor::standOn(std::size_t index) {
    index_ = index;
    const auto len = static_cast<std::size_t>(keyLength_);
    // Entry 3 with key length 10 takes bytes 30 to 39 of the packed keys.
    current_.key.assign(leafKeys_, index * len, len);
    current_.recno = leafRecnos_[index];
    eof_ = false;
    bof_ = false;
}

void CdxCursor::standOff(bool right) {
    // Leaving past the file's end is eof in tag order, but bof when reversed; exactly one flag is
    // set, since both together mark an empty tag.
    eof_ = right != reversed_;
    bof_ = !eof_;
}

void CdxCursor::stepOn(bool right) {
    // Crosses into the neighbour leaf when the held one is used up, and stands off the edge when
    // there is no neighbour with entries.
    if (right) {
        if (index_ + 1 < leafRecnos_.size()) {
            standOn(index_ + 1);
        } else if (stepRight()) {
            standOn(0);
        } else {
            standOff(true);
        }
    } else if (index_ > 0) {
        standOn(index_ - 1);
    } else if (stepLeft()) {
        standOn(leafRecnos_.size() - 1);
    } else {
        standOff(false);
    }
}

// Moves to the next leaf that holds entries; its first entry must follow the last one seen.
bool CdxCursor::stepRight() {
    CdxFile::Impl& e = *file_->impl_;
    e.pager.refreshSize();
    const auto len = static_cast<std::size_t>(keyLength_);
    std::string boundKey;
    std::uint32_t boundRecno = 0;
    // The bound is the held leaf's last entry; an empty held leaf has none, so the first non-empty
    // leaf found is accepted without the order check.
    bool bounded = !leafRecnos_.empty();
    if (bounded) {
        boundKey.assign(leafKeys_, leafKeys_.size() - len, len);
        boundRecno = leafRecnos_.back();
    }
    for (std::uint64_t steps = 0;; ++steps) {
        // More steps than nodeBound allows means the right links run in a cycle.
        if (steps > e.pager.nodeBound()) throw cdx::Corrupt{"leaf chain loops"};
        if (leafRight_ == cdx::kNone) return false;
        std::string image;
        const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
        e.pager.readImage(leafRight_, image);
        adoptLeaf(leafRight_, std::move(image), writes);
        // Empty leaves are skipped by following their right link.
        if (leafRecnos_.empty()) continue;
        // The new leaf's first entry must sort strictly after the bound in the tree's stored
        // direction; equal or earlier is damage.
        if (bounded &&
            cdx::comparePair(std::string_view(leafKeys_).substr(0, len), leafRecnos_.front(),
                             boundKey, boundRecno, descending_) <= 0) {
            throw cdx::Corrupt{"leaf entries out of order"};
        }
        return true;
    }
}

// Mirror of stepRight: follows left links, bounded by the held leaf's first entry, and the new
// leaf's last entry must sort strictly before it.
bool CdxCursor::stepLeft() {
    CdxFile::Impl& e = *file_->impl_;
    e.pager.refreshSize();
    const auto len = static_cast<std::size_t>(keyLength_);
    std::string boundKey;
    std::uint32_t boundRecno = 0;
    bool bounded = !leafRecnos_.empty();
    if (bounded) {
        boundKey.assign(leafKeys_, 0, len);
        boundRecno = leafRecnos_.front();
    }
    for (std::uint64_t steps = 0;; ++steps) {
        if (steps > e.pager.nodeBound()) throw cdx::Corrupt{"leaf chain loops"};
        if (leafLeft_ == cdx::kNone) return false;
        std::string image;
        const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
        e.pager.readImage(leafLeft_, image);
        adoptLeaf(leafLeft_, std::move(image), writes);
        if (leafRecnos_.empty()) continue;
        if (bounded &&
            cdx::comparePair(std::string_view(leafKeys_).substr(leafKeys_.size() - len, len),
                             leafRecnos_.back(), boundKey, boundRecno, descending_) >= 0) {
            throw cdx::Corrupt{"leaf entries out of order"};
        }
        return true;
    }
}

void CdxCursor::toEdge(bool lastInOrder) {
    CdxFile::Impl& e = *file_->impl_;
    // The write count is taken before the descent, so the leaf's copy is dated no later than the
    // reads behind it.
    const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
    std::uint32_t offset = enterTag();
    const bool last = lastInOrder != reversed_;  // the file's last entry
    const cdx::KeyFormat format{keyLength_, pad_};
    std::string image;
    for (int depth = 0;; ++depth) {
        if (depth >= cdx::kMaxDepth) throw cdx::Corrupt{"tree too deep"};
        // Nodes the pager keeps are used where possible, and nodes read on the way down are kept
        // for later searches.
        if (const cdx::Node* known = e.pager.knownInterior(offset, format)) {
            offset = last ? known->children.back() : known->children.front();
            continue;
        }
        if (const auto* known = e.pager.knownLeaf(offset, format)) {
            adoptLeaf(known->node, known->image, writes);
            break;
        }
        e.pager.readImage(offset, image);
        const cdx::Node n = cdx::decodeNode(image.data(), offset, format);
        if (n.leaf) {
            e.pager.keepNode(n, format, image);
            adoptLeaf(n, image, writes);
            break;
        }
        e.pager.keepInterior(n, format);
        offset = last ? n.children.back() : n.children.front();
    }
    // An empty edge leaf looks inward for a leaf with entries; with none, the tag is empty and
    // both eof and bof are set.
    if (!leafRecnos_.empty() || (last ? stepLeft() : stepRight())) {
        standOn(last ? leafRecnos_.size() - 1 : 0);
    } else {
        eof_ = true;
        bof_ = true;
    }
}

// Searches from the root for where the key falls in tag order, then stands on an entry or off an
// edge. With knownOnly it uses kept nodes only and returns false wherever the file would have to
// be read; otherwise it returns true once placed.
bool CdxCursor::placeAt(std::string_view key, std::uint32_t recno, Place how, bool knownOnly) {
    CdxFile::Impl& e = *file_->impl_;
    const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
    std::uint32_t offset = enterTag(knownOnly);
    if (offset == 0) return false;
    if (reversed_) {
        // The tag's order runs from the file's end: the first entry at or after a place in it
        // is the file's last entry at or before that place.
        switch (how) {
            case Place::Prefix:
                how = Place::PrefixLast;
                break;
            case Place::AtOrAfter:
                how = Place::AtOrBefore;
                break;
            case Place::After:
                how = Place::Before;
                break;
            case Place::Before:
                how = Place::After;
                break;
            default:
                break;
        }
    }
    const cdx::KeyFormat format{keyLength_, pad_};
    // Whether entry i lies before where the cursor lands (or, for the places that land on the
    // file's last entry at or before the key, where the search stops).
    const auto before = [&](const cdx::Node& n, std::size_t i) {
        const std::string_view k = n.key(i, keyLength_);
        switch (how) {
            case Place::Prefix:
                return cdx::comparePrefix(k, key, descending_) < 0;
            case Place::PrefixLast:
                // With <=, every match of the prefix counts as before, so the search stops just
                // past the last match and the step back below lands on it.
                return cdx::comparePrefix(k, key, descending_) <= 0;
            case Place::AtOrBefore:
                // The pair itself counts as before, so the step back lands on it, or on the last
                // pair below it.
                return cdx::comparePair(k, n.recnos[i], key, recno, descending_) <= 0;
            default:
                // AtOrAfter, After and Before land on the first pair not below (key, recno); After
                // then skips an exact match, and Before steps back one.
                return cdx::comparePair(k, n.recnos[i], key, recno, descending_) < 0;
        }
    };
    const auto lowerBound = [&](const cdx::Node& n) {
        // firstNotBefore gives the first index where before is false, or count() when every entry
        // is before.
        return cdx::firstNotBefore(n, [&](std::size_t i) { return before(n, i); });
    };
    std::string image;
    std::size_t index = 0;
    for (int depth = 0;; ++depth) {
        if (depth >= cdx::kMaxDepth) throw cdx::Corrupt{"tree too deep"};
        if (const cdx::Node* known = e.pager.knownInterior(offset, format)) {
            // An index of count() means the key lies past every entry of the node, so the last
            // child is taken.
            offset = known->children[std::min(lowerBound(*known), known->count() - 1)];
            continue;
        }
        if (const auto* known = e.pager.knownLeaf(offset, format)) {
            index = lowerBound(known->node);
            adoptLeaf(known->node, known->image, writes);
            break;
        }
        // Reaching here means the file must be read, which knownOnly forbids.
        if (knownOnly) return false;
        e.pager.readImage(offset, image);
        const cdx::Node n = cdx::decodeNode(image.data(), offset, format);
        const std::size_t lo = lowerBound(n);
        if (n.leaf) {
            index = lo;
            e.pager.keepNode(n, format, image);
            adoptLeaf(n, image, writes);
            break;
        }
        e.pager.keepInterior(n, format);
        offset = n.children[std::min(lo, n.count() - 1)];
    }
    // What lies in a neighbour leaf is read from the file.
    if (how == Place::Before || how == Place::PrefixLast || how == Place::AtOrBefore) {
        // index is the first entry not before, so the wanted one precedes it, in this leaf or at
        // the end of the left neighbour.
        if (index > 0) {
            standOn(index - 1);
        } else if (knownOnly) {
            return false;
        } else if (stepLeft()) {
            standOn(leafRecnos_.size() - 1);
        } else {
            standOff(false);
        }
        return true;
    }
    if (how == Place::After && index < leafRecnos_.size()) {
        const auto len = static_cast<std::size_t>(keyLength_);
        // Equality does not depend on direction, so no direction is passed.
        if (cdx::comparePair(std::string_view(leafKeys_).substr(index * len, len),
                             leafRecnos_[index], key, recno) == 0) {
            ++index;
        }
    }
    // An index past the held leaf's end means the landing is the right neighbour's first entry.
    if (index < leafRecnos_.size()) {
        standOn(index);
    } else if (knownOnly) {
        return false;
    } else if (stepRight()) {
        standOn(0);
    } else {
        standOff(true);
    }
    return true;
}

void CdxCursor::seekFraction(double fraction) {
    cdx::guarded(file_->impl_->pager, [&] {
        CdxFile::Impl& e = *file_->impl_;
        const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
        std::uint32_t offset = enterTag();
        const cdx::KeyFormat format{keyLength_, pad_};
        // Each level takes the child at fraction f of its entries and passes the remainder down: f
        // = 0.55 in a node of 4 picks child 2 (at 2.2) and leaves 0.2 for the level below.
        double f = std::clamp(fraction, 0.0, 1.0);
        // From the file's end; a hair less, so that fraction()'s estimate of an entry comes back
        // to that entry rather than to the one after it in the file.
        if (reversed_) f = std::clamp(1.0 - f - 1e-9, 0.0, 1.0);
        // The share of the node's entries, and what is left of it for the level below.
        const auto pick = [&f](std::size_t count) {
            const double at = f * static_cast<double>(count);
            // The min keeps f = 1.0 on the last entry rather than one past it.
            const std::size_t i = std::min(count - 1, static_cast<std::size_t>(at));
            f = std::clamp(at - static_cast<double>(i), 0.0, 1.0);
            return i;
        };
        std::string image;
        for (int depth = 0;; ++depth) {
            if (depth >= cdx::kMaxDepth) throw cdx::Corrupt{"tree too deep"};
            if (const cdx::Node* known = e.pager.knownInterior(offset, format)) {
                offset = known->children[pick(known->count())];
                continue;
            }
            // Kept leaves are not looked up here, so the leaf's image is always freshly read and
            // stays in image for adoptLeaf.
            e.pager.readImage(offset, image);
            const cdx::Node n = cdx::decodeNode(image.data(), offset, format);
            if (n.leaf) break;
            if (n.count() == 0) throw cdx::Corrupt{"empty interior node"};
            e.pager.keepInterior(n, format);
            offset = n.children[pick(n.count())];
        }
        adoptLeaf(offset, std::move(image), writes);
        // An empty leaf falls back to its right neighbour's first entry, then to its left
        // neighbour's last; with neither, the tag is empty.
        if (!leafRecnos_.empty()) {
            standOn(pick(leafRecnos_.size()));
        } else if (stepRight()) {
            standOn(0);
        } else if (stepLeft()) {
            standOn(leafRecnos_.size() - 1);
        } else {
            eof_ = bof_ = true;
        }
    });
}

double CdxCursor::fraction() {
    // Off either edge the estimate is 0.
    if (eof_ || bof_) return 0;
    return cdx::guarded(file_->impl_->pager, [&] {
        CdxFile::Impl& e = *file_->impl_;
        std::uint32_t offset = enterTag();
        const cdx::KeyFormat format{keyLength_, pad_};
        const std::string key = current_.key;
        const std::uint32_t recno = current_.recno;
        double at = 0;
        double share = 1;
        // Each level adds the chosen child's share of the span still open: child 1 of 4, then
        // entry 2 of 5, gives 1/4 + (1/4)(2/5) = 0.35.
        for (int depth = 0;; ++depth) {
            if (depth >= cdx::kMaxDepth) throw cdx::Corrupt{"tree too deep"};
            cdx::Node read;
            const cdx::Node* n = e.pager.knownInterior(offset, format);
            if (n == nullptr) {
                // A node read here is used once and not kept.
                read = e.pager.readNode(offset, format);
                n = &read;
            }
            // An empty node ends the walk with the sum so far.
            if (n->count() == 0) return at;
            const std::size_t lo = cdx::firstNotBefore(*n, [&](std::size_t k) {
                return cdx::comparePair(n->key(k, keyLength_), n->recnos[k], key, recno,
                                        descending_) < 0;
            });
            const std::size_t i = std::min(lo, n->count() - 1);
            at += share * static_cast<double>(i) / static_cast<double>(n->count());
            if (n->leaf) {
                // Walked from the end: what lies after the entry in the file lies before it.
                if (reversed_) at = 1.0 - at - share / static_cast<double>(n->count());
                return std::clamp(at, 0.0, 1.0);
            }
            share /= static_cast<double>(n->count());
            offset = n->children[i];
        }
    });
}

bool CdxCursor::seek(std::string_view key) {
    // Prefix ignores the record number, so 0 is passed; the result says whether the landing entry
    // starts with key.
    cdx::guarded(file_->impl_->pager, [&] { placeAt(key, 0, Place::Prefix); });
    return !eof_ && !bof_ && cdx::comparePrefix(current_.key, key) == 0;
}

bool CdxCursor::seekKnown(std::string_view key) {
    CdxFile::Impl& e = *file_->impl_;
    // The kept-nodes search is tried only while pager.trusted() holds; false leaves the caller to
    // seek by reading.
    if (!e.pager.trusted()) return false;
    return cdx::guarded(e.pager, [&] { return placeAt(key, 0, Place::Prefix, true); });
}

bool CdxCursor::seekExact(std::string_view key, std::uint32_t recno) {
    // Lands at or after the pair and reports whether it is exactly there.
    cdx::guarded(file_->impl_->pager, [&] { placeAt(key, recno, Place::AtOrAfter); });
    return !eof_ && !bof_ && current_.key == key && current_.recno == recno;
}

void CdxCursor::first() {
    cdx::guarded(file_->impl_->pager, [&] { toEdge(false); });
}

void CdxCursor::last() {
    cdx::guarded(file_->impl_->pager, [&] { toEdge(true); });
}

void CdxCursor::next() {
    cdx::guarded(file_->impl_->pager, [&] {
        // At eof there is nothing further; at bof, or both (an empty tag), next starts from the
        // first entry.
        if (eof_ && !bof_) return;
        if (eof_ || bof_) {
            toEdge(false);
            return;
        }
        // When the held leaf changed, the cursor searches again for the first pair after the
        // current one, so entries inserted or removed meanwhile are taken into account.
        if (!leafStillValid()) {
            const CdxKeyEntry at = current_;
            placeAt(at.key, at.recno, Place::After);
            return;
        }
        stepOn(!reversed_);
    });
}

void CdxCursor::prior() {
    cdx::guarded(file_->impl_->pager, [&] {
        // At bof there is nothing earlier; at eof, or both, prior starts from the last entry.
        if (bof_ && !eof_) return;
        if (eof_ || bof_) {
            toEdge(true);
            return;
        }
        // When the held leaf changed, the cursor searches again for the last pair before the
        // current one.
        if (!leafStillValid()) {
            const CdxKeyEntry at = current_;
            placeAt(at.key, at.recno, Place::Before);
            return;
        }
        stepOn(reversed_);
    });
}

}  // namespace lv::xbase
