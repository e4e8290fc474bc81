#include "platform/xbase/cdx_tree.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace lv::xbase::cdx {

Path& Trees::descendTo(const Tree& t, std::string_view key, std::uint32_t recno) {
    const int len = t.format.length;
    return descend(t, [&](const Node& n, std::size_t i) {
        return compareEntry(n.keys.data() + i * static_cast<std::size_t>(len), n.recnos[i], key,
                            recno, t.descending) < 0;
    });
}

std::size_t Trees::entryAt(const Node& n, const Tree& t, std::string_view key,
                           std::uint32_t recno) {
    const auto len = static_cast<std::size_t>(t.format.length);
    return firstNotBefore(n, [&](std::size_t i) {
        return compareEntry(n.keys.data() + i * len, n.recnos[i], key, recno, t.descending) < 0;
    });
}

void Trees::insert(const Tree& t, std::string_view key, std::uint32_t recno) {
    if (insertInPlace(t, key, recno) || insertPatched(t, key, recno)) return;
    Path& path = descendTo(t, key, recno);
    if (holds(path.back(), t.format.length, key, recno)) return;
    toLeftNeighbourEnd(t, path);
    Step& s = path.back();
    if (p_.hasDirty()) {
        const Pager::KnownNode* d = p_.dirtyNode(s.node.offset);
        if (d != nullptr && d->bytes >= 0) {
            s.bytes =
                leafBytesAfterInsert(s.node, d->bytes, d->maxRecno, s.index, key, recno, t.format);
        }
    } else if (const Pager::KnownNode* k = p_.knownLeaf(s.node.offset, t.format)) {
        if (const int bytes = p_.exactLeafBytes(*k); bytes >= 0) {
            std::uint32_t greatest = 0;
            for (const std::uint32_t r : s.node.recnos) greatest = std::max(greatest, r);
            s.bytes = leafBytesAfterInsert(s.node, bytes, greatest, s.index, key, recno, t.format);
        }
    }
    s.node.insert(s.index, key, recno, 0);
    s.inserted = s.index;
    settle(t, path, path.size() - 1);
}

Trees::RunPlan Trees::planRun(const Node& n, int bytes, std::uint32_t maxRecno,
                              const std::vector<CdxKeyEntry>& sorted, std::size_t i, std::size_t at,
                              const Bound& bound, const KeyFormat& f) {
    const int len = f.length;
    // Where each entry goes among the leaf's entries and what it adds to the leaf's bytes are
    // found in one walk: its neighbours there are the entry before it, of the leaf or of the
    // run, and the leaf's entry at that place. The first entry that does not fit is planned too,
    // with `overflow` set.
    const std::size_t count = n.count();
    const int entryBytes = count == 0 ? 0 : leafEntryBytes(maxRecno, len);
    int stored = bytes - static_cast<int>(count) * entryBytes;
    runPlaces_.clear();
    RunPlan plan{i, bytes, maxRecno, false};
    // The run's entry put in last when it is the one just before `at`, and its trailing pad
    // bytes.
    const CdxKeyEntry* last = nullptr;
    int lastTrail = 0;
    for (; i < sorted.size(); ++i) {
        const CdxKeyEntry& e = sorted[i];
        if (bound.set && comparePair(e.key, e.recno, bound.key, bound.recno) > 0) break;
        while (at < count && comparePair(n.key(at, len), n.recnos[at], e.key, e.recno) < 0) {
            ++at;
            last = nullptr;
        }
        if (at < count && comparePair(n.key(at, len), n.recnos[at], e.key, e.recno) == 0) {
            continue;
        }
        const int trail = trailingCount(e.key, f.pad);
        int prevTrail = 0;
        std::string_view prev;
        const bool hasPrev = last != nullptr || at > 0;
        if (last != nullptr) {
            prev = last->key;
            prevTrail = lastTrail;
        } else if (at > 0) {
            prev = n.key(at - 1, len);
            prevTrail = trailingCount(prev, f.pad);
        }
        int delta = len - trail - (hasPrev ? sharedCount(prev, prevTrail, e.key, trail) : 0);
        if (at < count) {
            const std::string_view next = n.key(at, len);
            const int nextTrail = trailingCount(next, f.pad);
            delta += sharedCount(prev, prevTrail, next, nextTrail) * (hasPrev ? 1 : 0) -
                     sharedCount(e.key, trail, next, nextTrail);
        }
        const std::uint32_t greatest = std::max(plan.maxRecno, e.recno);
        const int after =
            static_cast<int>(count + runPlaces_.size() + 1) * leafEntryBytes(greatest, len) +
            stored + delta;
        runPlaces_.emplace_back(i, at);
        last = &e;
        lastTrail = trail;
        if (after > kLeafRoom) {
            plan.overflow = true;
            plan.overflowBytes = after;
            ++i;
            break;
        }
        plan.bytes = after;
        stored += delta;
        plan.maxRecno = greatest;
    }
    plan.next = i;
    return plan;
}

