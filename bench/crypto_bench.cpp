// Crypto speed: Greyfern's exports and the GOST library's gamma beside libgcrypt called
// directly in the same run. Digest and gamma on 1 MiB and 64 MiB; signatures and
// verifications per second; the fixed cost of a call. Greyfern makes its internal keys once
// per loaded library, so an export costs the curve operations its contract requires: GetSign
// one verification and two signatures, VerifySign three verifications, Encrypt two
// verifications and a signature, Decrypt two verifications (compare with BM_Sign_Libgcrypt
// and BM_Verify_Libgcrypt). The binding (TGreyfern) loads the library for every call, as the
// program does: BM_Binding_* show what a document operation costs.

#include <benchmark/benchmark.h>
#include <gcrypt.h>

#include <cstdint>
#include <vector>

#include "cryptolib/gost/gostcrypt.h"
#include "cryptolib/greyfern.h"
#include "cryptolib/routines.h"
#include "exchange/keys/greyfern_binding.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 1,048,576 bytes. The large size, 64 * kMiB, is 67,108,864 bytes.
constexpr std::int64_t kMiB = 1 << 20;
// Passed as raw bytes with length 8 to each direct Greyfern export below.
const Bytes kPassword = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd'};

// One shared input buffer, grown on demand and refilled with the byte pattern i*131+17 (i=0 → 17,
// i=1 → 148, i=2 → 279, which wraps to 23). A smaller request gets the same larger buffer back, so
// callers read only its first size bytes.
const Bytes& data(std::int64_t size) {
    static Bytes buffer;
    if (static_cast<std::int64_t>(buffer.size()) < size) {
        buffer.resize(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<std::uint8_t>(i * 131 + 17);
    }
    return buffer;
}

// Runs a benchmark at 1 MiB and 64 MiB and reports it in milliseconds.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(kMiB)->Arg(64 * kMiB)->Unit(benchmark::kMillisecond);
}

// Greyfern keys made once from kPassword: a 96-byte encryption key, plus a 96-byte secret key with
// its 160-byte public key. Any non-zero return aborts the whole run.
struct GreyfernKeys {
    Bytes cryptKey = Bytes(96), secret = Bytes(96), publicKey = Bytes(160);
    GreyfernKeys() {
        if (GetCryptKey(cryptKey.data(), kPassword.data(), 8) != 0 ||
            GetSignKeys(secret.data(), publicKey.data(), kPassword.data(), 8) != 0)
            std::abort();
    }
};
// Built on first call and reused afterwards, so the key generation is paid only once per process.
const GreyfernKeys& keys() {
    static const GreyfernKeys k;
    return k;
}

// --- digest -------------------------------------------------------------------------------

