#pragma once
// GOST 28147-89 gamma (counter) mode (RFC 5830, section 6) on libgcrypt's ECB, which has no
// such mode of its own. The S-box is a parameter: libgcrypt's name (OID) of its table.

#include <cstddef>
#include <cstdint>

#include "cryptolib/gost/gostcrypt.h"

namespace lv::crypc {

// The S-box of the GOST R 34.11-94 test parameter set (libgcrypt's default for GOST 28147).
inline constexpr const char* kTestParamSBoxOid = "1.2.643.2.2.30.0";

// libgcrypt's name of a 128-byte S-box table, or nullptr when it is not one we know.
const char* sboxOidOf(const uint8_t sbox[128]);

// Keys the context and enciphers the synchronisation vector: the gamma starts after it.
int gammaInit(CrypC_G28147_1989_gamma_ctx& ctx, const char* sboxOid, const uint8_t sync[8],
              const uint8_t key[32]);
// out = in XOR gamma; continues where the previous call stopped. in and out may be equal.
int gammaCrypt(CrypC_G28147_1989_gamma_ctx& ctx, const uint8_t* in, uint8_t* out, std::size_t len);
void gammaClear(CrypC_G28147_1989_gamma_ctx& ctx);

}  // namespace lv::crypc