void Trees::mergeRun(Node& n, const std::vector<CdxKeyEntry>& sorted, std::size_t places, int len) {
    if (places == 1) {
        const auto [from, place] = runPlaces_.front();
        n.insert(place, sorted[from].key, sorted[from].recno, 0);
        return;
    }
    // One merge, not one move of the leaf's tail per entry.
    const std::size_t count = n.count();
    const auto width = static_cast<std::size_t>(len);
    mergedKeys_.clear();
    mergedRecnos_.clear();
    mergedKeys_.reserve((count + places) * width);
    mergedRecnos_.reserve(count + places);
    std::size_t done = 0;
    for (std::size_t r = 0; r < places; ++r) {
        const auto [from, place] = runPlaces_[r];
        mergedKeys_.append(n.keys, done * width, (place - done) * width);
        mergedRecnos_.insert(mergedRecnos_.end(),
                             n.recnos.begin() + static_cast<std::ptrdiff_t>(done),
                             n.recnos.begin() + static_cast<std::ptrdiff_t>(place));
        mergedKeys_ += sorted[from].key;
        mergedRecnos_.push_back(sorted[from].recno);
        done = place;
    }
    mergedKeys_.append(n.keys, done * width, (count - done) * width);
    mergedRecnos_.insert(mergedRecnos_.end(), n.recnos.begin() + static_cast<std::ptrdiff_t>(done),
                         n.recnos.end());
    n.keys.swap(mergedKeys_);
    n.recnos.swap(mergedRecnos_);
}

bool Trees::insertRunInPlace(const Tree& t, const std::vector<CdxKeyEntry>& sorted,
                             std::size_t& i) {
    const int len = t.format.length;
    std::array<std::pair<std::uint32_t, std::size_t>, kMaxDepth> up;  // node, index
    int depth = 0;
    std::uint32_t offset = t.root;
    Pager::KnownNode* k = nullptr;
    bool dirty = false;
    const CdxKeyEntry& first = sorted[i];
    Bound bound;
    std::size_t at = 0;  // where the first entry goes in the leaf
    for (;;) {
        k = p_.lookup(offset, dirty);
        if (k == nullptr) {
            // Read now: an interior node is kept; a leaf, which the run is about to change,
            // goes straight to the nodes kept decoded for writing (not kept, copied and
            // copied again).
            char image[kNodeSize];
            p_.readAt(offset, image, kNodeSize);
            Node n = decodeNode(image, offset, t.format);
            if (n.leaf) {
                const int bytes = leafBytes(n.keys, n.recnos, 0, n.count(), t.format);
                p_.putDirty(std::move(n), t.format, bytes);
            } else {
                p_.keepNode(std::move(n), t.format);
            }
            k = p_.lookup(offset, dirty);
        }
        if (k == nullptr || k->length != len || k->node.count() == 0) return false;
        const Node& n = k->node;
        std::size_t lo = entryAt(n, t, first.key, first.recno);
        if (n.leaf) {
            at = lo;
            break;
        }
        if (depth + 1 >= kMaxDepth) return false;
        if (lo == n.count()) --lo;
        // The greatest entry the leaf may take: the key that leads to it at the deepest level
        // where it is not its node's last (beyond the last, everything greater comes here).
        if (lo + 1 < n.count()) {
            bound.key.assign(n.key(lo, len));
            bound.recno = n.recnos[lo];
            bound.set = true;
        }
        up[static_cast<std::size_t>(depth++)] = {offset, lo};
        offset = n.children[lo];
    }
    if (at < k->node.count() &&
        comparePair(k->node.key(at, len), k->node.recnos[at], first.key, first.recno) == 0) {
        ++i;  // already there
        return true;
    }
    // An entry for the start of a leaf goes to the end of the leaf before (see
    // toLeftNeighbourEnd): insertInPlace takes it.
    if (at == 0 && depth > 0 && up[static_cast<std::size_t>(depth - 1)].second > 0) return false;
    if (!dirty) {
        // A leaf not yet written in this change takes a single entry into its bytes as kept
        // (insertInPlace); a run of them makes it a node kept decoded, encoded once at the end.
        if (i + 1 >= sorted.size() ||
            (bound.set &&
             comparePair(sorted[i + 1].key, sorted[i + 1].recno, bound.key, bound.recno) > 0)) {
            return false;
        }
        if (!k->node.leaf) return false;
        int bytes = p_.exactLeafBytes(*k);
        if (bytes < 0)
            bytes = leafBytes(k->node.keys, k->node.recnos, 0, k->node.count(), t.format);
        // The leaf leaves the nodes kept for those kept decoded: it is moved over, not copied.
        p_.putDirty(std::move(k->node), t.format, bytes);
        k = p_.lookup(offset, dirty);
        if (k == nullptr || !dirty) return false;
    }
    if (k->bytes < 0) return false;
    Node& leaf = k->node;
    const std::size_t count = leaf.count();
    RunPlan plan = planRun(leaf, k->bytes, k->maxRecno, sorted, i, at, bound, t.format);
    std::size_t places = runPlaces_.size();
    if (plan.overflow) {
        // The leaf splits into as many as its run needs; where it cannot here (a root leaf, a
        // parent without the room), the entry that does not fit goes the general way.
        if (splitRunInPlace(t, sorted, i, plan.next, offset, up.data(), depth, bound)) {
            return true;
        }
        --places;
        plan.next = runPlaces_.back().first;
    }
    if (places == 0) {
        if (plan.next == i) return false;
        i = plan.next;  // entries already there
        return true;
    }
    const bool greatest = runPlaces_[places - 1].second == count;
    mergeRun(leaf, sorted, places, len);
    k->bytes = plan.bytes;
    k->maxRecno = plan.maxRecno;
    p_.noteWrite();
    i = plan.next;
    if (!greatest) return true;
    // The run's last entry is the leaf's greatest: it goes up as raiseGreatest takes it.
    // (A copy of the key: the nodes written on the way up may push the leaf out.)
    raiseKept(t, up.data(), depth, std::string(leaf.key(leaf.count() - 1, len)),
              leaf.recnos.back());
    return true;
}

