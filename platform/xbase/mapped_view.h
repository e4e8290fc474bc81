#pragma once
// A view of a file mapped into memory (MAP_SHARED, so that it shows every write to the file,
// ours and other processes', as soon as it is made, and a store into a writable view is a write
// to the file as soon as it is made), for reading single records, or reading and writing a few
// header bytes, without a system call each. Linux keeps such a view and the file's reads and
// writes coherent on a local file system; see viewsCoherent() for the others.
//
// A mapped page beyond the end of the file raises SIGBUS when touched: a table cut short by
// another program while we hold its view would kill the process. A handler installed with the
// first view catches that fault in any view: it puts a page of zero bytes in place of the
// missing one (a writable one in a writable view), so that the read or store goes on, and marks
// the view. Whoever read from the view (or stored into it) asks faulted() after that, drops the
// view and reads (writes) the file by the ordinary calls, which tell a short file properly. A
// fault outside every view goes to the handler that was there before (or kills the process as
// it would have).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace lv::xbase {

// Whether views of the file open as `fd` are coherent with every program's reads and writes of
// it, as Linux's one page cache makes them on a local file system. A network file system (SMB,
// NFS, a FUSE mount) may serve a view from pages it does not refresh, or hold a store back,
// while reads and writes go to the server: such a file is read and written by the ordinary
// calls only.
bool viewsCoherent(int fd);

namespace testing {
// For its lifetime every file counts as one on a network file system (viewsCoherent says no to
// files opened after it): the ordinary calls, which a test can make fail, are used throughout.
class NoViews {
  public:
    NoViews();
    ~NoViews();
    NoViews(const NoViews&) = delete;
    NoViews& operator=(const NoViews&) = delete;
};
}  // namespace testing

class MappedView {
  public:
    MappedView() = default;
    ~MappedView() { unmap(); }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    enum class Access { Read, ReadWrite };
    // Maps the first `length` bytes of `fd` (the file may be shorter: only bytes within it may
    // be read). ReadWrite needs a descriptor open for writing. False, with no view, when it
    // cannot be mapped or every guard slot is taken.
    bool map(int fd, std::size_t length, Access access = Access::Read);
    void unmap() noexcept;

    bool mapped() const { return data_ != nullptr; }
    const char* data() const { return data_; }
    // The bytes of a ReadWrite view (null otherwise).
    char* writableData() const { return writable_ ? data_ : nullptr; }
    std::size_t length() const { return length_; }
    // A read from the view (or a store into it) touched a page beyond the end of the file since
    // it was mapped: what was read is not the file's, what was stored did not reach it.
    bool faulted() const;

  private:
    char* data_ = nullptr;
    bool writable_ = false;
    std::size_t length_ = 0;
    int slot_ = -1;
};

}  // namespace lv::xbase
