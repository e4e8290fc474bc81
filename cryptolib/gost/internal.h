#pragma once
// Shared pieces of libgostcrypt's implementation (not exported).

#include <cstddef>
#include <cstdint>
#include <exception>

#include "cryptolib/gost/gostcrypt.h"

namespace lv::crypc {

// Initialises libgcrypt once per process, the same way the program does (a no-op when the
// program did it first). Returns false when the installed libgcrypt is too old.
bool ensureLibgcrypt();

#ifdef LV_GOSTCRYPT_FAULT_SEAM
// The test variant's seam (fault_seam.h): 0 to go on with the call being entered, or the
// injected code. Throws when a fault is injected as an exception.
int enterCall();
#endif

// Runs body (returning an int code) behind the library's own guards: libgcrypt ready, and no
// exception of ours escapes as anything but CRYPC_E_FAULT.
template <class Body>
int guarded(Body body) noexcept {
    try {
        if (!ensureLibgcrypt()) return CRYPC_E_LIBRARY;
        return body();
    } catch (...) {
        return CRYPC_E_FAULT;
    }
}

// Wipes memory the compiler may not optimise away.
void wipe(void* data, std::size_t size);

}  // namespace lv::crypc

// Entry of every CrypC_ function: the body behind the guards; in the test variant the seam
// first (its exception leaves the call on purpose, as a faulting vendor library's would).
#ifdef LV_GOSTCRYPT_FAULT_SEAM
#define CRYPC_CALL(...)                                                       \
    do {                                                                      \
        if (const int injected_ = ::lv::crypc::enterCall()) return injected_; \
        return ::lv::crypc::guarded([&]() -> int { __VA_ARGS__ });            \
    } while (false)
#else
#define CRYPC_CALL(...) return ::lv::crypc::guarded([&]() -> int { __VA_ARGS__ })
#endif
