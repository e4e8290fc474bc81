#pragma once
// The byte layout of a compound index (.CDX) file, encoded and decoded. No file access here.
//
// Every number is little-endian except the record number and child pointer after each key of an
// interior node, which are big-endian.
//
//   Index header, 1024 bytes: the file header at offset 0 (its tree is the tag directory, whose
//   keys are the tag names and whose "record numbers" are the offsets of the tag headers) and
//   one per tag (its tree holds the keys).
//     0 root node; 4 free node list (-1 when empty); 8 change counter; 12 key length;
//     14 options (0x01 unique, 0x08 FOR clause, 0x20 compact, 0x40 compound, 0x80 structural);
//     15 signature; 502 descending (1); 504 FOR expression position and 506 its length;
//     508 key expression position and 510 its length (both counting the closing zero byte);
//     512..1023 the expression pool: the key expression, then the FOR expression. Some programs
//     keep the total length of both at 504 instead of the FOR expression's position; the FOR
//     expression is then the one right after the key expression.
//   Node, 512 bytes: 0 attributes (0 interior, 1 root, 2 leaf; a root leaf is 3); 2 key count;
//   4 left and 8 right node on the same level (-1 when none).
//     Interior node: from 12, per key: the key, the record number, the child node.
//     Leaf node: 12 free bytes; 14 record number mask; 18 duplicate count mask; 19 trailing
//     count mask; 20, 21, 22 bits of the record number, duplicate count and trailing count; 23
//     bytes per entry. From 24 the packed entries (record number in the low bits, the duplicate
//     count above it, the trailing count on top); the key bytes from the end of the node
//     backwards. A key keeps only the bytes after those it shares with the previous key of the
//     node (the duplicate count) and before its trailing pad bytes (the trailing count; blanks
//     for character keys, zero bytes for the others).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lv::xbase::cdx {

inline constexpr std::uint32_t kNodeSize = 512;
inline constexpr std::uint32_t kHeaderSize = 1024;
inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;
inline constexpr int kMaxKeyLength = 240;
inline constexpr int kTagNameLength = 10;
inline constexpr int kLeafHeader = 24;
inline constexpr int kInteriorHeader = 12;
// Longest key and FOR expressions together that fit the pool beside this program's two marks.
inline constexpr int kMaxExpressionLength = 500;

inline constexpr std::uint8_t kOptionUnique = 0x01;
inline constexpr std::uint8_t kOptionFor = 0x08;
inline constexpr std::uint8_t kOptionCompact = 0x20;
inline constexpr std::uint8_t kOptionCompound = 0x40;
inline constexpr std::uint8_t kOptionStructural = 0x80;

// Raised by the decoders (and the tree walks) for anything that breaks the layout; the file
// layer turns it into lv::CorruptFileError naming the file.
struct Corrupt {
    const char* reason;
};

struct KeyFormat {
    int length = 0;
    char pad = ' ';  // the trailing byte leaf keys leave out
};

struct Node {
    std::uint32_t offset = 0;
    bool leaf = true;
    bool root = false;
    std::uint32_t left = kNone;
    std::uint32_t right = kNone;
    std::string keys;  // count() keys of the format's length, one after the other
    std::vector<std::uint32_t> recnos;
    std::vector<std::uint32_t> children;  // interior nodes: the node under each key

    std::size_t count() const { return recnos.size(); }
    std::string_view key(std::size_t i, int keyLength) const {
        return std::string_view(keys).substr(i * static_cast<std::size_t>(keyLength),
                                             static_cast<std::size_t>(keyLength));
    }
    void insert(std::size_t i, std::string_view key, std::uint32_t recno, std::uint32_t child);
    void erase(std::size_t i, int keyLength);
    void set(std::size_t i, std::string_view key, std::uint32_t recno);
    // The entries [from, to) as a node of the same kind (offset, siblings and root flag unset).
    Node slice(std::size_t from, std::size_t to, int keyLength) const;
};

