#include "platform/xbase/cdx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/mapped_view.h"

namespace lv::xbase {
namespace cdx {

namespace {

// Writes to index files by this process: a cursor's trusted leaf is read again after any.
std::atomic<std::uint64_t> gIndexWrites{0};

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Deeper than any tree a 4 GB file can hold, even with two keys per interior node.
constexpr int kMaxDepth = 64;
constexpr KeyFormat kDirectoryFormat{kTagNameLength, ' '};
// Node offsets are 32-bit numbers.
constexpr std::uint64_t kMaxFileSize = 0xFFFFF000u;

char padFor(KeyType t) {
    return t == KeyType::Character ? ' ' : '\0';
}

// A tag name as the directory holds it: trailing blanks (or zero bytes) are padding.
std::string nameOfKey(std::string_view key) {
    return upperAscii(trimRight(key, Blanks::SpaceNul));
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Order of an entry against a key and record number (the key as long as the tag's keys) in a
// tree's order: keys rising (falling only in a descending tag of the old falling layout), record
// numbers rising within a key either way.
int comparePair(std::string_view entryKey, std::uint32_t entryRecno, std::string_view key,
                std::uint32_t recno, bool descending = false) {
    int c = std::memcmp(entryKey.data(), key.data(), std::min(entryKey.size(), key.size()));
    if (c == 0 && entryKey.size() != key.size()) c = entryKey.size() < key.size() ? -1 : 1;
    if (c != 0) return descending ? -c : c;
    return entryRecno < recno ? -1 : (entryRecno > recno ? 1 : 0);
}

// comparePair for an entry of a tree and a key as long as the tree's keys, as the walks down a
// tree compare: eight-byte keys (numbers and dates) as one big-endian word.
inline int compareEntry(const char* entryKey, std::uint32_t entryRecno, std::string_view key,
                        std::uint32_t recno, bool descending) {
    int c = 0;
    if (key.size() == 8) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, entryKey, 8);
        std::memcpy(&b, key.data(), 8);
        if constexpr (std::endian::native == std::endian::little) {
            a = __builtin_bswap64(a);
            b = __builtin_bswap64(b);
        }
        c = a < b ? -1 : (a > b ? 1 : 0);
    } else {
        c = std::memcmp(entryKey, key.data(), key.size());
    }
    if (c != 0) return descending ? -c : c;
    return entryRecno < recno ? -1 : (entryRecno > recno ? 1 : 0);
}

// Order of an entry's key against a prefix in a tag's order: equal when the key starts with it.
int comparePrefix(std::string_view entryKey, std::string_view key, bool descending = false) {
    int c = std::memcmp(entryKey.data(), key.data(), std::min(entryKey.size(), key.size()));
    if (c == 0 && key.size() > entryKey.size()) c = -1;
    return descending ? -c : c;
}

}  // namespace

struct Tree {
    std::uint32_t root = kNone;
    KeyFormat format;
    bool descending = false;
};

struct Step {
    Node node;
    std::size_t index = 0;
    // Where an entry was just put into the node (kNoInsert when none): where it splits.
    std::size_t inserted = kNoInsert;
    // The bytes of the leaf with its change (see leafBytes) when they are known without
    // measuring it, -1 otherwise; used by the write that follows the change.
    int bytes = -1;
    static constexpr std::size_t kNoInsert = static_cast<std::size_t>(-1);
};
using Path = std::vector<Step>;

struct DirEntry {
    std::string key;   // as stored, padded
    std::string name;  // upper-case, without padding
    std::uint32_t header = 0;
};

struct TagRef {
    std::string name;
    std::uint32_t header = 0;
    IndexHeader head;
    Tree tree;
    KeyType type = KeyType::Character;
};

// The file and the B-tree algorithms on it. Every public operation starts by reading the file
// header: what was read before (the directory, tag headers, interior nodes) is used only while
// the header, the file's size and its modification time are as they were.
class Engine {
  public:
    struct KnownNode {
        Node node;
        int length = 0;     // the key length it was decoded with
        std::string image;  // a leaf's bytes ("" when not known)
        char pad = ' ';     // the format's pad byte (nodes written and not yet encoded)
        int bytes = -1;     // a leaf's leafBytes when known (nodes written and not yet encoded)
        std::uint32_t maxRecno = 0;  // then its greatest record number
        // The file holds exactly what encodeNode makes of `node` (this program wrote it so):
        // a change of a few of its bytes may then be written as those bytes alone.
        bool exact = false;
    };

