#pragma once
// File operations for fault-injection tests: they count the opens for writing, writes, flushes
// and renames of the process and make a chosen one fail, or tear a chosen write (its first half
// reaches the file, then an error), as a full disk or a failing drive would. A test first runs its
// scenario counting, then once for every call it counted with that call failing:
//
//     test::FaultyFileOps ops;
//     FileOpsOverride use(ops);
//     ops.count();
//     scenario();
//     for (int n = 1; n <= ops.calls(Kind::Write); ++n) {
//         setUp();
//         ops.arm({Kind::Write, n, Fault::Tear});
//         EXPECT_THROW(scenario(), Error);
//         ops.count();  // no more faults
//         check();
//     }

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/fileio.h"

namespace lv::test {

class FaultyFileOps : public FileOps {
  public:
    // Open: an open for writing, or of a folder to flush it (a reader that cannot open a file
    // fails or does without it, which changes nothing on disk); Write: write() and pwrite();
    // Sync: fsync() of files and folders.
    enum class Kind { Open, Write, Sync, Rename };
    enum class Fault {
        Fail,      // the call fails; the calls after it work
        Tear,      // a write puts its first half into the file, then fails (a real one would
                   // report the half, and fail when the rest is tried: the same to the caller)
        DiskGone,  // the call and every write, flush and rename after it fail
    };
    struct Point {
        Kind kind = Kind::Write;
        int n = 1;  // the n-th call of the kind, 1-based, counted from arm()
        Fault fault = Fault::Fail;
        int error = EIO;
    };

    // Counts from zero, with no fault.
    void count() {
        armed_ = false;
        gone_ = false;
        fired_ = false;
        firedOn_.clear();
        for (int& c : calls_) c = 0;
    }
    // Counts from zero, the call at `p` to fail.
    void arm(const Point& p) {
        count();
        point_ = p;
        armed_ = true;
    }
    // Whether the armed call came, and on what (a path, or the file a descriptor is open on).
    bool fired() const { return fired_; }
    const std::string& firedOn() const { return firedOn_; }
    int calls(Kind k) const { return calls_[static_cast<int>(k)]; }

    static const char* name(Kind k) {
        static const char* names[] = {"open", "write", "fsync", "rename"};
        return names[static_cast<int>(k)];
    }
    static const char* name(Fault f) {
        static const char* names[] = {"fails", "torn", "disk gone"};
        return names[static_cast<int>(f)];
    }
    static std::string describe(const Point& p) {
        return std::string(name(p.kind)) + " " + std::to_string(p.n) + " " + name(p.fault);
    }

    int open(const char* path, int flags, mode_t mode) override {
        const bool changing = (flags & O_ACCMODE) != O_RDONLY || (flags & O_DIRECTORY) != 0;
        if (changing && hit(Kind::Open, path)) return failed();
        return FileOps::open(path, flags, mode);
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        if (hit(Kind::Write, fd)) {
            if (tearing()) (void)FileOps::write(fd, data, size / 2);
            return failed();
        }
        return FileOps::write(fd, data, size);
    }
    ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) override {
        if (hit(Kind::Write, fd)) {
            if (tearing()) (void)FileOps::pwrite(fd, data, size / 2, offset);
            return failed();
        }
        return FileOps::pwrite(fd, data, size, offset);
    }
    int fsync(int fd) override {
        if (hit(Kind::Sync, fd)) return failed();
        return FileOps::fsync(fd);
    }
    int rename(const char* from, const char* to) override {
        if (hit(Kind::Rename, from)) return failed();
        return FileOps::rename(from, to);
    }

  private:
    // Counts the call; true when it is to fail.
    bool hit(Kind k) {
        const int n = ++calls_[static_cast<int>(k)];
        if (gone_ && k != Kind::Open) return true;
        if (!armed_ || fired_ || k != point_.kind || n != point_.n) return false;
        fired_ = true;
        gone_ = point_.fault == Fault::DiskGone;
        return true;
    }
    bool hit(Kind k, const char* path) {
        const bool first = !fired_;
        if (!hit(k)) return false;
        if (first) firedOn_ = path;
        return true;
    }
    bool hit(Kind k, int fd) {
        const bool first = !fired_;
        if (!hit(k)) return false;
        std::error_code ec;
        if (first)
            firedOn_ = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        return true;
    }
    bool tearing() const { return !gone_ && point_.fault == Fault::Tear; }
    int failed() const {
        errno = point_.error;
        return -1;
    }

    Point point_;
    bool armed_ = false;
    bool fired_ = false;
    bool gone_ = false;
    std::string firedOn_;
    int calls_[4] = {};
};

// Every point of a scenario whose calls `ops` has counted: each open, write, flush and rename
// failing, each write torn, and each write, flush and rename the first of a disk gone.
inline std::vector<FaultyFileOps::Point> everyPoint(const FaultyFileOps& ops) {
    using K = FaultyFileOps::Kind;
    using F = FaultyFileOps::Fault;
    std::vector<FaultyFileOps::Point> out;
    for (K k : {K::Open, K::Write, K::Sync, K::Rename}) {
        for (int n = 1; n <= ops.calls(k); ++n) {
            out.push_back({k, n, F::Fail});
            if (k == K::Write) out.push_back({k, n, F::Tear, ENOSPC});
            if (k != K::Open) out.push_back({k, n, F::DiskGone});
        }
    }
    return out;
}

// About `limit` of the points (at least one of each kind of call and fault), spread evenly over
// the run, unless LV_FAULT_SWEEP=all asks for every one.
inline std::vector<FaultyFileOps::Point> spread(const std::vector<FaultyFileOps::Point>& points,
                                                std::size_t limit) {
    const char* env = std::getenv("LV_FAULT_SWEEP");
    if ((env != nullptr && std::string(env) == "all") || points.size() <= limit) return points;
    std::vector<FaultyFileOps::Point> out;
    for (std::size_t first = 0; first < points.size();) {
        std::size_t end = first;
        while (end < points.size() && points[end].kind == points[first].kind) ++end;
        // Within a kind the faults alternate: each fault's points are every `faults`-th.
        std::size_t faults = 1;
        while (first + faults < end && points[first + faults].n == points[first].n) ++faults;
        const std::size_t perFault = (end - first) / faults;
        const std::size_t keep = std::max<std::size_t>(1, perFault * limit / points.size());
        for (std::size_t f = 0; f < faults; ++f) {
            for (std::size_t i = 0; i < keep; ++i) {
                // The middle of each of `keep` equal stretches.
                const std::size_t at = (2 * i + 1) * perFault / (2 * keep);
                out.push_back(points[first + at * faults + f]);
            }
        }
        first = end;
    }
    return out;
}

}  // namespace lv::test
