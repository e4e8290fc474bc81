/*
 * Lets MAP_SHARED file views survive the file being cut short. Each map claims one of 256 guard
 * slots by compare-exchange and publishes the view's address range there. The SIGBUS handler,
 * installed once by the first map, looks up the faulting address in the slots. It puts an
 * anonymous zero page of the same protection over the missing page and sets that slot's faulted
 * flag. A fault outside every slot goes to the previous handler or to the default action.
 * viewsCoherent decides from the file system type whether views should be used at all, and
 * testing::NoViews makes it answer no.
 */
#include "platform/xbase/mapped_view.h"

#include <linux/magic.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace lv::xbase {

namespace {

// The views the handler knows. A slot is written only by its view's owner; the handler runs in
// the thread that touched the page, the one reading that view, so a slot never goes away under
// it.
struct Slot {
    // Zero means the slot describes no view; the handler checks this first and skips such slots.
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    // Set only by the handler, and cleared each time a view is mapped into the slot.
    std::atomic<bool> faulted{false};
    std::atomic<bool> writable{false};
};
constexpr std::size_t kSlots = 256;
std::array<Slot, kSlots> gSlots;
std::atomic<bool> gSlotTaken[kSlots];

struct sigaction gPrevious {};

void onBusError(int sig, siginfo_t* info, void* context) {
    // si_addr is the address whose access raised SIGBUS.
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& s : gSlots) {
        const std::uintptr_t begin = s.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= s.end.load(std::memory_order_acquire)) continue;
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        // Rounds down to the page start: with 4096-byte pages, 0x7f001234 becomes 0x7f001000.
        void* where = reinterpret_cast<void*>(at & ~(page - 1));
        const int prot =
            s.writable.load(std::memory_order_acquire) ? PROT_READ | PROT_WRITE : PROT_READ;
        // MAP_FIXED replaces just that page inside the view, so the interrupted read or store runs
        // again against zero bytes.
        if (::mmap(where, page, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            s.faulted.store(true, std::memory_order_release);
            return;
        }
        // If the replacement mmap fails, the fault is passed on as though it were not in a view.
        break;
    }
    // Not a view of ours: as if we had never been here.
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
        gPrevious.sa_sigaction(sig, info, context);
        return;
    }
    if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN &&
        gPrevious.sa_handler != nullptr) {
        gPrevious.sa_handler(sig);
        return;
    }
    // The default action: the faulting instruction runs again and the process ends by SIGBUS.
    ::signal(sig, SIG_DFL);
}

bool installHandler() {
    // The static initialiser runs once even when threads race; a failed sigaction is remembered,
    // so every later map also returns false.
    static const bool installed = [] {
        struct sigaction sa {};
        sa.sa_sigaction = onBusError;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        return ::sigaction(SIGBUS, &sa, &gPrevious) == 0;
    }();
    return installed;
}

int takeSlot() {
    for (std::size_t i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (gSlotTaken[i].compare_exchange_strong(expected, true)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

namespace {
std::atomic<int> gNoViews{0};
}  // namespace

testing::NoViews::NoViews() {
    ++gNoViews;
}
testing::NoViews::~NoViews() {
    --gNoViews;
}

bool viewsCoherent(int fd) {
    // While any NoViews object lives, every file is treated as unsuitable for views.
    if (gNoViews.load(std::memory_order_relaxed) > 0) return false;
    struct statfs fs {};
    // A file whose file system cannot be determined is treated as not coherent.
    if (::fstatfs(fd, &fs) != 0) return false;
    // The file systems whose files live in this machine's page cache alone.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

bool MappedView::map(int fd, std::size_t length, Access access) {
    unmap();
    // Any view held before is dropped first; a zero length is refused before a slot is taken.
    if (length == 0 || !installHandler()) return false;
    const int slot = takeSlot();
    if (slot < 0) return false;
    const bool writable = access == Access::ReadWrite;
    void* p =
        ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        // The claimed slot is freed again when mmap fails.
        gSlotTaken[static_cast<std::size_t>(slot)].store(false);
        return false;
    }
    Slot& s = gSlots[static_cast<std::size_t>(slot)];
    // The slot may still carry the flags of an earlier view, so they are reset before the range is
    // published.
    s.faulted.store(false, std::memory_order_relaxed);
    s.writable.store(writable, std::memory_order_relaxed);
    // end is stored before begin: the handler reads begin first and skips zero, so it never pairs
    // a new begin with an old end.
    s.end.store(reinterpret_cast<std::uintptr_t>(p) + length, std::memory_order_release);
    s.begin.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
    data_ = static_cast<char*>(p);
    writable_ = writable;
    length_ = length;
    slot_ = slot;
    return true;
}

void MappedView::unmap() noexcept {
    if (data_ == nullptr) return;
    Slot& s = gSlots[static_cast<std::size_t>(slot_)];
    // The range is withdrawn before munmap and the slot is freed after it, so a later fault at
    // these addresses is never taken for this view.
    s.begin.store(0, std::memory_order_release);
    s.end.store(0, std::memory_order_release);
    ::munmap(data_, length_);
    gSlotTaken[static_cast<std::size_t>(slot_)].store(false);
    data_ = nullptr;
    writable_ = false;
    length_ = 0;
    slot_ = -1;
}

bool MappedView::faulted() const {
    // An unmapped view has slot_ -1 and is never reported as faulted.
    return data_ != nullptr &&
           gSlots[static_cast<std::size_t>(slot_)].faulted.load(std::memory_order_acquire);
}

}  // namespace lv::xbase