    Engine(std::string path, int fd, bool writable)
        : path_(std::move(path)), name_(baseName(path_)), fd_(fd), writable_(writable) {}
    ~Engine() { fileOps().close(fd_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const std::string& path() const { return path_; }
    void setPath(std::string path) {
        path_ = std::move(path);
        name_ = baseName(path_);
    }
    std::string corruptText() const { return "Индексный файл " + name_ + " поврежден"; }

    // ---- the file ----

    void refreshSize() {
        // Nodes held back (see hold) may lie past the end of the file on disk.
        const std::uint64_t held = holding_ ? fileSize_ : 0;
        if (noted_) {
            noted_ = false;
            fileSize_ = std::max(notedSize_, held);
            diskSize_ = notedSize_;
            mtime_ = notedTime_;
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0) ioError("Ошибка чтения индексного файла ", errno);
        if (!S_ISREG(st.st_mode)) throw Corrupt{"not a regular file"};
        fileSize_ = std::max(static_cast<std::uint64_t>(st.st_size), held);
        diskSize_ = static_cast<std::uint64_t>(st.st_size);
        mtime_ = st.st_mtim;
    }

    std::uint64_t nodeBound() const { return fileSize_ / kNodeSize + 1; }

    void readAt(std::uint64_t offset, char* buf, std::size_t len) {
        if (!readHeld(offset, buf, len)) throw Corrupt{"read past the end of the file"};
    }

    // The bytes as the file holds them with the writes held back laid over them; false when they
    // lie (partly) past its end.
    bool readHeld(std::uint64_t offset, char* buf, std::size_t len) {
        encodeDirty(offset, len);
        ssize_t n = static_cast<ssize_t>(len);
        if (!loadMapped(offset, buf, len)) {
            n = readAllAt(fd_, buf, len, offset);
            if (n < 0) ioError("Ошибка чтения индексного файла ", errno);
        }
        auto covered = static_cast<std::uint64_t>(n);
        if (held_.empty()) return covered == len;
        const std::uint64_t end = offset + len;
        for (auto it = held_.lower_bound(offset / kNodeSize * kNodeSize);
             it != held_.end() && it->first < end; ++it) {
            const std::uint64_t from = std::max<std::uint64_t>(it->first, offset);
            const std::uint64_t to = std::min<std::uint64_t>(it->first + kNodeSize, end);
            std::memcpy(buf + (from - offset), it->second.data() + (from - it->first), to - from);
            if (from <= offset + covered) covered = std::max(covered, to - offset);
        }
        return covered >= len;
    }

    // ---- writes held back ----
    //
    // Within a bulk change (see beginChange) node writes go to pages kept in memory and reach
    // the file together, in the order of their offsets, before the end of the change clears its
    // mark (or earlier, when many are held). The mark, written when the change began, stays on
    // disk throughout: a process dying meanwhile leaves an index the next user rebuilds.

    void hold(std::uint64_t offset, const char* buf, std::size_t len) {
        encodeDirty(offset, len);
        const std::uint64_t end = offset + len;
        for (std::uint64_t page = offset / kNodeSize * kNodeSize; page < end; page += kNodeSize) {
            auto it = held_.find(page);
            if (it == held_.end()) {
                std::array<char, kNodeSize> bytes{};
                if (page < offset || page + kNodeSize > end) {
                    const ssize_t n = readAllAt(fd_, bytes.data(), kNodeSize, page);
                    if (n < 0) ioError("Ошибка чтения индексного файла ", errno);
                }
                it = held_.emplace(page, bytes).first;
            }
            const std::uint64_t from = std::max(page, offset);
            const std::uint64_t to = std::min(page + kNodeSize, end);
            std::memcpy(it->second.data() + (from - page), buf + (from - offset), to - from);
        }
        if (held_.size() + dirty_.size() >= kMaxHeldPages) writeHeld();
    }

    // Nodes written within a bulk change are kept decoded (dirty_) and encoded once, when their
    // bytes are wanted: read back, partly overwritten, or written out with the held pages. A
    // leaf taking one entry after another then costs neither an encoding nor a copy of its
    // image per entry. A node lies in dirty_ or in held_, never in both.
    void noteWrite() {
        gIndexWrites.fetch_add(1, std::memory_order_relaxed);
        noted_ = false;
        wroteInChange_ = true;
    }

    void putDirty(const Node& n, const KeyFormat& f, int bytes) {
        noteWrite();
        eraseKnown(interior_, n.offset);
        eraseKnown(leaves_, n.offset);
        held_.erase(n.offset);
        auto& d = dirty_[n.offset];
        d.node = n;
        d.length = f.length;
        d.pad = f.pad;
        d.bytes = n.leaf ? bytes : -1;
        d.maxRecno = 0;
        if (d.bytes >= 0) {
            for (const std::uint32_t r : n.recnos) d.maxRecno = std::max(d.maxRecno, r);
        }
        fileSize_ = std::max(fileSize_, std::uint64_t{n.offset} + kNodeSize);
        // A decoded node takes up to ten times its page: past a few thousand they go to held_
        // as pages, which reach the file once those are many.
        if (dirty_.size() >= kMaxDirtyNodes) {
            while (!dirty_.empty()) encodeDirty(dirty_.begin());
        }
        if (held_.size() + dirty_.size() >= kMaxHeldPages) writeHeld();
    }

    // The dirty nodes among the pages [offset, offset + len) go to held_ as their bytes.
    void encodeDirty(std::uint64_t offset, std::size_t len) {
        if (dirty_.empty() || len == 0) return;
        for (std::uint64_t page = offset / kNodeSize * kNodeSize; page < offset + len;
             page += kNodeSize) {
            const auto it = dirty_.find(static_cast<std::uint32_t>(page));
            if (it != dirty_.end()) encodeDirty(it);
        }
    }

    void encodeDirty(std::unordered_map<std::uint32_t, KnownNode>::iterator it) {
        KnownNode d = std::move(it->second);
        dirty_.erase(it);
        ++knownGen_;
        const KeyFormat f{d.length, d.pad};
        std::array<char, kNodeSize> image{};
        if (!encodeNode(d.node, f, image.data())) throw std::logic_error("CDX node overflow");
        held_.insert_or_assign(d.node.offset, image);
        // A leaf is kept as written; an interior node as its image decodes.
        if (d.node.leaf) {
            keepNode(d.node, f, std::string_view(image.data(), kNodeSize), true);
        } else {
            keepNode(decodeNode(image.data(), d.node.offset, f), f, {}, true);
        }
    }

    void writeHeld() {
        while (!dirty_.empty()) encodeDirty(dirty_.begin());
        std::string run;
        std::uint64_t runStart = 0;
        const auto flush = [&] {
            if (run.empty()) return;
            if (const int err = writeAllAt(fd_, run, runStart); err != 0) {
                ioError("Ошибка записи в индексный файл ", err);
            }
            diskSize_ = std::max<std::uint64_t>(diskSize_, runStart + run.size());
            run.clear();
        };
        for (const auto& [page, bytes] : held_) {
            if (!run.empty() && runStart + run.size() != page) flush();
            if (run.empty()) runStart = page;
            run.append(bytes.data(), bytes.size());
        }
        flush();
        held_.clear();
    }

    bool holding() const { return holding_ && changeDepth_ > 0; }

    void noteFileState(std::uint64_t size, const timespec& modified) {
        noted_ = true;
        notedSize_ = size;
        notedTime_ = modified;
    }

    void forgetFileState() { noted_ = false; }

    void writeAt(std::uint64_t offset, const char* buf, std::size_t len) {
        // A node kept decoded goes to held_ first, then what is known of it is dropped.
        encodeDirty(offset, len);
        forgetNodes(offset, len);
        store(offset, buf, len);
    }

    // writeAt for the bytes of a node kept as known, which the caller has changed as the write
    // changes the file.
    void writeKept(std::uint64_t offset, const char* buf, std::size_t len) {
        encodeDirty(offset, len);
        store(offset, buf, len);
    }

    void store(std::uint64_t offset, const char* buf, std::size_t len) {
        gIndexWrites.fetch_add(1, std::memory_order_relaxed);
        noted_ = false;
        wroteInChange_ = true;
        if (holding_) {
            hold(offset, buf, len);
        } else if (!storeMapped(offset, buf, len)) {
            if (const int err = writeAllAt(fd_, std::string_view(buf, len), offset); err != 0) {
                ioError("Ошибка записи в индексный файл ", err);
            }
            diskSize_ = std::max(diskSize_, offset + len);
        }
        fileSize_ = std::max(fileSize_, offset + len);
    }

    // ---- the file's view ----
    //
    // Where views of the file are coherent with every program's reads and writes (see
    // viewsCoherent), a writer stores its writes into a writable shared view of the file instead
    // of a pwrite each: the store is in the page cache at once, seen by every reader of the file
    // and kept when the process dies right after it, as a write is, and the stores of a change
    // reach it in the order they are made (the mark first, the nodes, then the header that
    // clears the mark), as its writes would. Only bytes within the file as it is on disk are
    // stored into: a node beyond its end goes by a write, which extends the file. Reads within
    // it come from the view once there is one.

    bool storeMapped(std::uint64_t offset, const char* buf, std::size_t len) {
        const std::uint64_t end = offset + len;
        if (end > diskSize_ || !viewCovers(end)) return false;
        // Every store before (the mark above all) is made before these, and these before any
        // after them (the header that clears it).
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(view_.writableData() + offset, buf, len);
        std::atomic_thread_fence(std::memory_order_release);
        if (!view_.faulted()) [[likely]] {
            return true;
        }
        // The file was cut short under the view: what was stored may not have reached it, and
        // a write tells how it stands.
        view_.unmap();
        return false;
    }

    bool loadMapped(std::uint64_t offset, char* buf, std::size_t len) {
        const std::uint64_t end = offset + len;
        if (end > diskSize_ || end > view_.length() || !view_.mapped()) return false;
        std::memcpy(buf, view_.data() + offset, len);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!view_.faulted()) [[likely]] {
            return true;
        }
        view_.unmap();
        return false;
    }

    // Whether the view (mapped now if need be) reaches `end`. It is mapped with room for the
    // file to grow, so that a file growing node by node is mapped again only now and then.
    bool viewCovers(std::uint64_t end) {
        if (end <= view_.length()) return true;
        if (noView_ || !writable_) return false;
        if (!viewChecked_) {
            viewChecked_ = true;
            noView_ = !viewsCoherent(fd_);
            if (noView_) return false;
        }
        const std::uint64_t want = std::max(end, diskSize_);
        const std::uint64_t room =
            std::min<std::uint64_t>(want + want / 2 + kViewGrowth, kMaxFileSize + kNodeSize);
        if (!view_.map(fd_, static_cast<std::size_t>(room), MappedView::Access::ReadWrite)) {
            noView_ = true;
            return false;
        }
        return true;
    }

    bool isNode(std::uint32_t offset) const {
        return offset % kNodeSize == 0 && offset >= kHeaderSize &&
               std::uint64_t{offset} + kNodeSize <= fileSize_;
    }

    void checkNode(std::uint32_t offset) const {
        if (!isNode(offset)) throw Corrupt{"node offset"};
    }

    void readImage(std::uint32_t offset, std::string& image) {
        checkNode(offset);
        image.resize(kNodeSize);
        readAt(offset, image.data(), kNodeSize);
    }

    // The node's bytes as they are now; false when it cannot be read whole.
    bool tryReadImage(std::uint32_t offset, std::string& image) {
        image.resize(kNodeSize);
        if (offset % kNodeSize != 0 || offset < kHeaderSize) return false;
        try {
            return readHeld(offset, image.data(), kNodeSize);
        } catch (const Error&) {
            return false;
        }
    }

    Node readNode(std::uint32_t offset, const KeyFormat& f) {
        Node n;
        readNodeInto(offset, f, n);
        return n;
    }

    // readNode into `out`, whose buffers a node known is copied into.
    void readNodeInto(std::uint32_t offset, const KeyFormat& f, Node& out) {
        if (const Node* known = knownNode(offset, f)) {
            out = *known;
            return;
        }
        char image[kNodeSize];
        readAt(offset, image, kNodeSize);
        out = decodeNode(image, offset, f);
        keepNode(out, f, std::string_view(image, kNodeSize));
    }

    // A node to read into, with the buffers of one read before (see descend).
    Node spareNode() {
        if (spare_.empty()) return Node{};
        Node n = std::move(spare_.back());
        spare_.pop_back();
        return n;
    }

    // `bytes`: the leaf's leafBytes when known (-1 otherwise).
    bool tryWriteNode(const Node& n, const KeyFormat& f, int bytes = -1) {
        if (holding()) {
            if (n.leaf) {
                if (bytes < 0) bytes = leafBytes(n.keys, n.recnos, 0, n.count(), f);
                if (bytes > kLeafRoom) return false;
            } else if (n.count() > static_cast<std::size_t>(interiorCapacity(f.length))) {
                return false;
            }
            putDirty(n, f, bytes);
            return true;
        }
        if (n.leaf && bytes > kLeafRoom) return false;  // known not to fit: no encoding tried
        char image[kNodeSize];
        if (!encodeNode(n, f, image)) return false;
        // The leaf as known before: its buffers take the leaf as written.
        auto before = n.leaf ? leaves_.extract(n.offset) : decltype(leaves_)::node_type();
        if (!before.empty()) ++knownGen_;
        writeAt(n.offset, image, kNodeSize);
        // A leaf is kept as written; an interior node as its image decodes.
        if (stampValid_) {
            if (n.leaf && !before.empty() && leaves_.size() < kMaxKnownLeaves) {
                KnownNode& k = before.mapped();
                k.node = n;
                k.length = f.length;
                k.image.assign(image, kNodeSize);
                k.exact = true;
                eraseKnown(interior_, n.offset);
                leaves_.insert(std::move(before));
            } else if (n.leaf) {
                keepNode(n, f, std::string_view(image, kNodeSize), true);
            } else {
                keepNode(decodeNode(image, n.offset, f), f, {}, true);
            }
        }
        return true;
    }

    // ---- nodes kept between operations ----
    //
    // Every key operation passes through the interior nodes from the root, and a change of a
    // tag reads and writes the leaf it changes: the nodes read and written are kept while the
    // file is unchanged (see beginRead; another program's change changes its header or at least
    // its time), so that rows added one after another read nothing of the trees again. Cursors
    // keep their own copy of the leaf they stand in and check it against the file.

    // The node at `offset` as known, or nullptr (the offset checked either way).
    const Node* knownNode(std::uint32_t offset, const KeyFormat& f) {
        const KnownNode* k = known(offset, f);
        return k != nullptr ? &k->node : nullptr;
    }

    const KnownNode* known(std::uint32_t offset, const KeyFormat& f) {
        bool dirty = false;
        const KnownNode* k = lookup(offset, dirty);
        return k != nullptr && k->length == f.length ? k : nullptr;
    }

    // The node at `offset` as known (written and not yet encoded when `dirty`), or nullptr;
    // whatever its key length. The last nodes found are found again without a look at the
    // maps: each operation passes the same root and interior nodes.
    KnownNode* lookup(std::uint32_t offset, bool& dirty) {
        checkNode(offset);
        Recent& r = recent_[(offset / kNodeSize) % recent_.size()];
        if (r.node != nullptr && r.offset == offset && r.gen == knownGen_) {
            dirty = r.dirty;
            return r.node;
        }
        for (auto* known : {&dirty_, &interior_, &leaves_}) {
            const auto it = known->find(offset);
            if (it != known->end()) {
                dirty = known == &dirty_;
                r = Recent{offset, knownGen_, &it->second, dirty};
                return &it->second;
            }
        }
        return nullptr;
    }

    // Drops an entry of a map of nodes (the pointers lookup keeps go with it).
    void eraseKnown(std::unordered_map<std::uint32_t, KnownNode>& map, std::uint32_t offset) {
        if (map.erase(offset) > 0) ++knownGen_;
    }

    void clearKnown(std::unordered_map<std::uint32_t, KnownNode>& map) {
        if (map.empty()) return;
        map.clear();
        ++knownGen_;
    }

    // The leaf at `offset` as known, with its bytes, or nullptr.
    const KnownNode* knownLeaf(std::uint32_t offset, const KeyFormat& f) {
        const KnownNode* k = known(offset, f);
        return k != nullptr && k->node.leaf && !k->image.empty() ? k : nullptr;
    }

    // The interior node at `offset` as known, or nullptr.
    const Node* knownInterior(std::uint32_t offset, const KeyFormat& f) {
        const Node* n = knownNode(offset, f);
        return n != nullptr && !n->leaf ? n : nullptr;
    }

    // Leaves are many: a few thousand are kept (those rows being added go to, those seeks
    // land in), with their bytes for the cursors that stand in them, apart from the interior
    // nodes so that they do not push those out.
    // `exact`: the node was written as encodeNode makes it (see KnownNode::exact).
    void keepNode(const Node& n, const KeyFormat& f, std::string_view image = {},
                  bool exact = false) {
        if (!stampValid_) return;
        auto& known = n.leaf ? leaves_ : interior_;
        if (known.size() >= (n.leaf ? kMaxKnownLeaves : kMaxKnownNodes)) clearKnown(known);
        eraseKnown(n.leaf ? interior_ : leaves_, n.offset);
        KnownNode k{n, f.length, n.leaf ? std::string(image) : std::string()};
        k.exact = exact;
        known.insert_or_assign(n.offset, std::move(k));
    }

    void keepInterior(const Node& n, const KeyFormat& f) {
        if (!n.leaf) keepNode(n, f);
    }

    void forgetNodes(std::uint64_t offset, std::size_t len) {
        if ((interior_.empty() && leaves_.empty()) || len == 0) return;
        if (len > 64 * kNodeSize) {
            clearKnown(interior_);
            clearKnown(leaves_);
            return;
        }
        for (std::uint64_t at = offset / kNodeSize * kNodeSize; at < offset + len;
             at += kNodeSize) {
            eraseKnown(interior_, static_cast<std::uint32_t>(at));
            eraseKnown(leaves_, static_cast<std::uint32_t>(at));
        }
    }

    void writeNode(const Node& n, const KeyFormat& f, int bytes = -1) {
        if (!tryWriteNode(n, f, bytes)) throw std::logic_error("CDX node overflow");
    }

    // Sets a node's left or right neighbour in place (one small write, whatever the node holds).
    void patchSibling(std::uint32_t node, bool right, std::uint32_t value) {
        checkNode(node);
        char b[4];
        putLe32(b, value);
        writeAt(node + (right ? 8u : 4u), b, 4);
    }

    // ---- the file header: directory root, free list, change counter, change mark ----

    // Inside a change of this program (see beginChange) the header as kept in memory is the
    // file's: nobody else writes meanwhile, and the free list and counter are saved at its end.
    void beginRead() {
        if (changeDepth_ > 0) return;
        const std::uint64_t writes = gIndexWrites.load(std::memory_order_relaxed);
        refreshSize();
        if (fileSize_ < kHeaderSize + kNodeSize) throw Corrupt{"file too short"};
        char image[kHeaderSize];
        readAt(0, image, kHeaderSize);
        // The directory and tag headers read before stay good while the file header (its change
        // counter above all), the size and the modification time are as they were then.
        if (!stampValid_ || std::memcmp(image, stampHeader_, kHeaderSize) != 0 ||
            stampSize_ != fileSize_ || !sameTime(stampTime_, mtime_)) {
            forgetTags();
            std::memcpy(stampHeader_, image, kHeaderSize);
            stampSize_ = fileSize_;
            stampTime_ = mtime_;
            stampValid_ = true;
        }
        const IndexHeader h = decodeHeader(image);
        constexpr std::uint8_t kCompound = kOptionCompact | kOptionCompound;
        if (h.keyLength != kTagNameLength || (h.options & kCompound) != kCompound) {
            throw Corrupt{"file header"};
        }
        checkNode(h.root);
        dirRoot_ = h.root;
        version_ = h.version;
        markedOnDisk_ =
            std::memcmp(image + kChangeMarkOffset, kChangeMark.data(), kChangeMark.size()) == 0;
        verifiedAt_ = std::chrono::steady_clock::now();
        verifiedWrites_ = markedOnDisk_ ? ~std::uint64_t{0} : writes;
        // A free list that does not lead to nodes is dropped rather than trusted: its nodes
        // stay unused, which costs space but never a node in use.
        freeHead_ = isNode(h.freeList) ? h.freeList : kNone;
    }

    // What is known of the file is the file: the last look at its header (see beginRead) found
    // it unmarked and as known, less than kLeafTrust ago, and this process has written no index
    // since. A reader that holds no lock may then take what is known (never a node read now) as
    // a consistent picture of the file: another process's change shows from the next look on,
    // as it does for a step in a trusted leaf.
    bool trusted() const {
        return stampValid_ && changeDepth_ == 0 && !markedOnDisk_ &&
               verifiedWrites_ == gIndexWrites.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() - verifiedAt_ < kLeafTrust;
    }

    // The named tag as known (upper-case name), or nullptr: nothing is read.
    const TagRef* knownRef(const std::string& name) const {
        const auto it = refs_.find(name);
        return it == refs_.end() ? nullptr : &it->second;
    }

    void beginWrite() {
        if (!writable_) {
            throw Error("Индексный файл " + name_ + " открыт только для чтения");
        }
        beginRead();
        taken_.clear();
    }

    // Counts the change, so that programs that keep nodes in memory read them again; the count
    // is saved with the free list when the change ends.
    void endWrite() { ++version_; }

    // ---- changes: the mark in the file header ----
    //
    // Every write happens inside a change. Its start writes the mark into the file header, its
    // end saves the free list and the change counter and clears the mark in one write. A file
    // found marked while no change of this object is under way was left midway by a writer that
    // died: its trees are not used (Corrupt) until a rebuild replaces the file. Only the tag
    // list may still be read, so that the rebuild knows the tags.

    // A bulk change holds its node writes back (see hold) until it ends.
    void beginChange(bool bulk = false) {
        if (changeDepth_ > 0) {
            ++changeDepth_;
            return;
        }
        if (!writable_) {
            throw Error("Индексный файл " + name_ + " открыт только для чтения");
        }
        beginRead();
        if (markedOnDisk_) throw Corrupt{"a change was cut short"};
        writeAt(kChangeMarkOffset, kChangeMark.data(), kChangeMark.size());
        std::memcpy(stampHeader_ + kChangeMarkOffset, kChangeMark.data(), kChangeMark.size());
        markedOnDisk_ = true;
        changeDepth_ = 1;
        wroteInChange_ = false;
        holding_ = bulk;
    }

    void endChange() {
        if (changeDepth_ == 0 || --changeDepth_ > 0) return;
        if (holding_) {
            // Every node before the header that clears the mark.
            try {
                writeHeld();
            } catch (...) {
                ++changeDepth_;
                throw;
            }
            holding_ = false;
        }
        // The directory and tag headers known stay good when the change left them alone.
        char* h = stampHeader_;
        putLe32(h + kFreeListOffset, freeHead_);
        putBe32(h + kFreeListOffset + 4, version_);
        std::memset(h + kChangeMarkOffset, 0, kChangeMark.size());
        writeAt(kFreeListOffset, h + kFreeListOffset,
                kChangeMarkOffset + kChangeMark.size() - kFreeListOffset);
        markedOnDisk_ = false;
        // The change is complete now: it raises only while its mark stays. What this object
        // knows of the file is checked afresh by the next operation when the file cannot be
        // looked at now.
        try {
            refreshSize();
            stampSize_ = fileSize_;
            stampTime_ = mtime_;
        } catch (...) {
            forgetTags();
        }
    }

    // The change failed midway: the mark stays in the file, and what this object knows of the
    // file is dropped.
    void abandonChange() noexcept {
        changeDepth_ = 0;
        holding_ = false;
        held_.clear();
        clearKnown(dirty_);
        forgetTags();
    }

    // A call that failed before it wrote anything (a request refused) leaves the file as it was,
    // unless it was part of a longer change.
    void abandonCall() noexcept {
        if (changeDepth_ == 1 && !wroteInChange_) {
            try {
                endChange();
                return;
            } catch (...) {
                // the mark stays
            }
        }
        abandonChange();
    }

    bool interruptedByOther() const { return markedOnDisk_ && changeDepth_ == 0; }

    // ---- the table's state, beside the mark (after beginRead, or inside a change) ----

    std::optional<CdxTableStamp> tableStamp() const {
        const char* p = stampHeader_ + kTableStampOffset;
        if (std::memcmp(p, kTableStampTag.data(), kTableStampTag.size()) != 0) return std::nullopt;
        CdxTableStamp s;
        s.recordCount = getLe32(p + 4);
        s.fileSize = getLe32(p + 8) | (std::uint64_t{getLe32(p + 12)} << 32);
        s.modifiedNs =
            static_cast<std::int64_t>(getLe32(p + 16) | (std::uint64_t{getLe32(p + 20)} << 32));
        return s;
    }

    // Inside a change: saved by its end.
    void putTableStamp(const CdxTableStamp& s) {
        char* p = stampHeader_ + kTableStampOffset;
        std::memcpy(p, kTableStampTag.data(), kTableStampTag.size());
        putLe32(p + 4, s.recordCount);
        putLe32(p + 8, static_cast<std::uint32_t>(s.fileSize));
        putLe32(p + 12, static_cast<std::uint32_t>(s.fileSize >> 32));
        const auto ns = static_cast<std::uint64_t>(s.modifiedNs);
        putLe32(p + 16, static_cast<std::uint32_t>(ns));
        putLe32(p + 20, static_cast<std::uint32_t>(ns >> 32));
        wroteInChange_ = true;
    }

    bool inChange() const { return changeDepth_ > 0; }

    // Drops the directory and tag headers known (the file changed, or an operation failed
    // midway).
    void forgetTags() {
        stampValid_ = false;
        dirKnown_ = false;
        dir_.clear();
        refs_.clear();
        clearKnown(interior_);
        clearKnown(leaves_);
    }

    void saveState() {
        char b[8];
        putLe32(b, freeHead_);
        putBe32(b + 4, version_);
        writeAt(kFreeListOffset, b, sizeof b);
    }

    // ---- free nodes ----

    // Nodes from the free list first, then from the end of the file. The file header is saved
    // before anything is written into a node taken from the list: if the process dies between,
    // the node is lost to the list, never on it while in use.
    std::vector<std::uint32_t> allocate(std::size_t count) {
        std::vector<std::uint32_t> out;
        out.reserve(count);
        bool took = false;
        std::string image;
        while (out.size() < count && freeHead_ != kNone) {
            const std::uint32_t node = freeHead_;
            std::uint32_t next = kNone;
            if (isNode(node) && !taken_.count(node) && tryReadImage(node, image) &&
                std::all_of(image.begin() + 4, image.end(), [](char c) { return c == '\0'; })) {
                next = getLe32(image.data());
            } else {
                freeHead_ = kNone;  // not a node this program freed: give up the list
                break;
            }
            taken_.insert(node);
            out.push_back(node);
            freeHead_ = isNode(next) ? next : kNone;
            took = true;
        }
        if (took) saveState();
        while (out.size() < count) out.push_back(allocateAtEnd(kNodeSize));
        return out;
    }

    std::uint32_t allocateAtEnd(std::uint32_t bytes) {
        const std::uint64_t at = (fileSize_ + kNodeSize - 1) / kNodeSize * kNodeSize;
        if (at + bytes > kMaxFileSize) {
            throw Error("Индексный файл " + name_ + " слишком велик");
        }
        fileSize_ = at + bytes;
        return static_cast<std::uint32_t>(at);
    }

    // A free node holds the next free node in its first four bytes and zeros after them.
    void release(std::uint32_t node) {
        char image[kNodeSize] = {};
        putLe32(image, freeHead_);
        writeAt(node, image, kNodeSize);
        freeHead_ = node;
        taken_.erase(node);
    }

    // ---- trees ----

    // Root-to-leaf path to the first entry for which `before(node, i)` is false (the leaf index
    // may be one past its last entry). An interior node's keys are the greatest entries below
    // them, so the first key not before the target leads to it; past the last key, the last.
    // The path is the engine's, made of the buffers of the path before, so that an operation
    // copies the nodes it passes through without allocating (one operation at a time uses it).
    template <class Before>
    Path& descend(const Tree& t, Before before) {
        Path& path = treePath_;
        for (Step& s : path) {
            if (spare_.size() < kMaxDepth) spare_.push_back(std::move(s.node));
        }
        path.clear();
        std::uint32_t offset = t.root;
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            Node n = spareNode();
            readNodeInto(offset, t.format, n);
            std::size_t lo = 0;
            std::size_t hi = n.count();
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (before(n, mid)) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
            if (n.leaf) {
                path.push_back({std::move(n), lo});
                return path;
            }
            if (lo == n.count()) --lo;
            offset = n.children[lo];
            path.push_back({std::move(n), lo});
        }
        throw Corrupt{"tree too deep"};
    }

