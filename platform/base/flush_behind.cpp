#include "platform/base/flush_behind.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/fileio.h"

namespace lv {

FlushBehind::FlushBehind(int fd, std::uint64_t step) noexcept
    : fd_(fd), step_(step == 0 ? kDefaultStep : step) {}

FlushBehind::~FlushBehind() {
    finish();
}

void FlushBehind::written(std::uint64_t total) {
    if (noThread_ || total < requested_ + step_) return;
    requested_ = total;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            noThread_ = true;
            return;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

int FlushBehind::finish() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    return error_;
}

void FlushBehind::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_) return;
        pending_ = false;
        lock.unlock();
        const int rc = fileOps().fsync(fd_);
        const int err = rc == 0 ? 0 : errno;
        lock.lock();
        if (err != 0 && error_ == 0) error_ = err;
    }
}

void closeInBackground(int fd) noexcept {
    if (fd < 0) return;
    // ::close and not fileOps(): the thread may outlive whatever set of file operations a test
    // put in place, and nothing of ours reads this descriptor's result.
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
    }
}

}  // namespace lv
