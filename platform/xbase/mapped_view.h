#pragma once
// A read-only view of a file mapped into memory (MAP_SHARED, so that it shows every write to
// the file, ours and other processes', as soon as it is made), for reading single records
// without a system call each.
//
// A mapped page beyond the end of the file raises SIGBUS when touched: a table cut short by
// another program while we hold its view would kill the process. A handler installed with the
// first view catches that fault in any view: it puts a page of zero bytes in place of the
// missing one, so that the read goes on, and marks the view. Whoever read from the view asks
// faulted() after the read, drops the view and reads the file by the ordinary calls, which tell
// a short file properly. A fault outside every view goes to the handler that was there before
// (or kills the process as it would have).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace lv::xbase {

class MappedView {
  public:
    MappedView() = default;
    ~MappedView() { unmap(); }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    // Maps the first `length` bytes of `fd` (the file may be shorter: only bytes within it may
    // be read). False, with no view, when it cannot be mapped or every guard slot is taken.
    bool map(int fd, std::size_t length);
    void unmap() noexcept;

    bool mapped() const { return data_ != nullptr; }
    const char* data() const { return data_; }
    std::size_t length() const { return length_; }
    // A read from the view touched a page beyond the end of the file since it was mapped: what
    // was read is not the file's.
    bool faulted() const;

  private:
    const char* data_ = nullptr;
    std::size_t length_ = 0;
    int slot_ = -1;
};

}  // namespace lv::xbase