    Path& descendTo(const Tree& t, std::string_view key, std::uint32_t recno) {
        const int len = t.format.length;
        return descend(t, [&](const Node& n, std::size_t i) {
            return compareEntry(n.keys.data() + i * static_cast<std::size_t>(len), n.recnos[i], key,
                                recno, t.descending) < 0;
        });
    }

    // The first entry of `n` not before (key, recno) in the tree's order (count() when none).
    static std::size_t entryAt(const Node& n, const Tree& t, std::string_view key,
                               std::uint32_t recno) {
        const auto len = static_cast<std::size_t>(t.format.length);
        std::size_t lo = 0;
        std::size_t hi = n.count();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (compareEntry(n.keys.data() + mid * len, n.recnos[mid], key, recno, t.descending) <
                0) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    static bool holds(const Step& s, int len, std::string_view key, std::uint32_t recno) {
        return s.index < s.node.count() &&
               comparePair(s.node.key(s.index, len), s.node.recnos[s.index], key, recno) == 0;
    }

    void insert(const Tree& t, std::string_view key, std::uint32_t recno) {
        if (insertInPlace(t, key, recno) || insertPatched(t, key, recno)) return;
        Path& path = descendTo(t, key, recno);
        if (holds(path.back(), t.format.length, key, recno)) return;
        toLeftNeighbourEnd(t, path);
        Step& s = path.back();
        if (!dirty_.empty()) {
            const auto it = dirty_.find(s.node.offset);
            if (it != dirty_.end() && it->second.bytes >= 0) {
                s.bytes = leafBytesAfterInsert(s.node, it->second.bytes, it->second.maxRecno,
                                               s.index, key, recno, t.format);
            }
        } else if (const KnownNode* k = knownLeaf(s.node.offset, t.format)) {
            if (const int bytes = exactLeafBytes(*k); bytes >= 0) {
                std::uint32_t greatest = 0;
                for (const std::uint32_t r : s.node.recnos) greatest = std::max(greatest, r);
                s.bytes =
                    leafBytesAfterInsert(s.node, bytes, greatest, s.index, key, recno, t.format);
            }
        }
        s.node.insert(s.index, key, recno, 0);
        s.inserted = s.index;
        settle(t, path, path.size() - 1);
    }

    // Within a bulk change most entries go into a leaf that has room for them: the entry is put
    // into the leaf as kept in dirty_, no node copied on the way down or back. False, with
    // nothing changed, when the general way must take it: a node on the way not known, a leaf
    // not yet written in this change or without the room, an entry for the left neighbour's end.
    bool insertInPlace(const Tree& t, std::string_view key, std::uint32_t recno) {
        if (!holding() || dirty_.empty()) return false;
        const int len = t.format.length;
        std::array<std::pair<std::uint32_t, std::size_t>, kMaxDepth> up;  // node, index
        int depth = 0;
        std::uint32_t offset = t.root;
        std::size_t i = 0;
        KnownNode* k = nullptr;
        bool dirty = false;
        for (;;) {
            k = lookup(offset, dirty);
            if (k == nullptr || k->length != len || k->node.count() == 0) return false;
            const Node& n = k->node;
            std::size_t lo = entryAt(n, t, key, recno);
            if (n.leaf) {
                i = lo;
                break;
            }
            if (depth + 1 >= kMaxDepth) return false;
            if (lo == n.count()) --lo;
            up[static_cast<std::size_t>(depth++)] = {offset, lo};
            offset = n.children[lo];
        }
        if (i < k->node.count() &&
            comparePair(k->node.key(i, len), k->node.recnos[i], key, recno) == 0) {
            return true;
        }
        if (i == 0 && depth > 0 && up[static_cast<std::size_t>(depth - 1)].second > 0) {
            // The entry goes after the last one of the leaf before (see toLeftNeighbourEnd).
            auto& [parentAt, index] = up[static_cast<std::size_t>(depth - 1)];
            bool parentDirty = false;
            const KnownNode* parent = lookup(parentAt, parentDirty);
            if (parent == nullptr) return false;
            k = lookup(parent->node.children[index - 1], dirty);
            if (k == nullptr || k->length != len || !k->node.leaf || k->node.count() == 0) {
                return false;
            }
            --index;
            i = k->node.count();
        }
        if (!dirty || k->bytes < 0) return false;
        Node& leaf = k->node;
        const int bytes =
            leafBytesAfterInsert(leaf, k->bytes, k->maxRecno, i, key, recno, t.format);
        if (bytes > kLeafRoom) return false;
        leaf.insert(i, key, recno, 0);
        k->bytes = bytes;
        k->maxRecno = std::max(k->maxRecno, recno);
        noteWrite();
        if (i + 1 != leaf.count()) return true;
        // The new entry is the leaf's greatest: it goes up as raiseGreatest takes it.
        for (int level = depth - 1; level >= 0; --level) {
            const auto [at, index] = up[static_cast<std::size_t>(level)];
            std::size_t count = 0;
            KnownNode* p = lookup(at, dirty);
            if (p != nullptr && dirty) {
                Node& parent = p->node;
                if (comparePair(parent.key(index, len), parent.recnos[index], key, recno) == 0) {
                    return true;
                }
                parent.set(index, key, recno);
                noteWrite();
                count = parent.count();
            } else {
                Node parent = readNode(at, t.format);
                if (comparePair(parent.key(index, len), parent.recnos[index], key, recno) == 0) {
                    return true;
                }
                parent.set(index, key, recno);
                count = parent.count();
                putDirty(parent, t.format, -1);
            }
            if (index + 1 != count) return true;
        }
        return true;
    }

    // Outside a bulk change most entries go into a leaf that has room for them and keeps the
    // width of its entries: the leaf's bytes as kept are changed where the entry goes and
    // written, no node encoded or copied, and a new greatest entry goes up into the parents'
    // bytes the same way. The file gets the bytes the general way writes, in the same order.
    // False, with nothing changed, when the general way must take it: a node on the way not
    // known or not known to be as encodeNode makes it, a leaf without the room or that needs
    // wider entries.
    bool insertPatched(const Tree& t, std::string_view key, std::uint32_t recno) {
        if (holding() || !nodePatchesAllowed()) return false;
        const int len = t.format.length;
        std::array<std::pair<KnownNode*, std::size_t>, kMaxDepth> up;  // node, index
        int depth = 0;
        std::uint32_t offset = t.root;
        std::size_t i = 0;
        KnownNode* k = nullptr;
        // A node read on the way may push the nodes known before out (see keepNode), those in
        // `up` among them: the general way takes the entry then.
        const std::uint64_t gen = knownGen_;
        for (;;) {
            k = exactNode(offset, t.format);
            if (k == nullptr || knownGen_ != gen) return false;
            const Node& n = k->node;
            std::size_t lo = entryAt(n, t, key, recno);
            if (n.leaf) {
                i = lo;
                break;
            }
            if (n.count() == 0 || depth + 1 >= kMaxDepth) return false;
            if (lo == n.count()) --lo;
            up[static_cast<std::size_t>(depth++)] = {k, lo};
            offset = n.children[lo];
        }
        if (i < k->node.count() &&
            comparePair(k->node.key(i, len), k->node.recnos[i], key, recno) == 0) {
            return true;
        }
        if (i == 0 && depth > 0 && up[static_cast<std::size_t>(depth - 1)].second > 0) {
            // The entry goes after the last one of the leaf before (see toLeftNeighbourEnd).
            auto& [parent, index] = up[static_cast<std::size_t>(depth - 1)];
            k = exactNode(parent->node.children[index - 1], t.format);
            if (k == nullptr || knownGen_ != gen || !k->node.leaf || k->node.count() == 0) {
                return false;
            }
            --index;
            i = k->node.count();
        }
        Node& leaf = k->node;
        if (k->image.size() != kNodeSize) return false;
        if (!insertIntoLeafImage(k->image.data(), leaf, i, key, recno, t.format)) return false;
        leaf.insert(i, key, recno, 0);
        writeKept(leaf.offset, k->image.data(), kNodeSize);
        if (i + 1 != leaf.count()) return true;
        // The new entry is the leaf's greatest: it goes up as raiseGreatest takes it.
        for (int level = depth - 1; level >= 0; --level) {
            const auto [p, index] = up[static_cast<std::size_t>(level)];
            Node& parent = p->node;
            if (comparePair(parent.key(index, len), parent.recnos[index], key, recno) == 0) {
                return true;
            }
            parent.set(index, key, recno);
            writeInteriorEntry(parent, index, len);
            if (index + 1 != parent.count()) return true;
        }
        return true;
    }

    // The node at `offset` as known (read now when it is not), when the file holds exactly what
    // encodeNode makes of it (see KnownNode::exact); nullptr otherwise, or when nodes are not
    // kept now. A node another program wrote is compared with its encoding once.
    KnownNode* exactNode(std::uint32_t offset, const KeyFormat& f) {
        bool dirty = false;
        KnownNode* k = lookup(offset, dirty);
        if (k == nullptr) {
            if (!stampValid_) return nullptr;
            char image[kNodeSize];
            readAt(offset, image, kNodeSize);
            keepNode(decodeNode(image, offset, f), f, std::string_view(image, kNodeSize));
            k = lookup(offset, dirty);
        }
        if (k == nullptr || dirty || k->length != f.length) return nullptr;
        if (!k->exact) {
            char mine[kNodeSize];
            if (!encodeNode(k->node, f, mine)) return nullptr;
            char file[kNodeSize];
            const char* bytes = k->image.data();
            if (k->image.size() != kNodeSize) {
                readAt(offset, file, kNodeSize);
                bytes = file;
            }
            if (std::memcmp(mine, bytes, kNodeSize) != 0) return nullptr;
            k->exact = true;
        }
        return k;
    }

    // leafBytes of a leaf known exactly, from its free bytes (-1 when not known so): encodeNode
    // leaves between the entries and the keys just what they do not take of the room.
    int exactLeafBytes(const KnownNode& k) const {
        if (!k.exact || !k.node.leaf || k.image.size() != kNodeSize || !nodePatchesAllowed()) {
            return -1;
        }
        const auto* u = reinterpret_cast<const unsigned char*>(k.image.data());
        return kLeafRoom - (u[12] | (u[13] << 8));
    }

    // Writes the key and record number of entry i of an interior node known exactly, as they
    // are in `n`.
    void writeInteriorEntry(const Node& n, std::size_t i, int len) {
        char bytes[kMaxKeyLength + 4];
        std::memcpy(bytes, n.keys.data() + i * static_cast<std::size_t>(len),
                    static_cast<std::size_t>(len));
        putBe32(bytes + len, n.recnos[i]);
        writeKept(n.offset + interiorEntryAt(i, len), bytes, static_cast<std::size_t>(len) + 4);
    }

    // raiseGreatest's change of entry i of `parent`, a node of the path, when the node known at
    // its place is the same node as written exactly: the entry's key and record number alone
    // are written. False, with the file unchanged, otherwise.
    bool patchInterior(const Node& parent, std::size_t i, const KeyFormat& f) {
        if (holding() || !nodePatchesAllowed()) return false;
        KnownNode* k = exactNode(parent.offset, f);
        if (k == nullptr || k->node.leaf) return false;
        Node& n = k->node;
        if (n.count() != parent.count() || i >= n.count()) return false;
        n.set(i, parent.key(i, f.length), parent.recnos[i]);
        if (n.keys != parent.keys || n.recnos != parent.recnos || n.children != parent.children ||
            n.left != parent.left || n.right != parent.right || n.root != parent.root) {
            eraseKnown(interior_, parent.offset);
            return false;
        }
        writeInteriorEntry(n, i, f.length);
        return true;
    }

    // An entry that goes before the first entry of a leaf goes as well after the last entry of
    // the leaf before it: it is put there when that leaf has the same parent. Rows appended
    // with a key that others have already (a date, a state, a name) then fill the leaf where
    // their key's run ends, instead of starting the next leaf again and again.
    void toLeftNeighbourEnd(const Tree& t, Path& path) {
        if (path.size() < 2 || path.back().index != 0) return;
        Step& parent = path[path.size() - 2];
        if (parent.index == 0) return;
        const std::uint32_t leftAt = parent.node.children[parent.index - 1];
        if (const Node* known = knownNode(leftAt, t.format)) {
            if (!known->leaf || known->count() == 0) return;
        }
        Node left = spareNode();
        readNodeInto(leftAt, t.format, left);
        if (!left.leaf || left.count() == 0) {
            spare_.push_back(std::move(left));
            return;
        }
        spare_.push_back(std::move(path.back().node));
        --parent.index;
        const std::size_t end = left.count();
        path.back() = Step{std::move(left), end};
    }

    bool remove(const Tree& t, std::string_view key, std::uint32_t recno) {
        Path& path = descendTo(t, key, recno);
        Step& s = path.back();
        if (!holds(s, t.format.length, key, recno)) return false;
        s.node.erase(s.index, t.format.length);
        settle(t, path, path.size() - 1);
        collapseRoot(t);
        return true;
    }

    // Gives an entry a new record number in place (the directory's tag header offsets).
    bool renumber(const Tree& t, std::string_view key, std::uint32_t recno, std::uint32_t to) {
        Path& path = descendTo(t, key, recno);
        Step& s = path.back();
        if (!holds(s, t.format.length, key, recno)) return false;
        s.node.recnos[s.index] = to;
        settle(t, path, path.size() - 1);
        return true;
    }

    // Writes the changed node at path[level] and whatever that change implies above it: a node
    // that no longer fits splits, an emptied one leaves the tree, a new greatest entry goes up.
    void settle(const Tree& t, Path& path, std::size_t level) {
        Node& n = path[level].node;
        if (n.count() == 0 && level > 0) {
            unlink(t, path, level);
            return;
        }
        if (!tryWriteNode(n, t.format, std::exchange(path[level].bytes, -1))) {
            if (!shiftToNeighbour(t, path, level)) split(t, path, level);
            return;
        }
        raiseGreatest(t, path, level);
    }

    // A leaf that no longer fits gives the entries it cannot hold to a neighbour under the same
    // parent that has room for them, rather than split: leaves grown by inserts in random key
    // order then stay about three quarters full instead of two thirds. False, with nothing
    // written, when neither neighbour has the room.
    bool shiftToNeighbour(const Tree& t, Path& path, std::size_t level) {
        Node& n = path[level].node;
        if (level == 0 || !n.leaf) return false;
        Step& up = path[level - 1];
        const int len = t.format.length;
        const std::size_t count = n.count();
        const LeafMeasure measure = measureLeaf(n, path[level].inserted, t.format);
        const auto fitting = [&](std::size_t from, std::size_t to) {
            return measure.bytes(from, to) <= kLeafRoom;
        };
        const auto keep = [&](std::size_t from, std::size_t to) {
            Node part = n.slice(from, to, len);
            part.offset = n.offset;
            part.left = n.left;
            part.right = n.right;
            return part;
        };
        // A neighbour as known (no copy), and its measures: the bytes of the leaf it becomes
        // with entries moved in follow from them and from the part moved, without building
        // that leaf first.
        Node read;
        struct Side {
            std::size_t count = 0;
            int stored = 0;
            std::uint32_t maxRecno = 0;
        };
        const auto neighbour = [&](std::uint32_t at, Side& side) -> const Node& {
            bool dirty = false;
            int bytes = -1;
            const Node* o = nullptr;
            if (const KnownNode* k = lookup(at, dirty); k != nullptr && k->length == len) {
                if (dirty && k->node.leaf) bytes = k->bytes;
                if (!dirty) bytes = exactLeafBytes(*k);
                o = &k->node;
            } else {
                readNodeInto(at, t.format, read);
                o = &read;
            }
            if (o->leaf) {
                side.count = o->count();
                for (const std::uint32_t r : o->recnos) side.maxRecno = std::max(side.maxRecno, r);
                if (bytes < 0) bytes = leafBytes(o->keys, o->recnos, 0, o->count(), t.format);
                side.stored = side.count == 0 ? 0
                                              : bytes - static_cast<int>(side.count) *
                                                            leafEntryBytes(side.maxRecno, len);
            }
            return *o;
        };
        const auto sharedBetween = [&](std::string_view prev, std::string_view key) {
            return sharedCount(prev, trailingCount(prev, t.format.pad), key,
                               trailingCount(key, t.format.pad));
        };
        // The last entries to the right neighbour: half of what the two hold together when it
        // takes them (so that the next inserts here fit without another move), else as many as
        // it takes (at least those that make this leaf fit): a neighbour with little room left
        // is filled, rather than given an entry or two at each insert here.
        if (up.index + 1 < up.node.count()) {
            Side side;
            const Node& right = neighbour(up.node.children[up.index + 1], side);
            const auto moveRight = [&](std::size_t k) {
                if (k == 0 || k >= count || !fitting(0, k)) return false;
                const int shared =
                    side.count == 0 ? 0 : sharedBetween(n.key(count - 1, len), right.key(0, len));
                const int bytes =
                    leafBytesJoined(count - k, measure.stored(k, count), measure.maxRecno(k, count),
                                    side.count, side.stored, side.maxRecno, shared, len);
                if (bytes > kLeafRoom) return false;
                Node merged = right;
                merged.keys.insert(0, n.keys, k * static_cast<std::size_t>(len),
                                   (count - k) * static_cast<std::size_t>(len));
                merged.recnos.insert(merged.recnos.begin(),
                                     n.recnos.begin() + static_cast<std::ptrdiff_t>(k),
                                     n.recnos.end());
                if (!tryWriteNode(merged, t.format, bytes)) return false;
                n = keep(0, k);
                writeNode(n, t.format, measure.bytes(0, k));
                up.node.set(up.index, n.key(k - 1, len), n.recnos.back());
                if (!patchInterior(up.node, up.index, t.format)) writeNode(up.node, t.format);
                return true;
            };
            std::size_t fewest = count - 1;
            while (fewest > count / 2 && !fitting(0, fewest)) --fewest;
            const std::size_t half = (count + right.count()) / 2;
            if (right.leaf) {
                if (half < fewest && moveRight(half)) return true;
                for (std::size_t k = half < fewest ? half + 1 : fewest; k <= fewest; ++k) {
                    if (moveRight(k)) return true;
                }
            }
        }
        // The first entries to the left neighbour, the same way.
        if (up.index > 0) {
            Side side;
            const Node& left = neighbour(up.node.children[up.index - 1], side);
            const auto moveLeft = [&](std::size_t k) {
                if (k == 0 || k >= count || !fitting(k, count)) return false;
                const int shared =
                    side.count == 0 ? 0
                                    : sharedBetween(left.key(side.count - 1, len), n.key(0, len));
                const int bytes =
                    leafBytesJoined(side.count, side.stored, side.maxRecno, k, measure.stored(0, k),
                                    measure.maxRecno(0, k), shared, len);
                if (bytes > kLeafRoom) return false;
                Node merged = left;
                merged.keys.append(n.keys, 0, k * static_cast<std::size_t>(len));
                merged.recnos.insert(merged.recnos.end(), n.recnos.begin(),
                                     n.recnos.begin() + static_cast<std::ptrdiff_t>(k));
                if (!tryWriteNode(merged, t.format, bytes)) return false;
                n = keep(k, count);
                writeNode(n, t.format, measure.bytes(k, count));
                up.node.set(up.index - 1, merged.key(merged.count() - 1, len),
                            merged.recnos.back());
                if (!patchInterior(up.node, up.index - 1, t.format)) {
                    writeNode(up.node, t.format);
                }
                // The entry just put in may be this leaf's new greatest.
                raiseGreatest(t, path, level);
                return true;
            };
            std::size_t fewest = 1;
            while (fewest < count / 2 && !fitting(fewest, count)) ++fewest;
            const std::size_t total = count + left.count();
            const std::size_t half = total / 2 > left.count() ? total / 2 - left.count() : 0;
            if (left.leaf) {
                if (half > fewest && moveLeft(half)) return true;
                for (std::size_t k = half > fewest ? half - 1 : fewest; k >= fewest; --k) {
                    if (moveLeft(k)) return true;
                }
            }
        }
        return false;
    }

    // The measure of leaf `n` of the path, which has just taken the entry at `inserted` (when
    // not kNoInsert): from the leaf's bytes as known before, when they are exactly its encoding.
    LeafMeasure measureLeaf(const Node& n, std::size_t inserted, const KeyFormat& f) {
        if (inserted != Step::kNoInsert && nodePatchesAllowed()) {
            const KnownNode* k = knownLeaf(n.offset, f);
            if (k != nullptr && k->exact && k->node.count() + 1 == n.count()) {
                return LeafMeasure(n, f, k->image.data(), inserted);
            }
        }
        return LeafMeasure(n, f);
    }

    // Makes the parents' keys the greatest entries of the nodes below them.
    void raiseGreatest(const Tree& t, Path& path, std::size_t level) {
        const int len = t.format.length;
        for (; level > 0; --level) {
            const Node& child = path[level].node;
            Node& parent = path[level - 1].node;
            const std::size_t i = path[level - 1].index;
            const std::size_t last = child.count() - 1;
            const std::string_view key = child.key(last, len);
            if (comparePair(parent.key(i, len), parent.recnos[i], key, child.recnos[last]) == 0) {
                return;
            }
            parent.set(i, key, child.recnos[last]);
            if (!patchInterior(parent, i, t.format)) writeNode(parent, t.format);
            if (i + 1 != parent.count()) return;
        }
    }

    // Where an overfull node divides: before the entry just put in when it is the node's last
    // (entries added in rising order, the usual case: the node they leave stays full, not half
    // empty), otherwise near the middle; both parts fitting.
    // `leaf`: the measure of the node when it is a leaf (nullptr for an interior node).
    static std::size_t splitPoint(const Node& n, const LeafMeasure* leaf, std::size_t inserted) {
        const std::size_t count = n.count();
        if (leaf == nullptr) {
            if (inserted != Step::kNoInsert && count >= 3 && inserted + 2 >= count) {
                return count - 1;
            }
            return count / 2;
        }
        const LeafMeasure& measure = *leaf;
        const auto fits = [&](std::size_t k) {
            return measure.bytes(0, k) <= kLeafRoom && measure.bytes(k, count) <= kLeafRoom;
        };
        if (inserted != Step::kNoInsert && count >= 3) {
            const std::size_t k = std::min(inserted + 1, count - 1);
            if (k + 1 >= count && fits(k)) return k;
        }
        for (std::size_t d = 0; d <= count / 2; ++d) {
            for (const std::size_t k : {count / 2 - d, count / 2 + d}) {
                if (k == 0 || k >= count) continue;
                if (fits(k)) {
                    return k;
                }
            }
        }
        throw std::logic_error("CDX leaf cannot be split");
    }

    // New nodes are written before the nodes that point to them.
    void split(const Tree& t, Path& path, std::size_t level) {
        const int len = t.format.length;
        Node& n = path[level].node;
        std::optional<LeafMeasure> measure;
        if (n.leaf) measure.emplace(measureLeaf(n, path[level].inserted, t.format));
        const std::size_t k = splitPoint(n, measure ? &*measure : nullptr, path[level].inserted);
        const int lowBytes = measure ? measure->bytes(0, k) : -1;
        const int highBytes = measure ? measure->bytes(k, n.count()) : -1;
        Node low = n.slice(0, k, len);
        Node high = n.slice(k, n.count(), len);
        if (level == 0) {
            // The root stays where it is (the header points at it) and gets two children.
            const std::vector<std::uint32_t> at = allocate(2);
            low.offset = at[0];
            low.right = at[1];
            high.offset = at[1];
            high.left = at[0];
            writeNode(low, t.format, lowBytes);
            writeNode(high, t.format, highBytes);
            Node root;
            root.leaf = false;
            root.root = true;
            root.offset = n.offset;
            root.insert(0, low.key(k - 1, len), low.recnos.back(), at[0]);
            root.insert(1, high.key(high.count() - 1, len), high.recnos.back(), at[1]);
            writeNode(root, t.format);
            n = std::move(root);
            return;
        }
        const std::uint32_t at = allocate(1)[0];
        high.offset = at;
        high.left = n.offset;
        high.right = n.right;
        low.offset = n.offset;
        low.left = n.left;
        low.right = at;
        writeNode(high, t.format, highBytes);
        writeNode(low, t.format, lowBytes);
        if (high.right != kNone) patchSibling(high.right, false, at);
        Node& parent = path[level - 1].node;
        const std::size_t i = path[level - 1].index;
        parent.set(i, low.key(k - 1, len), low.recnos.back());
        parent.insert(i + 1, high.key(high.count() - 1, len), high.recnos.back(), at);
        path[level - 1].inserted = i + 1;
        n = std::move(low);
        settle(t, path, level - 1);
    }

    // Takes an emptied node out of its level and its parent.
    void unlink(const Tree& t, Path& path, std::size_t level) {
        const Node& n = path[level].node;
        if (n.left != kNone) patchSibling(n.left, true, n.right);
        if (n.right != kNone) patchSibling(n.right, false, n.left);
        release(n.offset);
        Node& parent = path[level - 1].node;
        parent.erase(path[level - 1].index, t.format.length);
        if (parent.count() > 0) {
            settle(t, path, level - 1);
        } else if (level - 1 > 0) {
            unlink(t, path, level - 1);
        } else {
            Node root;  // the last entry is gone: the root becomes an empty leaf
            root.root = true;
            root.offset = parent.offset;
            writeNode(root, t.format);
            parent = std::move(root);
        }
    }

    // A root with a single child takes that child's place, level by level.
    void collapseRoot(const Tree& t) {
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            const Node root = readNode(t.root, t.format);
            if (root.leaf || root.count() != 1) return;
            const std::uint32_t only = root.children[0];
            if (only == t.root) throw Corrupt{"node is its own child"};
            Node child = readNode(only, t.format);
            child.offset = t.root;
            child.root = true;
            child.left = kNone;
            child.right = kNone;
            if (!tryWriteNode(child, t.format)) return;
            release(only);
        }
    }

