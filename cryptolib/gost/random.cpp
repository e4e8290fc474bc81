#include "cryptolib/gost/random.h"

#include <gcrypt.h>

#include <cstring>

#include "cryptolib/gost/internal.h"

namespace lv::crypc {

int drawKeys(CrypC_Random_state* state, uint8_t* out, std::size_t count) {
    if (state == nullptr || state->seeded == 0) {
        // libgcrypt's CSPRNG, seeded from the kernel. GCRY_VERY_STRONG_RANDOM would add a
        // jitter-entropy gathering of about 5 ms to every draw and keep a 128 KiB pool that
        // libgcrypt frees only on GCRYCTL_CLOSE_RANDOM_DEVICE.
        gcry_randomize(out, 32 * count, GCRY_STRONG_RANDOM);
        return 0;
    }
    if (state->version != 1) return CRYPC_E_STATE;
    uint8_t input[40];
    std::memcpy(input, state->seed, 32);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t i = state->counter++;
        for (int b = 0; b < 8; ++b) input[32 + b] = static_cast<uint8_t>(i >> (56 - 8 * b));
        gcry_md_hash_buffer(GCRY_MD_GOSTR3411_94, out + 32 * k, input, sizeof input);
    }
    wipe(input, sizeof input);
    return 0;
}

}  // namespace lv::crypc

extern "C" {

int CrypC_ForceRandom_(CrypC_Random_state* state, const uint32_t seed[8], int version) {
    CRYPC_CALL({
        if (state == nullptr || seed == nullptr) return CRYPC_E_ARGUMENT;
        if (version != 1) return CRYPC_E_UNSUPPORTED;
        std::memset(state, 0, sizeof *state);
        for (int w = 0; w < 8; ++w)
            for (int b = 0; b < 4; ++b)
                state->seed[4 * w + b] = static_cast<uint8_t>(seed[w] >> (24 - 8 * b));
        state->version = 1;
        state->seeded = 1;
        return 0;
    });
}

int CrypC_Gen_SecretKey_(CrypC_Random_state* state, uint8_t* out, int count) {
    CRYPC_CALL({
        if (state == nullptr || out == nullptr || count < 1) return CRYPC_E_ARGUMENT;
        return lv::crypc::drawKeys(state, out, static_cast<std::size_t>(count));
    });
}

}  // extern "C"
