#include "cryptolib/gost/gamma.h"

#include <gcrypt.h>

#include <algorithm>
#include <cstring>

#include "cryptolib/gost/internal.h"

namespace lv::crypc {

namespace {

// The counter constants of the standard: N3 grows by C2 modulo 2^32, N4 by C1 modulo 2^32 - 1.
constexpr std::uint32_t kC2 = 0x01010101u;
constexpr std::uint32_t kC1 = 0x01010104u;
// Gamma blocks enciphered per libgcrypt call.
constexpr std::size_t kBatchBlocks = 128;

std::uint32_t loadLe(const uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void storeLe(uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Steps the counter and writes the block to encipher next.
void nextCounter(CrypC_G28147_1989_gamma_ctx& ctx, uint8_t* block) {
    ctx.n3 += kC2;
    const std::uint32_t before = ctx.n4;
    ctx.n4 += kC1;
    if (ctx.n4 < before) ++ctx.n4;  // carry out of 2^32 counts as 1 modulo 2^32 - 1
    storeLe(block, ctx.n3);
    storeLe(block + 4, ctx.n4);
}

void xorBytes(const uint8_t* in, const uint8_t* gamma, uint8_t* out, std::size_t len) {
    std::size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, in + i, 8);
        std::memcpy(&b, gamma + i, 8);
        a ^= b;
        std::memcpy(out + i, &a, 8);
    }
    for (; i < len; ++i) out[i] = in[i] ^ gamma[i];
}

}  // namespace

const char* sboxOidOf(const uint8_t sbox[128]) {
    if (std::memcmp(sbox, CrypC_TestParamSBox, 128) == 0) return kTestParamSBoxOid;
    return nullptr;
}

int gammaInit(CrypC_G28147_1989_gamma_ctx& ctx, const char* sboxOid, const uint8_t sync[8],
              const uint8_t key[32]) {
    gcry_cipher_hd_t hd = nullptr;
    if (gcry_cipher_open(&hd, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0) != 0)
        return CRYPC_E_LIBRARY;
    uint8_t block[8];
    std::memcpy(block, sync, 8);
    if (gcry_cipher_ctl(hd, GCRYCTL_SET_SBOX, const_cast<char*>(sboxOid), std::strlen(sboxOid)) !=
            0 ||
        gcry_cipher_setkey(hd, key, 32) != 0 ||
        gcry_cipher_encrypt(hd, block, 8, nullptr, 0) != 0) {
        gcry_cipher_close(hd);
        return CRYPC_E_LIBRARY;
    }
    ctx.cipher = hd;
    ctx.n3 = loadLe(block);
    ctx.n4 = loadLe(block + 4);
    ctx.used = 8;
    ctx.ready = 1;
    wipe(block, sizeof block);
    return 0;
}

int gammaCrypt(CrypC_G28147_1989_gamma_ctx& ctx, const uint8_t* in, uint8_t* out, std::size_t len) {
    auto* hd = static_cast<gcry_cipher_hd_t>(ctx.cipher);
    // What is left of the last gamma block first.
    while (len > 0 && ctx.used < 8) {
        *out++ = *in++ ^ ctx.gamma[ctx.used++];
        --len;
    }
    uint8_t batch[kBatchBlocks * 8];
    while (len >= 8) {
        const std::size_t blocks = std::min(len / 8, kBatchBlocks);
        for (std::size_t b = 0; b < blocks; ++b) nextCounter(ctx, batch + 8 * b);
        if (gcry_cipher_encrypt(hd, batch, blocks * 8, nullptr, 0) != 0) return CRYPC_E_LIBRARY;
        xorBytes(in, batch, out, blocks * 8);
        in += blocks * 8;
        out += blocks * 8;
        len -= blocks * 8;
    }
    wipe(batch, sizeof batch);
    if (len > 0) {
        nextCounter(ctx, ctx.gamma);
        if (gcry_cipher_encrypt(hd, ctx.gamma, 8, nullptr, 0) != 0) return CRYPC_E_LIBRARY;
        ctx.used = 0;
        while (len > 0) {
            *out++ = *in++ ^ ctx.gamma[ctx.used++];
            --len;
        }
    }
    return 0;
}

void gammaClear(CrypC_G28147_1989_gamma_ctx& ctx) {
    if (ctx.cipher != nullptr) gcry_cipher_close(static_cast<gcry_cipher_hd_t>(ctx.cipher));
    wipe(&ctx, sizeof ctx);
}

}  // namespace lv::crypc

extern "C" {

int CrypC_G28147_1989_gamma_init(CrypC_G28147_1989_gamma_ctx* ctx, const uint8_t sbox[128],
                                 const uint8_t sync[8], const uint8_t key[32], int mode) {
    CRYPC_CALL({
        if (ctx == nullptr || sbox == nullptr || sync == nullptr || key == nullptr)
            return CRYPC_E_ARGUMENT;
        if (ctx->ready != 0) return CRYPC_E_STATE;
        const char* oid = lv::crypc::sboxOidOf(sbox);
        if (mode != 0 || oid == nullptr) return CRYPC_E_UNSUPPORTED;
        return lv::crypc::gammaInit(*ctx, oid, sync, key);
    });
}

int CrypC_G28147_1989_gamma_crypt(CrypC_G28147_1989_gamma_ctx* ctx, const void* in, void* out,
                                  size_t len) {
    CRYPC_CALL({
        if (ctx == nullptr || ((in == nullptr || out == nullptr) && len > 0))
            return CRYPC_E_ARGUMENT;
        if (ctx->ready != 1) return CRYPC_E_STATE;
        return lv::crypc::gammaCrypt(*ctx, static_cast<const uint8_t*>(in),
                                     static_cast<uint8_t*>(out), len);
    });
}

int CrypC_G28147_1989_gamma_clear(CrypC_G28147_1989_gamma_ctx* ctx) {
    CRYPC_CALL({
        if (ctx == nullptr) return CRYPC_E_ARGUMENT;
        lv::crypc::gammaClear(*ctx);
        return 0;
    });
}

}  // extern "C"
