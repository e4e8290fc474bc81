#pragma once
// Putting a large file on the disk without making its writer wait for the disk at the end.
//
// A file written in hundreds of megabytes and then flushed (fsync) before it is renamed into
// place makes its user wait at the end for everything the disk has not yet taken. FlushBehind
// flushes the file on a thread of its own while the writer goes on producing it, a step of
// megabytes at a time, so that the last flush finds little left to do. And a file replaced by
// the rename is freed by the file system when its last name goes, in the rename itself:
// closeInBackground lets a descriptor kept open on it take that work off the caller.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace lv {

class FlushBehind {
  public:
    static constexpr std::uint64_t kDefaultStep = std::uint64_t{8} << 20;

    // `fd` stays the caller's and open until finish() or the destructor returns.
    explicit FlushBehind(int fd, std::uint64_t step = kDefaultStep) noexcept;
    ~FlushBehind();
    FlushBehind(const FlushBehind&) = delete;
    FlushBehind& operator=(const FlushBehind&) = delete;

    // The file now holds `total` bytes; a flush is started behind the writer each time a step
    // more has been written since the last one. The thread is made at the first step: a file
    // smaller than one step is left to the writer's own final flush. Where no thread can be
    // made, nothing is flushed behind.
    void written(std::uint64_t total);

    // Waits for the flushes asked for: 0, or the errno of the first one that failed (the
    // writer's own final flush may not hear of that failure again, so it is checked here).
    int finish();

  private:
    void run();

    const int fd_;
    const std::uint64_t step_;
    std::uint64_t requested_ = 0;  // what the writer has written when it last asked
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;  // guarded by mutex_
    bool stop_ = false;     // guarded by mutex_
    int error_ = 0;         // guarded by mutex_
    std::thread thread_;
    bool noThread_ = false;
};

// Closes `fd` on a short-lived thread of its own (or here, where none can be made). For a
// descriptor kept open on a file that a rename has just replaced: the file system frees the
// old file's blocks and cached pages at this last close, which for a large file takes tens of
// milliseconds nobody needs to wait for.
void closeInBackground(int fd) noexcept;

}  // namespace lv
