/*
 * Sets and clears open-file-description byte-range locks through fcntl, retrying any call a signal
 * interrupts, and builds a polled, fair wait on top of them. lockRange tries once, then holds the
 * wait byte shared while it polls every 250 µs until its deadline. A holder that lets the header
 * go calls yieldToWaiters, which sees that byte held and pauses long enough for a poll to win.
 * RangeLock gives its range back when destroyed or overwritten by a move.
 */
#include "platform/xbase/locks.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/base/error.h"

namespace lv::xbase {

namespace {

// Offsets count from the start of the file (SEEK_SET), and in fcntl a length of 0 reaches past the
// end of the file.
struct flock makeLock(short type, off_t offset, off_t length) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    fl.l_pid = 0;  // required for OFD locks
    return fl;
}

short typeOf(LockKind kind) {
    return static_cast<short>(kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK);
}

// A waiter polls faster than a releaser pauses for it.
constexpr auto kPollPause = std::chrono::microseconds(250);
// Eight poll pauses fit in one yield (2 ms / 250 µs), so a waiter gets several tries while the
// releaser sleeps.
constexpr auto kYieldPause = std::chrono::milliseconds(2);

[[noreturn]] void lockFailed(int err) {
    throw Error(std::string("Ошибка блокировки файла: ") + std::strerror(err));
}

}  // namespace

bool tryLockRange(int fd, off_t offset, off_t length, LockKind kind) {
    struct flock fl = makeLock(typeOf(kind), offset, length);
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (errno == EINTR) continue;
        // These are the two errors fcntl gives for a conflicting lock; every other error throws.
        if (errno == EAGAIN || errno == EACCES) return false;
        lockFailed(errno);
    }
    return true;
}

bool lockRange(int fd, off_t offset, off_t length, LockKind kind, std::chrono::milliseconds wait) {
    if (tryLockRange(fd, offset, length, kind)) return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // A shared lock fails only against an exclusive holder; the byte is unlocked afterwards only
    // when this call took it.
    const bool announced = tryLockRange(fd, kWaitLockOffset, 1, LockKind::Shared);
    bool had = false;
    // With a zero wait the deadline has already passed, so only the first attempt is made.
    while (!had && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollPause);
        had = tryLockRange(fd, offset, length, kind);
    }
    if (announced) unlockRange(fd, kWaitLockOffset, 1);
    return had;
}

void yieldToWaiters(int fd) {
    // An exclusive probe conflicts with any lock another description holds, so a waiter's shared
    // lock is found.
    if (rangeLockedByOther(fd, kWaitLockOffset, 1, LockKind::Exclusive)) {
        std::this_thread::sleep_for(kYieldPause);
    }
}

std::chrono::steady_clock::time_point coarseNow() noexcept {
    // The same clock as steady_clock's (CLOCK_MONOTONIC), kept at the last tick.
    struct timespec ts {};
    // If the coarse clock cannot be read, the precise one is used instead.
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

void unlockRange(int fd, off_t offset, off_t length) {
    struct flock fl = makeLock(F_UNLCK, offset, length);
    // Only EINTR is retried; any other failure is left without a report.
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

bool rangeLockedByOther(int fd, off_t offset, off_t length, LockKind kind) {
    struct flock fl = makeLock(typeOf(kind), offset, length);
    while (::fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        if (errno != EINTR) lockFailed(errno);
    }
    // F_OFD_GETLK rewrites l_type to F_UNLCK when nothing would conflict.
    return fl.l_type != F_UNLCK;
}

RangeLock& RangeLock::operator=(RangeLock&& o) noexcept {
    if (this != &o) {
        // The lock this object held is dropped before it takes over the other's.
        release();
        // The source is left with -1, so its release and destructor unlock nothing.
        fd_ = std::exchange(o.fd_, -1);
        offset_ = o.offset_;
        length_ = o.length_;
    }
    return *this;
}

void RangeLock::release() {
    if (fd_ >= 0) unlockRange(fd_, offset_, length_);
    fd_ = -1;
}

}  // namespace lv::xbase