void Trees::raiseKept(const Tree& t, const std::pair<std::uint32_t, std::size_t>* up, int levels,
                      std::string_view key, std::uint32_t recno) {
    const int len = t.format.length;
    for (int level = levels - 1; level >= 0; --level) {
        const auto [node, index] = up[level];
        std::size_t parentCount = 0;
        bool dirty = false;
        Pager::KnownNode* p = p_.lookup(node, dirty);
        if (p != nullptr && dirty) {
            Node& parent = p->node;
            if (comparePair(parent.key(index, len), parent.recnos[index], key, recno) == 0) {
                return;
            }
            parent.set(index, key, recno);
            p_.noteWrite();
            parentCount = parent.count();
        } else {
            Node parent = p_.readNode(node, t.format);
            if (comparePair(parent.key(index, len), parent.recnos[index], key, recno) == 0) {
                return;
            }
            parent.set(index, key, recno);
            parentCount = parent.count();
            p_.putDirty(std::move(parent), t.format, -1);
        }
        if (index + 1 != parentCount) return;
    }
}

bool Trees::splitRunInPlace(const Tree& t, const std::vector<CdxKeyEntry>& sorted, std::size_t& i,
                            std::size_t next, std::uint32_t offset,
                            const std::pair<std::uint32_t, std::size_t>* up, int depth,
                            const Bound& bound) {
    const int len = t.format.length;
    const KeyFormat& f = t.format;
    bool dirty = false;
    Pager::KnownNode* k = p_.lookup(offset, dirty);
    if (k == nullptr || !dirty || !k->node.leaf || depth == 0) return false;
    const auto [parentAt, parentIndex] = up[depth - 1];
    bool parentDirty = false;
    const Pager::KnownNode* parentKnown = p_.lookup(parentAt, parentDirty);
    if (parentKnown == nullptr || parentKnown->node.leaf || parentKnown->length != len) {
        return false;
    }
    const std::size_t parentCount = parentKnown->node.count();
    const auto capacity = static_cast<std::size_t>(interiorCapacity(len));
    // A full parent splits the general way first.
    if (parentCount >= capacity) return false;
    // The run that belongs to the leaf, room or not, as far as the parent's room for new
    // leaves goes (leaves as full as this one); the rest goes in after it.
    const Node& leaf = k->node;
    const std::size_t count = leaf.count();
    const std::size_t planned = runPlaces_.size();
    const std::size_t most =
        std::max(planned, (capacity - parentCount) * std::max<std::size_t>(count, 1));
    std::size_t at = runPlaces_.back().second;
    std::size_t end = next;
    for (; end < sorted.size() && runPlaces_.size() < most; ++end) {
        const CdxKeyEntry& e = sorted[end];
        if (bound.set && comparePair(e.key, e.recno, bound.key, bound.recno) > 0) break;
        while (at < count && comparePair(leaf.key(at, len), leaf.recnos[at], e.key, e.recno) < 0) {
            ++at;
        }
        if (at < count && comparePair(leaf.key(at, len), leaf.recnos[at], e.key, e.recno) == 0) {
            continue;
        }
        runPlaces_.emplace_back(end, at);
    }
    // Entries added past the end of the last leaf (rising numbers) leave full leaves behind
    // them; elsewhere the leaf and its run are shared out evenly, so that each piece keeps room.
    const bool appending = !bound.set && runPlaces_.front().second == count;
    splitWork_ = leaf;
    mergeRun(splitWork_, sorted, runPlaces_.size(), len);
    const Node& all = splitWork_;
    const std::size_t total = all.count();
    pieceTrail_.resize(total);
    pieceShared_.resize(total);
    int wholeStored = 0;
    std::uint32_t wholeMax = 0;
    for (std::size_t j = 0; j < total; ++j) {
        pieceTrail_[j] = trailingCount(all.key(j, len), f.pad);
        pieceShared_[j] = j == 0 ? 0
                                 : sharedCount(all.key(j - 1, len), pieceTrail_[j - 1],
                                               all.key(j, len), pieceTrail_[j]);
        wholeStored += len - pieceTrail_[j] - pieceShared_[j];
        wholeMax = std::max(wholeMax, all.recnos[j]);
    }
    const int whole = static_cast<int>(total) * leafEntryBytes(wholeMax, len) + wholeStored;
    const int pieces = std::max(2, (whole + kLeafRoom - 1) / kLeafRoom);
    const int target = appending ? kLeafRoom : (whole + pieces - 1) / pieces;
    pieceEnds_.clear();
    pieceBytes_.clear();
    for (std::size_t from = 0; from < total;) {
        int stored = 0;
        std::uint32_t maxRecno = 0;
        int entryBytes = leafEntryBytes(0, len);
        int bytes = 0;
        std::size_t j = from;
        for (; j < total; ++j) {
            const int s = len - pieceTrail_[j] - (j == from ? 0 : pieceShared_[j]);
            const std::uint32_t greatest = std::max(maxRecno, all.recnos[j]);
            const int width = greatest == maxRecno ? entryBytes : leafEntryBytes(greatest, len);
            const int after = static_cast<int>(j - from + 1) * width + stored + s;
            if (after > kLeafRoom || (j > from && bytes >= target)) break;
            stored += s;
            maxRecno = greatest;
            entryBytes = width;
            bytes = after;
        }
        if (j == from) {
            runPlaces_.resize(planned);
            return false;
        }
        pieceEnds_.push_back(j);
        pieceBytes_.push_back(bytes);
        from = j;
    }
    const std::size_t made = pieceEnds_.size();
    if (made < 2 || parentCount + made - 1 > capacity) {
        runPlaces_.resize(planned);
        return false;
    }
    // The new leaves, linked between the leaf and its right neighbour. (The nodes written from
    // here on may push the leaf as kept out: its links are taken first.)
    const std::uint32_t left = leaf.left;
    const std::uint32_t right = leaf.right;
    const std::vector<std::uint32_t> fresh = p_.allocate(made - 1);
    const auto place = [&](std::size_t q) { return q == 0 ? offset : fresh[q - 1]; };
    std::vector<std::pair<std::string, std::uint32_t>> greatest;
    greatest.reserve(made);
    for (std::size_t q = 0; q < made; ++q) {
        const std::size_t from = q == 0 ? 0 : pieceEnds_[q - 1];
        Node piece = all.slice(from, pieceEnds_[q], len);
        piece.offset = place(q);
        piece.left = q == 0 ? left : place(q - 1);
        piece.right = q + 1 == made ? right : place(q + 1);
        greatest.emplace_back(std::string(piece.key(piece.count() - 1, len)), piece.recnos.back());
        p_.putDirty(std::move(piece), f, pieceBytes_[q]);
    }
    if (right != kNone) p_.patchSibling(right, false, place(made - 1));
    // The parent takes an entry for each new leaf after the leaf's own.
    Node parent = p_.readNode(parentAt, f);
    parent.set(parentIndex, greatest[0].first, greatest[0].second);
    for (std::size_t q = 1; q < made; ++q) {
        parent.insert(parentIndex + q, greatest[q].first, greatest[q].second, place(q));
    }
    const bool last = parentIndex + 1 == parentCount;
    p_.putDirty(std::move(parent), f, -1);
    i = end;
    // The leaf was its parent's last: its new greatest goes up further.
    if (last) raiseKept(t, up, depth - 1, greatest.back().first, greatest.back().second);
    return true;
}

