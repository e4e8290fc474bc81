/* libgostcrypt: the GOST primitives Greyfern is built on, as a small C library on libgcrypt.
 *
 *   digest     GOST R 34.11-94 with its test parameter set (libgcrypt GCRY_MD_GOSTR3411_94)
 *   gamma      GOST 28147-89 in gamma (counter) mode, made here on libgcrypt's ECB
 *   signature  GOST R 34.10-2001 on the curve of its test parameter set ("GOST2001-test")
 *   generator  a seeded, fully deterministic key generator, or libgcrypt's strong random
 *
 * Every function returns 0 on success or one of the small positive CRYPC_E_* codes (all below
 * 16, so that a caller can add them to its own step codes). Contexts and generator states are
 * plain structures in the caller's memory: zero-initialise them before their first use; the
 * clear functions release what a context holds and zero it again. A context is used by one
 * thread at a time; different contexts may be used in parallel.
 *
 * Byte forms (fixed: keys and signatures are stored by callers):
 *   S-box           128 bytes, one 4-bit value per byte: rows K8 first ... K1 last, each row's
 *                   16 values in order (K1 substitutes the least significant 4 bits).
 *   numbers         32 bytes, most significant byte first (p, q, a, b, secret keys, r, s).
 *   points          96 bytes: x, y and the number 1 (base point, public keys).
 *   signature       64 bytes: r then s (the standard's vector r || s).
 *   signed digest   the 32 digest bytes read as a number, most significant byte first.
 *   gamma key       32 bytes, eight 32-bit words least significant byte first (the usual
 *                   GOST 28147-89 byte order); synchronisation vector 8 bytes, N1 then N2 in
 *                   the same order.
 *
 * Seeded generator (CrypC_ForceRandom_, version 1): the eight seed words, each written most
 * significant byte first, make a 32-byte seed S. Draw number i (i = 0, 1, 2, ...) is the 32-byte
 * GOST R 34.11-94 digest of S followed by i as an 8-byte number, most significant byte first.
 * CrypC_Gen_SecretKey_ hands out draws in order. A GOST R 34.10-2001 secret key takes the next
 * two draws A and B and is d = (A || B read as a 512-bit number) mod (q - 1) + 1. An unseeded
 * (zeroed) state draws the same sizes from libgcrypt's random generator (GCRY_STRONG_RANDOM)
 * instead.
 */
#ifndef LV_CRYPTOLIB_GOST_GOSTCRYPT_H
#define LV_CRYPTOLIB_GOST_GOSTCRYPT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CRYPC_API __attribute__((visibility("default")))

enum {
    CRYPC_E_ARGUMENT = 1,      /* null pointer, wrong length or size */
    CRYPC_E_STATE = 2,         /* the context is not ready for this call */
    CRYPC_E_UNSUPPORTED = 3,   /* S-box, start vector, curve, mode or version not supported */
    CRYPC_E_LIBRARY = 4,       /* libgcrypt reported a failure */
    CRYPC_E_BAD_SIGNATURE = 5, /* the signature does not verify */
    CRYPC_E_BAD_KEY = 6,       /* key out of range, point not on the curve */
    CRYPC_E_FAULT = 7          /* an unexpected fault inside the library */
};

/* Contexts: fields are private to the library. */
typedef struct CrypC_R34_11_1994_ctx {
    void* md;
    uint32_t ready;
} CrypC_R34_11_1994_ctx;

typedef struct CrypC_G28147_1989_gamma_ctx {
    void* cipher;
    uint32_t n3, n4;
    uint8_t gamma[8];
    uint32_t used;
    uint32_t ready;
} CrypC_G28147_1989_gamma_ctx;

typedef struct CrypC_Random_state {
    uint32_t seeded;
    uint32_t version;
    uint64_t counter;
    uint8_t seed[32];
} CrypC_Random_state;

typedef struct CrypC_LR34_10_2001_ctx {
    CrypC_Random_state* random;
    uint32_t flags;
    uint8_t secret[32];
    uint8_t point[64];
} CrypC_LR34_10_2001_ctx;

/* GOST R 34.11-94. Only the test parameter set is supported: the S-box of
 * CrypC_TestParamSBox and a start vector of 32 zero bytes. init zeroes out; final writes the
 * 32-byte digest to out. */
CRYPC_API int CrypC_R34_11_1994_clear(CrypC_R34_11_1994_ctx* ctx);
CRYPC_API int CrypC_R34_11_1994_init(CrypC_R34_11_1994_ctx* ctx, const uint8_t sbox[128],
                                     const uint8_t start[32], uint8_t out[32]);
