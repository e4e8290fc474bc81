/*
 * Turns the 512-byte nodes and the tag header of a compound index into bytes and back, and
 * measures how many bytes a run of leaf entries would take, so that a caller can decide splits and
 * joins without encoding anything. Each leaf entry is packed little-endian into one fixed width
 * holding the record number, a duplicate count (leading bytes shared with the previous key) and a
 * trailing count (pad bytes left out). The remaining key bytes lie packed from the node's end
 * downwards, in entry order. decodeNode and encodeNode convert whole nodes, insertIntoLeafImage
 * patches one entry into an encoded leaf, LeafMeasure keeps running sums for repeated size
 * queries, and the header functions handle the expression pool and this program's key-type and
 * case-rule markers.
 */
#include "platform/xbase/cdx_node.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace lv::xbase::cdx {

namespace {

std::uint16_t getLe16(const char* p) {
    // Unsigned bytes, so that a byte above 0x7F is not sign-extended into the result.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}

void putLe16(char* p, std::uint16_t v) {
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

// Bits needed to write v: 0 for 0, 10 for 1000, 32 for 3,000,000,000.
int bitsFor(std::uint64_t v) {
    int bits = 0;
    for (; v != 0; v >>= 1) ++bits;
    return bits;
}

// How a leaf packs its entries: the record number gets whatever the two counts leave of the
// entry bytes, up to 32 bits; three bytes at least.
struct LeafLayout {
    // Width of one packed entry. The three bit counts below are the record number, the duplicate
    // count and the trailing count, in that order from the lowest bit.
    int bytes;
    int recBits;
    int dupBits;
    int trailBits;
};

// Worked example: keyLength 10 gives 4 count bits and maxRecno 1000 needs 10 bits. That makes 18
// bits, so 3 bytes, and the record number gets 24 - 8 = 16 bits. A maxRecno of 0 still gives at
// least 3 bytes.
LeafLayout leafLayout(std::uint32_t maxRecno, int keyLength) {
    const int countBits = bitsFor(static_cast<std::uint64_t>(keyLength));
    const int need = bitsFor(maxRecno) + 2 * countBits;
    LeafLayout l{std::max(3, (need + 7) / 8), 0, countBits, countBits};
    l.recBits = l.bytes * 8 - 2 * countBits;
    // Example: keyLength 1 with maxRecno 3,000,000,000 needs 32 + 2 = 34 bits, so 5 bytes. The
    // record number would get 38 bits; the 6 spare bits go 3 and 3 to the counts, giving 32/4/4.
    if (l.recBits > 32) {
        const int extra = l.recBits - 32;
        l.recBits = 32;
        l.dupBits += extra / 2;
        l.trailBits += extra - extra / 2;
    }
    return l;
}

std::uint32_t lowMask(int bits) {
    // Shifting a 32-bit value by 32 is undefined, so widths of 32 and more give all ones directly.
    return bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1;
}

std::uint64_t shiftRight(std::uint64_t v, int bits) {
    // The same guard for 64-bit shifts, which a 64-bit trailing-count shift could otherwise reach.
    return bits >= 64 ? 0 : v >> bits;
}

// Reads `bytes` bytes (at most 8) as one little-endian number: p[0] is the lowest byte.
std::uint64_t getEntry(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(p[b]);
    return v;
}

// pos and len count within the kNodeSize-byte pool. The text ends at the first zero byte inside
// that range. A zero length gives "" without checking pos.
std::string expressionAt(const char* pool, int pos, int len) {
    if (len == 0) return {};
    if (pos < 0 || len < 0 || pos + len > static_cast<int>(kNodeSize)) {
        throw Corrupt{"expression outside the pool"};
    }
    std::string s(pool + pos, static_cast<std::size_t>(len));
    s.resize(std::min(s.size(), s.find('\0')));
    return s;
}

// Both offsets count from the start of the header image, so the two markers fill the last eight
// bytes of the pool that begins at kNodeSize.
constexpr int kTypeMarkerAt = 1020;  // "LVK" and the key type letter, at the end of the pool
constexpr int kCaseMarkerAt = 1016;  // "LVC" and the case rule's digit, before it
constexpr int kMarkerBytes = 8;      // both, when the expressions leave room for them

}  // namespace

// The packed width a leaf's entries get: 3 for 10-byte keys with record numbers up to 1000.
int leafEntryBytes(std::uint32_t maxRecno, int keyLength) {
    return leafLayout(maxRecno, keyLength).bytes;
}

// Example: a 16-byte key "AB" followed by 14 blanks. The word at bytes 8..15 is all blanks, so end
// drops to 8. The word at bytes 0..7 differs only in its two lowest bytes, so countl_zero gives 48
// bits and the result is 8 + 6 = 14.
int trailingCount(std::string_view key, char pad) {
    // Eight bytes at a time over the run of pad bytes: long text keys are mostly blanks. In a
    // word read little-endian the key's last byte is the highest.
    std::uint64_t pads = 0;
    std::memset(&pads, pad, sizeof pads);
    std::size_t end = key.size();
    while (end >= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, key.data() + end - 8, 8);
        if (w != pads) {
            if constexpr (std::endian::native == std::endian::little) {
                return static_cast<int>(key.size() - end) + std::countl_zero(w ^ pads) / 8;
            }
            // On a big-endian host the byte loop below finishes the job. `end` still stands past
            // the word that differed.
            break;
        }
        end -= 8;
    }
    while (end > 0 && key[end - 1] == pad) --end;
    return static_cast<int>(key.size() - end);
}

// Bytes a key shares with the previous one. Only bytes both keys really store count, so that a
// reader that rebuilds keys in one buffer never takes a left-out pad byte of the previous key.
int sharedCount(std::string_view prev, int prevTrail, std::string_view key, int trail) {
    // Example with pad blank: prev "AB    " stores 2 bytes, key "AB  C " stores 5. The limit is 2,
    // so the blanks at positions 2 and 3 are not shared, since prev never stored them.
    const auto limit = static_cast<std::size_t>(
        std::min(static_cast<int>(key.size()) - trail, static_cast<int>(prev.size()) - prevTrail));
    std::size_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, prev.data() + n, 8);
        std::memcpy(&b, key.data() + n, 8);
        if (a != b) {
            if constexpr (std::endian::native == std::endian::little) {
                // In a little-endian word the first key byte is the lowest, so trailing zero bits
                // of the xor, divided by 8, count the equal leading bytes.
                return static_cast<int>(n) + std::countr_zero(a ^ b) / 8;
            }
            break;
        }
        n += 8;
    }
    while (n < limit && prev[n] == key[n]) ++n;
    return static_cast<int>(n);
}