void BM_Digest_Greyfern(benchmark::State& state) {
    const Bytes& in = data(state.range(0));
    std::uint8_t out[32];
    for (auto _ : state) {
        // The length is cast to int32, which holds both sizes. A non-zero return aborts rather
        // than timing a failed call.
        if (GetHash(out, in.data(), static_cast<std::int32_t>(state.range(0))) != 0) std::abort();
        benchmark::DoNotOptimize(out);
    }
    // Bytes processed let the report show throughput for each input size.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Digest_Greyfern)->Apply(sizes);

void BM_Digest_Libgcrypt(benchmark::State& state) {
    const Bytes& in = data(state.range(0));
    std::uint8_t out[32];
    for (auto _ : state) {
        // libgcrypt's GOST R 34.11-94 digest of the same buffer into a 32-byte result, for
        // comparison with GetHash.
        gcry_md_hash_buffer(GCRY_MD_GOSTR3411_94, out, in.data(),
                            static_cast<std::size_t>(state.range(0)));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Digest_Libgcrypt)->Apply(sizes);

// --- gamma --------------------------------------------------------------------------------

void BM_Gamma_Gostcrypt(benchmark::State& state) {
    const Bytes& in = data(state.range(0));
    Bytes out(static_cast<std::size_t>(state.range(0)));
    const std::uint8_t key[32] = {1, 2, 3}, sync[8] = {};
    for (auto _ : state) {
        // A fresh context on every iteration, so the time covers initialisation with the test
        // S-box and clearing as well as the gamma itself.
        CrypC_G28147_1989_gamma_ctx ctx{};
        if (CrypC_G28147_1989_gamma_init(&ctx, CrypC_TestParamSBox, sync, key, 0) != 0 ||
            CrypC_G28147_1989_gamma_crypt(&ctx, in.data(), out.data(),
                                          static_cast<std::size_t>(state.range(0))) != 0)
            std::abort();
        CrypC_G28147_1989_gamma_clear(&ctx);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Gamma_Gostcrypt)->Apply(sizes);

// libgcrypt's own counter mode on GOST 28147-89 (a plain big-endian counter, not the GOST
// gamma, but the same cipher work per byte) and its ECB, the bound for any counter mode.
void libgcryptCipher(benchmark::State& state, int mode) {
    const Bytes& in = data(state.range(0));
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    Bytes out(size);
    const std::uint8_t key[32] = {1, 2, 3}, iv[8] = {};
    for (auto _ : state) {
        // The handle is opened, keyed and closed inside the loop, so setup is timed as it is for
        // the gostcrypt context above.
        gcry_cipher_hd_t hd = nullptr;
        if (gcry_cipher_open(&hd, GCRY_CIPHER_GOST28147, mode, 0) != 0 ||
            gcry_cipher_setkey(hd, key, 32) != 0)
            std::abort();
        // Only counter mode takes a starting counter. ECB uses the key alone.
        if (mode == GCRY_CIPHER_MODE_CTR) gcry_cipher_setctr(hd, iv, 8);
        if (gcry_cipher_encrypt(hd, out.data(), size, in.data(), size) != 0) std::abort();
        gcry_cipher_close(hd);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
void BM_Gamma_LibgcryptCtr(benchmark::State& state) {
    libgcryptCipher(state, GCRY_CIPHER_MODE_CTR);
}
BENCHMARK(BM_Gamma_LibgcryptCtr)->Apply(sizes);
void BM_Gamma_LibgcryptEcb(benchmark::State& state) {
    libgcryptCipher(state, GCRY_CIPHER_MODE_ECB);
}
BENCHMARK(BM_Gamma_LibgcryptEcb)->Apply(sizes);

// Whole Encrypt/Decrypt calls: gamma, two digests of the data, the internal keys.
void BM_Encrypt_Greyfern(benchmark::State& state) {
    const Bytes& in = data(state.range(0));
    // The 64 bytes beyond the input match the extra room given to the cipher buffer in
    // BM_Decrypt_Greyfern and to the 65-byte output in BM_Overhead_Encrypt1Byte.
    Bytes out(static_cast<std::size_t>(state.range(0)) + 64);
    for (auto _ : state) {
        if (Encrypt(keys().cryptKey.data(), in.data(), out.data(),
                    static_cast<std::int32_t>(state.range(0)), kPassword.data(), 8) != 0)
            std::abort();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Encrypt_Greyfern)->Apply(sizes);

void BM_Decrypt_Greyfern(benchmark::State& state) {
    const Bytes& in = data(state.range(0));
    const std::int32_t len = static_cast<std::int32_t>(state.range(0));
    // cipher is produced once before timing. work receives a fresh copy on every iteration and is
    // what Decrypt gets, so each run sees the same input whatever Decrypt does to its buffer.
    Bytes cipher(static_cast<std::size_t>(len) + 64), work, plain(static_cast<std::size_t>(len));
    if (Encrypt(keys().cryptKey.data(), in.data(), cipher.data(), len, kPassword.data(), 8) != 0)
        std::abort();
    for (auto _ : state) {
        // The copy itself is kept out of the timing.
        state.PauseTiming();
        work = cipher;
        state.ResumeTiming();
        if (Decrypt(keys().cryptKey.data(), work.data(), plain.data(), len, kPassword.data(), 8) !=
            0)
            std::abort();
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Decrypt_Greyfern)->Apply(sizes);

// --- signatures ---------------------------------------------------------------------------

constexpr std::int32_t kSignedSize = 1024;

void BM_Sign_Greyfern(benchmark::State& state) {
    // Every signature covers the same 1,024-byte message. 128 bytes are set aside for the output.
    const Bytes& in = data(kSignedSize);
    Bytes out(128);
    for (auto _ : state) {
        if (GetSign(keys().secret.data(), out.data(), in.data(), kSignedSize, kPassword.data(),
                    8) != 0)
            std::abort();
    }
    // The iteration count as a rate, so the report shows signatures per second.
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sign_Greyfern)->Unit(benchmark::kMicrosecond);

void BM_Verify_Greyfern(benchmark::State& state) {
    const Bytes& in = data(kSignedSize);
    Bytes signature(128);
    // A signature is made once before timing, so the loop times only VerifySign.
    if (GetSign(keys().secret.data(), signature.data(), in.data(), kSignedSize, kPassword.data(),
                8) != 0)
        std::abort();
    for (auto _ : state) {
        if (VerifySign(keys().publicKey.data(), signature.data(), in.data(), kSignedSize,
                       kPassword.data(), 8) != 0)
            std::abort();
    }
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Verify_Greyfern)->Unit(benchmark::kMicrosecond);

// The same work done directly: digest of the data, then gcry_pk_sign / gcry_pk_verify.
struct LibgcryptKeys {
    // Both halves are extracted from the generated pair and kept for the whole run through
    // libgcryptKeys().
    gcry_sexp_t secret = nullptr, publicKey = nullptr;
    LibgcryptKeys() {
        gcry_sexp_t params = nullptr, pair = nullptr;
        // Generates an ECC key pair on the GOST2001-test curve. The private and public parts are
        // then taken out as separate S-expressions, and the pair and the parameters are released.
        if (gcry_sexp_build(&params, nullptr, "(genkey(ecc(curve GOST2001-test)))") != 0 ||
            gcry_pk_genkey(&pair, params) != 0)
            std::abort();
        secret = gcry_sexp_find_token(pair, "private-key", 0);
        publicKey = gcry_sexp_find_token(pair, "public-key", 0);
        gcry_sexp_release(pair);
        gcry_sexp_release(params);
    }
};
const LibgcryptKeys& libgcryptKeys() {
    static const LibgcryptKeys k;
    return k;
}

// Hashes the first kSignedSize bytes with GOST R 34.11-94 and wraps the 32-byte digest as a data
// S-expression with the gost flag, the form gcry_pk_sign and gcry_pk_verify accept. The caller
// releases the result.
gcry_sexp_t digestData(const Bytes& in) {
    std::uint8_t digest[32];
    gcry_md_hash_buffer(GCRY_MD_GOSTR3411_94, digest, in.data(), kSignedSize);
    gcry_sexp_t s = nullptr;
    if (gcry_sexp_build(&s, nullptr, "(data(flags gost)(value %b))", 32, digest) != 0) std::abort();
    return s;
}

void BM_Sign_Libgcrypt(benchmark::State& state) {
    const Bytes& in = data(kSignedSize);
    const LibgcryptKeys& k = libgcryptKeys();
    for (auto _ : state) {
        // Each iteration pays for the digest as well as the signature, and frees both
        // S-expressions before the next one.
        gcry_sexp_t d = digestData(in), sig = nullptr;
        if (gcry_pk_sign(&sig, d, k.secret) != 0) std::abort();
        gcry_sexp_release(sig);
        gcry_sexp_release(d);
    }
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Sign_Libgcrypt)->Unit(benchmark::kMicrosecond);

void BM_Verify_Libgcrypt(benchmark::State& state) {
    const Bytes& in = data(kSignedSize);
    const LibgcryptKeys& k = libgcryptKeys();
    // The signature is made once before the loop. It and its digest are released only after the
    // loop.
    gcry_sexp_t d = digestData(in), sig = nullptr;
    if (gcry_pk_sign(&sig, d, k.secret) != 0) std::abort();
    for (auto _ : state) {
        // A fresh digest on every iteration, as in BM_Sign_Libgcrypt, so both sides of the
        // comparison include the hashing.
        gcry_sexp_t d2 = digestData(in);
        if (gcry_pk_verify(sig, d2, k.publicKey) != 0) std::abort();
        gcry_sexp_release(d2);
    }
    gcry_sexp_release(sig);
    gcry_sexp_release(d);
    state.counters["per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Verify_Libgcrypt)->Unit(benchmark::kMicrosecond);

// --- per-call cost ------------------------------------------------------------------------

// What every call except GetHash pays before touching its data.
void BM_Overhead_InternalKeys(benchmark::State& state) {
    // A fixed seed, so every iteration derives the same internal key and the same key pair.
    const lv::greyfern::Seed seed{{1, 2, 3, 4, 5}};
    std::uint8_t w[32], s[32], p[96];
    for (auto _ : state) {
        if (lv::greyfern::makeInternalKey(seed, w) != 0 ||
            lv::greyfern::makeInternalKeyPair(seed, s, p) != 0)
            std::abort();
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_Overhead_InternalKeys)->Unit(benchmark::kMicrosecond);

void BM_Overhead_GetHash1Byte(benchmark::State& state) {
    // A one-byte input, so the time measured is the call's fixed cost rather than hashing work.
    std::uint8_t in = 1, out[32];
    for (auto _ : state) {
        if (GetHash(out, &in, 1) != 0) std::abort();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Overhead_GetHash1Byte)->Unit(benchmark::kMicrosecond);

void BM_Overhead_Encrypt1Byte(benchmark::State& state) {
    // One byte of data plus the same 64 extra bytes given to Encrypt in BM_Encrypt_Greyfern.
    std::uint8_t in = 1, out[65];
    for (auto _ : state) {
        if (Encrypt(keys().cryptKey.data(), &in, out, 1, kPassword.data(), 8) != 0) std::abort();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Overhead_Encrypt1Byte)->Unit(benchmark::kMicrosecond);

void BM_Overhead_GetCryptKey(benchmark::State& state) {
    std::uint8_t out[96];
    for (auto _ : state) {
        // Times key generation alone, which keys() otherwise does only once.
        if (GetCryptKey(out, kPassword.data(), 8) != 0) std::abort();
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Overhead_GetCryptKey)->Unit(benchmark::kMicrosecond);

void BM_Overhead_GetSignKeys(benchmark::State& state) {
    std::uint8_t secret[96], publicKey[160];
    for (auto _ : state) {
        if (GetSignKeys(secret, publicKey, kPassword.data(), 8) != 0) std::abort();
        benchmark::DoNotOptimize(publicKey);
    }
}
BENCHMARK(BM_Overhead_GetSignKeys)->Unit(benchmark::kMicrosecond);

// --- through the binding ------------------------------------------------------------------

using lv::exchange::TGreyfern;

// A program folder with both libraries, and keys made through the binding.
struct BindingSetup {
    // Temporary program folder. The two libraries are copied in before SetProgramFolder and the
    // key calls, which load them from this folder.
    lv::TempDir dir;
    std::string cryptKey, secret, publicKey;
    BindingSetup() {
        lv::copyFile(lv::test::greyfernLibraryPath(), dir / lv::exchange::kGreyfernLibrary);
        lv::copyFile(lv::test::gostcryptLibraryPath(), dir / lv::exchange::kVendorLibrary);
        TGreyfern::SetProgramFolder(dir.path());
        // Keys are made through the binding with an empty password string. Each Binding benchmark
        // passes the same empty string.
        if (TGreyfern::GetCryptKey(cryptKey, "") != 0 ||
            TGreyfern::GetSignatureKeys(secret, publicKey, "") != 0)
            std::abort();
    }
};
const BindingSetup& binding() {
    static const BindingSetup b;
    return b;
}
// Copies the first size bytes of the shared buffer into a string, e.g. size 1024 gives a
// 1,024-character string.
std::string text(std::int64_t size) {
    const Bytes& in = data(size);
    return std::string(in.begin(), in.begin() + size);
}
// Binding calls run at 1,024 bytes and 1 MiB and are reported in microseconds.
void bindingSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1024)->Arg(kMiB)->Unit(benchmark::kMicrosecond);
}

void BM_Binding_Sign(benchmark::State& state) {
    const BindingSetup& b = binding();
    const std::string in = text(state.range(0));
    std::string sign;
    for (auto _ : state)
        if (TGreyfern::GetSignature(b.secret, sign, "", in) != 0) std::abort();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Binding_Sign)->Apply(bindingSizes);

void BM_Binding_Verify(benchmark::State& state) {
    const BindingSetup& b = binding();
    const std::string in = text(state.range(0));
    std::string sign;
    // The signature is made once outside the loop, so only VerifySignature is timed.
    if (TGreyfern::GetSignature(b.secret, sign, "", in) != 0) std::abort();
    for (auto _ : state)
        if (TGreyfern::VerifySignature(b.publicKey, sign, "", in) != 0) std::abort();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Binding_Verify)->Apply(bindingSizes);

void BM_Binding_Encrypt(benchmark::State& state) {
    const BindingSetup& b = binding();
    const std::string in = text(state.range(0));
    std::string cipher;
    for (auto _ : state)
        if (TGreyfern::Encrypt(b.cryptKey, in, "", cipher) != 0) std::abort();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Binding_Encrypt)->Apply(bindingSizes);

void BM_Binding_Decrypt(benchmark::State& state) {
    const BindingSetup& b = binding();
    const std::string in = text(state.range(0));
    std::string cipher, plain;
    // The cipher text is made once before timing, so the loop times Decrypt alone.
    if (TGreyfern::Encrypt(b.cryptKey, in, "", cipher) != 0) std::abort();
    for (auto _ : state)
        if (TGreyfern::Decrypt(b.cryptKey, cipher, "", plain) != 0) std::abort();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Binding_Decrypt)->Apply(bindingSizes);

}  // namespace

int main(int argc, char** argv) {
    // gcry_check_version has to run before any other libgcrypt call. A null return means the
    // loaded library is older than the header, and the run stops with status 1.
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return 1;
    // Warnings are silenced and 32,768 bytes of secure memory are set up, allowed to grow in
    // 32,768-byte steps. Initialisation is then marked finished, all before any benchmark touches
    // libgcrypt.
    gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
    gcry_control(GCRYCTL_INIT_SECMEM, 32768, 0);
    gcry_control(GCRYCTL_AUTO_EXPAND_SECMEM, 32768);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    benchmark::Initialize(&argc, argv);
    // Any command-line argument the benchmark library does not recognise ends the run with status
    // 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