// Keys an interior node holds.
int interiorCapacity(int keyLength);

// Bytes a leaf needs for the entries [from, to) of `keys`/`recnos` (keys packed as in Node).
int leafBytes(std::string_view keys, const std::vector<std::uint32_t>& recnos, std::size_t from,
              std::size_t to, const KeyFormat& f);
inline constexpr int kLeafRoom = static_cast<int>(kNodeSize) - kLeafHeader;
// The portions of that sum, for packing sorted keys into leaves one by one: bytes per packed entry
// of a leaf whose greatest record number is `maxRecno`; the trailing pad bytes a key leaves out;
// the bytes it shares with the previous key of its leaf.
int leafEntryBytes(std::uint32_t maxRecno, int keyLength);
int trailingCount(std::string_view key, char pad);
int sharedCount(std::string_view prev, int prevTrail, std::string_view key, int trail);
// leafBytes of the entries [from, to) of a leaf, for from == 0 or to == count(), from one pass
// over the leaf: where a leaf that no longer fits divides, or gives entries to a neighbour, is
// found without measuring each candidate portion whole.
class LeafMeasure {
  public:
    LeafMeasure(const Node& n, const KeyFormat& f);
    // The same measure of `n`, a leaf that has just taken the entry at `inserted`, from `before`,
    // the image encodeNode made of the leaf without it: what the other entries share and leave
    // out is read from their packed counts rather than worked out from their keys again.
    LeafMeasure(const Node& n, const KeyFormat& f, const char* before, std::size_t inserted);
    int bytes(std::size_t from, std::size_t to) const;
    // The portions of bytes(): the key bytes the entries store, their greatest record number.
    int stored(std::size_t from, std::size_t to) const;
    std::uint32_t maxRecno(std::size_t from, std::size_t to) const;

  private:
    struct At {
        int alone = 0;                // what entry i stores as the first of a leaf
        int sum = 0;                  // what entries [0, i) store, one after the other
        std::uint32_t maxBefore = 0;  // the greatest record number of [0, i)
        std::uint32_t maxFrom = 0;    // the greatest record number of [i, count)
    };
    template <class Counts>
    void build(const Node& n, Counts counts);
    int length_;
    std::vector<At> at_;  // count() + 1 places
};

// leafBytes of a leaf made of two runs of sorted entries, the first then the second: their
// entries, the key bytes they store as leaves of their own and their greatest record numbers,
// and the bytes the second run's first key shares with the first run's last key.
int leafBytesJoined(std::size_t count1, int stored1, std::uint32_t max1, std::size_t count2,
                    int stored2, std::uint32_t max2, int shared, int keyLength);

// leafBytes of a leaf that takes (key, recno) in at index i, from `bytes`, leafBytes of the leaf
// as it is, and `maxRecno`, its greatest record number (0 when empty): only the new entry and the
// one after it store other bytes than before, so a leaf taking entries one by one need not be
// measured whole each time.
int leafBytesAfterInsert(const Node& n, int bytes, std::uint32_t maxRecno, std::size_t i,
                         std::string_view key, std::uint32_t recno, const KeyFormat& f);

// Puts (key, recno) at index i into the image of leaf `n` (taken before the change), where the
// image is exactly what encodeNode makes of `n`: the entry and the one after it (whose shared
// bytes change) are packed, the later entries and key bytes move over, the count and the free
// bytes follow. The image is then what encodeNode makes of the leaf with the entry. False, with
// nothing changed, when the entry does not fit or needs wider entries: the leaf is then encoded
// whole.
bool insertIntoLeafImage(char* image, const Node& n, std::size_t i, std::string_view key,
                         std::uint32_t recno, const KeyFormat& f);

