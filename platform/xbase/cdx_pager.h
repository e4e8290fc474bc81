#pragma once
// The pager of a compound index file: the file itself and everything between the trees and its
// bytes. It reads and writes nodes (through a shared view of the file where views are coherent),
// keeps the nodes read and written while the file header, size and time show nobody else changed
// the file, holds back the writes of a bulk change, owns the file header (directory root, free
// list, change counter, the change mark and the table's stamp beside it) and hands out free
// nodes. It knows nothing of key order: the trees (cdx_tree.h) and the tag directory
// (cdx_tags.h) work through it.

#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/xbase/cdx.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/mapped_view.h"

namespace lv::xbase::cdx {

// Writes to index files by this process: a cursor's trusted leaf is read again after any.
extern std::atomic<std::uint64_t> gIndexWrites;

// The file name of a path, for messages.
std::string baseName(const std::string& path);

// Every public operation of the index starts by reading the file header (beginRead): what was
// read before (the directory, tag headers, interior nodes) is used only while the header, the
// file's size and its modification time are as they were.
class Pager {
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
    using NodeMap = std::unordered_map<std::uint32_t, KnownNode>;

    // Takes `fd`, which it closes.
    Pager(std::string path, int fd, bool writable);
    ~Pager();
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    const std::string& path() const { return path_; }
    // The file name, for messages.
    const std::string& name() const { return name_; }
    void setPath(std::string path) {
        path_ = std::move(path);
        name_ = baseName(path_);
    }
    std::string corruptText() const { return "Индексный файл " + name_ + " поврежден"; }
    // The file's length as known, with the nodes taken from its end and not yet written.
    std::uint64_t fileSize() const { return fileSize_; }
    // The root of the tag directory's tree, as the file header last read gives it.
    std::uint32_t directoryRoot() const { return dirRoot_; }

    // ---- the file ----

    void refreshSize();

    std::uint64_t nodeBound() const { return fileSize_ / kNodeSize + 1; }

    void readAt(std::uint64_t offset, char* buf, std::size_t len) {
        if (!readHeld(offset, buf, len)) throw Corrupt{"read past the end of the file"};
    }

    // The bytes as the file holds them with the writes held back laid over them; false when they
    // lie (partly) past its end.
    bool readHeld(std::uint64_t offset, char* buf, std::size_t len);

    // ---- writes held back ----
    //
    // Within a bulk change (see beginChange) node writes go to pages kept in memory and reach
    // the file together, in the order of their offsets, before the end of the change clears its
    // mark (or earlier, when many are held). The mark, written when the change began, stays on
    // disk throughout: a process dying meanwhile leaves an index the next user rebuilds.

    void hold(std::uint64_t offset, const char* buf, std::size_t len);

    // Nodes written within a bulk change are kept decoded (dirty_) and encoded once, when their
    // bytes are wanted: read back, partly overwritten, or written out with the held pages. A
    // leaf taking one entry after another then costs neither an encoding nor a copy of its
    // image per entry. A node lies in dirty_ or in held_, never in both.
    void noteWrite() {
        gIndexWrites.fetch_add(1, std::memory_order_relaxed);
        noted_ = false;
        wroteInChange_ = true;
    }

    void putDirty(Node n, const KeyFormat& f, int bytes);

    // The dirty nodes among the pages [offset, offset + len) go to held_ as their bytes.
    void encodeDirty(std::uint64_t offset, std::size_t len);

    // `keepImage`: a leaf is kept with its bytes (else decoded only).
    void encodeDirty(NodeMap::iterator it, bool keepImage = true);
    // encodeDirty into `image` (kNodeSize bytes) instead of the pages held.
    void encodeKept(NodeMap::iterator it, char* image, bool keepImage);

    void writeHeld();

    bool holding() const { return holding_ && changeDepth_ > 0; }

    void noteFileState(std::uint64_t size, const timespec& modified) {
        noted_ = true;
        notedSize_ = size;
        notedTime_ = modified;
    }

    void forgetFileState() { noted_ = false; }

    void writeAt(std::uint64_t offset, const char* buf, std::size_t len);

    // writeAt for the bytes of a node kept as known, which the caller has changed as the write
    // changes the file.
    void writeKept(std::uint64_t offset, const char* buf, std::size_t len);

    void store(std::uint64_t offset, const char* buf, std::size_t len);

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

    bool storeMapped(std::uint64_t offset, const char* buf, std::size_t len);

    bool loadMapped(std::uint64_t offset, char* buf, std::size_t len);

    // Whether the view (mapped now if need be) reaches `end`. It is mapped with room for the
    // file to grow, so that a file growing node by node is mapped again only now and then.
    bool viewCovers(std::uint64_t end);

    bool isNode(std::uint32_t offset) const {
        return offset % kNodeSize == 0 && offset >= kHeaderSize &&
               std::uint64_t{offset} + kNodeSize <= fileSize_;
    }

    void checkNode(std::uint32_t offset) const {
        if (!isNode(offset)) throw Corrupt{"node offset"};
    }

    void readImage(std::uint32_t offset, std::string& image);

    // The node's bytes as they are now; false when it cannot be read whole.
    bool tryReadImage(std::uint32_t offset, std::string& image);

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

    // `bytes`: the leaf's leafBytes when known (-1 otherwise).
    bool tryWriteNode(const Node& n, const KeyFormat& f, int bytes = -1);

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
    void eraseKnown(NodeMap& map, std::uint32_t offset) {
        if (map.erase(offset) > 0) ++knownGen_;
    }

