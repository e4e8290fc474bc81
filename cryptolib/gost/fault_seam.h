/* The fault seam of the GOST library's test variant. Only the variant built with
 * LV_GOSTCRYPT_FAULT_SEAM has it (linked into Greyfern's test variant, libGreyfern_seam.so); the
 * libraries of the program folder have no trace of it. Tests look the two functions up by name
 * in the test variant.
 *
 * CrypCTest_InjectFault: the calls-th CrypC_ call from now on (1 = the next one) fails with
 * code, or, with CRYPC_TEST_THROW, raises a C++ exception as a faulting vendor library would;
 * calls 0 switches it off. CrypCTest_CallCount: the CrypC_ calls made so far. The seam and the
 * call counter belong to the calling thread.
 */
#ifndef LV_CRYPTOLIB_GOST_FAULT_SEAM_H
#define LV_CRYPTOLIB_GOST_FAULT_SEAM_H

#include "cryptolib/gost/gostcrypt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CRYPC_TEST_THROW (-1)
#define CRYPC_TEST_INJECT_FAULT "CrypCTest_InjectFault"
#define CRYPC_TEST_CALL_COUNT "CrypCTest_CallCount"

typedef void (*CrypCTestInjectFaultFn)(unsigned long calls, int code);
typedef unsigned long (*CrypCTestCallCountFn)(void);

CRYPC_API void CrypCTest_InjectFault(unsigned long calls, int code);
CRYPC_API unsigned long CrypCTest_CallCount(void);

#ifdef __cplusplus
}
#endif

#endif
