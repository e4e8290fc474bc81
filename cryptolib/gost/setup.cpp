#include <gcrypt.h>

#include <cstring>

#include "cryptolib/gost/internal.h"

namespace lv::crypc {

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

void wipe(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size-- > 0) *p++ = 0;
}

}  // namespace lv::crypc