void Trees::insertSorted(const Tree& t, const std::vector<CdxKeyEntry>& sorted) {
    const int len = t.format.length;
    // A full leaf splits rather than hands entries to a neighbour: keys spread over a tree whose
    // leaves are full (as a build leaves them) would otherwise move entries at nearly every
    // insert and keep every leaf full for the next one, where a split leaves room for many.
    splitOnly_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{splitOnly_};
    std::size_t i = 0;
    while (i < sorted.size()) {
        const CdxKeyEntry& first = sorted[i];
        // A tree whose keys fall is not in the entries' order; an entry for the start of a
        // leaf goes to the end of the leaf before (see toLeftNeighbourEnd); an entry that a
        // leaf known with room takes is put there as it is kept, with the entries after it
        // that belong to the same leaf.
        if (t.descending) {
            insert(t, first.key, first.recno);
            ++i;
            continue;
        }
        if (p_.holding() && insertRunInPlace(t, sorted, i)) continue;
        if (insertInPlace(t, first.key, first.recno)) {
            ++i;
            continue;
        }
        Path& path = descendTo(t, first.key, first.recno);
        Step& s = path.back();
        if (holds(s, len, first.key, first.recno)) {
            ++i;
            continue;
        }
        if (s.index == 0 && path.size() >= 2 && path[path.size() - 2].index > 0) {
            insert(t, first.key, first.recno);
            ++i;
            continue;
        }
        Bound bound;
        for (std::size_t level = path.size() - 1; level-- > 0;) {
            const Step& up = path[level];
            if (up.index + 1 < up.node.count()) {
                bound.key.assign(up.node.key(up.index, len));
                bound.recno = up.node.recnos[up.index];
                bound.set = true;
                break;
            }
        }
        Node& n = s.node;
        int bytes = -1;
        if (const Pager::KnownNode* d = p_.dirtyNode(n.offset); d != nullptr && d->bytes >= 0) {
            bytes = d->bytes;
        } else if (const Pager::KnownNode* k = p_.knownLeaf(n.offset, t.format)) {
            bytes = p_.exactLeafBytes(*k);
        }
        if (bytes < 0) bytes = leafBytes(n.keys, n.recnos, 0, n.count(), t.format);
        std::uint32_t maxRecno = 0;
        for (const std::uint32_t r : n.recnos) maxRecno = std::max(maxRecno, r);
        // The run of entries that belong to this leaf goes in while the leaf holds them; the
        // first that does not fit goes in too, and the leaf then splits as it would for that
        // entry alone.
        const RunPlan plan = planRun(n, bytes, maxRecno, sorted, i, s.index, bound, t.format);
        i = plan.next;
        if (runPlaces_.empty()) continue;
        mergeRun(n, sorted, runPlaces_.size(), len);
        s.inserted =
            plan.overflow ? runPlaces_.back().second + runPlaces_.size() - 1 : Step::kNoInsert;
        // Bytes past the room tell the write that the leaf does not fit, without measuring it.
        s.bytes = plan.overflow ? plan.overflowBytes : plan.bytes;
        settle(t, path, path.size() - 1);
    }
}