// The first entry i of `n` for which before(i) is false, count() when there is none: the one
// binary search of the index, for entries in an order in which before() holds for a leading run
// of them (every descent and every lookup in a node).
template <class Before>
std::size_t firstNotBefore(const Node& n, Before before) {
    std::size_t lo = 0;
    std::size_t hi = n.count();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (before(mid)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Where the key of entry i of an interior node lies in its image (its record number and child
// follow it).
inline constexpr std::size_t interiorEntryAt(std::size_t i, int keyLength) {
    return kInteriorHeader + i * (static_cast<std::size_t>(keyLength) + 8);
}

namespace testing {
// For its lifetime a change of a node is written as the whole node encoded anew, never as the
// patch of the bytes it changes: a test compares the files both ways make.
class WholeNodes {
  public:
    WholeNodes();
    ~WholeNodes();
    WholeNodes(const WholeNodes&) = delete;
    WholeNodes& operator=(const WholeNodes&) = delete;
};
}  // namespace testing
bool nodePatchesAllowed();

// Decodes a node image of kNodeSize bytes; raises Corrupt.
Node decodeNode(const char* image, std::uint32_t offset, const KeyFormat& f);
// Encodes a node into kNodeSize bytes; false when its keys do not fit.
bool encodeNode(const Node& n, const KeyFormat& f, char* image);

struct IndexHeader {
    std::uint32_t root = kNone;
    std::uint32_t freeList = kNone;
    std::uint32_t version = 0;
    int keyLength = 0;
    std::uint8_t options = 0;
    std::uint8_t signature = 1;
    bool descending = false;
    std::string keyExpression;
    std::string forExpression;
    char keyType = 0;  // the key type this program recorded ('C', 'N', 'D', 'L'), 0 when none
    // This program's mark of the case rule its UPPER() and LOWER() keys were made with: 0 none
    // (another program's tag, or one made before the rule), 1 the rule that leaves Ё Є Ї Ў, 2
    // the same rule in a tag whose keys rise in the file also when it is descending.
    int caseRule = 0;
    // A descending tag this program laid out with its keys falling in the file, before it laid
    // them out as the published structure and other engines do (rising, the flag telling
    // readers to walk from the end). Such a tag is read as it lies and rebuilt when it can be.
    bool fallingLayout() const { return keyType != 0 && caseRule < 2 && descending; }
};

// Decodes an index header of kHeaderSize bytes; raises Corrupt.
IndexHeader decodeHeader(const char* image);
void encodeHeader(const IndexHeader& h, char* image);

// The change counter sits at offset 8 as a big-endian number, the free list at offset 4.
inline constexpr std::uint32_t kFreeListOffset = 4;

// This program's mark of a change in progress (see CdxFile::beginChange): kChangeMark at
// kChangeMarkOffset of the file header while a change is under way, zero bytes otherwise. It lies
// near the end of the file header's expression pool: the file header (the tag directory) has no
// key or FOR expression, and other xBase programs read the pool only where the expression
// positions point, so none of them sees the mark or is disturbed by it. (Tag headers keep this
// program's key type and case rule in the last eight bytes of their pools; the mark stays clear
// of those places.) The reserved bytes 16..501 were not taken because some engines give meanings
// to portions of them; a file beside the index would be one more file for users and other programs
// to copy, delete or leave behind.
inline constexpr std::uint32_t kChangeMarkOffset = 1012;
inline constexpr std::string_view kChangeMark = "LVCH";
// Beside the mark, in the same private area of the file header, the state of the table the index
// was last brought up to date with (see CdxFile::tableStamp): kTableStampTag, then the record
// count (4 bytes), the file's size (8) and its modification time in nanoseconds (8), all
// little-endian. Written with the change counter at the end of every change, so that it costs no
// write of its own.
inline constexpr std::uint32_t kTableStampOffset = 988;
inline constexpr std::string_view kTableStampTag = "LVT1";
inline constexpr std::uint32_t kTableStampBytes = 24;
static_assert(kTableStampOffset + kTableStampBytes == kChangeMarkOffset);

std::uint32_t getLe32(const char* p);
void putLe32(char* p, std::uint32_t v);
std::uint32_t getBe32(const char* p);
void putBe32(char* p, std::uint32_t v);

}  // namespace lv::xbase::cdx
