/* Greyfern: GOST hashing, key generation, signing, signature checks, encryption and decryption
 * for the LV program, as a shared library with plain C exports. It keeps no state between
 * calls: keys, signatures and data pass in caller-owned buffers of fixed sizes, and every call
 * returns 0 on success or a negative code that names the failing step (the step's code minus
 * the absolute code of the routine or GOST library call that failed inside it).
 *
 * The exports keep the argument orders, sizes and codes of the library's Windows form, whose
 * decorated names are given beside each one (for log texts). The raw key-pair export, named
 * "__GetSignKeys@8" there, is "_GetSignKeys" here.
 *
 * Sizes (bytes): digest 32; CryptKeyBlob 96; SignSecretBlob 96; SignPublicBlob 160;
 * SignatureBlob 128; raw secret key 32; raw public key 96; CipherBlock = data length + 64.
 * Passwords are byte strings with their length; length 0 means no password.
 *
 * After its length checks every call checks its pointers: a null pointer ends the call with
 * its fault code (the code a fault inside the call gives). A password of length 0 may be null.
 *
 * Blobs (each is its first portion followed by a 64-byte signature of it made with the library's
 * internal key, so that damaged blobs and blobs of a build with other internal keys are
 * refused):
 *   CryptKeyBlob    0..31 data key K under the password wrap and the internal gamma
 *   SignSecretBlob  0..31 secret signing key s, wrapped the same way
 *   SignPublicBlob  0..95 public key Q, wrapped the same way
 *   SignatureBlob   0..63 GOST R 34.10-2001 signature under the internal gamma (no password)
 *   CipherBlock     0..Len-1 data under K's gamma, Len..Len+63 the internal signature of it;
 *                   then, from byte Len+62 down to 0, each byte XORed with its successor.
 */
#ifndef LV_CRYPTOLIB_GREYFERN_H
#define LV_CRYPTOLIB_GREYFERN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define GREYFERN_API __attribute__((visibility("default")))

/* Export names for dlsym, and the Windows names used in log texts. */
#define GREYFERN_GET_HASH "GetHash"           /* "_GetHash@12" */
#define GREYFERN_GET_CRYPT_KEY "GetCryptKey"  /* "_GetCryptKey@12" */
#define GREYFERN_RAW_SIGN_KEYS "_GetSignKeys" /* "__GetSignKeys@8" */
#define GREYFERN_GET_SIGN_KEYS "GetSignKeys"  /* "_GetSignKeys@16" */
#define GREYFERN_GET_SIGN "GetSign"           /* "_GetSign@24" */
#define GREYFERN_VERIFY_SIGN "VerifySign"     /* "_VerifySign@24" */
#define GREYFERN_ENCRYPT "Encrypt"            /* "_Encrypt@24" */
#define GREYFERN_DECRYPT "Decrypt"            /* "_Decrypt@24" */

/* Out (32) = GOST R 34.11-94 digest of Data[0..Len-1]. Out is zeroed first. Len <= 0: -18;
 * digest steps -18, -34, -50, -66, -82; fault -17. */
typedef int32_t (*GreyfernGetHashFn)(uint8_t* out, const uint8_t* data, int32_t len);
GREYFERN_API int32_t GetHash(uint8_t* out, const uint8_t* data, int32_t len);

/* Out (96) = a new CryptKeyBlob. Steps -1100000 ... -1800000; fault -1000000. */
typedef int32_t (*GreyfernGetCryptKeyFn)(uint8_t* out, const uint8_t* password,
                                         int32_t passwordLen);
GREYFERN_API int32_t GetCryptKey(uint8_t* out, const uint8_t* password, int32_t passwordLen);

/* A fresh raw GOST R 34.10-2001 key pair: SecretOut (32), PublicOut (96). Steps -1058 ...
 * -1170; fault -1058. */
typedef int32_t (*GreyfernRawSignKeysFn)(uint8_t* secretOut, uint8_t* publicOut);
GREYFERN_API int32_t GreyfernRawSignKeys(uint8_t* secretOut,
                                         uint8_t* publicOut) __asm__(GREYFERN_RAW_SIGN_KEYS);

/* SecretOut (96) = SignSecretBlob, PublicOut (160) = SignPublicBlob of one fresh pair. Steps
 * -2000000 ... -3000000; fault -1900000. */
typedef int32_t (*GreyfernGetSignKeysFn)(uint8_t* secretOut, uint8_t* publicOut,
                                         const uint8_t* password, int32_t passwordLen);
GREYFERN_API int32_t GetSignKeys(uint8_t* secretOut, uint8_t* publicOut, const uint8_t* password,
                                 int32_t passwordLen);

/* SignOut (128) = SignatureBlob over Data made with SecretBlob (96). Steps -3200000 ...
 * -4100000; fault -3200000. */
typedef int32_t (*GreyfernGetSignFn)(const uint8_t* secretBlob, uint8_t* signOut,
                                     const uint8_t* data, int32_t len, const uint8_t* password,
                                     int32_t passwordLen);
GREYFERN_API int32_t GetSign(const uint8_t* secretBlob, uint8_t* signOut, const uint8_t* data,
                             int32_t len, const uint8_t* password, int32_t passwordLen);

/* 0 when SignBlob (128) is a valid signature of Data under PublicBlob (160). An empty password
 * is refused (-6600000). Steps -6500000 ... -7300000; fault -6400000. */
typedef int32_t (*GreyfernVerifySignFn)(const uint8_t* publicBlob, const uint8_t* signBlob,
                                        const uint8_t* data, int32_t len, const uint8_t* password,
                                        int32_t passwordLen);
GREYFERN_API int32_t VerifySign(const uint8_t* publicBlob, const uint8_t* signBlob,
                                const uint8_t* data, int32_t len, const uint8_t* password,
                                int32_t passwordLen);

/* Out (Len + 64) = CipherBlock of Plain under KeyBlob (96). Steps -4400000 ... -5300000;
 * fault -4300000. */
typedef int32_t (*GreyfernEncryptFn)(const uint8_t* keyBlob, const uint8_t* plain, uint8_t* out,
                                     int32_t len, const uint8_t* password, int32_t passwordLen);
GREYFERN_API int32_t Encrypt(const uint8_t* keyBlob, const uint8_t* plain, uint8_t* out,
                             int32_t len, const uint8_t* password, int32_t passwordLen);

/* PlainOut (Len) = the plain bytes of Cipher (Len + 64), which is changed in place. A wrong
 * password is not detected here: it gives wrong bytes and 0. Steps -5500000 ... -6300000;
 * fault -5400000. */
typedef int32_t (*GreyfernDecryptFn)(const uint8_t* keyBlob, uint8_t* cipher, uint8_t* plainOut,
                                     int32_t len, const uint8_t* password, int32_t passwordLen);
GREYFERN_API int32_t Decrypt(const uint8_t* keyBlob, uint8_t* cipher, uint8_t* plainOut,
                             int32_t len, const uint8_t* password, int32_t passwordLen);

#ifdef __cplusplus
}
#endif

#endif