    // Visits the leaves left to right, checking that the entries rise strictly.
    template <class Visit>
    void walkLeaves(const Tree& t, Visit visit) {
        const int len = t.format.length;
        Node n = readNode(t.root, t.format);
        for (int depth = 0; !n.leaf; ++depth) {
            if (depth >= kMaxDepth) throw Corrupt{"tree too deep"};
            n = readNode(n.children.front(), t.format);
        }
        std::string lastKey;
        std::uint32_t lastRecno = 0;
        bool any = false;
        for (std::uint64_t steps = 0;; ++steps) {
            if (steps > nodeBound()) throw Corrupt{"leaf chain loops"};
            for (std::size_t i = 0; i < n.count(); ++i) {
                const std::string_view key = n.key(i, len);
                if (any && comparePair(key, n.recnos[i],
                                       i > 0 ? n.key(i - 1, len) : std::string_view(lastKey),
                                       i > 0 ? n.recnos[i - 1] : lastRecno, t.descending) <= 0) {
                    throw Corrupt{"leaf entries out of order"};
                }
                any = true;
            }
            if (n.count() > 0) {
                lastKey.assign(n.key(n.count() - 1, len));
                lastRecno = n.recnos.back();
            }
            visit(n);
            if (n.right == kNone) return;
            n = readNode(n.right, t.format);
            if (!n.leaf) throw Corrupt{"leaf chain reaches an interior node"};
        }
    }