bool Trees::insertInPlace(const Tree& t, std::string_view key, std::uint32_t recno) {
    if (!p_.holding()) return false;
    const int len = t.format.length;
    std::array<std::pair<std::uint32_t, std::size_t>, kMaxDepth> up;  // node, index
    int depth = 0;
    std::uint32_t offset = t.root;
    std::size_t i = 0;
    Pager::KnownNode* k = nullptr;
    bool dirty = false;
    for (;;) {
        k = p_.lookup(offset, dirty);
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
        const Pager::KnownNode* parent = p_.lookup(parentAt, parentDirty);
        if (parent == nullptr) return false;
        k = p_.lookup(parent->node.children[index - 1], dirty);
        if (k == nullptr || k->length != len || !k->node.leaf || k->node.count() == 0) {
            return false;
        }
        --index;
        i = k->node.count();
    }
    if (!dirty) {
        // A leaf known as written, taking its first entry of the change: the entry goes into
        // its bytes as kept, which go to the pages held, rather than the leaf decoded anew and
        // encoded whole at the end.
        if (!nodePatchesAllowed() || !k->exact || !k->node.leaf || k->image.size() != kNodeSize ||
            !insertIntoLeafImage(k->image.data(), k->node, i, key, recno, t.format)) {
            return false;
        }
        k->node.insert(i, key, recno, 0);
        const bool greatest = i + 1 == k->node.count();
        // The write may push the nodes known out: k is not used after it.
        p_.writeKept(k->node.offset, k->image.data(), kNodeSize);
        if (!greatest) return true;
    } else {
        if (k->bytes < 0) return false;
        Node& leaf = k->node;
        const int bytes =
            leafBytesAfterInsert(leaf, k->bytes, k->maxRecno, i, key, recno, t.format);
        if (bytes > kLeafRoom) return false;
        leaf.insert(i, key, recno, 0);
        k->bytes = bytes;
        k->maxRecno = std::max(k->maxRecno, recno);
        p_.noteWrite();
        if (i + 1 != leaf.count()) return true;
    }
    // The new entry is the leaf's greatest: it goes up as raiseGreatest takes it.
    raiseKept(t, up.data(), depth, key, recno);
    return true;
}