    void clearKnown(NodeMap& map) {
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

    // Leaves are many: up to some sixteen thousand are kept (those rows being added go to, those
    // seeks land in: every leaf of the tags of a table of a hundred thousand rows, which rows
    // spread over the tags touch from one group to the next), with their bytes for the cursors
    // that stand in them, apart from the interior nodes so that they do not push those out.
    // `exact`: the node was written as encodeNode makes it (see KnownNode::exact).
    void keepNode(Node n, const KeyFormat& f, std::string_view image = {}, bool exact = false);

    void keepInterior(const Node& n, const KeyFormat& f) {
        if (!n.leaf) keepNode(n, f);
    }

    void forgetNodes(std::uint64_t offset, std::size_t len);

    // The node at `offset` as known (read now when it is not), when the file holds exactly what
    // encodeNode makes of it (see KnownNode::exact); nullptr otherwise, or when nodes are not
    // kept now. A node another program wrote is compared with its encoding once.
    KnownNode* exactNode(std::uint32_t offset, const KeyFormat& f);

    // leafBytes of a leaf known exactly, from its free bytes (-1 when not known so): encodeNode
    // leaves between the entries and the keys just what they do not take of the room.
    int exactLeafBytes(const KnownNode& k) const;

    void writeNode(const Node& n, const KeyFormat& f, int bytes = -1) {
        if (!tryWriteNode(n, f, bytes)) throw std::logic_error("CDX node overflow");
    }

    // Sets a node's left or right neighbour in place (one small write, whatever the node holds;
    // within a bulk change, in the node as kept).
    void patchSibling(std::uint32_t node, bool right, std::uint32_t value);

    // ---- the file header: directory root, free list, change counter, change mark ----

    // Inside a change of this program (see beginChange) the header as kept in memory is the
    // file's: nobody else writes meanwhile, and the free list and counter are saved at its end.
    void beginRead();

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

    void beginWrite();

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
    void beginChange(bool bulk = false);

    void endChange();

    // The change failed midway: the mark stays in the file, and what this object knows of the
    // file is dropped.
    void abandonChange() noexcept;

    // A call that failed before it wrote anything (a request refused) leaves the file as it was,
    // unless it was a piece of a longer change.
    void abandonCall() noexcept;

    bool interruptedByOther() const { return markedOnDisk_ && changeDepth_ == 0; }

    // ---- the table's state, beside the mark (after beginRead, or inside a change) ----

    std::optional<CdxTableStamp> tableStamp() const;

    // Inside a change: saved by its end.
    void putTableStamp(const CdxTableStamp& s);

    bool inChange() const { return changeDepth_ > 0; }

    // Drops what is known of the file: its header as last read, the nodes kept and, through
    // forgets(), the directory and tag headers read under it (the file changed, or an operation
    // failed midway).
    void forget();
    // Counts the calls of forget(): what was read under another count is not the file's.
    std::uint64_t forgets() const { return forgets_; }

    void saveState();

    // ---- free nodes ----

    // Nodes from the free list first, then from the end of the file. The file header is saved
    // before anything is written into a node taken from the list: if the process dies between,
    // the node is lost to the list, never on it while in use.
    std::vector<std::uint32_t> allocate(std::size_t count);

    std::uint32_t allocateAtEnd(std::uint32_t bytes);

    // A free node holds the next free node in its first four bytes and zeros after them.
    void release(std::uint32_t node);

    // Nodes written within this bulk change and not yet encoded (see putDirty).
    bool hasDirty() const { return !dirty_.empty(); }
    const KnownNode* dirtyNode(std::uint32_t offset) const {
        const auto it = dirty_.find(offset);
        return it == dirty_.end() ? nullptr : &it->second;
    }
    // Counts the nodes dropped from those kept: a pointer to a node kept (lookup, exactNode)
    // stays good while it is the same.
    std::uint64_t knownGen() const { return knownGen_; }
    // Drops the interior node at `offset` from those kept.
    void forgetInterior(std::uint32_t offset) { eraseKnown(interior_, offset); }

  private:
    [[noreturn]] void ioError(const char* what, int err) const;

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
    // The file as it was when the nodes kept (and the directory and tag headers) were read.
    bool stampValid_ = false;
    char stampHeader_[kHeaderSize] = {};
    std::uint64_t stampSize_ = 0;
    timespec stampTime_{};
    std::uint64_t forgets_ = 0;
    bool holding_ = false;
    static constexpr std::size_t kMaxHeldPages = 64 * 1024;  // 32 MB
    static constexpr std::size_t kMaxDirtyNodes = 8 * 1024;  // about 40 MB at most
    std::map<std::uint64_t, std::array<char, kNodeSize>> held_;
    static constexpr std::size_t kRunBytes = 64 * kNodeSize;  // see writeHeld
    std::string runBuffer_;
    std::vector<std::uint32_t> dirtyOrder_;  // writeHeld's
    NodeMap dirty_;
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
    bool noted_ = false;
    std::uint64_t notedSize_ = 0;
    timespec notedTime_{};
    std::chrono::steady_clock::time_point verifiedAt_{};
    std::uint64_t verifiedWrites_ = ~std::uint64_t{0};
    static constexpr std::size_t kMaxKnownNodes = 4096;
    static constexpr std::size_t kMaxKnownLeaves = 16384;
    NodeMap interior_;
    NodeMap leaves_;
};

}  // namespace lv::xbase::cdx