    // Every node of a tree, each once.
    std::vector<std::uint32_t> collectNodes(const Tree& t) {
        std::vector<std::uint32_t> out{t.root};
        std::unordered_set<std::uint32_t> seen{t.root};
        for (std::size_t i = 0; i < out.size(); ++i) {
            const Node n = readNode(out[i], t.format);
            for (const std::uint32_t child : n.children) {
                if (!seen.insert(child).second || out.size() > nodeBound()) {
                    throw Corrupt{"node reached twice"};
                }
                out.push_back(child);
            }
        }
        return out;
    }

    // ---- the tag directory and tag headers ----

    Tree directory() const { return Tree{dirRoot_, kDirectoryFormat}; }

    std::vector<DirEntry> readDirectory() {
        std::vector<DirEntry> out;
        walkLeaves(directory(), [&](const Node& n) {
            for (std::size_t i = 0; i < n.count(); ++i) {
                const std::string_view key = n.key(i, kTagNameLength);
                out.push_back({std::string(key), nameOfKey(key), n.recnos[i]});
            }
        });
        return out;
    }

    static const DirEntry* findEntry(const std::vector<DirEntry>& dir, std::string_view name) {
        const std::string wanted = upperAscii(name);
        for (const DirEntry& e : dir) {
            if (e.name == wanted) return &e;
        }
        return nullptr;
    }