bool Trees::insertPatched(const Tree& t, std::string_view key, std::uint32_t recno) {
    if (p_.holding() || !nodePatchesAllowed()) return false;
    const int len = t.format.length;
    std::array<std::pair<Pager::KnownNode*, std::size_t>, kMaxDepth> up;  // node, index
    int depth = 0;
    std::uint32_t offset = t.root;
    std::size_t i = 0;
    Pager::KnownNode* k = nullptr;
    // A node read on the way may push the nodes known before out (see keepNode), those in
    // `up` among them: the general way takes the entry then.
    const std::uint64_t gen = p_.knownGen();
    for (;;) {
        k = p_.exactNode(offset, t.format);
        if (k == nullptr || p_.knownGen() != gen) return false;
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
        k = p_.exactNode(parent->node.children[index - 1], t.format);
        if (k == nullptr || p_.knownGen() != gen || !k->node.leaf || k->node.count() == 0) {
            return false;
        }
        --index;
        i = k->node.count();
    }
    Node& leaf = k->node;
    if (k->image.size() != kNodeSize) return false;
    if (!insertIntoLeafImage(k->image.data(), leaf, i, key, recno, t.format)) return false;
    leaf.insert(i, key, recno, 0);
    p_.writeKept(leaf.offset, k->image.data(), kNodeSize);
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

void Trees::writeInteriorEntry(const Node& n, std::size_t i, int len) {
    char bytes[kMaxKeyLength + 4];
    std::memcpy(bytes, n.keys.data() + i * static_cast<std::size_t>(len),
                static_cast<std::size_t>(len));
    putBe32(bytes + len, n.recnos[i]);
    p_.writeKept(n.offset + interiorEntryAt(i, len), bytes, static_cast<std::size_t>(len) + 4);
}

bool Trees::patchInterior(const Node& parent, std::size_t i, const KeyFormat& f) {
    if (p_.holding() || !nodePatchesAllowed()) return false;
    Pager::KnownNode* k = p_.exactNode(parent.offset, f);
    if (k == nullptr || k->node.leaf) return false;
    Node& n = k->node;
    if (n.count() != parent.count() || i >= n.count()) return false;
    n.set(i, parent.key(i, f.length), parent.recnos[i]);
    if (n.keys != parent.keys || n.recnos != parent.recnos || n.children != parent.children ||
        n.left != parent.left || n.right != parent.right || n.root != parent.root) {
        p_.forgetInterior(parent.offset);
        return false;
    }
    writeInteriorEntry(n, i, f.length);
    return true;
}

void Trees::toLeftNeighbourEnd(const Tree& t, Path& path) {
    if (path.size() < 2 || path.back().index != 0) return;
    Step& parent = path[path.size() - 2];
    if (parent.index == 0) return;
    const std::uint32_t leftAt = parent.node.children[parent.index - 1];
    if (const Node* known = p_.knownNode(leftAt, t.format)) {
        if (!known->leaf || known->count() == 0) return;
    }
    Node left = spareNode();
    p_.readNodeInto(leftAt, t.format, left);
    if (!left.leaf || left.count() == 0) {
        spare_.push_back(std::move(left));
        return;
    }
    spare_.push_back(std::move(path.back().node));
    --parent.index;
    const std::size_t end = left.count();
    path.back() = Step{std::move(left), end};
}

bool Trees::remove(const Tree& t, std::string_view key, std::uint32_t recno) {
    Path& path = descendTo(t, key, recno);
    Step& s = path.back();
    if (!holds(s, t.format.length, key, recno)) return false;
    s.node.erase(s.index, t.format.length);
    settle(t, path, path.size() - 1);
    collapseRoot(t);
    return true;
}

bool Trees::renumber(const Tree& t, std::string_view key, std::uint32_t recno, std::uint32_t to) {
    Path& path = descendTo(t, key, recno);
    Step& s = path.back();
    if (!holds(s, t.format.length, key, recno)) return false;
    s.node.recnos[s.index] = to;
    settle(t, path, path.size() - 1);
    return true;
}

void Trees::settle(const Tree& t, Path& path, std::size_t level) {
    Node& n = path[level].node;
    if (n.count() == 0 && level > 0) {
        unlink(t, path, level);
        return;
    }
    if (!p_.tryWriteNode(n, t.format, std::exchange(path[level].bytes, -1))) {
        // A leaf measured once, for the move to a neighbour and the split alike.
        std::optional<LeafMeasure> measure;
        if (n.leaf) measure.emplace(measureLeaf(n, path[level].inserted, t.format));
        const LeafMeasure* m = measure ? &*measure : nullptr;
        if (splitOnly_ || !shiftToNeighbour(t, path, level, m)) split(t, path, level, m);
        return;
    }
    raiseGreatest(t, path, level);
}

bool Trees::shiftToNeighbour(const Tree& t, Path& path, std::size_t level,
                             const LeafMeasure* leafMeasure) {
    Node& n = path[level].node;
    if (level == 0 || !n.leaf || leafMeasure == nullptr) return false;
    Step& up = path[level - 1];
    const int len = t.format.length;
    const std::size_t count = n.count();
    const LeafMeasure& measure = *leafMeasure;
    const auto fitting = [&](std::size_t from, std::size_t to) {
        return measure.bytes(from, to) <= kLeafRoom;
    };
    const auto keep = [&](std::size_t from, std::size_t to) {
        Node fragment = n.slice(from, to, len);
        fragment.offset = n.offset;
        fragment.left = n.left;
        fragment.right = n.right;
        return fragment;
    };
    // A neighbour as known (no copy), and its measures: the bytes of the leaf it becomes
    // with entries moved in follow from them and from the portion moved, without building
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
        if (const Pager::KnownNode* k = p_.lookup(at, dirty); k != nullptr && k->length == len) {
            if (dirty && k->node.leaf) bytes = k->bytes;
            if (!dirty) bytes = p_.exactLeafBytes(*k);
            o = &k->node;
        } else {
            p_.readNodeInto(at, t.format, read);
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
                                 n.recnos.begin() + static_cast<std::ptrdiff_t>(k), n.recnos.end());
            if (!p_.tryWriteNode(merged, t.format, bytes)) return false;
            n = keep(0, k);
            p_.writeNode(n, t.format, measure.bytes(0, k));
            up.node.set(up.index, n.key(k - 1, len), n.recnos.back());
            if (!patchInterior(up.node, up.index, t.format)) p_.writeNode(up.node, t.format);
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
                side.count == 0 ? 0 : sharedBetween(left.key(side.count - 1, len), n.key(0, len));
            const int bytes =
                leafBytesJoined(side.count, side.stored, side.maxRecno, k, measure.stored(0, k),
                                measure.maxRecno(0, k), shared, len);
            if (bytes > kLeafRoom) return false;
            Node merged = left;
            merged.keys.append(n.keys, 0, k * static_cast<std::size_t>(len));
            merged.recnos.insert(merged.recnos.end(), n.recnos.begin(),
                                 n.recnos.begin() + static_cast<std::ptrdiff_t>(k));
            if (!p_.tryWriteNode(merged, t.format, bytes)) return false;
            n = keep(k, count);
            p_.writeNode(n, t.format, measure.bytes(k, count));
            up.node.set(up.index - 1, merged.key(merged.count() - 1, len), merged.recnos.back());
            if (!patchInterior(up.node, up.index - 1, t.format)) {
                p_.writeNode(up.node, t.format);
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

LeafMeasure Trees::measureLeaf(const Node& n, std::size_t inserted, const KeyFormat& f) {
    if (inserted != Step::kNoInsert && nodePatchesAllowed()) {
        const Pager::KnownNode* k = p_.knownLeaf(n.offset, f);
        if (k != nullptr && k->exact && k->node.count() + 1 == n.count()) {
            return LeafMeasure(n, f, k->image.data(), inserted);
        }
    }
    return LeafMeasure(n, f);
}

void Trees::raiseGreatest(const Tree& t, Path& path, std::size_t level) {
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
        if (!patchInterior(parent, i, t.format)) p_.writeNode(parent, t.format);
        if (i + 1 != parent.count()) return;
    }
}

std::size_t Trees::splitPoint(const Node& n, const LeafMeasure* leaf, std::size_t inserted) {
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

void Trees::split(const Tree& t, Path& path, std::size_t level, const LeafMeasure* measure) {
    const int len = t.format.length;
    Node& n = path[level].node;
    const std::size_t k = splitPoint(n, measure, path[level].inserted);
    const int lowBytes = measure ? measure->bytes(0, k) : -1;
    const int highBytes = measure ? measure->bytes(k, n.count()) : -1;
    Node low = n.slice(0, k, len);
    Node high = n.slice(k, n.count(), len);
    if (level == 0) {
        // The root stays where it is (the header points at it) and gets two children.
        const std::vector<std::uint32_t> at = p_.allocate(2);
        low.offset = at[0];
        low.right = at[1];
        high.offset = at[1];
        high.left = at[0];
        p_.writeNode(low, t.format, lowBytes);
        p_.writeNode(high, t.format, highBytes);
        Node root;
        root.leaf = false;
        root.root = true;
        root.offset = n.offset;
        root.insert(0, low.key(k - 1, len), low.recnos.back(), at[0]);
        root.insert(1, high.key(high.count() - 1, len), high.recnos.back(), at[1]);
        p_.writeNode(root, t.format);
        n = std::move(root);
        return;
    }
    const std::uint32_t at = p_.allocate(1)[0];
    high.offset = at;
    high.left = n.offset;
    high.right = n.right;
    low.offset = n.offset;
    low.left = n.left;
    low.right = at;
    p_.writeNode(high, t.format, highBytes);
    p_.writeNode(low, t.format, lowBytes);
    if (high.right != kNone) p_.patchSibling(high.right, false, at);
    Node& parent = path[level - 1].node;
    const std::size_t i = path[level - 1].index;
    parent.set(i, low.key(k - 1, len), low.recnos.back());
    parent.insert(i + 1, high.key(high.count() - 1, len), high.recnos.back(), at);
    path[level - 1].inserted = i + 1;
    n = std::move(low);
    settle(t, path, level - 1);
}

void Trees::unlink(const Tree& t, Path& path, std::size_t level) {
    const Node& n = path[level].node;
    if (n.left != kNone) p_.patchSibling(n.left, true, n.right);
    if (n.right != kNone) p_.patchSibling(n.right, false, n.left);
    p_.release(n.offset);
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
        p_.writeNode(root, t.format);
        parent = std::move(root);
    }
}

void Trees::collapseRoot(const Tree& t) {
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const Node root = p_.readNode(t.root, t.format);
        if (root.leaf || root.count() != 1) return;
        const std::uint32_t only = root.children[0];
        if (only == t.root) throw Corrupt{"node is its own child"};
        Node child = p_.readNode(only, t.format);
        child.offset = t.root;
        child.root = true;
        child.left = kNone;
        child.right = kNone;
        if (!p_.tryWriteNode(child, t.format)) return;
        p_.release(only);
    }
}

std::vector<std::uint32_t> Trees::collectNodes(const Tree& t) {
    std::vector<std::uint32_t> out{t.root};
    std::unordered_set<std::uint32_t> seen{t.root};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Node n = p_.readNode(out[i], t.format);
        for (const std::uint32_t child : n.children) {
            if (!seen.insert(child).second || out.size() > p_.nodeBound()) {
                throw Corrupt{"node reached twice"};
            }
            out.push_back(child);
        }
    }
    return out;
}

std::uint32_t Trees::buildTree(const std::vector<CdxKeyEntry>& entries, const KeyFormat& f) {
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
    const std::vector<std::uint32_t> at = p_.allocate(total);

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
        p_.writeAt(at[i], images.data() + i * kNodeSize, (j - i) * kNodeSize);
        i = j;
    }
    return at[total - 1];
}

}  // namespace lv::xbase::cdx
