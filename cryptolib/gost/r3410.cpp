// GOST R 34.10-2001 on libgcrypt: secret keys from our generator, public keys by libgcrypt's
// point multiplication, signatures through gcry_pk_sign/gcry_pk_verify with (flags gost)
// (without the flag libgcrypt makes an ECDSA signature instead).

#include <gcrypt.h>

#include <cstring>

#include "cryptolib/gost/internal.h"
#include "cryptolib/gost/random.h"

namespace lv::crypc {

namespace {

constexpr std::uint32_t kCurve = 1;
constexpr std::uint32_t kSecret = 2;
constexpr std::uint32_t kPublic = 4;
constexpr const char* kCurveName = "GOST2001-test";

struct Mpi {
    gcry_mpi_t m = nullptr;
    Mpi() = default;
    Mpi(const uint8_t* bytes, std::size_t size) {
        if (gcry_mpi_scan(&m, GCRYMPI_FMT_USG, bytes, size, nullptr) != 0) m = nullptr;
    }
    ~Mpi() { gcry_mpi_release(m); }
    Mpi(const Mpi&) = delete;
    Mpi& operator=(const Mpi&) = delete;
};

struct Sexp {
    gcry_sexp_t s = nullptr;
    ~Sexp() { gcry_sexp_release(s); }
};

struct EcContext {
    gcry_ctx_t ctx = nullptr;
    ~EcContext() { gcry_ctx_release(ctx); }
};

struct Point {
    gcry_mpi_point_t p = nullptr;
    ~Point() { gcry_mpi_point_release(p); }
};

// The number as 32 bytes, most significant first; false when it does not fit.
bool toBytes32(gcry_mpi_t m, uint8_t out[32]) {
    uint8_t buf[33];
    std::size_t n = 0;
    if (gcry_mpi_print(GCRYMPI_FMT_USG, buf, sizeof buf, &n, m) != 0 || n > 32) return false;
    std::memset(out, 0, 32 - n);
    std::memcpy(out + 32 - n, buf, n);
    return true;
}

bool isOne(const uint8_t* number) {
    for (int i = 0; i < 31; ++i)
        if (number[i] != 0) return false;
    return number[31] == 1;
}

// d mod q into out; false when that is 0. Any 32 bytes serve as a secret key, so that a key
// unwrapped with a wrong password still signs (wrongly) rather than failing.
bool reduceSecret(const uint8_t d[32], uint8_t out[32]) {
    Mpi dm(d, 32), q(CrypC_TestCurveQ, 32);
    if (dm.m == nullptr || q.m == nullptr) return false;
    gcry_mpi_mod(dm.m, dm.m, q.m);
    return gcry_mpi_cmp_ui(dm.m, 0) != 0 && toBytes32(dm.m, out);
}

int newCurve(EcContext& ec) {
    return gcry_mpi_ec_new(&ec.ctx, nullptr, kCurveName) == 0 ? 0 : CRYPC_E_LIBRARY;
}

bool onCurve(const uint8_t xy[64]) {
    EcContext ec;
    if (newCurve(ec) != 0) return false;
    Mpi x(xy, 32), y(xy + 32, 32);
    Mpi one;
    one.m = gcry_mpi_set_ui(nullptr, 1);
    Point pt;
    pt.p = gcry_mpi_point_set(nullptr, x.m, y.m, one.m);
    return pt.p != nullptr && gcry_mpi_ec_curve_point(pt.p, ec.ctx) != 0;
}

int genSecret(CrypC_LR34_10_2001_ctx& ctx) {
    uint8_t draws[64];
    if (const int rc = drawKeys(ctx.random, draws, 2)) return rc;
    Mpi v(draws, sizeof draws), q(CrypC_TestCurveQ, 32);
    wipe(draws, sizeof draws);
    Mpi d;
    d.m = gcry_mpi_new(256);
    gcry_mpi_sub_ui(q.m, q.m, 1);
    gcry_mpi_mod(d.m, v.m, q.m);
    gcry_mpi_add_ui(d.m, d.m, 1);
    if (!toBytes32(d.m, ctx.secret)) return CRYPC_E_LIBRARY;
    ctx.flags = (ctx.flags | kSecret) & ~kPublic;
    return 0;
}

int genPublic(CrypC_LR34_10_2001_ctx& ctx) {
    EcContext ec;
    if (newCurve(ec) != 0) return CRYPC_E_LIBRARY;
    Mpi d(ctx.secret, 32), x, y;
    x.m = gcry_mpi_new(256);
    y.m = gcry_mpi_new(256);
    Point g, q;
    g.p = gcry_mpi_ec_get_point("g", ec.ctx, 1);
    q.p = gcry_mpi_point_new(0);
    if (g.p == nullptr || d.m == nullptr) return CRYPC_E_LIBRARY;
    gcry_mpi_ec_mul(q.p, d.m, g.p, ec.ctx);
    if (gcry_mpi_ec_get_affine(x.m, y.m, q.p, ec.ctx) != 0) return CRYPC_E_LIBRARY;
    if (!toBytes32(x.m, ctx.point) || !toBytes32(y.m, ctx.point + 32)) return CRYPC_E_LIBRARY;
    ctx.flags |= kPublic;
    return 0;
}

// r and s of a libgcrypt signature, 32 bytes each.
int readSignature(gcry_sexp_t sig, uint8_t out[64]) {
    const char* names[2] = {"r", "s"};
    for (int i = 0; i < 2; ++i) {
        Sexp token;
        token.s = gcry_sexp_find_token(sig, names[i], 0);
        if (token.s == nullptr) return CRYPC_E_LIBRARY;
        Mpi value;
        value.m = gcry_sexp_nth_mpi(token.s, 1, GCRYMPI_FMT_USG);
        if (value.m == nullptr || !toBytes32(value.m, out + 32 * i)) return CRYPC_E_LIBRARY;
    }
    return 0;
}

int sign(const CrypC_LR34_10_2001_ctx& ctx, const uint8_t digest[32], uint8_t out[64]) {
    Sexp key, data, sig;
    if (gcry_sexp_build(&key.s, nullptr, "(private-key(ecc(curve %s)(d %b)))", kCurveName, 32,
                        ctx.secret) != 0 ||
        gcry_sexp_build(&data.s, nullptr, "(data(flags gost)(value %b))", 32, digest) != 0)
        return CRYPC_E_LIBRARY;
    if (gcry_pk_sign(&sig.s, data.s, key.s) != 0) return CRYPC_E_LIBRARY;
    return readSignature(sig.s, out);
}

int verify(const CrypC_LR34_10_2001_ctx& ctx, const uint8_t digest[32],
           const uint8_t signature[64]) {
    uint8_t q[65];
    q[0] = 0x04;  // uncompressed point
    std::memcpy(q + 1, ctx.point, 64);
    Sexp key, data, sig;
    if (gcry_sexp_build(&key.s, nullptr, "(public-key(ecc(curve %s)(q %b)))", kCurveName, 65, q) !=
            0 ||
        gcry_sexp_build(&data.s, nullptr, "(data(flags gost)(value %b))", 32, digest) != 0 ||
        gcry_sexp_build(&sig.s, nullptr, "(sig-val(gost(r %b)(s %b)))", 32, signature, 32,
                        signature + 32) != 0)
        return CRYPC_E_LIBRARY;
    const gcry_error_t rc = gcry_pk_verify(sig.s, data.s, key.s);
    if (rc == 0) return 0;
    return gcry_err_code(rc) == GPG_ERR_BAD_SIGNATURE ? CRYPC_E_BAD_SIGNATURE : CRYPC_E_LIBRARY;
}

}  // namespace

}  // namespace lv::crypc