    IndexHeader readTagHeader(std::uint32_t offset) {
        if (offset % kNodeSize != 0 || offset < kHeaderSize ||
            std::uint64_t{offset} + kHeaderSize > fileSize_) {
            throw Corrupt{"tag header offset"};
        }
        char image[kHeaderSize];
        readAt(offset, image, kHeaderSize);
        IndexHeader h = decodeHeader(image);
        if (h.keyLength < 1 || h.keyLength > kMaxKeyLength || !(h.options & kOptionCompact)) {
            throw Corrupt{"tag header"};
        }
        checkNode(h.root);
        return h;
    }

    KeyType typeOf(const std::string& name, const IndexHeader& h) const {
        if (h.keyType != 0) return static_cast<KeyType>(h.keyType);
        const auto it = keyTypes_.find(name);
        return it == keyTypes_.end() ? KeyType::Character : it->second;
    }

    TagRef makeRef(const DirEntry& e) {
        TagRef t;
        t.name = e.name;
        t.header = e.header;
        t.head = readTagHeader(e.header);
        t.type = typeOf(e.name, t.head);
        t.tree =
            Tree{t.head.root, KeyFormat{t.head.keyLength, padFor(t.type)}, t.head.fallingLayout()};
        return t;
    }

    // The directory as the file holds it now (after beginRead or beginWrite).
    const std::vector<DirEntry>& knownDirectory() {
        if (!dirKnown_) {
            dir_ = readDirectory();
            dirKnown_ = true;
        }
        return dir_;
    }

    // The named tag as the file holds it now (after beginRead or beginWrite).
    const TagRef& resolve(std::string_view name) {
        if (interruptedByOther()) throw Corrupt{"a change was cut short"};
        std::string wanted = upperAscii(name);
        const auto it = refs_.find(wanted);
        if (it != refs_.end()) return it->second;
        const DirEntry* e = findEntry(knownDirectory(), wanted);
        if (e == nullptr) throw Error("В индексном файле " + name_ + " нет тега " + wanted);
        TagRef t = makeRef(*e);
        return refs_.emplace(std::move(wanted), std::move(t)).first->second;
    }

    void refreshTags() {
        beginRead();
        std::vector<CdxTagInfo> tags;
        for (const DirEntry& e : knownDirectory()) {
            const TagRef t = makeRef(e);
            CdxTagInfo info{t.name, t.head.keyExpression, t.type, t.head.keyLength, e.header};
            info.descending = t.head.descending;
            info.unique = (t.head.options & kOptionUnique) != 0;
            info.forExpression = t.head.forExpression;
            info.oldCaseRule = t.head.keyType != 0 && t.head.caseRule == 0;
            info.fallingLayout = t.head.fallingLayout();
            tags.push_back(std::move(info));
        }
        tags_ = std::move(tags);
    }

    void freeTag(std::uint32_t header) {
        std::vector<std::uint32_t> nodes;
        try {
            const IndexHeader h = readTagHeader(header);
            nodes = collectNodes(Tree{h.root, KeyFormat{h.keyLength, ' '}});
        } catch (const Corrupt&) {
            return;  // a damaged tree is left where it lies rather than freed wrongly
        }
        for (const std::uint32_t n : nodes) release(n);
        release(header);
        release(header + kNodeSize);
    }

    // ---- building a tag in one pass ----

    // Writes the tree of sorted, distinct entries into new nodes; returns the root.
    std::uint32_t buildTree(const std::vector<CdxKeyEntry>& entries, const KeyFormat& f) {
        const std::size_t count = entries.size();
        const int len = f.length;
        // Leaves filled left to right while the next entry fits.
        std::vector<std::pair<std::size_t, std::size_t>> leaves;
        {
            std::size_t i = 0;
            int prevTrail = 0;
            while (i < count || leaves.empty()) {
                const std::size_t start = i;
                int stored = 0;
                std::uint32_t maxRecno = 0;
                for (; i < count; ++i) {
                    const std::string_view key = entries[i].key;
                    const int trail = trailingCount(key, f.pad);
                    const int dup =
                        i == start ? 0 : sharedCount(entries[i - 1].key, prevTrail, key, trail);
                    const int s = len - trail - dup;
                    const std::uint32_t m = std::max(maxRecno, entries[i].recno);
                    const auto n = static_cast<int>(i - start + 1);
                    if (i > start && n * leafEntryBytes(m, len) + stored + s > kLeafRoom) break;
                    stored += s;
                    maxRecno = m;
                    prevTrail = trail;
                }
                leaves.emplace_back(start, i);
            }
        }
        // Level sizes from the leaves up to the root.
        const auto capacity = static_cast<std::size_t>(interiorCapacity(len));
        std::vector<std::size_t> levels{leaves.size()};
        while (levels.back() > 1) levels.push_back((levels.back() + capacity - 1) / capacity);
        std::size_t total = 0;
        for (const std::size_t n : levels) total += n;
        const std::vector<std::uint32_t> at = allocate(total);

        std::vector<char> images(total * kNodeSize);
        std::vector<std::size_t> greatest(total);  // entry index of each node's greatest entry
        std::size_t index = 0;
        for (std::size_t k = 0; k < leaves.size(); ++k, ++index) {
            Node leaf;
            leaf.root = total == 1;
            leaf.left = k > 0 ? at[index - 1] : kNone;
            leaf.right = k + 1 < leaves.size() ? at[index + 1] : kNone;
            const auto [from, to] = leaves[k];
            leaf.keys.reserve((to - from) * static_cast<std::size_t>(len));
            for (std::size_t i = from; i < to; ++i) {
                leaf.keys += entries[i].key;
                leaf.recnos.push_back(entries[i].recno);
            }
            if (!encodeNode(leaf, f, images.data() + index * kNodeSize)) {
                throw std::logic_error("CDX leaf overflow");
            }
            greatest[index] = to > from ? to - 1 : 0;
        }
        std::size_t below = 0;  // first node of the level below
        for (std::size_t level = 1; level < levels.size(); ++level) {
            const std::size_t childCount = levels[level - 1];
            for (std::size_t k = 0; k < levels[level]; ++k, ++index) {
                Node node;
                node.leaf = false;
                node.root = level + 1 == levels.size();
                node.left = k > 0 ? at[index - 1] : kNone;
                node.right = k + 1 < levels[level] ? at[index + 1] : kNone;
                const std::size_t first = k * capacity;
                const std::size_t last = std::min(childCount, first + capacity);
                for (std::size_t c = first; c < last; ++c) {
                    const CdxKeyEntry& e = entries[greatest[below + c]];
                    node.insert(node.count(), e.key, e.recno, at[below + c]);
                }
                encodeNode(node, f, images.data() + index * kNodeSize);
                greatest[index] = greatest[below + last - 1];
            }
            below += childCount;
        }
        // Runs of consecutive nodes (those from the end of the file) go in one write.
        for (std::size_t i = 0; i < total;) {
            std::size_t j = i + 1;
            while (j < total && at[j] == at[j - 1] + kNodeSize) ++j;
            writeAt(at[i], images.data() + i * kNodeSize, (j - i) * kNodeSize);
            i = j;
        }
        return at[total - 1];
    }

    // ---- state ----

    std::vector<CdxTagInfo> tags_;
    std::map<std::string, KeyType> keyTypes_;

  private:
    [[noreturn]] void ioError(const char* what, int err) const {
        throw Error(what + name_ + ": " + std::strerror(err));
    }

