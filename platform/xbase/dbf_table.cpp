#include "platform/xbase/dbf_table.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <set>
#include <utility>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/expr.h"
#include "platform/xbase/locks.h"
#include "platform/xbase/table_index.h"
#include "platform/xbase/table_writer.h"

namespace lv::xbase {

namespace {

// The index does not describe the table (or cannot be read): rebuild it and try again.
struct IndexOutOfStep {};

// Appends and index updates are short; another process holding the header longer than this is
// stuck or holding it on purpose.
constexpr std::chrono::milliseconds kHeaderWait{5000};

// Keys of a batch's rows held back at most (see TableIndex::holdKeys): some tens of MB.
constexpr std::size_t kMaxHeldKeys = 256 * 1024;

template <class F>
auto indexCall(F&& f) {
    try {
        return f();
    } catch (const CorruptFileError&) {
        throw IndexOutOfStep{};
    }
}

bool sameFile(int fd, const std::string& path) {
    struct stat a, b;
    if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes record n over `old`. A write that fails puts `old` back (when the disk takes that)
// rather than leave the record half written.
void writeOver(DbfFile& file, std::uint32_t n, const char* record, const char* old) {
    try {
        file.write(n, record);
    } catch (...) {
        try {
            file.write(n, old);
        } catch (const Error&) {
            // The first failure is the one reported.
        }
        throw;
    }
}

}  // namespace

// The header lock for a scope; nested scopes of one table share the outer lock. An exclusive
// open needs none: nobody else has the file.
class DbfTable::HeaderLock {
  public:
    HeaderLock(DbfTable& t, LockKind kind) : t_(t) {
        if (!t_.openExclusive_ &&
            (t_.headerLockDepth_ == 0 || (kind == LockKind::Exclusive && !t_.headerExclusive_))) {
            if (!lockRange(t_.file_.fd(), kHeaderLockOffset, 1, kind, kHeaderWait)) {
                throw SharingError("Таблица " + t_.file_.name() +
                                   " занята другой программой: заголовок заблокирован");
            }
            if (t_.headerLockDepth_ == 0) {
                locked_ = true;
            } else {
                upgraded_ = true;
            }
            t_.headerExclusive_ = kind == LockKind::Exclusive;
        }
        ++t_.headerLockDepth_;
    }
    ~HeaderLock() {
        --t_.headerLockDepth_;
        if (upgraded_) {
            // Back to the outer scope's shared lock.
            tryLockRange(t_.file_.fd(), kHeaderLockOffset, 1, LockKind::Shared);
            t_.headerExclusive_ = false;
        }
        if (locked_) {
            if (t_.index_.file()) t_.index_.file()->forgetFileState();
            unlockRange(t_.file_.fd(), kHeaderLockOffset, 1);
            t_.headerExclusive_ = false;
            // Asking who waits costs a system call; a waiter polls for seconds, so a look
            // once a millisecond or so (a tick of the coarse clock) still lets it in promptly.
            const auto now = coarseNow();
            if (now >= t_.nextWaiterCheck_) {
                t_.nextWaiterCheck_ = now + std::chrono::milliseconds(1);
                yieldToWaiters(t_.file_.fd());
            }
        }
    }
    HeaderLock(const HeaderLock&) = delete;
    HeaderLock& operator=(const HeaderLock&) = delete;

  private:
    DbfTable& t_;
    bool locked_ = false;
    bool upgraded_ = false;
};

// A change of the table that its index follows (a record written, then its keys): the attached
// CDX is marked as being changed for the scope (see CdxFile::beginChange), so that a process
// dying between the table write and the end of the index update leaves an index that the next
// user rebuilds. Taken under the exclusive header lock or an exclusive open, which also tells
// that a mark found now was left by a writer that died: that index is rebuilt first. Left
// without complete() (an error midway), the mark stays.
class DbfTable::IndexChange {
  public:
    explicit IndexChange(DbfTable& t) : t_(t) {
        // A bulk change (on a table open exclusively) has looked for a replaced index already.
        if (!t_.index_.file() || !t_.index_.file()->inBulkChange()) t_.reopenIndexIfReplaced();
        marked_ = t_.index_.file();
        if (!t_.index_.file() || t_.index_.tags().empty()) return;
        try {
            t_.index_.file()->beginChange();
        } catch (const CorruptFileError&) {
            t_.repairIndex();
            marked_ = t_.index_.file();
            if (!t_.index_.file() || t_.index_.tags().empty()) return;
            t_.index_.file()->beginChange();
        }
        active_ = true;
    }
    ~IndexChange() {
        // A rebuild during the change replaced the file: the new one carries no mark of ours.
        if (active_ && t_.index_.file()) t_.index_.file()->abandonChange();
    }
    IndexChange(const IndexChange&) = delete;
    IndexChange& operator=(const IndexChange&) = delete;
    void complete() {
        if (active_ && t_.index_.file()) {
            // The table as the index now describes it, saved by the write that clears the mark
            // (within a bulk change by the batch's end).
            if (!t_.index_.file()->inBulkChange()) {
                if (const auto stamp = t_.index_.tableStamp())
                    t_.index_.file()->setTableStamp(*stamp);
            }
            t_.index_.file()->endChange();
        }
        active_ = false;
        completed_ = true;
    }
    // Whether a table write made in the change may still be taken back: the index is the one
    // the change began with, marked by it (or there is none to follow the table), so the next
    // user rebuilds it from the table as it will be. Not once the change has completed, nor
    // after a rebuild during the change took the write in.
    bool undoable() const { return !completed_ && t_.index_.file() == marked_; }