// Leaf bytes (packed entries plus stored key bytes) after (key, recno) would go in at position i.
// Here n is the leaf before the insert, `bytes` is its current total and maxRecno its greatest
// record number. The width may grow with recno.
int leafBytesAfterInsert(const Node& n, int bytes, std::uint32_t maxRecno, std::size_t i,
                         std::string_view key, std::uint32_t recno, const KeyFormat& f) {
    const std::size_t count = n.count();
    const int len = f.length;
    // The key bytes stored now: the total less the packed entries at the current width.
    const int stored =
        bytes - (count == 0 ? 0 : static_cast<int>(count) * leafLayout(maxRecno, len).bytes);
    // What a key stores after `prev` (none for the first key of the leaf).
    const auto storedAfter = [&](const std::string_view* prev, std::string_view k) {
        const int trail = trailingCount(k, f.pad);
        const int dup =
            prev == nullptr ? 0 : sharedCount(*prev, trailingCount(*prev, f.pad), k, trail);
        return len - trail - dup;
    };
    const std::string_view prev = i > 0 ? n.key(i - 1, len) : std::string_view();
    const std::string_view* before = i > 0 ? &prev : nullptr;
    // Added bytes: the new key's stored bytes after its predecessor, plus how much the following
    // key's stored bytes change now that it follows the new key instead.
    int delta = storedAfter(before, key);
    if (i < count) {
        const std::string_view next = n.key(i, len);
        delta += storedAfter(&key, next) - storedAfter(before, next);
    }
    // Every entry, the new one included, takes the width that the greater of the two record
    // numbers needs.
    return static_cast<int>(count + 1) * leafLayout(std::max(maxRecno, recno), len).bytes + stored +
           delta;
}

std::uint32_t getLe32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint32_t>(u[0]) | (static_cast<std::uint32_t>(u[1]) << 8) |
           (static_cast<std::uint32_t>(u[2]) << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}