    std::string path_;
    std::string name_;
    int fd_;
    bool writable_;
    std::uint64_t fileSize_ = 0;
    // The file's length on disk as last looked at or written: the view is stored into below it
    // only (fileSize_ counts nodes taken from the end and not yet written too).
    std::uint64_t diskSize_ = 0;
    MappedView view_;
    bool viewChecked_ = false;  // whether views of the file are coherent was asked
    bool noView_ = false;       // the file is written by writes only
    static constexpr std::uint64_t kViewGrowth = 1u << 20;
    std::uint32_t dirRoot_ = kNone;
    std::uint32_t freeHead_ = kNone;
    std::uint32_t version_ = 0;
    int changeDepth_ = 0;         // changes of this object under way (nested calls count)
    bool markedOnDisk_ = false;   // the file header holds the change mark
    bool wroteInChange_ = false;  // anything written since the mark
    std::unordered_set<std::uint32_t> taken_;  // taken from the free list in this operation
    timespec mtime_{};
    // The file as it was when dir_ and refs_ were read.
    bool stampValid_ = false;
    char stampHeader_[kHeaderSize] = {};
    std::uint64_t stampSize_ = 0;
    timespec stampTime_{};
    bool dirKnown_ = false;
    std::vector<DirEntry> dir_;
    std::map<std::string, TagRef, std::less<>> refs_;
    bool holding_ = false;
    static constexpr std::size_t kMaxHeldPages = 64 * 1024;  // 32 MB
    static constexpr std::size_t kMaxDirtyNodes = 8 * 1024;  // about 40 MB at most
    std::map<std::uint64_t, std::array<char, kNodeSize>> held_;
    std::unordered_map<std::uint32_t, KnownNode> dirty_;
    // Pointers lookup found, good while knownGen_ (counting the entries dropped from the maps
    // of nodes) stays as it was.
    struct Recent {
        std::uint32_t offset = 0;
        std::uint64_t gen = 0;
        KnownNode* node = nullptr;
        bool dirty = false;
    };
    std::uint64_t knownGen_ = 0;
    std::array<Recent, 1024> recent_{};
    Path treePath_;            // see descend
    std::vector<Node> spare_;  // buffers of nodes read before, for the next path
    bool noted_ = false;
    std::uint64_t notedSize_ = 0;
    timespec notedTime_{};
    std::chrono::steady_clock::time_point verifiedAt_{};
    std::uint64_t verifiedWrites_ = ~std::uint64_t{0};
    static constexpr std::size_t kMaxKnownNodes = 4096;
    static constexpr std::size_t kMaxKnownLeaves = 4096;
    std::unordered_map<std::uint32_t, KnownNode> interior_;
    std::unordered_map<std::uint32_t, KnownNode> leaves_;
};

namespace {

// Every operation runs here: damage becomes CorruptFileError, and a failure midway leaves
// nothing read before trusted.
template <class F>
auto guarded(Engine& e, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const Corrupt&) {
        e.forgetTags();
        throw CorruptFileError(e.corruptText());
    } catch (...) {
        e.forgetTags();
        throw;
    }
}

// One call's change of the file (see Engine::beginChange): the mark is cleared by done(), and
// stays when the scope is left otherwise after anything was written.
class ChangeScope {
  public:
    explicit ChangeScope(Engine& e) : e_(e) { e_.beginChange(); }
    ~ChangeScope() {
        if (!done_) e_.abandonCall();
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    void done() {
        e_.endChange();
        done_ = true;
    }

  private:
    Engine& e_;
    bool done_ = false;
};

void checkTagInfo(const CdxTagInfo& info) {
    const std::string name = upperAscii(info.name);
    const bool goodName =
        !name.empty() && name.size() <= static_cast<std::size_t>(kTagNameLength) &&
        std::all_of(
            name.begin(), name.end(),
            [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }) &&
        !(name[0] >= '0' && name[0] <= '9');
    if (!goodName) throw Error("Недопустимое имя тега индекса: \"" + info.name + "\"");
    if (info.keyLength < 1 || info.keyLength > kMaxKeyLength) {
        throw Error("Недопустимая длина ключа тега " + name + ": " +
                    std::to_string(info.keyLength));
    }
    if (info.expression.empty() ||
        info.expression.size() + info.forExpression.size() >
            static_cast<std::size_t>(kMaxExpressionLength) ||
        info.expression.find('\0') != std::string::npos ||
        info.forExpression.find('\0') != std::string::npos) {
        throw Error("Недопустимое выражение ключа тега " + name);
    }
}

void checkKey(const std::string& tag, int keyLength, std::string_view key, std::uint32_t recno) {
    if (key.size() != static_cast<std::size_t>(keyLength)) {
        throw Error("Длина ключа тега " + tag + " должна быть " + std::to_string(keyLength) +
                    " байт");
    }
    if (recno == 0) throw Error("Номер записи в теге " + tag + " не может быть нулевым");
}

std::string directoryKey(std::string_view name) {
    std::string key = upperAscii(name);
    key.resize(kTagNameLength, ' ');
    return key;
}

}  // namespace
}  // namespace cdx

struct CdxFile::Impl : cdx::Engine {
    using Engine::Engine;
};

CdxFile::CdxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CdxFile::~CdxFile() = default;

namespace {

int openOrThrow(const std::string& path, int flags) {
    const int fd = fileOps().open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int err = errno;
    const std::string name = cdx::baseName(path);
    if (err == ENOENT) throw Error("Индексный файл " + name + " не найден");
    if (err == EACCES) throw Error("Нет доступа к индексному файлу " + name);
    throw Error("Не удается открыть индексный файл " + name + ": " + std::strerror(err));
}

}  // namespace

std::unique_ptr<CdxFile> CdxFile::open(const std::string& path, bool writable) {
    auto impl =
        std::make_unique<Impl>(path, openOrThrow(path, writable ? O_RDWR : O_RDONLY), writable);
    cdx::guarded(*impl, [&] { impl->refreshTags(); });
    return std::unique_ptr<CdxFile>(new CdxFile(std::move(impl)));
}

std::unique_ptr<CdxFile> CdxFile::create(const std::string& path) {
    using namespace cdx;
    auto impl = std::make_unique<Impl>(path, openOrThrow(path, O_RDWR | O_CREAT | O_TRUNC), true);
    // The file header, then the tag directory: an empty root leaf.
    std::vector<char> image(kHeaderSize + kNodeSize);
    IndexHeader h;
    h.root = kHeaderSize;
    h.keyLength = kTagNameLength;
    h.options = kOptionCompact | kOptionCompound | kOptionStructural;
    encodeHeader(h, image.data());
    Node dir;
    dir.root = true;
    encodeNode(dir, kDirectoryFormat, image.data() + kHeaderSize);
    impl->writeAt(0, image.data(), image.size());
    guarded(*impl, [&] { impl->refreshTags(); });
    return std::unique_ptr<CdxFile>(new CdxFile(std::move(impl)));
}

const std::string& CdxFile::path() const {
    return impl_->path();
}

void CdxFile::renamed(const std::string& path) {
    impl_->setPath(path);
}

std::vector<CdxTagInfo> CdxFile::tags() const {
    return impl_->tags_;
}

bool CdxFile::hasTag(std::string_view name) const {
    const std::string wanted = upperAscii(name);
    return std::any_of(impl_->tags_.begin(), impl_->tags_.end(),
                       [&](const CdxTagInfo& t) { return t.name == wanted; });
}

void CdxFile::createTag(const CdxTagInfo& info, std::vector<CdxKeyEntry> entries) {
    using namespace cdx;
    checkTagInfo(info);
    const std::string name = upperAscii(info.name);
    for (const CdxKeyEntry& e : entries) checkKey(name, info.keyLength, e.key, e.recno);
    std::sort(entries.begin(), entries.end(), [&](const CdxKeyEntry& a, const CdxKeyEntry& b) {
        return comparePair(a.key, a.recno, b.key, b.recno) < 0;
    });
    // The first of equal entries stays, which for a unique tag is the lowest record number.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [&](const CdxKeyEntry& a, const CdxKeyEntry& b) {
                                  return a.key == b.key && (info.unique || a.recno == b.recno);
                              }),
                  entries.end());
    Engine& e = *impl_;
    guarded(e, [&] {
        ChangeScope change(e);
        e.beginWrite();
        const std::vector<DirEntry> dir = e.readDirectory();
        const DirEntry* old = Engine::findEntry(dir, name);
        // The new tag is written whole before the directory points at it; the old one is freed
        // after. A process dying midway leaves the old tag or the new one, and at worst nodes
        // that nothing uses.
        const std::uint32_t header = e.allocateAtEnd(kHeaderSize);
        const KeyFormat format{info.keyLength, padFor(info.keyType)};
        IndexHeader h;
        h.root = e.buildTree(entries, format);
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
        e.writeAt(header, image, kHeaderSize);
        if (old != nullptr) {
            e.renumber(e.directory(), old->key, old->header, header);
            e.freeTag(old->header);
        } else {
            e.insert(e.directory(), directoryKey(name), header);
        }
        e.forgetTags();
        e.endWrite();
        change.done();
        e.refreshTags();
    });
}

void CdxFile::deleteTag(std::string_view name) {
    using namespace cdx;
    Engine& e = *impl_;
    guarded(e, [&] {
        ChangeScope change(e);
        e.beginWrite();
        const std::vector<DirEntry> dir = e.readDirectory();
        const DirEntry* old = Engine::findEntry(dir, name);
        if (old == nullptr) {
            change.done();
            return;
        }
        e.remove(e.directory(), old->key, old->header);
        e.freeTag(old->header);
        e.forgetTags();
        e.endWrite();
        change.done();
        e.refreshTags();
    });
}

void CdxFile::insertKey(std::string_view tag, std::string_view key, std::uint32_t recno) {
    cdx::Engine& e = *impl_;
    cdx::guarded(e, [&] {
        cdx::ChangeScope change(e);
        e.beginWrite();
        const cdx::TagRef& t = e.resolve(tag);
        cdx::checkKey(t.name, t.head.keyLength, key, recno);
        e.insert(t.tree, key, recno);
        e.endWrite();
        change.done();
    });
}

bool CdxFile::removeKey(std::string_view tag, std::string_view key, std::uint32_t recno) {
    cdx::Engine& e = *impl_;
    return cdx::guarded(e, [&] {
        cdx::ChangeScope change(e);
        e.beginWrite();
        const cdx::TagRef& t = e.resolve(tag);
        cdx::checkKey(t.name, t.head.keyLength, key, recno);
        const bool removed = e.remove(t.tree, key, recno);
        e.endWrite();
        change.done();
        return removed;
    });
}

void CdxFile::changeKeys(const std::vector<CdxKeyChange>& changes) {
    if (changes.empty()) return;
    cdx::Engine& e = *impl_;
    cdx::guarded(e, [&] {
        cdx::ChangeScope change(e);
        e.beginWrite();
        for (const CdxKeyChange& c : changes) {
            const cdx::TagRef& t = e.resolve(c.tag);
            if (c.oldKey) {
                cdx::checkKey(t.name, t.head.keyLength, *c.oldKey, c.recno);
                e.remove(t.tree, *c.oldKey, c.recno);
            }
            if (c.newKey) {
                cdx::checkKey(t.name, t.head.keyLength, *c.newKey, c.recno);
                e.insert(t.tree, *c.newKey, c.recno);
            }
        }
        e.endWrite();
        change.done();
    });
}

CdxCursor CdxFile::cursor(std::string_view tag) {
    cdx::Engine& e = *impl_;
    const std::string name = cdx::guarded(e, [&] {
        e.beginRead();
        return e.resolve(tag).name;
    });
    return CdxCursor(this, name);
}

std::vector<CdxKeyEntry> CdxFile::entries(std::string_view tag) {
    cdx::Engine& e = *impl_;
    return cdx::guarded(e, [&] {
        e.beginRead();
        const cdx::TagRef& t = e.resolve(tag);
        std::vector<CdxKeyEntry> out;
        const int len = t.head.keyLength;
        e.walkLeaves(t.tree, [&](const cdx::Node& n) {
            for (std::size_t i = 0; i < n.count(); ++i) {
                out.push_back({std::string(n.key(i, len)), n.recnos[i]});
            }
        });
        if (t.head.descending && !t.tree.descending) std::reverse(out.begin(), out.end());
        return out;
    });
}

CdxFile::LeafUse CdxFile::leafUse(std::string_view tag) {
    cdx::Engine& e = *impl_;
    return cdx::guarded(e, [&] {
        e.beginRead();
        const cdx::TagRef& t = e.resolve(tag);
        LeafUse use;
        std::uint64_t bytes = 0;
        e.walkLeaves(t.tree, [&](const cdx::Node& n) {
            ++use.leaves;
            use.entries += n.count();
            bytes += static_cast<std::uint64_t>(
                cdx::leafBytes(n.keys, n.recnos, 0, n.count(), t.tree.format));
        });
        if (use.leaves > 0) {
            use.fill =
                static_cast<double>(bytes) / static_cast<double>(use.leaves * cdx::kLeafRoom);
        }
        return use;
    });
}

void CdxFile::beginChange() {
    cdx::guarded(*impl_, [&] { impl_->beginChange(); });
}

void CdxFile::beginBulkChange() {
    cdx::guarded(*impl_, [&] { impl_->beginChange(true); });
}

bool CdxFile::inBulkChange() const {
    return impl_->holding();
}

void CdxFile::endChange() {
    cdx::Engine& e = *impl_;
    cdx::guarded(e, [&] {
        try {
            e.endChange();
        } catch (...) {
            e.abandonChange();
            throw;
        }
    });
}

void CdxFile::abandonChange() noexcept {
    impl_->abandonChange();
}

bool CdxFile::changeInterrupted() {
    cdx::Engine& e = *impl_;
    return cdx::guarded(e, [&] {
        e.beginRead();
        return e.interruptedByOther();
    });
}

void CdxFile::reload() {
    cdx::Engine& e = *impl_;
    e.forgetTags();
    cdx::guarded(e, [&] { e.refreshTags(); });
}

void CdxFile::noteFileState(std::uint64_t size, const struct timespec& modified) {
    impl_->noteFileState(size, modified);
}

