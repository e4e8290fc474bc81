#include <gcrypt.h>

#include <cstring>
#include <stdexcept>

#include "cryptolib/gost/internal.h"

namespace lv::crypc {

namespace {

struct Seam {
    unsigned long calls = 0;   // every CrypC_ call of this thread
    unsigned long failAt = 0;  // call number that fails; 0 = none
    int code = 0;
};
thread_local Seam seam;

}  // namespace

bool ensureLibgcrypt() {
    static const bool ready = [] {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return true;
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
        // Locked memory is often limited for ordinary users: a small pool that grows, and no
        // warnings on the user's terminal when it cannot be locked.
        gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
        gcry_control(GCRYCTL_INIT_SECMEM, 32768, 0);
        gcry_control(GCRYCTL_AUTO_EXPAND_SECMEM, 32768);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

int enterCall() {
    ++seam.calls;
    if (seam.failAt == 0 || seam.calls != seam.failAt) return 0;
    seam.failAt = 0;
    if (seam.code == CRYPC_TEST_THROW) throw std::runtime_error("injected fault");
    return seam.code;
}

void wipe(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size-- > 0) *p++ = 0;
}

}  // namespace lv::crypc

extern "C" {

void CrypCTest_InjectFault(unsigned long calls, int code) {
    lv::crypc::seam.failAt = calls == 0 ? 0 : lv::crypc::seam.calls + calls;
    lv::crypc::seam.code = code;
}

unsigned long CrypCTest_CallCount(void) {
    return lv::crypc::seam.calls;
}

}  // extern "C"
