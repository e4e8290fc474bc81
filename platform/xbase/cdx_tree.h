#pragma once
// The B-trees of a compound index file, on its pager (cdx_pager.h): the walk down to an entry,
// an entry put in or taken out with what that implies (a node split, entries shifted to a
// neighbour leaf, an emptied node unlinked, a root collapsed, a new greatest entry raised into
// the parents), the walk along the leaves and a tree built in one pass from sorted entries. The
// tag directory is one such tree, its keys the tag names; each tag is another.
//
// The common insert takes one of two fast paths when the nodes on its way are known exactly
// (insertInPlace within a bulk change, insertPatched outside one); both leave the file with the
// bytes the general path writes.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/xbase/cdx.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/cdx_pager.h"

namespace lv::xbase::cdx {

// Deeper than any tree a 4 GB file can hold, even with two keys per interior node.
inline constexpr int kMaxDepth = 64;

// Order of an entry against a key and record number (the key as long as the tag's keys) in a
// tree's order: keys rising (falling only in a descending tag of the old falling layout), record
// numbers rising within a key either way.
inline int comparePair(std::string_view entryKey, std::uint32_t entryRecno, std::string_view key,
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
inline int comparePrefix(std::string_view entryKey, std::string_view key, bool descending = false) {
    int c = std::memcmp(entryKey.data(), key.data(), std::min(entryKey.size(), key.size()));
    if (c == 0 && key.size() > entryKey.size()) c = -1;
    return descending ? -c : c;
}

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

// The tree algorithms; one operation at a time (they share the buffers of the path).
class Trees {
  public:
    explicit Trees(Pager& pager) : p_(pager) {}
    Trees(const Trees&) = delete;
    Trees& operator=(const Trees&) = delete;

    void insert(const Tree& t, std::string_view key, std::uint32_t recno);
    // Entries sorted by key and record number (memcmp order), each put where insert() puts it;
    // a leaf that overflows is split.
    void insertSorted(const Tree& t, const std::vector<CdxKeyEntry>& sorted);

    bool remove(const Tree& t, std::string_view key, std::uint32_t recno);

    // Gives an entry a new record number in place (the directory's tag header offsets).
    bool renumber(const Tree& t, std::string_view key, std::uint32_t recno, std::uint32_t to);

    // Visits the leaves left to right, checking that the entries rise strictly.
    template <class Visit>
    void walkLeaves(const Tree& t, Visit visit) {
        const int len = t.format.length;
        Node n = p_.readNode(t.root, t.format);
        for (int depth = 0; !n.leaf; ++depth) {
            if (depth >= kMaxDepth) throw Corrupt{"tree too deep"};
            n = p_.readNode(n.children.front(), t.format);
        }
        std::string lastKey;
        std::uint32_t lastRecno = 0;
        bool any = false;
        for (std::uint64_t steps = 0;; ++steps) {
            if (steps > p_.nodeBound()) throw Corrupt{"leaf chain loops"};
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
            n = p_.readNode(n.right, t.format);
            if (!n.leaf) throw Corrupt{"leaf chain reaches an interior node"};
        }
    }

    // Every node of a tree, each once.
    std::vector<std::uint32_t> collectNodes(const Tree& t);

    // Writes the tree of sorted, distinct entries into new nodes; returns the root.
    std::uint32_t buildTree(const std::vector<CdxKeyEntry>& entries, const KeyFormat& f);

  private:
    // A node to read into, with the buffers of one read before (see descend).
    Node spareNode() {
        if (spare_.empty()) return Node{};
        Node n = std::move(spare_.back());
        spare_.pop_back();
        return n;
    }

    // Root-to-leaf path to the first entry for which `before(node, i)` is false (the leaf index
    // may be one past its last entry). An interior node's keys are the greatest entries below
    // them, so the first key not before the target leads to it; past the last key, the last.
    // The path is this object's, made of the buffers of the path before, so that an operation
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
            p_.readNodeInto(offset, t.format, n);
            std::size_t lo = firstNotBefore(n, [&](std::size_t i) { return before(n, i); });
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
    Path& descendTo(const Tree& t, std::string_view key, std::uint32_t recno);
    // The first entry of `n` not before (key, recno) in the tree's order (count() when none).
    static std::size_t entryAt(const Node& n, const Tree& t, std::string_view key,
                               std::uint32_t recno);
    static bool holds(const Step& s, int len, std::string_view key, std::uint32_t recno) {
        return s.index < s.node.count() &&
               comparePair(s.node.key(s.index, len), s.node.recnos[s.index], key, recno) == 0;
    }
    // Within a bulk change most entries go into a leaf that has room for them: the entry is put
    // into the leaf as kept in dirty_, no node copied on the way down or back; a leaf not yet
    // written in this change but known exactly as written takes it into its bytes as kept
    // (see insertIntoLeafImage), which go to the pages held. False, with nothing changed, when
    // the general way must take it: a node on the way not known, a leaf without the room or
    // not known exactly, an entry for the left neighbour's end.
    bool insertInPlace(const Tree& t, std::string_view key, std::uint32_t recno);
    // Outside a bulk change most entries go into a leaf that has room for them and keeps the
    // width of its entries: the leaf's bytes as kept are changed where the entry goes and
    // written, no node encoded or copied, and a new greatest entry goes up into the parents'
    // bytes the same way. The file gets the bytes the general way writes, in the same order.
    // False, with nothing changed, when the general way must take it: a node on the way not
    // known or not known to be as encodeNode makes it, a leaf without the room or that needs
    // wider entries.
    bool insertPatched(const Tree& t, std::string_view key, std::uint32_t recno);
    // Writes the key and record number of entry i of an interior node known exactly, as they
    // are in `n`.
    void writeInteriorEntry(const Node& n, std::size_t i, int len);
    // raiseGreatest's change of entry i of `parent`, a node of the path, when the node known at
    // its place is the same node as written exactly: the entry's key and record number alone
    // are written. False, with the file unchanged, otherwise.
    bool patchInterior(const Node& parent, std::size_t i, const KeyFormat& f);
    // An entry that goes before the first entry of a leaf goes as well after the last entry of
    // the leaf before it: it is put there when that leaf has the same parent. Rows appended
    // with a key that others have already (a date, a state, a name) then fill the leaf where
    // their key's run ends, instead of starting the next leaf again and again.
    void toLeftNeighbourEnd(const Tree& t, Path& path);
    // Writes the changed node at path[level] and whatever that change implies above it: a node
    // that no longer fits splits, an emptied one leaves the tree, a new greatest entry goes up.
    void settle(const Tree& t, Path& path, std::size_t level);
    // A leaf that no longer fits gives the entries it cannot hold to a neighbour under the same
    // parent that has room for them, rather than split: leaves grown by inserts in random key
    // order then stay about three quarters full instead of two thirds. False, with nothing
    // written, when neither neighbour has the room.
    // `measure`: measureLeaf of the leaf (nullptr for an interior node).
    bool shiftToNeighbour(const Tree& t, Path& path, std::size_t level, const LeafMeasure* measure);
    // The measure of leaf `n` of the path, which has just taken the entry at `inserted` (when
    // not kNoInsert): from the leaf's bytes as known before, when they are exactly its encoding.
    LeafMeasure measureLeaf(const Node& n, std::size_t inserted, const KeyFormat& f);
    // Makes the parents' keys the greatest entries of the nodes below them.
    void raiseGreatest(const Tree& t, Path& path, std::size_t level);
    // Where an overfull node divides: before the entry just put in when it is the node's last
    // (entries added in rising order, the usual case: the node they leave stays full, not half
    // empty), otherwise near the middle; both portions fitting.
    // `leaf`: the measure of the node when it is a leaf (nullptr for an interior node).
    static std::size_t splitPoint(const Node& n, const LeafMeasure* leaf, std::size_t inserted);
    // New nodes are written before the nodes that point to them.
    // `measure`: measureLeaf of the node when it is a leaf (nullptr for an interior node).
    void split(const Tree& t, Path& path, std::size_t level, const LeafMeasure* measure);
    // Takes an emptied node out of its level and its parent.
    void unlink(const Tree& t, Path& path, std::size_t level);
    // A root with a single child takes that child's place, level by level.
    void collapseRoot(const Tree& t);

    Pager& p_;
    Path treePath_;            // see descend
    std::vector<Node> spare_;  // buffers of nodes read before, for the next path
    // The greatest entry a leaf may take (none past the last leaf of the tree).
    struct Bound {
        std::string key;
        std::uint32_t recno = 0;
        bool set = false;
    };
    // The entries of sorted from i on that go into leaf `n` (whose encoding takes `bytes`, its
    // greatest record number `maxRecno`), the first at its index `at`, up to `bound`: their
    // places in runPlaces_; `bytes` and `maxRecno` of the leaf with them; the first that does not
    // fit is planned too, with `overflow` and the bytes it would take.
    struct RunPlan {
        std::size_t next = 0;  // the entry after the run
        int bytes = 0;
        std::uint32_t maxRecno = 0;
        bool overflow = false;
        int overflowBytes = 0;
    };
    RunPlan planRun(const Node& n, int bytes, std::uint32_t maxRecno,
                    const std::vector<CdxKeyEntry>& sorted, std::size_t i, std::size_t at,
                    const Bound& bound, const KeyFormat& f);
    // Puts the first `places` entries of runPlaces_ into `n`.
    void mergeRun(Node& n, const std::vector<CdxKeyEntry>& sorted, std::size_t places, int len);
    // insertSorted within a bulk change: the run of entries from i on that belong to one leaf,
    // found through the nodes kept (nothing copied on the way down), goes into the leaf as kept
    // decoded as far as it has room; i moves past what went in. False, with nothing changed,
    // when the general way must take the entry at i (a node on the way not known, a leaf not
    // kept decoded that takes a single entry, an entry for the left neighbour's end, a first
    // entry that does not fit).
    bool insertRunInPlace(const Tree& t, const std::vector<CdxKeyEntry>& sorted, std::size_t& i);
    // insertRunInPlace's leaf (at `offset`, kept decoded) whose run does not fit: the leaf and
    // every entry of sorted from i on up to `bound` are shared out over the leaf and new leaves
    // after it, each filled to about the same bytes (full ones where rising entries are added
    // past the end of the tree), and the parent takes an entry for each. `next`: the entry after
    // those planned in runPlaces_; `up`: the path's (node, index) pairs, `depth` of them. False,
    // with nothing changed, when the parent cannot take the entries (or the leaf is the root).
    bool splitRunInPlace(const Tree& t, const std::vector<CdxKeyEntry>& sorted, std::size_t& i,
                         std::size_t next, std::uint32_t offset,
                         const std::pair<std::uint32_t, std::size_t>* up, int depth,
                         const Bound& bound);
    // A leaf's new greatest entry into the parents kept, from up[levels - 1] up while it is
    // their last. `key` must not lie in a node kept: the nodes written may push those out.
    void raiseKept(const Tree& t, const std::pair<std::uint32_t, std::size_t>* up, int levels,
                   std::string_view key, std::uint32_t recno);

    // insertSorted's run for one leaf: (entry, index among the leaf's entries before the run),
    // and the buffers the leaf's entries are merged into.
    std::vector<std::pair<std::size_t, std::size_t>> runPlaces_;
    bool splitOnly_ = false;  // within insertSorted
    // splitRunInPlace's buffers: the leaf with its run, each entry's trailing pad bytes and the
    // bytes it shares with the one before, where each piece ends and its bytes.
    Node splitWork_;
    std::vector<int> pieceTrail_;
    std::vector<int> pieceShared_;
    std::vector<std::size_t> pieceEnds_;
    std::vector<int> pieceBytes_;
    std::string mergedKeys_;
    std::vector<std::uint32_t> mergedRecnos_;
};

}  // namespace lv::xbase::cdx