void CdxFile::forgetFileState() {
    impl_->forgetFileState();
}

std::uint64_t indexWritesInProcess() {
    return cdx::gIndexWrites.load(std::memory_order_relaxed);
}

std::optional<CdxTableStamp> stampOfTableFile(int fd, std::uint32_t recordCount) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    CdxTableStamp s;
    s.recordCount = recordCount;
    s.fileSize = static_cast<std::uint64_t>(st.st_size);
    s.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

std::optional<CdxTableStamp> CdxFile::tableStamp() {
    cdx::Engine& e = *impl_;
    return cdx::guarded(e, [&] {
        e.beginRead();
        return e.tableStamp();
    });
}

void CdxFile::setTableStamp(const CdxTableStamp& stamp) {
    cdx::Engine& e = *impl_;
    cdx::guarded(e, [&] {
        if (e.inChange()) {
            e.putTableStamp(stamp);
            return;
        }
        cdx::ChangeScope change(e);
        e.putTableStamp(stamp);
        change.done();
    });
}

void CdxFile::setKeyType(std::string_view tag, KeyType type) {
    const std::string name = upperAscii(tag);
    impl_->keyTypes_[name] = type;
    impl_->forgetTags();
    cdx::guarded(*impl_, [&] { impl_->refreshTags(); });
}

// ---- CdxCursor ----

std::uint32_t CdxCursor::enterTag(bool knownOnly) {
    cdx::Engine& e = *file_->impl_;
    const cdx::TagRef* t = nullptr;
    if (knownOnly) {
        t = e.knownRef(tag_);
        if (t == nullptr) return 0;
    } else {
        e.beginRead();
        t = &e.resolve(tag_);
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
    const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
    if (!file_->impl_->tryReadImage(leaf_, scratch_) || scratch_ != leafImage_) return false;
    leafSeen_ = std::chrono::steady_clock::now();
    leafWrites_ = writes;
    return true;
}

bool CdxCursor::stepInLeaf(bool forward) {
    if (eof_ || bof_) return false;
    const bool right = forward != reversed_;
    if (right ? index_ + 1 >= leafRecnos_.size() : index_ == 0) return false;
    const bool trusted = leafWrites_ == cdx::gIndexWrites.load(std::memory_order_relaxed) &&
                         std::chrono::steady_clock::now() - leafSeen_ < kLeafTrust;
    if (!trusted && !leafStillValid()) return false;
    standOn(right ? index_ + 1 : index_ - 1);
    return true;
}

void CdxCursor::standOn(std::size_t index) {
    index_ = index;
    const auto len = static_cast<std::size_t>(keyLength_);
    current_.key.assign(leafKeys_, index * len, len);
    current_.recno = leafRecnos_[index];
    eof_ = false;
    bof_ = false;
}

void CdxCursor::standOff(bool right) {
    eof_ = right != reversed_;
    bof_ = !eof_;
}

void CdxCursor::stepOn(bool right) {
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
    cdx::Engine& e = *file_->impl_;
    e.refreshSize();
    const auto len = static_cast<std::size_t>(keyLength_);
    std::string boundKey;
    std::uint32_t boundRecno = 0;
    bool bounded = !leafRecnos_.empty();
    if (bounded) {
        boundKey.assign(leafKeys_, leafKeys_.size() - len, len);
        boundRecno = leafRecnos_.back();
    }
    for (std::uint64_t steps = 0;; ++steps) {
        if (steps > e.nodeBound()) throw cdx::Corrupt{"leaf chain loops"};
        if (leafRight_ == cdx::kNone) return false;
        std::string image;
        const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
        e.readImage(leafRight_, image);
        adoptLeaf(leafRight_, std::move(image), writes);
        if (leafRecnos_.empty()) continue;
        if (bounded &&
            cdx::comparePair(std::string_view(leafKeys_).substr(0, len), leafRecnos_.front(),
                             boundKey, boundRecno, descending_) <= 0) {
            throw cdx::Corrupt{"leaf entries out of order"};
        }
        return true;
    }
}

bool CdxCursor::stepLeft() {
    cdx::Engine& e = *file_->impl_;
    e.refreshSize();
    const auto len = static_cast<std::size_t>(keyLength_);
    std::string boundKey;
    std::uint32_t boundRecno = 0;
    bool bounded = !leafRecnos_.empty();
    if (bounded) {
        boundKey.assign(leafKeys_, 0, len);
        boundRecno = leafRecnos_.front();
    }
    for (std::uint64_t steps = 0;; ++steps) {
        if (steps > e.nodeBound()) throw cdx::Corrupt{"leaf chain loops"};
        if (leafLeft_ == cdx::kNone) return false;
        std::string image;
        const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
        e.readImage(leafLeft_, image);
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
    cdx::Engine& e = *file_->impl_;
    const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
    std::uint32_t offset = enterTag();
    const bool last = lastInOrder != reversed_;  // the file's last entry
    const cdx::KeyFormat format{keyLength_, pad_};
    std::string image;
    for (int depth = 0;; ++depth) {
        if (depth >= cdx::kMaxDepth) throw cdx::Corrupt{"tree too deep"};
        if (const cdx::Node* known = e.knownInterior(offset, format)) {
            offset = last ? known->children.back() : known->children.front();
            continue;
        }
        if (const auto* known = e.knownLeaf(offset, format)) {
            adoptLeaf(known->node, known->image, writes);
            break;
        }
        e.readImage(offset, image);
        const cdx::Node n = cdx::decodeNode(image.data(), offset, format);
        if (n.leaf) {
            e.keepNode(n, format, image);
            adoptLeaf(n, image, writes);
            break;
        }
        e.keepInterior(n, format);
        offset = last ? n.children.back() : n.children.front();
    }
    if (!leafRecnos_.empty() || (last ? stepLeft() : stepRight())) {
        standOn(last ? leafRecnos_.size() - 1 : 0);
    } else {
        eof_ = true;
        bof_ = true;
    }
}

bool CdxCursor::placeAt(std::string_view key, std::uint32_t recno, Place how, bool knownOnly) {
    cdx::Engine& e = *file_->impl_;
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
                return cdx::comparePrefix(k, key, descending_) <= 0;
            case Place::AtOrBefore:
                return cdx::comparePair(k, n.recnos[i], key, recno, descending_) <= 0;
            default:
                return cdx::comparePair(k, n.recnos[i], key, recno, descending_) < 0;
        }
    };
    const auto lowerBound = [&](const cdx::Node& n) {
        std::size_t lo = 0;
        std::size_t hi = n.count();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (before(n, mid)) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    };
    std::string image;
    std::size_t index = 0;
    for (int depth = 0;; ++depth) {
        if (depth >= cdx::kMaxDepth) throw cdx::Corrupt{"tree too deep"};
        if (const cdx::Node* known = e.knownInterior(offset, format)) {
            offset = known->children[std::min(lowerBound(*known), known->count() - 1)];
            continue;
        }
        if (const auto* known = e.knownLeaf(offset, format)) {
            index = lowerBound(known->node);
            adoptLeaf(known->node, known->image, writes);
            break;
        }
        if (knownOnly) return false;
        e.readImage(offset, image);
        const cdx::Node n = cdx::decodeNode(image.data(), offset, format);
        const std::size_t lo = lowerBound(n);
        if (n.leaf) {
            index = lo;
            e.keepNode(n, format, image);
            adoptLeaf(n, image, writes);
            break;
        }
        e.keepInterior(n, format);
        offset = n.children[std::min(lo, n.count() - 1)];
    }
    // What lies in a neighbour leaf is read from the file.
    if (how == Place::Before || how == Place::PrefixLast || how == Place::AtOrBefore) {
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
        if (cdx::comparePair(std::string_view(leafKeys_).substr(index * len, len),
                             leafRecnos_[index], key, recno) == 0) {
            ++index;
        }
    }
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
    cdx::guarded(*file_->impl_, [&] {
        cdx::Engine& e = *file_->impl_;
        const std::uint64_t writes = cdx::gIndexWrites.load(std::memory_order_relaxed);
        std::uint32_t offset = enterTag();
        const cdx::KeyFormat format{keyLength_, pad_};
        double f = std::clamp(fraction, 0.0, 1.0);
        // From the file's end; a hair less, so that fraction()'s estimate of an entry comes back
        // to that entry rather than to the one after it in the file.
        if (reversed_) f = std::clamp(1.0 - f - 1e-9, 0.0, 1.0);
        // The share of the node's entries, and what is left of it for the level below.
        const auto pick = [&f](std::size_t count) {
            const double at = f * static_cast<double>(count);
            const std::size_t i = std::min(count - 1, static_cast<std::size_t>(at));
            f = std::clamp(at - static_cast<double>(i), 0.0, 1.0);
            return i;
        };
        std::string image;
        for (int depth = 0;; ++depth) {
            if (depth >= cdx::kMaxDepth) throw cdx::Corrupt{"tree too deep"};
            if (const cdx::Node* known = e.knownInterior(offset, format)) {
                offset = known->children[pick(known->count())];
                continue;
            }
            e.readImage(offset, image);
            const cdx::Node n = cdx::decodeNode(image.data(), offset, format);
            if (n.leaf) break;
            if (n.count() == 0) throw cdx::Corrupt{"empty interior node"};
            e.keepInterior(n, format);
            offset = n.children[pick(n.count())];
        }
        adoptLeaf(offset, std::move(image), writes);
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
    if (eof_ || bof_) return 0;
    return cdx::guarded(*file_->impl_, [&] {
        cdx::Engine& e = *file_->impl_;
        std::uint32_t offset = enterTag();
        const cdx::KeyFormat format{keyLength_, pad_};
        const std::string key = current_.key;
        const std::uint32_t recno = current_.recno;
        double at = 0;
        double share = 1;
        for (int depth = 0;; ++depth) {
            if (depth >= cdx::kMaxDepth) throw cdx::Corrupt{"tree too deep"};
            cdx::Node read;
            const cdx::Node* n = e.knownInterior(offset, format);
            if (n == nullptr) {
                read = e.readNode(offset, format);
                n = &read;
            }
            if (n->count() == 0) return at;
            std::size_t lo = 0;
            std::size_t hi = n->count();
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (cdx::comparePair(n->key(mid, keyLength_), n->recnos[mid], key, recno,
                                     descending_) < 0) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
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
    cdx::guarded(*file_->impl_, [&] { placeAt(key, 0, Place::Prefix); });
    return !eof_ && !bof_ && cdx::comparePrefix(current_.key, key) == 0;
}

bool CdxCursor::seekKnown(std::string_view key) {
    cdx::Engine& e = *file_->impl_;
    if (!e.trusted()) return false;
    return cdx::guarded(e, [&] { return placeAt(key, 0, Place::Prefix, true); });
}

bool CdxCursor::seekExact(std::string_view key, std::uint32_t recno) {
    cdx::guarded(*file_->impl_, [&] { placeAt(key, recno, Place::AtOrAfter); });
    return !eof_ && !bof_ && current_.key == key && current_.recno == recno;
}

void CdxCursor::first() {
    cdx::guarded(*file_->impl_, [&] { toEdge(false); });
}

void CdxCursor::last() {
    cdx::guarded(*file_->impl_, [&] { toEdge(true); });
}

void CdxCursor::next() {
    cdx::guarded(*file_->impl_, [&] {
        if (eof_ && !bof_) return;
        if (eof_ || bof_) {
            toEdge(false);
            return;
        }
        if (!leafStillValid()) {
            const CdxKeyEntry at = current_;
            placeAt(at.key, at.recno, Place::After);
            return;
        }
        stepOn(!reversed_);
    });
}

void CdxCursor::prior() {
    cdx::guarded(*file_->impl_, [&] {
        if (bof_ && !eof_) return;
        if (eof_ || bof_) {
            toEdge(true);
            return;
        }
        if (!leafStillValid()) {
            const CdxKeyEntry at = current_;
            placeAt(at.key, at.recno, Place::Before);
            return;
        }
        stepOn(reversed_);
    });
}

}  // namespace lv::xbase