using lv::crypc::kCurve;
using lv::crypc::kPublic;
using lv::crypc::kSecret;

extern "C" {

int CrypC_LR34_10_2001_clear(CrypC_LR34_10_2001_ctx* ctx) {
    CRYPC_CALL({
        if (ctx == nullptr) return CRYPC_E_ARGUMENT;
        lv::crypc::wipe(ctx, sizeof *ctx);
        return 0;
    });
}

int CrypC_LR34_10_2001_set_parms(CrypC_LR34_10_2001_ctx* ctx, CrypC_Random_state* random,
                                 const uint8_t* p, int p_len, const uint8_t* q, int q_len,
                                 const uint8_t a[32], const uint8_t b[32], const uint8_t base[96]) {
    CRYPC_CALL({
        if (ctx == nullptr || p == nullptr || q == nullptr || a == nullptr || b == nullptr ||
            base == nullptr || p_len != 32 || q_len != 32)
            return CRYPC_E_ARGUMENT;
        if (std::memcmp(p, CrypC_TestCurveP, 32) != 0 ||
            std::memcmp(q, CrypC_TestCurveQ, 32) != 0 ||
            std::memcmp(a, CrypC_TestCurveA, 32) != 0 ||
            std::memcmp(b, CrypC_TestCurveB, 32) != 0 ||
            std::memcmp(base, CrypC_TestCurveBase, 96) != 0)
            return CRYPC_E_UNSUPPORTED;
        ctx->random = random;
        ctx->flags |= kCurve;
        return 0;
    });
}

int CrypC_LR34_10_2001_gen_secret_key(CrypC_LR34_10_2001_ctx* ctx) {
    CRYPC_CALL({
        if (ctx == nullptr) return CRYPC_E_ARGUMENT;
        if ((ctx->flags & kCurve) == 0) return CRYPC_E_STATE;
        return lv::crypc::genSecret(*ctx);
    });
}

int CrypC_LR34_10_2001_gen_public_key(CrypC_LR34_10_2001_ctx* ctx) {
    CRYPC_CALL({
        if (ctx == nullptr) return CRYPC_E_ARGUMENT;
        if ((ctx->flags & kSecret) == 0) return CRYPC_E_STATE;
        return lv::crypc::genPublic(*ctx);
    });
}

int CrypC_LR34_10_2001_get_secret_key(CrypC_LR34_10_2001_ctx* ctx, uint8_t* out, int* len) {
    CRYPC_CALL({
        if (ctx == nullptr || out == nullptr || len == nullptr || *len < 32)
            return CRYPC_E_ARGUMENT;
        if ((ctx->flags & kSecret) == 0) return CRYPC_E_STATE;
        std::memcpy(out, ctx->secret, 32);
        *len = 32;
        return 0;
    });
}

int CrypC_LR34_10_2001_get_public_key(CrypC_LR34_10_2001_ctx* ctx, uint8_t* out, int* len) {
    CRYPC_CALL({
        if (ctx == nullptr || out == nullptr || len == nullptr || *len < 96)
            return CRYPC_E_ARGUMENT;
        if ((ctx->flags & kPublic) == 0) return CRYPC_E_STATE;
        std::memcpy(out, ctx->point, 64);
        std::memset(out + 64, 0, 31);
        out[95] = 1;
        *len = 96;
        return 0;
    });
}

int CrypC_LR34_10_2001_set_secret_key(CrypC_LR34_10_2001_ctx* ctx, const uint8_t key[32]) {
    CRYPC_CALL({
        if (ctx == nullptr || key == nullptr) return CRYPC_E_ARGUMENT;
        if ((ctx->flags & kCurve) == 0) return CRYPC_E_STATE;
        if (!lv::crypc::reduceSecret(key, ctx->secret)) return CRYPC_E_BAD_KEY;
        ctx->flags |= kSecret;
        return 0;
    });
}

int CrypC_LR34_10_2001_set_public_key(CrypC_LR34_10_2001_ctx* ctx, const uint8_t key[100]) {
    CRYPC_CALL({
        if (ctx == nullptr || key == nullptr) return CRYPC_E_ARGUMENT;
        if ((ctx->flags & kCurve) == 0) return CRYPC_E_STATE;
        if (!lv::crypc::isOne(key + 64) || !lv::crypc::onCurve(key)) return CRYPC_E_BAD_KEY;
        std::memcpy(ctx->point, key, 64);
        ctx->flags |= kPublic;
        return 0;
    });
}

int CrypC_LR34_10_2001_sign(CrypC_LR34_10_2001_ctx* ctx, const uint8_t digest[32],
                            uint8_t signature[64]) {
    CRYPC_CALL({
        if (ctx == nullptr || digest == nullptr || signature == nullptr) return CRYPC_E_ARGUMENT;
        if ((ctx->flags & kSecret) == 0) return CRYPC_E_STATE;
        return lv::crypc::sign(*ctx, digest, signature);
    });
}

int CrypC_LR34_10_2001_verify(CrypC_LR34_10_2001_ctx* ctx, const uint8_t digest[32],
                              const uint8_t signature[64]) {
    CRYPC_CALL({
        if (ctx == nullptr || digest == nullptr || signature == nullptr) return CRYPC_E_ARGUMENT;
        if ((ctx->flags & kPublic) == 0) return CRYPC_E_STATE;
        return lv::crypc::verify(*ctx, digest, signature);
    });
}

int CrypC_LR34_10_2001_clear_secret_key(CrypC_LR34_10_2001_ctx* ctx) {
    CRYPC_CALL({
        if (ctx == nullptr) return CRYPC_E_ARGUMENT;
        lv::crypc::wipe(ctx->secret, sizeof ctx->secret);
        ctx->flags &= ~kSecret;
        return 0;
    });
}

int CrypC_LR34_10_2001_clear_public_key(CrypC_LR34_10_2001_ctx* ctx) {
    CRYPC_CALL({
        if (ctx == nullptr) return CRYPC_E_ARGUMENT;
        lv::crypc::wipe(ctx->point, sizeof ctx->point);
        ctx->flags &= ~kPublic;
        return 0;
    });
}

}  // extern "C"