  private:
    DbfTable& t_;
    CdxFile* marked_ = nullptr;
    bool active_ = false;
    bool completed_ = false;
};

DbfTable::DbfTable(std::string path, std::string name)
    : Dataset(std::move(name)), path_(std::move(path)) {}

DbfTable::~DbfTable() {
    // No notifications from a destructor: observers may be gone already. A batch's rows not yet
    // written are dropped; its index keeps the mark, for a rebuild.
    batchLock_.reset();
    unlockRecord();
    detachIndex(false);
    file_.close();
}

void DbfTable::setPath(std::string path) {
    if (isOpen()) throw Error(name() + ": нельзя сменить файл открытой таблицы");
    path_ = std::move(path);
}

const std::string& DbfTable::filePath() const {
    return file_.path();
}

void DbfTable::create(const std::string& path, const DbfStructure& s, TableFlavor flavor) {
    DbfFile::create(path, s, flavor);
}

void DbfTable::create(const std::string& path, const std::vector<std::string>& definitions,
                      TableFlavor flavor) {
    DbfFile::create(path, parseFieldDefinitions(definitions), flavor);
}

// ---------------------------------------------------------------- open / close

void DbfTable::open() {
    if (isOpen()) return;
    if (path_.empty()) throw Error(name() + ": не задан файл таблицы");
    const bool wantWrite = !readOnly_ || exclusive_;
    // A table replaced by a rename between our open() and our lock is opened again.
    for (int attempt = 0;; ++attempt) {
        const std::string resolved = findFileNoCase(path_);
        if (resolved.empty()) throw Error("Таблица " + path_ + " не найдена");
        file_.open(resolved, wantWrite);
        if (exclusive_ && !file_.writable()) {
            file_.close();
            throw Error("Таблица " + baseName(resolved) + " недоступна для записи");
        }
        const LockKind kind = exclusive_ ? LockKind::Exclusive : LockKind::Shared;
        if (!tryLockRange(file_.fd(), kOpenLockOffset, 1, kind)) {
            const std::string n = file_.name();
            file_.close();
            throw SharingError(exclusive_
                                   ? "Таблица " + n + " занята другой программой"
                                   : "Таблица " + n + " открыта другой программой монопольно");
        }
        if (sameFile(file_.fd(), resolved) || attempt >= 3) break;
        file_.close();
    }
    openExclusive_ = exclusive_;
    try {
        // The header was read before the lock was had: read the count again.
        file_.refreshCount();
        if (file_.writable() && file_.pastCount()) cutPastCount();
        defs_.clear();
        for (const auto& f : file_.structure().fields) defs_.push_back(f.def());
        fieldByName_.clear();
        nameHits_.fill(NameHit{});
        for (std::size_t i = 0; i < defs_.size(); ++i) {
            fieldByName_.emplace(lowerAscii(defs_[i].name), static_cast<int>(i));
        }
        rec_.reset(static_cast<std::size_t>(file_.recordLength()));
        buf_.assign(rec_.size(), ' ');
        filterExpr_.reset();
        if (!filterText_.empty()) {
            filterExpr_ = std::make_unique<Expression>(compileFilter(filterText_, structure()));
        }
        attachIndex();
        if (!activeTag_.empty() && index_.tagIndex(activeTag_) < 0) activeTag_.clear();
        positionFirst();
    } catch (...) {
        detachIndex(false);
        file_.close();
        throw;
    }
    setState(data::DatasetState::Browse);
    notify(data::DatasetEvent::Opened);
}

// Records a crash left past the header's count (an append that wrote them and died before
// their count) are cut off by the first writable open, as a marked index is rebuilt by it. Only
// while nobody appends: a writer holding the header lock may be writing records past the count
// this moment, and then the cut is left to a later open.
void DbfTable::cutPastCount() {
    const bool locked =
        openExclusive_ || tryLockRange(file_.fd(), kHeaderLockOffset, 1, LockKind::Exclusive);
    if (!locked) return;
    try {
        file_.cutPastCount();
    } catch (const Error&) {
        // Not cut: the engine reads only what the header counts, and a later open cuts it.
    }
    if (!openExclusive_) unlockRange(file_.fd(), kHeaderLockOffset, 1);
}

void DbfTable::beginAppendBatch() {
    requireExclusive("добавлять записи пакетом");
    if (appendBatch_) return;
    startAppendBatch();
}

void DbfTable::beginLockedAppendBatch() {
    requireWritable();
    checkBrowseMode();
    if (appendBatch_) return;
    if (openExclusive_) {
        startAppendBatch();
        return;
    }
    batchLock_ = std::make_unique<HeaderLock>(*this, LockKind::Exclusive);
    try {
        // Others may have appended before we had the lock.
        file_.refreshCount();
        startAppendBatch();
    } catch (...) {
        batchLock_.reset();
        throw;
    }
}

void DbfTable::startAppendBatch() {
    forgetLostAppends();
    batchLost_ = false;
    if (index_.file() && !index_.tags().empty()) {
        // The index is marked for the whole batch and its nodes written at the end.
        reopenIndexIfReplaced();
        if (index_.file() && !index_.tags().empty()) {
            try {
                index_.file()->beginBulkChange();
            } catch (const CorruptFileError&) {
                repairIndex();
                if (index_.file() && !index_.tags().empty()) index_.file()->beginBulkChange();
            }
        }
    }
    appendBatch_ = true;
}

void DbfTable::endAppendBatch() {
    appendBatch_ = false;
    // The lock goes whether or not the batch could be written: a failure leaves the index
    // marked, and whoever takes the lock next rebuilds it.
    struct ReleaseBatchLock {
        DbfTable& t;
        ~ReleaseBatchLock() { t.batchLock_.reset(); }
    } release{*this};
    if (isOpen()) finishAppendBatch();
}

// The batch's records and the header first, then the index's nodes and the table's stamp with
// the write that clears the index's mark: a failure at any point leaves the mark, and the index
// is rebuilt from the table as it is.
void DbfTable::finishAppendBatch() {
    const bool bulk = index_.file() && index_.file()->inBulkChange();
    try {
        file_.flushAppends();
    } catch (...) {
        forgetLostAppends();
        index_.discardHeldKeys();
        if (bulk) index_.file()->abandonChange();
        batchLost_ = false;
        throw;
    }
    forgetLostAppends();
    if (std::exchange(batchLost_, false)) {
        throw Error("Таблица " + file_.name() +
                    ": не все добавленные записи удалось записать на диск");
    }
    if (!bulk) return;
    try {
        flushHeldKeys();
    } catch (...) {
        index_.discardHeldKeys();
        if (index_.file() && index_.file()->inBulkChange()) index_.file()->abandonChange();
        throw;
    }
    // A rebuild took the batch in: the new index carries no change of ours.
    if (!index_.file() || !index_.file()->inBulkChange()) return;
    try {
        if (const auto stamp = index_.tableStamp()) index_.file()->setTableStamp(*stamp);
    } catch (...) {
        index_.file()->abandonChange();
        throw;
    }
    index_.file()->endChange();
}

void DbfTable::close() {
    if (!isOpen()) return;
    appendBatch_ = false;
    std::exception_ptr unwritten;
    try {
        finishAppendBatch();
    } catch (...) {
        unwritten = std::current_exception();
    }
    batchLock_.reset();
    unlockRecord();
    detachIndex(true);  // the active tag is taken again at the next open
    file_.close();
    hasCurrent_ = false;
    recno_ = 0;
    eof_ = bof_ = true;
    headerLockDepth_ = 0;
    setState(data::DatasetState::Inactive);
    if (unwritten) std::rethrow_exception(unwritten);
}

void DbfTable::requireOpen() const {
    if (!isOpen()) throw Error(name() + ": таблица не открыта");
}

void DbfTable::requireWritable() const {
    requireOpen();
    if (!file_.writable()) throw Error("Таблица " + file_.name() + " открыта только для чтения");
}

void DbfTable::requireExclusive(const char* what) const {
    requireOpen();
    if (!openExclusive_) {
        throw SharingError("Таблица " + file_.name() + " должна быть открыта монопольно, чтобы " +
                           what);
    }
}

// ---------------------------------------------------------------- cursor

bool DbfTable::loadCandidate(std::uint32_t n) {
    if (!file_.read(n, rec_)) return false;
    recno_ = n;
    return true;
}

bool DbfTable::visible() {
    if (!showDeleted_ && rec_.data()[0] == '*') return false;
    if (filterExpr_ && !filterExpr_->evalBool(rec_.data())) return false;
    if (filter_) {
        // The filter reads the candidate through this dataset.
        const bool had = hasCurrent_;
        hasCurrent_ = true;
        bool ok = false;
        try {
            ok = filter_(*this);
        } catch (...) {
            hasCurrent_ = had;
            throw;
        }
        hasCurrent_ = had;
        return ok;
    }
    return true;
}

// Walks from candidate n in direction dir to the first visible record.
bool DbfTable::settle(std::uint32_t n, int dir) {
    while (n != 0) {
        if (loadCandidate(n) && visible()) return true;
        n = dir > 0 ? orderNext() : orderPrior();
    }
    return false;
}

void DbfTable::restore(std::uint32_t recno) {
    if (recno == 0 || !loadCandidate(recno)) {
        setEmpty();
        return;
    }
    orderPos_ = recno;
    hasCurrent_ = true;
    orderPlace(recno);
}

void DbfTable::setEmpty() {
    hasCurrent_ = false;
    recno_ = 0;
    orderPos_ = 0;
    rec_.reset(rec_.size());
    eof_ = bof_ = true;
    index_.dropCursor();
}

void DbfTable::positionFirst() {
    withIndexRepair([&] {
        file_.refreshCount();
        if (index_.file()) {
            HeaderLock lock(*this, LockKind::Shared);
            reopenIndexIfReplaced();
        }
        if (settle(orderFirst(), +1)) {
            hasCurrent_ = true;
            bof_ = true;
            eof_ = false;
        } else {
            setEmpty();
        }
    });
}

void DbfTable::first() {
    requireOpen();
    checkBrowseMode();
    positionFirst();
    notify(data::DatasetEvent::Scrolled);
}

void DbfTable::last() {
    requireOpen();
    checkBrowseMode();
    withIndexRepair([&] {
        file_.refreshCount();
        if (index_.file()) {
            HeaderLock lock(*this, LockKind::Shared);
            reopenIndexIfReplaced();
        }
        if (settle(orderLast(), -1)) {
            hasCurrent_ = true;
            bof_ = false;
            eof_ = true;
        } else {
            setEmpty();
        }
    });
    notify(data::DatasetEvent::Scrolled);
}

void DbfTable::next() {
    step(+1);
}

void DbfTable::prior() {
    step(-1);
}

// One record on in the current order (dir +1) or back (-1); at the end the cursor stays where
// it was and eof (or bof) is set.
void DbfTable::step(int dir) {
    requireOpen();
    checkBrowseMode();
    bool& atEnd = dir > 0 ? eof_ : bof_;
    if (!hasCurrent_) {
        atEnd = true;
        return;
    }
    const std::uint32_t saved = recno_;
    bool moved = false;
    withIndexRepair([&] {
        if (recno_ != saved) restore(saved);
        if (settle(dir > 0 ? orderNext() : orderPrior(), dir)) {
            moved = true;
        } else {
            restore(saved);
        }
    });
    if (moved) {
        bof_ = false;
        eof_ = false;
        notify(data::DatasetEvent::Scrolled);
    } else {
        atEnd = true;
    }
}

data::Bookmark DbfTable::bookmark() const {
    return hasCurrent_ ? static_cast<data::Bookmark>(recno_) : data::kNoBookmark;
}

bool DbfTable::gotoBookmark(data::Bookmark b) {
    requireOpen();
    checkBrowseMode();
    if (b <= 0 || b > static_cast<data::Bookmark>(UINT32_MAX)) return false;
    const auto n = static_cast<std::uint32_t>(b);
    file_.dropCache();
    if (n > file_.recordCount()) file_.refreshCount();
    if (n > file_.recordCount()) return false;
    const std::uint32_t saved = hasCurrent_ ? recno_ : 0;
    bool ok = false;
    withIndexRepair([&] {
        if (loadCandidate(n) && visible()) {
            hasCurrent_ = true;
            orderPos_ = n;
            orderPlace(n);
            ok = true;
        } else {
            restore(saved);
        }
    });
    if (!ok) return false;
    eof_ = bof_ = false;
    notify(data::DatasetEvent::Scrolled);
    return true;
}

std::optional<double> DbfTable::orderFraction() {
    requireOpen();
    if (!hasCurrent_) return std::nullopt;
    const std::uint32_t count = file_.recordCount();
    if (activeTag_.empty() || offTag_) {
        return count > 1 ? static_cast<double>(recno_ - 1) / static_cast<double>(count - 1) : 0.0;
    }
    std::optional<double> at;
    try {
        HeaderLock lock(*this, LockKind::Shared);
        reopenIndexIfReplaced();
        if (activeTag_.empty() || !index_.cursor()) return std::nullopt;
        at = index_.cursor()->fraction();
    } catch (const CorruptFileError&) {
        return std::nullopt;
    }
    return at;
}

bool DbfTable::moveToFraction(double fraction) {
    requireOpen();
    checkBrowseMode();
    fraction = std::clamp(fraction, 0.0, 1.0);
    bool moved = false;
    withIndexRepair([&] {
        file_.refreshCount();
        std::uint32_t n = 0;
        if (activeTag_.empty()) {
            const std::uint32_t count = file_.recordCount();
            if (count > 0) {
                n = 1 + static_cast<std::uint32_t>(std::lround(fraction * (count - 1)));
                orderPos_ = n;
            }
        } else {
            HeaderLock lock(*this, LockKind::Shared);
            reopenIndexIfReplaced();
            if (activeTag_.empty()) throw IndexOutOfStep{};
            CdxCursor& c = cursor();
            offTag_ = false;
            indexCall([&] { c.seekFraction(fraction); });
            n = c.eof() ? 0 : checkedRecno(c.recno());
        }
        // The visible record there, else the nearest one before it.
        if (settle(n, +1)) {
            moved = true;
        } else if (settle(orderLast(), -1)) {
            moved = true;
        }
    });
    if (!moved) {
        setEmpty();
        notify(data::DatasetEvent::Scrolled);
        return false;
    }
    hasCurrent_ = true;
    eof_ = bof_ = false;
    notify(data::DatasetEvent::Scrolled);
    return true;
}

// After the current record vanished from view (deleted, or changed by another process): the
// next visible record, else the previous one, else none.
void DbfTable::standAfterRemoval() {
    const std::uint32_t gone = recno_;
    withIndexRepair([&] {
        if (recno_ != gone) restore(gone);
        if (settle(orderNext(), +1)) {
            eof_ = bof_ = false;
            return;
        }
        restore(gone);
        if (hasCurrent_ && settle(orderPrior(), -1)) {
            eof_ = true;
            bof_ = false;
            return;
        }
        setEmpty();
    });
}

void DbfTable::refresh() {
    requireOpen();
    checkBrowseMode();
    file_.refreshCount();
    if (index_.file()) {
        HeaderLock lock(*this, LockKind::Shared);
        flushHeldKeys();
        reopenIndexIfReplaced();
        if (index_.file()) {
            try {
                index_.file()->reload();
                loadTags();
            } catch (const CorruptFileError&) {
                detachIndex(true);
            }
        }
        index_.dropCursor();
    }
    if (hasCurrent_) {
        rereadCurrent();
    } else {
        positionFirst();
    }
    notify(data::DatasetEvent::DataChanged);
}

// The current record read again, with its place in the order; when it is gone (or no longer
// visible) the cursor stands where it was.
void DbfTable::rereadCurrent() {
    const std::uint32_t n = recno_;
    if (loadCandidate(n) && visible()) {
        withIndexRepair([&] {
            if (recno_ != n) restore(n);
            orderPos_ = n;
            orderPlace(n);
        });
    } else {
        standAfterRemoval();
    }
}

// ---------------------------------------------------------------- order

std::uint32_t DbfTable::checkedRecno(std::uint32_t recno) {
    if (recno == 0) throw IndexOutOfStep{};
    if (recno > file_.recordCount()) file_.refreshCount();
    if (recno > file_.recordCount()) throw IndexOutOfStep{};
    return recno;
}

CdxCursor& DbfTable::cursor() {
    if (!index_.cursor()) {
        flushHeldKeys();
        indexCall([&] { index_.makeCursor(activeTag_); });
    }
    return *index_.cursor();
}

std::vector<std::string> DbfTable::tagNames() const {
    return index_.tagNames();
}

std::uint32_t DbfTable::orderFirst() {
    return orderEnd(false);
}

std::uint32_t DbfTable::orderLast() {
    return orderEnd(true);
}

std::uint32_t DbfTable::orderEnd(bool last) {
    if (activeTag_.empty()) {
        orderPos_ = last ? file_.recordCount() : (file_.recordCount() > 0 ? 1 : 0);
        return orderPos_;
    }
    HeaderLock lock(*this, LockKind::Shared);
    reopenIndexIfReplaced();
    if (activeTag_.empty()) throw IndexOutOfStep{};
    CdxCursor& c = cursor();
    offTag_ = false;
    indexCall([&] { last ? c.last() : c.first(); });
    return c.eof() ? 0 : checkedRecno(c.recno());
}

std::uint32_t DbfTable::orderNext() {
    if (activeTag_.empty()) {
        if (orderPos_ >= file_.recordCount()) file_.refreshCount();
        if (orderPos_ >= file_.recordCount()) {
            orderPos_ = file_.recordCount() + 1;
            return 0;
        }
        return ++orderPos_;
    }
    // Most steps stay in the cursor's leaf: while the index file is the one we have open and
    // that leaf is unchanged on disk, the step needs no header lock (nor, while the leaf is
    // trusted, any system call: see kLeafTrust).
    if (index_.cursor() && !offTag_ && index_.stillAttached() &&
        index_.cursor()->stepInLeaf(true)) {
        return checkedRecno(index_.cursor()->recno());
    }
    HeaderLock lock(*this, LockKind::Shared);
    reopenIndexIfReplaced();
    if (activeTag_.empty()) throw IndexOutOfStep{};
    const bool placed = index_.cursor() != nullptr;
    CdxCursor& c = cursor();
    if (!placed && hasCurrent_) orderPlace(recno_);
    // Off the tag, the cursor already stands on the entry after the record's place.
    if (!offTag_) indexCall([&] { c.next(); });
    offTag_ = false;
    return c.eof() ? 0 : checkedRecno(c.recno());
}

std::uint32_t DbfTable::orderPrior() {
    if (activeTag_.empty()) {
        if (orderPos_ <= 1) {
            orderPos_ = 0;
            return 0;
        }
        return --orderPos_;
    }
    if (index_.cursor() && !offTag_ && index_.stillAttached() &&
        index_.cursor()->stepInLeaf(false)) {
        return checkedRecno(index_.cursor()->recno());
    }
    HeaderLock lock(*this, LockKind::Shared);
    reopenIndexIfReplaced();
    if (activeTag_.empty()) throw IndexOutOfStep{};
    const bool placed = index_.cursor() != nullptr;
    CdxCursor& c = cursor();
    if (!placed && hasCurrent_) orderPlace(recno_);
    offTag_ = false;
    indexCall([&] { c.prior(); });
    return c.bof() || c.eof() ? 0 : checkedRecno(c.recno());
}

// Places the order on record `recno`, the current one. A record the active tag leaves
// out stands off the tag (offTag_), the cursor on the entry after its place.
void DbfTable::orderPlace(std::uint32_t recno) {
    orderPos_ = recno;
    offTag_ = false;
    if (activeTag_.empty()) return;
    HeaderLock lock(*this, LockKind::Shared);
    reopenIndexIfReplaced();
    const int t = index_.tagIndex(activeTag_);
    if (t < 0) throw IndexOutOfStep{};
    const IndexTag& tag = index_.tags()[static_cast<std::size_t>(t)];
    std::string key;
    tag.expr.evalKey(rec_.data(), key);
    CdxCursor& c = cursor();
    if (indexCall([&] { return c.seekExact(key, recno); })) return;
    // Another process may have changed the record since we read it: its key is the new one.
    file_.dropCache();
    if (file_.read(recno, rec_)) {
        tag.expr.evalKey(rec_.data(), key);
        if (indexCall([&] { return c.seekExact(key, recno); })) return;
        const bool leftOut =
            !tag.admits(rec_.data()) || (tag.info.unique && indexCall([&] {
                                             CdxCursor holder = index_.file()->cursor(activeTag_);
                                             return holder.seek(key) && holder.recno() != recno;
                                         }));
        if (leftOut) {
            offTag_ = true;
            return;
        }
    }
    throw IndexOutOfStep{};
}

// ---------------------------------------------------------------- fields

namespace {

bool sameFieldNameNoCase(std::string_view fieldName, std::string_view asked) {
    if (fieldName.size() != asked.size()) return false;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        char a = fieldName[i];
        char b = asked[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

int DbfTable::fieldIndex(std::string_view name) const {
    // The text's place, mixed so that names lying side by side fall on different slots.
    const std::uint64_t place =
        (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name.data())) + name.size()) *
        0x9E3779B97F4A7C15ULL;
    NameHit& hit = nameHits_[static_cast<std::size_t>(place >> 56) % nameHits_.size()];
    if (hit.data == name.data() && hit.size == name.size() && hit.field >= 0 &&
        static_cast<std::size_t>(hit.field) < defs_.size() &&
        sameFieldNameNoCase(defs_[static_cast<std::size_t>(hit.field)].name, name)) {
        return hit.field;
    }
    const auto it = fieldByName_.find(lowerAscii(name));
    if (it == fieldByName_.end()) return -1;
    hit = NameHit{name.data(), name.size(), it->second};
    return it->second;
}

data::Value DbfTable::valueOutOfRecord(int field) const {
    if (!isOpen()) [[unlikely]] {
        requireOpen();
    }
    const auto& fields = file_.structure().fields;
    if (field < 0 || field >= static_cast<int>(fields.size())) [[unlikely]] {
        throw Error(name() + ": нет поля с номером " + std::to_string(field));
    }
    if (!isEditing() && !hasCurrent_) return {};
    return decodeField(fields[static_cast<std::size_t>(field)], recordData());
}

const DbfField& DbfTable::fieldToSet(int field) const {
    const auto& fields = file_.structure().fields;
    // Editing implies open: a writer filling a row pays two comparisons a field.
    if (isEditing() && static_cast<std::size_t>(field) < fields.size()) [[likely]] {
        return fields[static_cast<std::size_t>(field)];
    }
    requireOpen();
    if (!isEditing()) throw Error(name() + ": таблица не в режиме редактирования");
    throw Error(name() + ": нет поля с номером " + std::to_string(field));
}

void DbfTable::setValue(int field, const data::Value& v) {
    encodeField(fieldToSet(field), v, buf_.data());
    notify(data::DatasetEvent::RecordChanged);
}

void DbfTable::setFieldText(int field, std::string_view utf8) {
    encodeText(fieldToSet(field), utf8, buf_.data());
    notify(data::DatasetEvent::RecordChanged);
}

// ---------------------------------------------------------------- editing

void DbfTable::lockRecord(std::uint32_t n) {
    if (openExclusive_) return;
    if (!tryLockRange(file_.fd(), recordLockOffset(n), 1, LockKind::Exclusive)) {
        throw SharingError("Запись " + std::to_string(n) + " таблицы " + file_.name() +
                           " занята другим пользователем");
    }
    lockedRecord_ = n;
}

void DbfTable::unlockRecord() {
    if (lockedRecord_ != 0 && file_.isOpen()) {
        unlockRange(file_.fd(), recordLockOffset(lockedRecord_), 1);
    }
    lockedRecord_ = 0;
}

void DbfTable::edit() {
    requireOpen();
    if (isEditing()) return;
    if (!hasCurrent_) {
        append();
        return;
    }
    requireWritable();
    lockRecord(recno_);
    // What another process wrote before we had the lock.
    file_.dropCache();
    if (!file_.read(recno_, rec_)) {
        unlockRecord();
        throw Error("Таблица " + file_.name() + ": запись " + std::to_string(recno_) +
                    " не найдена");
    }
    buf_.assign(rec_.data(), rec_.size());
    setState(data::DatasetState::Edit);
}

void DbfTable::append() {
    requireOpen();
    checkBrowseMode();
    requireWritable();
    std::fill(buf_.begin(), buf_.end(), ' ');
    setState(data::DatasetState::Insert);
}

void DbfTable::insert() {
    append();
}

void DbfTable::post() {
    requireOpen();
    if (state() == data::DatasetState::Edit) {
        if (index_.file() && !index_.tags().empty()) {
            HeaderLock lock(*this, LockKind::Exclusive);
            IndexChange change(*this);
            // The keys that leave are those of the record on disk: the one read for the edit,
            // unless a post of it failed midway and could not put it back.
            std::string old(rec_.data(), rec_.size());
            file_.dropCache();
            file_.read(recno_, old.data());
            writeOver(file_, recno_, buf_.data(), old.data());
            updateKeys(recno_, old.data(), buf_.data());
            change.complete();
        } else {
            writeOver(file_, recno_, buf_.data(), rec_.data());
        }
        rec_.assign(buf_.data());
        unlockRecord();
    } else if (state() == data::DatasetState::Insert) {
        HeaderLock lock(*this, LockKind::Exclusive);
        IndexChange change(*this);
        using Mode = DbfFile::AppendMode;
        const bool batched = appendBatch_ && (!index_.file() || index_.tags().empty() ||
                                              index_.file()->inBulkChange());
        // A batch on a shared open holds the header lock from its start: the count is ours.
        const Mode mode = batched && (openExclusive_ || batchLock_) ? Mode::Batched
                          : !openExclusive_                         ? Mode::Shared
                                                                    : Mode::Exclusive;
        std::uint32_t n = 0;
        try {
            n = file_.append(buf_.data(), mode);
        } catch (...) {
            // Filling the batch wrote it, and that failed: the rows not yet written are gone.
            forgetLostAppends();
            throw;
        }
        try {
            if (index_.file() && !index_.tags().empty()) {
                // A batch's keys go in together, sorted, when the batch ends or anything
                // reads the index before (see flushHeldKeys).
                if (batched && index_.canHoldKeys()) {
                    index_.holdKeys(n, buf_.data());
                    if (index_.heldKeys() >= kMaxHeldKeys) flushHeldKeys();
                } else {
                    updateKeys(n, nullptr, buf_.data());
                }
            }
            change.complete();
        } catch (...) {
            // The record is in, its keys perhaps not. While the index carries this change's mark
            // the record is taken back: the post fails whole, and posting again adds it once.
            // Otherwise (a rebuild took it in, or the disk refuses) it stays as the current
            // record and the insert is over, so that it is not added twice.
            if (change.undoable() && file_.unappend(n)) {
                index_.dropHeldKeys(n);
            } else {
                rec_.assign(buf_.data());
                recno_ = n;
                hasCurrent_ = true;
                eof_ = bof_ = false;
                index_.dropCursor();
                setState(data::DatasetState::Browse);
            }
            throw;
        }
        rec_.assign(buf_.data());
        recno_ = n;
        hasCurrent_ = true;
    } else {
        return;
    }
    eof_ = bof_ = false;
    index_.dropCursor();
    withIndexRepair([&] { orderPlace(recno_); });
    setState(data::DatasetState::Browse);
    notify(data::DatasetEvent::DataChanged);
}

void DbfTable::cancel() {
    if (state() == data::DatasetState::Edit) {
        unlockRecord();
        setState(data::DatasetState::Browse);
        notify(data::DatasetEvent::RecordChanged);
    } else if (state() == data::DatasetState::Insert) {
        setState(data::DatasetState::Browse);
        notify(data::DatasetEvent::DataChanged);
    }
}

void DbfTable::deleteRecord() {
    requireOpen();
    checkBrowseMode();
    if (!hasCurrent_) throw Error(name() + ": нет записи для удаления");
    requireWritable();
    lockRecord(recno_);
    try {
        writeDeletionFlag('*');
    } catch (...) {
        unlockRecord();
        throw;
    }
    unlockRecord();
    rec_.own()[0] = '*';
    // Deleted records stay in the index, as FoxPro keeps them; a pack rebuilds it.
    if (!visible()) standAfterRemoval();
    notify(data::DatasetEvent::DataChanged);
}

// A FOR condition may ask DELETED(): the record's entries in conditional tags follow its
// deletion flag, in one change of the index with the flag's write (plain tags keep deleted
// records, as FoxPro does).
//
// Under an index the write is a change of the index all the same, so that the index records the
// table's new state (see tableStamp): otherwise the next open could not tell this write from one
// made by a program that does not keep the index.
void DbfTable::writeDeletionFlag(char flag) {
    if (!index_.file() || index_.tags().empty()) {
        file_.writeFlag(recno_, flag);
        return;
    }
    std::string changed(rec_.data(), rec_.size());
    changed[0] = flag;
    HeaderLock lock(*this, LockKind::Exclusive);
    IndexChange change(*this);
    file_.writeFlag(recno_, flag);
    if (std::any_of(index_.tags().begin(), index_.tags().end(),
                    [](const IndexTag& t) { return t.condition.has_value(); })) {
        updateKeys(recno_, rec_.data(), changed.data());
    }
    change.complete();
}

std::uint32_t DbfTable::replaceAll(int field, std::string_view utf8, std::string_view condition) {
    requireWritable();
    checkBrowseMode();
    if (appendBatch_) throw Error("Таблица " + file_.name() + ": изменение записей внутри пакета");
    const auto& fields = file_.structure().fields;
    if (field < 0 || static_cast<std::size_t>(field) >= fields.size()) {
        throw Error(name() + ": нет поля с номером " + std::to_string(field));
    }
    const DbfField& f = fields[static_cast<std::size_t>(field)];
    std::optional<Expression> cond;
    if (!condition.empty()) cond.emplace(compileFilter(condition, structure()));
    const auto rl = static_cast<std::size_t>(file_.recordLength());
    std::string wanted(rl, ' ');
    encodeText(f, utf8, wanted.data());
    const char* value = wanted.data() + f.offset;
    const auto length = static_cast<std::size_t>(f.length);

    // The records' lock bytes lie below the header's, one a record: one range covers them all.
    const auto lockRecords = [&](std::uint32_t from, std::uint32_t to, bool wait) {
        if (to < from) return true;
        const off_t offset = recordLockOffset(to);
        const off_t span = static_cast<off_t>(to - from + 1);
        return wait ? lockRange(file_.fd(), offset, span, LockKind::Exclusive, kHeaderWait)
                    : tryLockRange(file_.fd(), offset, span, LockKind::Exclusive);
    };
    std::uint32_t count = file_.refreshCount();
    RangeLock records;
    if (!openExclusive_ && count > 0) {
        if (!lockRecords(1, count, true)) {
            throw SharingError("Записи таблицы " + file_.name() + " заняты другим пользователем");
        }
        records = RangeLock(file_.fd(), recordLockOffset(count), static_cast<off_t>(count));
    }
    HeaderLock header(*this, LockKind::Exclusive);
    RangeLock appended;
    if (!openExclusive_) {
        const std::uint32_t now = file_.refreshCount();
        if (now > count && lockRecords(count + 1, now, false)) {
            appended =
                RangeLock(file_.fd(), recordLockOffset(now), static_cast<off_t>(now - count));
            count = now;
        }
    }

    std::uint32_t written = 0;
    const bool indexed = index_.file() && !index_.tags().empty();
    if (indexed) {
        flushHeldKeys();
        reopenIndexIfReplaced();
    }
    bool bulk = false;
    if (index_.file() && !index_.tags().empty()) {
        try {
            index_.file()->beginBulkChange();
        } catch (const CorruptFileError&) {
            repairIndex();
            if (index_.file() && !index_.tags().empty()) index_.file()->beginBulkChange();
        }
        bulk = index_.file() && index_.file()->inBulkChange();
    }
    try {
        constexpr std::size_t kBlockBytes = 1 << 20;
        const std::uint32_t per =
            static_cast<std::uint32_t>(std::max<std::size_t>(1, kBlockBytes / rl));
        std::vector<char> block;
        std::string changed(rl, ' ');
        for (std::uint32_t first = 1; first <= count; first += per) {
            const std::uint32_t n = std::min(per, count - first + 1);
            block.resize(static_cast<std::size_t>(n) * rl);
            file_.readRecords(first, n, block.data());
            for (std::uint32_t k = 0; k < n; ++k) {
                const char* rec = block.data() + static_cast<std::size_t>(k) * rl;
                if (rec[0] == '*' && !showDeleted_) continue;
                if (std::memcmp(rec + f.offset, value, length) == 0) continue;
                if (cond && !cond->evalBool(rec)) continue;
                std::memcpy(changed.data(), rec, rl);
                std::memcpy(changed.data() + f.offset, value, length);
                if (bulk) index_.collectChange(first + k, rec, changed.data());
                try {
                    file_.writePart(first + k, f.offset, value, f.length);
                } catch (...) {
                    // A write cut short is undone where the disk lets it: the record as it was.
                    try {
                        file_.writePart(first + k, f.offset, rec + f.offset, f.length);
                    } catch (const Error&) {
                        // The first failure is the one reported.
                    }
                    throw;
                }
                ++written;
            }
        }
        if (bulk) {
            try {
                index_.applyChanges();
            } catch (const CorruptFileError&) {
                // The records are written: a rebuild takes them in.
                repairIndex();
            }
            if (index_.file() && index_.file()->inBulkChange()) {
                if (const auto stamp = index_.tableStamp()) index_.file()->setTableStamp(*stamp);
                index_.file()->endChange();
            }
        }
    } catch (...) {
        index_.discardChanges();
        if (bulk && index_.file() && index_.file()->inBulkChange()) index_.file()->abandonChange();
        file_.dropCache();
        throw;
    }
    file_.dropCache();
    index_.dropCursor();
    if (hasCurrent_) rereadCurrent();
    notify(data::DatasetEvent::DataChanged);
    return written;
}

bool DbfTable::isDeleted() const {
    return hasCurrent_ && rec_.data()[0] == '*';
}

void DbfTable::recall() {
    requireOpen();
    checkBrowseMode();
    if (!hasCurrent_) return;
    requireWritable();
    lockRecord(recno_);
    try {
        writeDeletionFlag(' ');
    } catch (...) {
        unlockRecord();
        throw;
    }
    unlockRecord();
    rec_.own()[0] = ' ';
    notify(data::DatasetEvent::DataChanged);
}

// ---------------------------------------------------------------- pack / zap

std::uint32_t DbfTable::rewrite(bool keepRecords, std::uint32_t dropFirst) {
    checkBrowseMode();
    flushHeldKeys();
    file_.refreshCount();
    const std::string path = file_.path();
    const auto rl = static_cast<std::size_t>(file_.recordLength());
    ReplacementFile out(path);
    DbfWriter w(out, file_.rawHeader(), file_.recordLength());
    // The new number of every record kept (0 for those that go), for the tags carried over.
    std::vector<std::uint32_t> renumbered(file_.recordCount() + std::size_t{1}, 0);
    if (keepRecords) {
        std::string r(rl, ' ');
        std::uint32_t kept = 0;
        for (std::uint32_t n = 1; n <= file_.recordCount(); ++n) {
            if (file_.read(n, r.data()) && r[0] != '*') {
                if (dropFirst > 0) {
                    --dropFirst;
                    continue;
                }
                w.add(r.data());
                renumbered[n] = ++kept;
            }
        }
    }
    w.finish();
    // The new file is ours alone until the rename: lock it first so that nobody opens it
    // between the rename and our taking it over.
    if (!tryLockRange(out.fd(), kOpenLockOffset, 1, LockKind::Exclusive)) {
        throw SharingError("Таблица " + file_.name() + " занята другой программой");
    }
    // The index names the old record numbers: it is marked before the new table comes in, so
    // that a process dying before the rebuild below leaves an index the next open rebuilds.
    bool marked = false;
    if (index_.file()) {
        try {
            index_.file()->beginChange();
            marked = true;
        } catch (const CorruptFileError&) {
            // Marked already, or unreadable: rebuilt below, or at the next open, either way.
        }
    }
    std::exception_ptr unflushed;
    try {
        unflushed = commitInPlace(out);
    } catch (...) {
        // The old table stays, and its index still describes it.
        if (marked) {
            try {
                index_.file()->endChange();
            } catch (const Error&) {
                // The mark stays: the index is rebuilt before its next use.
            }
        }
        throw;
    }
    lockedRecord_ = 0;
    file_.adopt(out.takeFd(), path, true);
    index_.dropCursor();
    if (index_.file()) rebuildIndex(index_.tagList(), &renumbered);
    positionFirst();
    notify(data::DatasetEvent::DataChanged);
    if (unflushed) std::rethrow_exception(unflushed);
    return w.count();
}

void DbfTable::pack() {
    requireExclusive("упаковать её");
    requireWritable();
    rewrite(true);
}

std::uint32_t DbfTable::packDroppingFirst(std::uint32_t count) {
    requireExclusive("упаковать её");
    requireWritable();
    return rewrite(true, count);
}

void DbfTable::zap() {
    requireExclusive("удалить все записи");
    requireWritable();
    rewrite(false);
}

// ---------------------------------------------------------------- filter

void DbfTable::setFilter(data::RecordFilter filter) {
    if (isOpen()) checkBrowseMode();
    filter_ = std::move(filter);
    if (isOpen()) {
        positionFirst();
        notify(data::DatasetEvent::DataChanged);
    }
}

void DbfTable::setFilterText(std::string_view text) {
    if (isOpen()) checkBrowseMode();
    std::unique_ptr<Expression> compiled;
    if (!text.empty() && isOpen()) {
        compiled = std::make_unique<Expression>(compileFilter(text, structure()));
    }
    filterText_ = std::string(text);
    filterExpr_ = std::move(compiled);
    if (isOpen()) {
        positionFirst();
        notify(data::DatasetEvent::DataChanged);
    }
}

bool DbfTable::isFiltered() const {
    return static_cast<bool>(filter_) || !filterText_.empty();
}

// ---------------------------------------------------------------- index

template <class F>
void DbfTable::withIndexRepair(F&& f) {
    try {
        f();
        return;
    } catch (const IndexOutOfStep&) {
    }
    repairIndex();
    try {
        f();
        return;
    } catch (const IndexOutOfStep&) {
    }
    // Still out of step: go on in the natural order.
    detachIndex(false);
    f();
}

void DbfTable::detachIndex(bool keepActive) {
    index_.detach();
    if (!keepActive) activeTag_.clear();
}

void DbfTable::attachIndex() {
    detachIndex(true);
    const std::string path = findFileNoCase(index_.defaultPath());
    if (path.empty()) return;
    bool interrupted = false;
    bool stale = false;
    try {
        HeaderLock lock(*this, LockKind::Shared);
        index_.open(path);
        tagsLoaded();
        // Under the header lock (or an exclusive open) nobody is changing the index now: a mark
        // means a change that a dying process left midway, and the index is rebuilt below. The
        // look costs nothing: the file header is read anyway.
        interrupted = index_.file()->changeInterrupted();
        stale = !interrupted && (index_.behindTable() || index_.foreignDisagrees());
    } catch (const CorruptFileError&) {
        detachIndex(true);
        if (!file_.writable()) return;
        // Nothing of it can be used, not even the list of its tags: remove it, so that the
        // program's index setup builds the tags anew.
        HeaderLock lock(*this, LockKind::Exclusive);
        try {
            CdxFile::open(path, false);  // someone may have rebuilt it meanwhile
        } catch (const CorruptFileError&) {
            fileOps().unlink(path.c_str());
        }
        return;
    } catch (const Error&) {
        detachIndex(true);
        // A table changed without its index would leave the index silently out of step: an
        // index that is there but cannot be opened fails a writer's open. A reader goes on in
        // the natural order.
        struct stat st;
        if (file_.writable() && ::stat(path.c_str(), &st) == 0) throw;
        return;
    }
    bool mismatch = false;
    std::vector<CdxTagInfo> list;
    try {
        for (const auto& info : index_.file()->tags()) {
            list.push_back(info);
            if (index_.tagIndex(info.name) < 0 && !index_.isKept(info.name)) mismatch = true;
            // Laid out the way this program once did (keys falling in a descending tag): read as
            // it lies, but written again in the published layout by a writer.
            if (info.fallingLayout) mismatch = true;
        }
    } catch (const CorruptFileError&) {
        mismatch = true;
    }
    if (!mismatch && !interrupted && !stale) return;
    if (!file_.writable()) {
        // Not ours to rebuild: the natural order rather than an index that may be wrong.
        if (interrupted || stale) detachIndex(true);
        return;
    }
    rebuildIndex(std::move(list));
}

void DbfTable::loadTags() {
    index_.loadTags();
    tagsLoaded();
}

// The active tag goes when the index no longer has it.
void DbfTable::tagsLoaded() {
    if (!activeTag_.empty() && index_.tagIndex(activeTag_) < 0) {
        activeTag_.clear();
        index_.dropCursor();
    }
}

// Builds every listed tag, with its flags, into a new CDX renamed into place; tags whose
// expressions do not compile against the table are left out. A tag whose FOR condition does not
// compile goes over with the entries it has (renumbered after a pack, `renumbered` giving each
// record's new number or 0), or is left out when they cannot be read.
void DbfTable::rebuildIndex(std::vector<CdxTagInfo> list,
                            const std::vector<std::uint32_t>* renumbered) {
    HeaderLock lock(*this, LockKind::Exclusive);
    const std::exception_ptr unflushed = index_.rebuild(std::move(list), renumbered);
    tagsLoaded();
    if (unflushed) std::rethrow_exception(unflushed);
}

void DbfTable::repairIndex() {
    if (repairing_) return;
    repairing_ = true;
    try {
        index_.dropCursor();
        if (index_.file() && file_.writable()) {
            rebuildIndex(index_.tagList());
        } else {
            detachIndex(false);
        }
    } catch (...) {
        // The index stays as it was, marked or damaged: its next use tries the rebuild again
        // rather than change the table without it.
        repairing_ = false;
        index_.dropCursor();
        throw;
    }
    repairing_ = false;
}

bool DbfTable::indexCurrent() {
    requireOpen();
    if (!index_.file() || index_.hasKeptTags()) return false;
    try {
        HeaderLock lock(*this, LockKind::Shared);
        flushHeldKeys();
        reopenIndexIfReplaced();
        if (!index_.file() || index_.file()->changeInterrupted()) return false;
        file_.refreshCount();
        const std::optional<CdxTableStamp> recorded = index_.file()->tableStamp();
        return recorded && recorded == index_.tableStamp() &&
               index_.file()->tags().size() == index_.tags().size();
    } catch (const Error&) {
        return false;
    }
}

// Another process may have rebuilt the index into a new file (or removed it).
void DbfTable::reopenIndexIfReplaced() {
    switch (index_.reopenIfReplaced()) {
        case TableIndex::Reopen::Same:
            break;
        case TableIndex::Reopen::Reopened:
            tagsLoaded();
            break;
        case TableIndex::Reopen::Gone:
            activeTag_.clear();
            break;
    }
}

// Inside an IndexChange, which has looked for a replaced index file already.
void DbfTable::updateKeys(std::uint32_t recno, const char* oldRec, const char* newRec) {
    if (!index_.file()) return;
    flushHeldKeys();
    if (!index_.file()) return;
    try {
        index_.updateKeys(recno, oldRec, newRec);
    } catch (const CorruptFileError&) {
        // The record is written: a rebuild takes it in.
        repairIndex();
    }
}

// Rows of a batch that a failed write dropped: their keys, and those held for the batch's rows
// written before them, never go into the index, which keeps its mark and is rebuilt from the
// table as it is; the batch's end raises.
void DbfTable::forgetLostAppends() {
    if (!file_.takeLostAppends()) return;
    batchLost_ = true;
    index_.discardHeldKeys();
    if (index_.file() && index_.file()->inBulkChange()) index_.file()->abandonChange();
}

// The keys of the batch's rows held back go into the index before anything else reads or
// changes it (see TableIndex::holdKeys).
void DbfTable::flushHeldKeys() {
    forgetLostAppends();
    if (!index_.holdsKeys()) return;
    try {
        index_.flushKeys();
    } catch (const CorruptFileError&) {
        // The records are in the table: a rebuild takes their keys in.
        repairIndex();
    }
}

void DbfTable::setIndexName(std::string_view name) {
    if (!isOpen()) {
        // Taken at open() when the index has the tag.
        activeTag_ = upperAscii(name);
        return;
    }
    checkBrowseMode();
    if (name.empty()) {
        activeTag_.clear();
        index_.dropCursor();
        orderPos_ = recno_;
        notify(data::DatasetEvent::DataChanged);
        return;
    }
    const int t = index_.tagIndex(name);
    if (t < 0) throw Error(this->name() + ": Индекс '" + std::string(name) + "' не найден");
    activeTag_ = index_.tags()[static_cast<std::size_t>(t)].info.name;
    index_.dropCursor();
    if (hasCurrent_) {
        const std::uint32_t n = recno_;
        withIndexRepair([&] {
            if (recno_ != n) restore(n);
            orderPlace(n);
        });
    }
    notify(data::DatasetEvent::DataChanged);
}

void DbfTable::createTag(std::string_view name, std::string_view expression) {
    requireWritable();
    checkBrowseMode();
    const std::string tagName = upperAscii(name);
    if (tagName.empty() || tagName.size() > 10 ||
        !std::all_of(tagName.begin(), tagName.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        })) {
        throw Error("Неверное имя индекса '" + std::string(name) + "'");
    }
    Expression e = Expression::compile(expression, structure());
    HeaderLock lock(*this, LockKind::Exclusive);
    flushHeldKeys();
    reopenIndexIfReplaced();
    std::vector<CdxTagInfo> list = index_.tagList();
    std::erase_if(list, [&](const CdxTagInfo& t) { return t.name == tagName; });
    CdxTagInfo info;
    info.name = tagName;
    info.expression = std::string(expression);
    info.keyType = e.type();
    info.keyLength = e.keyLength();
    list.push_back(info);
    if (!index_.file()) {
        // A new index file, or one we could not use: built afresh.
        rebuildIndex(std::move(list));
        return;
    }
    std::vector<CdxKeyEntry> entries;
    file_.refreshCount();
    entries.reserve(file_.recordCount());
    std::string r(static_cast<std::size_t>(file_.recordLength()), ' ');
    for (std::uint32_t n = 1; n <= file_.recordCount(); ++n) {
        if (!file_.read(n, r.data())) break;
        CdxKeyEntry k;
        e.evalKey(r.data(), k.key);
        k.recno = n;
        entries.push_back(std::move(k));
    }
    index_.dropCursor();
    try {
        index_.file()->createTag(info, std::move(entries));
        loadTags();
    } catch (const CorruptFileError&) {
        rebuildIndex(std::move(list));
    }
}

void DbfTable::deleteTag(std::string_view name) {
    requireWritable();
    checkBrowseMode();
    if (!index_.file()) return;
    const std::string tagName = upperAscii(name);
    HeaderLock lock(*this, LockKind::Exclusive);
    flushHeldKeys();
    reopenIndexIfReplaced();
    if (!index_.file()) return;
    index_.dropCursor();
    try {
        index_.file()->deleteTag(tagName);
        loadTags();
    } catch (const CorruptFileError&) {
        std::vector<CdxTagInfo> list = index_.tagList();
        std::erase_if(list, [&](const CdxTagInfo& t) { return t.name == tagName; });
        rebuildIndex(std::move(list));
    }
    if (activeTag_ == tagName) {
        activeTag_.clear();
        orderPos_ = recno_;
    }
}

void DbfTable::reindex() {
    requireWritable();
    checkBrowseMode();
    if (!index_.file()) return;
    rebuildIndex(index_.tagList());
    if (hasCurrent_) {
        const std::uint32_t n = recno_;
        withIndexRepair([&] {
            if (recno_ != n) restore(n);
            orderPlace(n);
        });
    }
    notify(data::DatasetEvent::DataChanged);
}

bool DbfTable::seek(const data::Value& key, bool partial) {
    requireOpen();
    checkBrowseMode();
    if (activeTag_.empty()) throw Error(name() + ": не выбран индекс для поиска");
    bool found = false;
    withIndexRepair([&] {
        found = false;
        const int t = index_.tagIndex(activeTag_);
        if (t < 0) throw IndexOutOfStep{};
        const Expression& expr = index_.tags()[static_cast<std::size_t>(t)].expr;
        const std::string k = expr.keyFromValue(key, partial);
        std::uint32_t n = 0;
        // Most seeks land where the index's nodes held in memory lead, while those are known to
        // be the file's and the file is the one attached: no lock, no system call for the index.
        if (index_.cursor() && index_.stillAttached() &&
            indexCall([&] { return index_.cursor()->seekKnown(k); })) {
            offTag_ = false;
            n = index_.cursor()->eof() ? 0 : checkedRecno(index_.cursor()->recno());
        } else {
            HeaderLock lock(*this, LockKind::Shared);
            reopenIndexIfReplaced();
            if (activeTag_.empty()) throw IndexOutOfStep{};
            CdxCursor& c = cursor();
            offTag_ = false;
            indexCall([&] { return c.seek(k); });
            n = c.eof() ? 0 : checkedRecno(c.recno());
        }
        // The record the index leads to as it is now, not as a read-ahead block may hold it
        // (read alone, it comes from the file's view: no system call).
        file_.dropCache();
        if (settle(n, +1)) {
            std::string cur;
            expr.evalKey(rec_.data(), cur);
            found = cur.compare(0, k.size(), k) == 0;
            hasCurrent_ = true;
            eof_ = bof_ = false;
        } else if (settle(orderLast(), -1)) {
            hasCurrent_ = true;
            eof_ = true;
            bof_ = false;
        } else {
            setEmpty();
        }
    });
    notify(data::DatasetEvent::Scrolled);
    return found;
}

}  // namespace lv::xbase
