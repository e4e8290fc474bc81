// GOST R 34.11-94 with the test parameter set, on libgcrypt's GCRY_MD_GOSTR3411_94.

#include <gcrypt.h>

#include <cstring>

#include "cryptolib/gost/internal.h"

namespace {

bool allZero(const uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] != 0) return false;
    return true;
}

}  // namespace

extern "C" {

int CrypC_R34_11_1994_clear(CrypC_R34_11_1994_ctx* ctx) {
    CRYPC_CALL({
        if (ctx == nullptr) return CRYPC_E_ARGUMENT;
        if (ctx->md != nullptr) gcry_md_close(static_cast<gcry_md_hd_t>(ctx->md));
        std::memset(ctx, 0, sizeof *ctx);
        return 0;
    });
}

int CrypC_R34_11_1994_init(CrypC_R34_11_1994_ctx* ctx, const uint8_t sbox[128],
                           const uint8_t start[32], uint8_t out[32]) {
    CRYPC_CALL({
        if (ctx == nullptr || sbox == nullptr || start == nullptr || out == nullptr)
            return CRYPC_E_ARGUMENT;
        if (ctx->ready != 0) return CRYPC_E_STATE;
        std::memset(out, 0, 32);
        if (std::memcmp(sbox, CrypC_TestParamSBox, 128) != 0 || !allZero(start, 32))
            return CRYPC_E_UNSUPPORTED;
        gcry_md_hd_t md = nullptr;
        if (gcry_md_open(&md, GCRY_MD_GOSTR3411_94, 0) != 0) return CRYPC_E_LIBRARY;
        ctx->md = md;
        ctx->ready = 1;
        return 0;
    });
}

int CrypC_R34_11_1994_update(CrypC_R34_11_1994_ctx* ctx, const void* data, size_t len) {
    CRYPC_CALL({
        if (ctx == nullptr || (data == nullptr && len > 0)) return CRYPC_E_ARGUMENT;
        if (ctx->ready != 1) return CRYPC_E_STATE;
        gcry_md_write(static_cast<gcry_md_hd_t>(ctx->md), data, len);
        return 0;
    });
}

int CrypC_R34_11_1994_final(CrypC_R34_11_1994_ctx* ctx, uint8_t out[32]) {
    CRYPC_CALL({
        if (ctx == nullptr || out == nullptr) return CRYPC_E_ARGUMENT;
        if (ctx->ready != 1) return CRYPC_E_STATE;
        const unsigned char* digest =
            gcry_md_read(static_cast<gcry_md_hd_t>(ctx->md), GCRY_MD_GOSTR3411_94);
        if (digest == nullptr) return CRYPC_E_LIBRARY;
        std::memcpy(out, digest, 32);
        ctx->ready = 2;  // finished: only clear is allowed now
        return 0;
    });
}

}  // extern "C"
