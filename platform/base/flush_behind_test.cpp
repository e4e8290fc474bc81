#include "platform/base/flush_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv {
namespace {

// Flushes counted; the first `failures` of them fail with EIO. Safe to call from any thread.
class CountingSyncs : public FileOps {
  public:
    explicit CountingSyncs(int failures) : failures_(failures) {}
    int fsync(int fd) override {
        if (calls_.fetch_add(1) < failures_) {
            errno = EIO;
            return -1;
        }
        return FileOps::fsync(fd);
    }
    int calls() const { return calls_.load(); }

  private:
    const int failures_;
    std::atomic<int> calls_{0};
};

TEST(FlushBehind, FlushesEachStepAndReportsAFailedFlush) {
    struct Case {
        const char* what;
        int failures;
        std::uint64_t written;
        int flushes;
        int error;
    };
    const Case cases[] = {
        {"less than a step: no thread, no flush", 0, 99, 0, 0},
        {"a step: flushed behind", 0, 100, 1, 0},
        {"a failure behind the writer is kept", 1, 100, 1, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingSyncs ops(c.failures);
        const FileOpsOverride use(ops);
        TempFile file;
        file.write(std::string(static_cast<std::size_t>(c.written), 'x'));
        FlushBehind behind(file.fd(), 100);
        behind.written(c.written);
        EXPECT_EQ(behind.finish(), c.error);
        EXPECT_EQ(ops.calls(), c.flushes);
        // The next flush succeeds: the failure before it must not be lost.
        file.sync();
    }
}

}  // namespace
}  // namespace lv
