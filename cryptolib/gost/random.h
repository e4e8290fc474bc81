#pragma once
// The key generator: seeded (deterministic, see gostcrypt.h) or libgcrypt's strong random.

#include <cstddef>
#include <cstdint>

#include "cryptolib/gost/gostcrypt.h"

namespace lv::crypc {

// Writes count 32-byte draws to out. A null or zeroed state is the unseeded generator.
int drawKeys(CrypC_Random_state* state, uint8_t* out, std::size_t count);

}  // namespace lv::crypc
