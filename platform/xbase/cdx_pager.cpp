#include "platform/xbase/cdx_pager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/fileio.h"

namespace lv::xbase::cdx {

std::atomic<std::uint64_t> gIndexWrites{0};

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Node offsets are 32-bit numbers.
constexpr std::uint64_t kMaxFileSize = 0xFFFFF000u;

}  // namespace

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Pager::Pager(std::string path, int fd, bool writable)
    : path_(std::move(path)), name_(baseName(path_)), fd_(fd), writable_(writable) {}

Pager::~Pager() {
    fileOps().close(fd_);
}

void Pager::ioError(const char* what, int err) const {
    throw Error(what + name_ + ": " + std::strerror(err));
}

void Pager::refreshSize() {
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

bool Pager::readHeld(std::uint64_t offset, char* buf, std::size_t len) {
    encodeDirty(offset, len);
    ssize_t n = static_cast<ssize_t>(len);
    // Within a change the file is written through its view: its reads come from the view too,
    // not by a read each (a bulk change reads a few thousand nodes).
    if (changeDepth_ > 0 && !view_.mapped() && offset + len <= diskSize_) viewCovers(offset + len);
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

void Pager::hold(std::uint64_t offset, const char* buf, std::size_t len) {
    encodeDirty(offset, len);
    const std::uint64_t end = offset + len;
    for (std::uint64_t page = offset / kNodeSize * kNodeSize; page < end; page += kNodeSize) {
        auto it = held_.find(page);
        if (it == held_.end()) {
            std::array<char, kNodeSize> bytes{};
            if ((page < offset || page + kNodeSize > end) &&
                !loadMapped(page, bytes.data(), kNodeSize)) {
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

void Pager::putDirty(Node n, const KeyFormat& f, int bytes) {
    noteWrite();
    const std::uint32_t offset = n.offset;
    eraseKnown(interior_, offset);
    eraseKnown(leaves_, offset);
    held_.erase(offset);
    auto& d = dirty_[offset];
    d.node = std::move(n);
    d.length = f.length;
    d.pad = f.pad;
    d.bytes = d.node.leaf ? bytes : -1;
    d.maxRecno = 0;
    if (d.bytes >= 0) {
        for (const std::uint32_t r : d.node.recnos) d.maxRecno = std::max(d.maxRecno, r);
    }
    fileSize_ = std::max(fileSize_, std::uint64_t{offset} + kNodeSize);
    // A decoded node takes up to ten times its page: past a few thousand they go to held_
    // as pages, which reach the file once those are many.
    if (dirty_.size() >= kMaxDirtyNodes) {
        while (!dirty_.empty()) encodeDirty(dirty_.begin());
    }
    if (held_.size() + dirty_.size() >= kMaxHeldPages) writeHeld();
}

void Pager::encodeDirty(std::uint64_t offset, std::size_t len) {
    if (dirty_.empty() || len == 0) return;
    for (std::uint64_t page = offset / kNodeSize * kNodeSize; page < offset + len;
         page += kNodeSize) {
        const auto it = dirty_.find(static_cast<std::uint32_t>(page));
        if (it != dirty_.end()) encodeDirty(it);
    }
}

void Pager::encodeDirty(NodeMap::iterator it, bool keepImage) {
    const std::uint32_t offset = it->first;
    std::array<char, kNodeSize> image{};
    encodeKept(it, image.data(), keepImage);
    held_.insert_or_assign(offset, image);
}

void Pager::encodeKept(NodeMap::iterator it, char* image, bool keepImage) {
    KnownNode d = std::move(it->second);
    dirty_.erase(it);
    ++knownGen_;
    const KeyFormat f{d.length, d.pad};
    std::memset(image, 0, kNodeSize);
    if (!encodeNode(d.node, f, image)) throw std::logic_error("CDX node overflow");
    // A leaf is kept as written; an interior node as its image decodes.
    if (d.node.leaf && keepImage) {
        // The node goes to the nodes known as it is, not copied.
        keepNode(std::move(d.node), f, std::string_view(image, kNodeSize), true);
    } else if (d.node.leaf) {
        keepNode(std::move(d.node), f);
    } else {
        keepNode(decodeNode(image, d.node.offset, f), f, {}, true);
    }
}

void Pager::writeHeld() {
    // Pages beyond the file's end go by writes of runs of at most kRunBytes, gathered in one
    // buffer that serves every run: a bulk change's new nodes (megabytes of them) are not
    // copied into fresh memory first.
    std::string& run = runBuffer_;
    run.clear();
    std::uint64_t runStart = 0;
    const auto flush = [&] {
        if (run.empty()) return;
        if (const int err = writeAllAt(fd_, run, runStart); err != 0) {
            ioError("Ошибка записи в индексный файл ", err);
        }
        diskSize_ = std::max<std::uint64_t>(diskSize_, runStart + run.size());
        run.clear();
    };
    const auto put = [&](std::uint64_t page, const char* bytes) {
        // Within the file as it is on disk a page goes through its view, as store() puts it:
        // no system call and no copy of its own; pages beyond go by writes, in runs.
        if (storeMapped(page, bytes, kNodeSize)) return;
        if (!run.empty() && (runStart + run.size() != page || run.size() >= kRunBytes)) flush();
        if (run.empty()) runStart = page;
        run.append(bytes, kNodeSize);
    };
    // The nodes kept decoded are encoded as they are written, among the pages held in the order
    // of their offsets, not gathered as pages first. The leaves are then kept decoded, without
    // their bytes (which a cursor or a change in place reads again when it needs them):
    // thousands of them would take megabytes of fresh memory for bytes mostly not looked at
    // again.
    dirtyOrder_.clear();
    for (const auto& [offset, node] : dirty_) dirtyOrder_.push_back(offset);
    std::sort(dirtyOrder_.begin(), dirtyOrder_.end());
    auto held = held_.begin();
    char image[kNodeSize];
    for (const std::uint32_t offset : dirtyOrder_) {
        for (; held != held_.end() && held->first < offset; ++held) {
            put(held->first, held->second.data());
        }
        encodeKept(dirty_.find(offset), image, false);
        put(offset, image);
    }
    for (; held != held_.end(); ++held) put(held->first, held->second.data());
    flush();
    held_.clear();
}

void Pager::writeAt(std::uint64_t offset, const char* buf, std::size_t len) {
    // A node kept decoded goes to held_ first, then what is known of it is dropped.
    encodeDirty(offset, len);
    forgetNodes(offset, len);
    store(offset, buf, len);
}

void Pager::writeKept(std::uint64_t offset, const char* buf, std::size_t len) {
    encodeDirty(offset, len);
    store(offset, buf, len);
}

void Pager::store(std::uint64_t offset, const char* buf, std::size_t len) {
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

bool Pager::storeMapped(std::uint64_t offset, const char* buf, std::size_t len) {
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

bool Pager::loadMapped(std::uint64_t offset, char* buf, std::size_t len) {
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

bool Pager::viewCovers(std::uint64_t end) {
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

void Pager::readImage(std::uint32_t offset, std::string& image) {
    checkNode(offset);
    image.resize(kNodeSize);
    readAt(offset, image.data(), kNodeSize);
}

bool Pager::tryReadImage(std::uint32_t offset, std::string& image) {
    image.resize(kNodeSize);
    if (offset % kNodeSize != 0 || offset < kHeaderSize) return false;
    try {
        return readHeld(offset, image.data(), kNodeSize);
    } catch (const Error&) {
        return false;
    }
}

bool Pager::tryWriteNode(const Node& n, const KeyFormat& f, int bytes) {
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

void Pager::keepNode(Node n, const KeyFormat& f, std::string_view image, bool exact) {
    if (!stampValid_) return;
    auto& known = n.leaf ? leaves_ : interior_;
    if (known.size() >= (n.leaf ? kMaxKnownLeaves : kMaxKnownNodes)) clearKnown(known);
    eraseKnown(n.leaf ? interior_ : leaves_, n.offset);
    const bool leaf = n.leaf;
    const std::uint32_t offset = n.offset;
    KnownNode k{std::move(n), f.length, leaf ? std::string(image) : std::string()};
    k.exact = exact;
    known.insert_or_assign(offset, std::move(k));
}

Pager::KnownNode* Pager::exactNode(std::uint32_t offset, const KeyFormat& f) {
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

int Pager::exactLeafBytes(const KnownNode& k) const {
    if (!k.exact || !k.node.leaf || k.image.size() != kNodeSize || !nodePatchesAllowed()) {
        return -1;
    }
    const auto* u = reinterpret_cast<const unsigned char*>(k.image.data());
    return kLeafRoom - (u[12] | (u[13] << 8));
}

void Pager::forgetNodes(std::uint64_t offset, std::size_t len) {
    if ((interior_.empty() && leaves_.empty()) || len == 0) return;
    if (len > 64 * kNodeSize) {
        clearKnown(interior_);
        clearKnown(leaves_);
        return;
    }
    for (std::uint64_t at = offset / kNodeSize * kNodeSize; at < offset + len; at += kNodeSize) {
        eraseKnown(interior_, static_cast<std::uint32_t>(at));
        eraseKnown(leaves_, static_cast<std::uint32_t>(at));
    }
}

void Pager::patchSibling(std::uint32_t node, bool right, std::uint32_t value) {
    checkNode(node);
    if (holding()) {
        // Within a bulk change a node kept decoded takes the link as it is, to be encoded once
        // with its other changes; a leaf kept with its bytes is written whole from them, and
        // stays known.
        bool dirty = false;
        if (KnownNode* k = lookup(node, dirty)) {
            if (dirty) {
                (right ? k->node.right : k->node.left) = value;
                noteWrite();
                return;
            }
            if (k->image.size() == kNodeSize) {
                (right ? k->node.right : k->node.left) = value;
                putLe32(k->image.data() + (right ? 8 : 4), value);
                writeKept(node, k->image.data(), kNodeSize);
                return;
            }
        }
    }
    char b[4];
    putLe32(b, value);
    writeAt(node + (right ? 8u : 4u), b, 4);
}

void Pager::beginRead() {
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
        forget();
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

void Pager::beginWrite() {
    if (!writable_) {
        throw Error("Индексный файл " + name_ + " открыт только для чтения");
    }
    beginRead();
    taken_.clear();
}

void Pager::beginChange(bool bulk) {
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

void Pager::endChange() {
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
    } catch (const Error&) {
        forget();
    } catch (const Corrupt&) {
        forget();
    }
}

void Pager::abandonChange() noexcept {
    changeDepth_ = 0;
    holding_ = false;
    held_.clear();
    clearKnown(dirty_);
    forget();
}

void Pager::abandonCall() noexcept {
    if (changeDepth_ == 1 && !wroteInChange_) {
        try {
            endChange();
            return;
        } catch (const Error&) {
            // the mark stays
        } catch (const Corrupt&) {
            // the mark stays
        }
    }
    abandonChange();
}

std::optional<CdxTableStamp> Pager::tableStamp() const {
    const char* p = stampHeader_ + kTableStampOffset;
    if (std::memcmp(p, kTableStampTag.data(), kTableStampTag.size()) != 0) return std::nullopt;
    CdxTableStamp s;
    s.recordCount = getLe32(p + 4);
    s.fileSize = getLe32(p + 8) | (std::uint64_t{getLe32(p + 12)} << 32);
    s.modifiedNs =
        static_cast<std::int64_t>(getLe32(p + 16) | (std::uint64_t{getLe32(p + 20)} << 32));
    return s;
}

void Pager::putTableStamp(const CdxTableStamp& s) {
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

void Pager::forget() {
    stampValid_ = false;
    ++forgets_;
    clearKnown(interior_);
    clearKnown(leaves_);
}

void Pager::saveState() {
    char b[8];
    putLe32(b, freeHead_);
    putBe32(b + 4, version_);
    writeAt(kFreeListOffset, b, sizeof b);
}

std::vector<std::uint32_t> Pager::allocate(std::size_t count) {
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

std::uint32_t Pager::allocateAtEnd(std::uint32_t bytes) {
    const std::uint64_t at = (fileSize_ + kNodeSize - 1) / kNodeSize * kNodeSize;
    if (at + bytes > kMaxFileSize) {
        throw Error("Индексный файл " + name_ + " слишком велик");
    }
    fileSize_ = at + bytes;
    return static_cast<std::uint32_t>(at);
}

void Pager::release(std::uint32_t node) {
    char image[kNodeSize] = {};
    putLe32(image, freeHead_);
    writeAt(node, image, kNodeSize);
    freeHead_ = node;
    taken_.erase(node);
}

}  // namespace lv::xbase::cdx
