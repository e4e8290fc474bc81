#pragma once
// Byte-range locks shared with other xBase programs. Locks are open-file-description locks
// (F_OFD_SETLK): they belong to one open() of the file, so two tables opened in one process see
// each other exactly as two processes do, and closing any other descriptor of the file does not
// drop them.
//
// The lock bytes lie far beyond the data, as the FoxPro family places them (a lock there never
// keeps anybody from reading the file):
//   - the header counts as record 0 and is locked at 0x7FFFFFFE; whoever changes the header
//     (appends a record, updates the index) holds it;
//   - record n is locked at 0x7FFFFFFE - n;
//   - 0x7FFFFFFF, one byte above the header byte and outside everything FoxPro locks, marks an
//     open table: every shared open holds a read lock on it, an exclusive open a write lock, so
//     that an exclusive open fails while anyone else has the table open and the other way round;
//   - 0x80000000, beyond the range the FoxPro family uses, is held shared by whoever is waiting
//     for the header: a process that releases the header and finds a waiter pauses briefly before
//     it takes the header again, so that a long run of appends by one program does not starve
//     the others (locks are polled, and a polling waiter would otherwise never win the race).
//
// The header lock also guards the index beside the table (the CDX). Whoever changes the index
// holds the header lock exclusively for the whole change, from before the table write that the
// change follows to the end of the index update, and the index carries a mark meanwhile (see
// CdxFile::beginChange). So whoever holds the header lock, shared or exclusive, or has the table
// open exclusively, knows that no live process is changing the index: a mark found then was left
// by a writer that died (its locks died with it), and the index is rebuilt before it is used. No
// lock byte of its own is needed for that.

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <utility>

namespace lv::xbase {

inline constexpr off_t kOpenLockOffset = 0x7FFFFFFF;
inline constexpr off_t kHeaderLockOffset = 0x7FFFFFFE;
inline constexpr off_t kWaitLockOffset = 0x80000000;

// The lock byte of record n (1-based).
constexpr off_t recordLockOffset(std::uint32_t recno) {
    return kHeaderLockOffset - static_cast<off_t>(recno);
}

enum class LockKind { Shared, Exclusive };

// One attempt; false when another open file description holds a conflicting lock. Other failures
// (a descriptor not open for writing asked for an exclusive lock, ...) raise lv::Error.
bool tryLockRange(int fd, off_t offset, off_t length, LockKind kind);
// Retries until the lock is had or `wait` has passed, announcing itself on the waiting byte
// meanwhile.
bool lockRange(int fd, off_t offset, off_t length, LockKind kind, std::chrono::milliseconds wait);
void unlockRange(int fd, off_t offset, off_t length);
// Called after releasing a lock that others may wait for: pauses briefly when someone does.
void yieldToWaiters(int fd);
// The steady clock read at the cost of a memory load (a few milliseconds coarse): for spacing out
// the looks for waiters that a run of appends makes, not for measuring.
std::chrono::steady_clock::time_point coarseNow() noexcept;
// True when another open file description holds a lock that would conflict with `kind`.
bool rangeLockedByOther(int fd, off_t offset, off_t length, LockKind kind);

// Holds one byte-range lock for a scope (or nothing when constructed empty).
class RangeLock {
  public:
    RangeLock() = default;
    RangeLock(int fd, off_t offset, off_t length) : fd_(fd), offset_(offset), length_(length) {}
    ~RangeLock() { release(); }
    RangeLock(RangeLock&& o) noexcept { *this = std::move(o); }
    RangeLock& operator=(RangeLock&& o) noexcept;
    RangeLock(const RangeLock&) = delete;
    RangeLock& operator=(const RangeLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void release();

  private:
    int fd_ = -1;
    off_t offset_ = 0;
    off_t length_ = 0;
};

}  // namespace lv::xbase