CRYPC_API int CrypC_R34_11_1994_update(CrypC_R34_11_1994_ctx* ctx, const void* data, size_t len);
CRYPC_API int CrypC_R34_11_1994_final(CrypC_R34_11_1994_ctx* ctx, uint8_t out[32]);

/* GOST 28147-89 gamma (counter) mode; mode must be 0. Enciphering and deciphering are the same
 * call; consecutive crypt calls continue one gamma. */
CRYPC_API int CrypC_G28147_1989_gamma_init(CrypC_G28147_1989_gamma_ctx* ctx,
                                           const uint8_t sbox[128], const uint8_t sync[8],
                                           const uint8_t key[32], int mode);
CRYPC_API int CrypC_G28147_1989_gamma_crypt(CrypC_G28147_1989_gamma_ctx* ctx, const void* in,
                                            void* out, size_t len);
CRYPC_API int CrypC_G28147_1989_gamma_clear(CrypC_G28147_1989_gamma_ctx* ctx);

/* Generator: version must be 1 (the construction above). Gen_SecretKey writes count 32-byte
 * keys (count >= 1). */
CRYPC_API int CrypC_ForceRandom_(CrypC_Random_state* state, const uint32_t seed[8], int version);
CRYPC_API int CrypC_Gen_SecretKey_(CrypC_Random_state* state, uint8_t* out, int count);

/* GOST R 34.10-2001. set_parms accepts the curve of the test parameter set only (p and q of
 * 32 bytes; the base point as x, y, 1); random supplies the secret keys generated later (the
 * random number of each signature always comes from libgcrypt). The length cell of the get
 * calls holds the buffer's size on entry (at least 32 or 96) and the bytes written on return.
 * set_secret_key takes the number modulo q (only a multiple of q is refused); set_public_key
 * reads 100 bytes: the 96-byte point, which must lie on the curve, and 4 bytes that are
 * ignored. verify returns 0 only for a valid signature. */
CRYPC_API int CrypC_LR34_10_2001_clear(CrypC_LR34_10_2001_ctx* ctx);
CRYPC_API int CrypC_LR34_10_2001_set_parms(CrypC_LR34_10_2001_ctx* ctx, CrypC_Random_state* random,
                                           const uint8_t* p, int p_len, const uint8_t* q, int q_len,
                                           const uint8_t a[32], const uint8_t b[32],
                                           const uint8_t base[96]);
CRYPC_API int CrypC_LR34_10_2001_gen_secret_key(CrypC_LR34_10_2001_ctx* ctx);
CRYPC_API int CrypC_LR34_10_2001_gen_public_key(CrypC_LR34_10_2001_ctx* ctx);
CRYPC_API int CrypC_LR34_10_2001_get_secret_key(CrypC_LR34_10_2001_ctx* ctx, uint8_t* out,
                                                int* len);
CRYPC_API int CrypC_LR34_10_2001_get_public_key(CrypC_LR34_10_2001_ctx* ctx, uint8_t* out,
                                                int* len);
CRYPC_API int CrypC_LR34_10_2001_set_secret_key(CrypC_LR34_10_2001_ctx* ctx, const uint8_t key[32]);
CRYPC_API int CrypC_LR34_10_2001_set_public_key(CrypC_LR34_10_2001_ctx* ctx,
                                                const uint8_t key[100]);
CRYPC_API int CrypC_LR34_10_2001_sign(CrypC_LR34_10_2001_ctx* ctx, const uint8_t digest[32],
                                      uint8_t signature[64]);
CRYPC_API int CrypC_LR34_10_2001_verify(CrypC_LR34_10_2001_ctx* ctx, const uint8_t digest[32],
                                        const uint8_t signature[64]);
CRYPC_API int CrypC_LR34_10_2001_clear_secret_key(CrypC_LR34_10_2001_ctx* ctx);
CRYPC_API int CrypC_LR34_10_2001_clear_public_key(CrypC_LR34_10_2001_ctx* ctx);

/* Parameters of the test sets in the byte forms above. */
CRYPC_API extern const uint8_t CrypC_TestParamSBox[128];
CRYPC_API extern const uint8_t CrypC_TestCurveP[32];
CRYPC_API extern const uint8_t CrypC_TestCurveQ[32];
CRYPC_API extern const uint8_t CrypC_TestCurveA[32];
CRYPC_API extern const uint8_t CrypC_TestCurveB[32];
CRYPC_API extern const uint8_t CrypC_TestCurveBase[96];

#ifdef __cplusplus
}
#endif

#endif
