// The fault seam of the test variant (see fault_seam.h); built only into that variant.

#include "cryptolib/gost/fault_seam.h"

#include <stdexcept>

#include "cryptolib/gost/internal.h"

#ifndef LV_GOSTCRYPT_FAULT_SEAM
#error "fault_seam.cpp belongs to the test variant only (LV_GOSTCRYPT_FAULT_SEAM)"
#endif

namespace lv::crypc {

namespace {

struct Seam {
    unsigned long calls = 0;   // every CrypC_ call of this thread
    unsigned long failAt = 0;  // call number that fails; 0 = none
    int code = 0;
};
thread_local Seam seam;

}  // namespace

int enterCall() {
    ++seam.calls;
    if (seam.failAt == 0 || seam.calls != seam.failAt) return 0;
    seam.failAt = 0;
    if (seam.code == CRYPC_TEST_THROW) throw std::runtime_error("injected fault");
    return seam.code;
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