void putLe32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Big-endian fields: the header's version and each interior entry's record number and child
// offset.
std::uint32_t getBe32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (static_cast<std::uint32_t>(u[0]) << 24) | (static_cast<std::uint32_t>(u[1]) << 16) |
           (static_cast<std::uint32_t>(u[2]) << 8) | static_cast<std::uint32_t>(u[3]);
}

void putBe32(char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

void Node::insert(std::size_t i, std::string_view key, std::uint32_t recno, std::uint32_t child) {
    // keys is one flat string of fixed-length keys, so key.size() must be the tag's key length.
    // Only interior nodes carry children.
    keys.insert(i * key.size(), key);
    recnos.insert(recnos.begin() + static_cast<std::ptrdiff_t>(i), recno);
    if (!leaf) children.insert(children.begin() + static_cast<std::ptrdiff_t>(i), child);
}

void Node::erase(std::size_t i, int keyLength) {
    const auto len = static_cast<std::size_t>(keyLength);
    keys.erase(i * len, len);
    recnos.erase(recnos.begin() + static_cast<std::ptrdiff_t>(i));
    if (!leaf) children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
}

void Node::set(std::size_t i, std::string_view key, std::uint32_t recno) {
    keys.replace(i * key.size(), key.size(), key);
    recnos[i] = recno;
}

// Entries [from, to) as a new node of the same kind. Offset, root flag and siblings stay at their
// defaults.
Node Node::slice(std::size_t from, std::size_t to, int keyLength) const {
    const auto len = static_cast<std::size_t>(keyLength);
    Node n;
    n.leaf = leaf;
    n.keys = keys.substr(from * len, (to - from) * len);
    n.recnos.assign(recnos.begin() + static_cast<std::ptrdiff_t>(from),
                    recnos.begin() + static_cast<std::ptrdiff_t>(to));
    if (!leaf) {
        n.children.assign(children.begin() + static_cast<std::ptrdiff_t>(from),
                          children.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return n;
}

int interiorCapacity(int keyLength) {
    // Each interior entry takes the key plus a 4-byte record number and a 4-byte child offset.
    return (static_cast<int>(kNodeSize) - kInteriorHeader) / (keyLength + 8);
}

// Bytes entries [from, to) would take as a leaf of their own. The first of them shares nothing,
// and the width follows the greatest record number among them.
int leafBytes(std::string_view keys, const std::vector<std::uint32_t>& recnos, std::size_t from,
              std::size_t to, const KeyFormat& f) {
    const auto len = static_cast<std::size_t>(f.length);
    std::uint32_t maxRecno = 0;
    int stored = 0;
    int prevTrail = 0;
    for (std::size_t i = from; i < to; ++i) {
        const std::string_view k = keys.substr(i * len, len);
        const int trail = trailingCount(k, f.pad);
        const int dup =
            i == from ? 0 : sharedCount(keys.substr((i - 1) * len, len), prevTrail, k, trail);
        stored += f.length - trail - dup;
        prevTrail = trail;
        maxRecno = std::max(maxRecno, recnos[i]);
    }
    return static_cast<int>(to - from) * leafLayout(maxRecno, f.length).bytes + stored;
}

// `counts(i, prevTrail)`: the trailing and duplicate counts entry i is stored with.
template <class Counts>
void LeafMeasure::build(const Node& n, Counts counts) {
    // Fills at_ (count + 1 slots, starting zeroed): alone[i] is what entry i stores with no
    // predecessor, sum[i] the stored bytes of entries before i, maxBefore[i] and maxFrom[i] the
    // greatest record number before i and from i on.
    const std::size_t count = n.count();
    int prevTrail = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [trail, dup] = counts(i, prevTrail);
        at_[i].alone = length_ - trail;
        at_[i + 1].sum = at_[i].sum + at_[i].alone - dup;
        at_[i + 1].maxBefore = std::max(at_[i].maxBefore, n.recnos[i]);
        prevTrail = trail;
    }
    // Backwards, so that each slot takes the maximum over the entries after it.
    for (std::size_t i = count; i-- > 0;) {
        at_[i].maxFrom = std::max(at_[i + 1].maxFrom, n.recnos[i]);
    }
}

// Measures a leaf from its keys, computing every trailing and duplicate count afresh.
LeafMeasure::LeafMeasure(const Node& n, const KeyFormat& f)
    : length_(f.length), at_(n.count() + 1) {
    build(n, [&](std::size_t i, int prevTrail) {
        const std::string_view k = n.key(i, f.length);
        const int trail = trailingCount(k, f.pad);
        const int dup = i == 0 ? 0 : sharedCount(n.key(i - 1, f.length), prevTrail, k, trail);
        return std::pair{trail, dup};
    });
}

// Measures leaf n, which already holds the entry at `inserted`, from the image `before` of that
// leaf without it. Every other entry's counts are read from its packed form at its old index. Only
// the new entry and the one after it are computed from keys.
LeafMeasure::LeafMeasure(const Node& n, const KeyFormat& f, const char* before,
                         std::size_t inserted)
    : length_(f.length), at_(n.count() + 1) {
    const int bytes = static_cast<unsigned char>(before[23]);
    const int recBits = static_cast<unsigned char>(before[20]);
    const int countBits = recBits + static_cast<unsigned char>(before[21]);
    const auto dupMask = static_cast<unsigned char>(before[18]);
    const auto trailMask = static_cast<unsigned char>(before[19]);
    const auto packed = [&](std::size_t j) {
        return getEntry(before + kLeafHeader + j * static_cast<std::size_t>(bytes), bytes);
    };
    build(n, [&](std::size_t i, int prevTrail) {
        if (i == inserted || i == inserted + 1) {
            // The new entry, and the one after it, which shares bytes with it now.
            const std::string_view k = n.key(i, f.length);
            // The following entry's trailing count does not depend on its neighbour, so its old
            // packed value still holds.
            const int trail =
                i == inserted ? trailingCount(k, f.pad)
                              : static_cast<int>(shiftRight(packed(i - 1), countBits) & trailMask);
            const int dup = i == 0 ? 0 : sharedCount(n.key(i - 1, f.length), prevTrail, k, trail);
            return std::pair{trail, dup};
        }
        // Entries after the new one stood one slot lower in the old image.
        const std::uint64_t v = packed(i < inserted ? i : i - 1);
        const int dup = i == 0 ? 0 : static_cast<int>(shiftRight(v, recBits) & dupMask);
        return std::pair{static_cast<int>(shiftRight(v, countBits) & trailMask), dup};
    });
}

// Entries [from, to) as one leaf; an empty range takes 0 bytes.
int LeafMeasure::bytes(std::size_t from, std::size_t to) const {
    if (from >= to) return 0;
    return static_cast<int>(to - from) * leafLayout(maxRecno(from, to), length_).bytes +
           stored(from, to);
}

// Example: stored(1, 3) = alone[1] + sum[3] - sum[2]. That is entry 1 standing alone plus entry 2
// as stored after entry 1.
int LeafMeasure::stored(std::size_t from, std::size_t to) const {
    if (from >= to) return 0;
    // The first entry shares nothing: what it stores alone instead of after its predecessor.
    return at_[from].alone + at_[to].sum - at_[from + 1].sum;
}

std::uint32_t LeafMeasure::maxRecno(std::size_t from, std::size_t to) const {
    if (from >= to) return 0;
    // The maxima are kept only for ranges that begin at the first entry or end at the last, which
    // are the two halves of a split.
    if (from != 0 && to + 1 != at_.size()) throw std::logic_error("LeafMeasure: inner range");
    return from == 0 ? at_[to].maxBefore : at_[from].maxFrom;
}

// Bytes two runs would take as one leaf: the width for the greater record number over all entries,
// plus both runs' stored bytes, less `shared` (what the second run's first key shares with the
// first run's last). Two empty runs take 0.
int leafBytesJoined(std::size_t count1, int stored1, std::uint32_t max1, std::size_t count2,
                    int stored2, std::uint32_t max2, int shared, int keyLength) {
    const std::size_t count = count1 + count2;
    if (count == 0) return 0;
    return static_cast<int>(count) * leafLayout(std::max(max1, max2), keyLength).bytes + stored1 +
           stored2 - shared;
}

namespace {

// Count of live testing::WholeNodes objects. While any exists, nodePatchesAllowed returns false.
std::atomic<int> gWholeNodes{0};

void putEntry(char* p, int bytes, std::uint64_t v) {
    for (int b = 0; b < bytes; ++b, v >>= 8) p[b] = static_cast<char>(v & 0xFF);
}

}  // namespace

// RAII: the count rises for this object's lifetime and falls in the destructor.
testing::WholeNodes::WholeNodes() {
    ++gWholeNodes;
}

testing::WholeNodes::~WholeNodes() {
    --gWholeNodes;
}

bool nodePatchesAllowed() {
    return gWholeNodes.load(std::memory_order_relaxed) == 0;
}

// Inserts (key, recno) at position i into the encoded leaf `image` in place. n is the leaf decoded
// before the insert. Returns false, with the image untouched, when the counts disagree, when i is
// past the end, when recno needs wider entries, or when there is not room for one more entry plus
// the extra key bytes.
bool insertIntoLeafImage(char* image, const Node& n, std::size_t i, std::string_view key,
                         std::uint32_t recno, const KeyFormat& f) {
    const std::size_t count = n.count();
    const int len = f.length;
    const int bytes = static_cast<unsigned char>(image[23]);
    const int recBits = static_cast<unsigned char>(image[20]);
    const int dupBits = static_cast<unsigned char>(image[21]);
    const int countBits = recBits + dupBits;
    const auto dupMask = static_cast<unsigned char>(image[18]);
    const auto trailMask = static_cast<unsigned char>(image[19]);
    // The entries keep their width while the new record number fits it: the layout follows
    // from the greatest record number alone.
    if (i > count || count != getLe16(image + 2) || leafLayout(recno, len).bytes > bytes) {
        return false;
    }
    // Bytes between the end of the packed entries and the lowest stored key byte.
    const int free = getLe16(image + 12);
    const auto entryAt = [&](std::size_t j) {
        return image + kLeafHeader + j * static_cast<std::size_t>(bytes);
    };
    // Key bytes entry j stores, from its packed counts. The first entry's duplicate count is taken
    // as 0, as decodeNode does.
    const auto storedBy = [&](std::size_t j) {
        const std::uint64_t v = getEntry(entryAt(j), bytes);
        const int dup = j == 0 ? 0 : static_cast<int>(shiftRight(v, recBits) & dupMask);
        return len - dup - static_cast<int>(shiftRight(v, countBits) & trailMask);
    };
    const int trail = trailingCount(key, f.pad);
    int dup = 0;
    if (i > 0) {
        const std::string_view prev = n.key(i - 1, len);
        dup = sharedCount(prev, trailingCount(prev, f.pad), key, trail);
    }
    const int stored = len - trail - dup;
    // The entry after the new one shares bytes with it instead of with the one before.
    int nextTrail = 0;
    int nextDup = 0;
    int nextStored = 0;
    int nextStoredBefore = 0;
    if (i < count) {
        // The following entry's trailing count is unchanged. Only its duplicate count is
        // recomputed against the new key.
        const std::uint64_t v = getEntry(entryAt(i), bytes);
        nextTrail = static_cast<int>(shiftRight(v, countBits) & trailMask);
        nextStoredBefore = storedBy(i);
        nextDup = sharedCount(key, trail, n.key(i, len), nextTrail);
        nextStored = len - nextTrail - nextDup;
    }
    // Example, key length 6 with blank pad: prev "AB", new "ABCD", next "ABCDEF". The new key
    // stores 2 bytes. The next key stored 4 after "AB" and stores 2 after "ABCD", so grow = 2 + 2
    // - 4 = 0.
    const int grow = stored + nextStored - nextStoredBefore;
    // The entry array also grows by one entry of `bytes` bytes.
    if (bytes + grow > free) return false;
    // Key bytes lie from the end of the node backwards, in entry order: `top` is where those of
    // the entries from i on begin, found from the nearer end.
    const int keyEnd = kLeafHeader + static_cast<int>(count) * bytes + free;
    int top = keyEnd;
    // Example: with 10 entries and i = 3 it sums the 3 entries from the node's end. With i = 8 it
    // sums entries 8 and 9 upwards from keyEnd.
    if (count - i <= i) {
        for (std::size_t j = i; j < count; ++j) top += storedBy(j);
    } else {
        top = static_cast<int>(kNodeSize);
        for (std::size_t j = 0; j < i; ++j) top -= storedBy(j);
    }
    const int rest = top - nextStoredBefore - keyEnd;  // the key bytes of the entries after i
    const int newKeyEnd = keyEnd - grow;
    // Moves the key bytes of the entries after i down by grow (up when grow is negative). Their
    // run then ends at top - stored - nextStored, where the next key's new bytes begin.
    std::memmove(image + newKeyEnd, image + keyEnd, static_cast<std::size_t>(rest));
    // When the block moved up, the bytes it left become free space and are zeroed.
    if (grow < 0) std::memset(image + keyEnd, 0, static_cast<std::size_t>(-grow));
    if (i < count) {
        std::memcpy(image + top - stored - nextStored, n.key(i, len).data() + nextDup,
                    static_cast<std::size_t>(nextStored));
    }
    std::memcpy(image + top - stored, key.data() + dup, static_cast<std::size_t>(stored));
    // Opens slot i by moving entries i.. up one width. The following entry is then rewritten with
    // its new duplicate count.
    std::memmove(entryAt(i + 1), entryAt(i), (count - i) * static_cast<std::size_t>(bytes));
    putEntry(entryAt(i), bytes,
             recno | (static_cast<std::uint64_t>(dup) << recBits) |
                 (static_cast<std::uint64_t>(trail) << countBits));
    if (i < count) {
        putEntry(entryAt(i + 1), bytes,
                 n.recnos[i] | (static_cast<std::uint64_t>(nextDup) << recBits) |
                     (static_cast<std::uint64_t>(nextTrail) << countBits));
    }
    putLe16(image + 2, static_cast<std::uint16_t>(count + 1));
    // Free space loses the new entry's width and the key growth.
    putLe16(image + 12, static_cast<std::uint16_t>(free - bytes - grow));
    return true;
}

// Decodes one node image read from `offset`. Attribute bit 1 marks the root and bit 2 a leaf.
// Raises Corrupt when counts, layout or key bytes cannot fit a node.
Node decodeNode(const char* image, std::uint32_t offset, const KeyFormat& f) {
    Node n;
    n.offset = offset;
    const std::uint16_t attr = getLe16(image);
    if (attr > 3) throw Corrupt{"node attributes"};
    n.leaf = (attr & 2) != 0;
    n.root = (attr & 1) != 0;
    const std::size_t count = getLe16(image + 2);
    n.left = getLe32(image + 4);
    n.right = getLe32(image + 8);
    const auto len = static_cast<std::size_t>(f.length);
    if (!n.leaf) {
        // An interior node always holds at least one entry, and no more than its capacity.
        if (count == 0 || count > static_cast<std::size_t>(interiorCapacity(f.length))) {
            throw Corrupt{"interior key count"};
        }
        n.recnos.resize(count);
        n.keys.resize(count * len);
        n.children.resize(count);
        const char* p = image + kInteriorHeader;
        for (std::size_t i = 0; i < count; ++i, p += len + 8) {
            n.keys.replace(i * len, len, p, len);
            n.recnos[i] = getBe32(p + len);
            n.children[i] = getBe32(p + len + 4);
        }
        return n;
    }
    // Leaf header bytes: free space at 12, record mask at 14, the duplicate and trailing masks at
    // 18 and 19, their bit widths at 20..22 and the entry width at 23.
    const std::uint32_t recMask = getLe32(image + 14);
    const auto dupMask = static_cast<unsigned char>(image[18]);
    const auto trailMask = static_cast<unsigned char>(image[19]);
    const int recBits = static_cast<unsigned char>(image[20]);
    const int dupBits = static_cast<unsigned char>(image[21]);
    const int trailBits = static_cast<unsigned char>(image[22]);
    const int bytes = static_cast<unsigned char>(image[23]);
    // Bounds checked before any entry is read: the width must fit the 64-bit getEntry and each
    // count must fit its byte mask.
    if (bytes < 1 || bytes > 8 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
        recBits + dupBits + trailBits > bytes * 8) {
        throw Corrupt{"leaf entry layout"};
    }
    const std::size_t entriesEnd = kLeafHeader + count * static_cast<std::size_t>(bytes);
    if (entriesEnd > kNodeSize) throw Corrupt{"leaf key count"};
    n.recnos.resize(count);
    n.keys.resize(count * len);
    // Stored key bytes are taken from the node's end downwards, entry by entry.
    std::size_t keyEnd = kNodeSize;
    const char* entry = image + kLeafHeader;
    for (std::size_t i = 0; i < count; ++i, entry += bytes) {
        const std::uint64_t v = getEntry(entry, bytes);
        n.recnos[i] = static_cast<std::uint32_t>(v) & recMask & lowMask(recBits);
        std::size_t dup = shiftRight(v, recBits) & dupMask;
        const std::size_t trail = shiftRight(v, recBits + dupBits) & trailMask;
        // The first entry has no predecessor, whatever its packed duplicate count says.
        if (i == 0) dup = 0;
        if (dup + trail > len) throw Corrupt{"leaf key counts"};
        const std::size_t stored = len - dup - trail;
        if (keyEnd < entriesEnd + stored) throw Corrupt{"leaf keys overlap"};
        keyEnd -= stored;
        char* out = n.keys.data() + i * len;
        // The shared bytes come from the previous key, already rebuilt in the same buffer just
        // before this one.
        if (dup > 0) std::memcpy(out, out - len, dup);
        std::memcpy(out + dup, image + keyEnd, stored);
        std::memset(out + dup + stored, f.pad, trail);
    }
    return n;
}

// Encodes n into the kNodeSize-byte image. Returns false when n does not fit, and the image then
// holds a partial encoding. The leaf form leaves out trailing pad bytes and bytes shared with the
// previous key.
bool encodeNode(const Node& n, const KeyFormat& f, char* image) {
    std::memset(image, 0, kNodeSize);
    const std::size_t count = n.count();
    const auto len = static_cast<std::size_t>(f.length);
    putLe16(image + 2, static_cast<std::uint16_t>(count));
    putLe32(image + 4, n.left);
    putLe32(image + 8, n.right);
    if (!n.leaf) {
        // Interior entries are never compressed, so the capacity decides the fit.
        if (count > static_cast<std::size_t>(interiorCapacity(f.length))) return false;
        putLe16(image, n.root ? 1 : 0);
        char* p = image + kInteriorHeader;
        for (std::size_t i = 0; i < count; ++i, p += len + 8) {
            std::memcpy(p, n.keys.data() + i * len, len);
            putBe32(p + len, n.recnos[i]);
            putBe32(p + len + 4, n.children[i]);
        }
        return true;
    }
    // Attributes: 2 for a leaf, plus 1 for the root.
    putLe16(image, n.root ? 3 : 2);
    std::uint32_t maxRecno = 0;
    for (std::uint32_t r : n.recnos) maxRecno = std::max(maxRecno, r);
    // One width for the whole leaf, from its greatest record number.
    const LeafLayout l = leafLayout(maxRecno, f.length);
    const std::size_t entriesEnd = kLeafHeader + count * static_cast<std::size_t>(l.bytes);
    if (entriesEnd > kNodeSize) return false;
    std::size_t keyEnd = kNodeSize;
    int prevTrail = 0;
    char* entry = image + kLeafHeader;
    for (std::size_t i = 0; i < count; ++i, entry += l.bytes) {
        const std::string_view k = n.key(i, f.length);
        const int trail = trailingCount(k, f.pad);
        const int dup = i == 0 ? 0 : sharedCount(n.key(i - 1, f.length), prevTrail, k, trail);
        const auto stored = static_cast<std::size_t>(f.length - trail - dup);
        // False once the key bytes would run into the packed entries.
        if (keyEnd < entriesEnd + stored) return false;
        keyEnd -= stored;
        std::memcpy(image + keyEnd, k.data() + dup, stored);
        // Example: 16-bit record numbers with 4-bit counts; recno 5 with dup 2 and trail 3 packs
        // to 5 | 2<<16 | 3<<20.
        std::uint64_t v = n.recnos[i] | (static_cast<std::uint64_t>(dup) << l.recBits) |
                          (static_cast<std::uint64_t>(trail) << (l.recBits + l.dupBits));
        for (int b = 0; b < l.bytes; ++b, v >>= 8) entry[b] = static_cast<char>(v & 0xFF);
        prevTrail = trail;
    }
    // Free space is the gap left between the entries and the lowest key byte.
    putLe16(image + 12, static_cast<std::uint16_t>(keyEnd - entriesEnd));
    putLe32(image + 14, lowMask(l.recBits));
    image[18] = static_cast<char>(lowMask(l.dupBits));
    image[19] = static_cast<char>(lowMask(l.trailBits));
    image[20] = static_cast<char>(l.recBits);
    image[21] = static_cast<char>(l.dupBits);
    image[22] = static_cast<char>(l.trailBits);
    image[23] = static_cast<char>(l.bytes);
    return true;
}

// Decodes a tag header: root and free list little-endian, version big-endian, and key length,
// options and signature. Offsets 502..511 hold the descending flag, then the positions and lengths
// of the two expressions in the pool.
IndexHeader decodeHeader(const char* image) {
    IndexHeader h;
    h.root = getLe32(image);
    h.freeList = getLe32(image + 4);
    h.version = getBe32(image + 8);
    h.keyLength = getLe16(image + 12);
    h.options = static_cast<std::uint8_t>(image[14]);
    h.signature = static_cast<std::uint8_t>(image[15]);
    h.descending = getLe16(image + 502) != 0;
    const char* pool = image + kNodeSize;
    const int keyPos = getLe16(image + 508);
    const int keyLen = getLe16(image + 510);
    h.keyExpression = expressionAt(pool, keyPos, keyLen);
    const int forLen = getLe16(image + 506);
    // A FOR length of 1 is only the closing zero byte, so it means no condition.
    if (forLen > 1) {
        // At the position given, or (where 504 holds the total length) after the key expression.
        const int forPos = getLe16(image + 504);
        // The stored position is used when the expression fits the pool there. A position that
        // yields nothing falls back to the text right after the key expression.
        if (forPos + forLen <= static_cast<int>(kNodeSize)) {
            h.forExpression = expressionAt(pool, forPos, forLen);
        }
        if (h.forExpression.empty()) h.forExpression = expressionAt(pool, keyPos + keyLen, forLen);
    }
    const char* marker = image + kTypeMarkerAt;
    // strchr also matches the terminating zero, so a zero letter is ruled out separately.
    if (std::memcmp(marker, "LVK", 3) == 0 && std::strchr("CNDL", marker[3]) != nullptr &&
        marker[3] != '\0') {
        h.keyType = marker[3];
        const char* rule = image + kCaseMarkerAt;
        // The case rule counts only inside a valid type marker, and only as 1 or 2.
        if (std::memcmp(rule, "LVC", 3) == 0 && (rule[3] == '1' || rule[3] == '2')) {
            h.caseRule = rule[3] - '0';
        }
    }
    return h;
}

// Zeroes and fills the kHeaderSize-byte header. Expressions go to the pool only when there is a
// key expression, and each stored length counts the closing zero byte.
void encodeHeader(const IndexHeader& h, char* image) {
    std::memset(image, 0, kHeaderSize);
    putLe32(image, h.root);
    putLe32(image + 4, h.freeList);
    putBe32(image + 8, h.version);
    putLe16(image + 12, static_cast<std::uint16_t>(h.keyLength));
    image[14] = static_cast<char>(h.options);
    image[15] = static_cast<char>(h.signature);
    putLe16(image + 502, h.descending ? 1 : 0);
    char* pool = image + kNodeSize;
    std::size_t used = 0;
    if (!h.keyExpression.empty()) {
        // Key expression first, then the FOR expression, each closed by a zero byte.
        const auto keyLen = static_cast<std::uint16_t>(h.keyExpression.size() + 1);
        const auto forLen = static_cast<std::uint16_t>(h.forExpression.size() + 1);
        std::memcpy(pool, h.keyExpression.data(), h.keyExpression.size());
        std::memcpy(pool + keyLen, h.forExpression.data(), h.forExpression.size());
        // Offset 504 gets the key's length, which is also where the FOR expression begins, so
        // decodeHeader finds it either way.
        putLe16(image + 504, keyLen);
        putLe16(image + 506, forLen);
        putLe16(image + 508, 0);
        putLe16(image + 510, keyLen);
        // Example: "UPPER(NAME)" with no FOR uses 12 + 1 = 13 pool bytes.
        used = std::size_t{keyLen} + forLen;
    }
    // The markers go in only when the expressions leave the pool's last eight bytes free. A zero
    // key type writes none, and case rule 0 writes no case marker.
    if (h.keyType != 0 && used + kMarkerBytes <= kNodeSize) {
        std::memcpy(image + kTypeMarkerAt, "LVK", 3);
        image[kTypeMarkerAt + 3] = h.keyType;
        if (h.caseRule == 1) std::memcpy(image + kCaseMarkerAt, "LVC1", 4);
        if (h.caseRule == 2) std::memcpy(image + kCaseMarkerAt, "LVC2", 4);
    }
}

}  // namespace lv::xbase::cdx
