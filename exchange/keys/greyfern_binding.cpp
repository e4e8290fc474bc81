/*
 * Binds the exchange to the external crypto library. Every operation checks that both libraries
 * sit beside the program, converts the password to Cp1251 bytes, validates lengths, and calls one
 * export through callExport, which loads and unloads the library around each call. The shared
 * Place holds the program folder and the fallback log folder under a mutex, and SetProgramFolder
 * steers where libraries and the log are looked for. Results are ints, negative on failure;
 * guarded clears outputs on failure and turns lv::Error into kException. Each failing site writes
 * a Cp1251 log line tagged with its site identifier. Encrypt wraps the data in a frame with a
 * random prefix and a digest, which Decrypt checks and strips.
 */
#include "exchange/keys/greyfern_binding.h"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <random>

#include "cryptolib/greyfern.h"
#include "platform/base/codepage.h"
#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/shared_library.h"

namespace lv::exchange {

namespace code = greyfern_code;

namespace {

// One instance is shared by all threads, and mutex guards both folders.
struct Place {
    std::mutex mutex;
    std::filesystem::path programDir;
    std::filesystem::path fallbackLogDir;
};

// A function-local static is built on first use, so no set-up is needed before the first call.
Place& place() {
    static Place p;
    return p;
}

// Identifiers of the failing sites in the log.
constexpr const char* kSiteLibraryCheck = "{3F1B6C2E-8A47-4D09-B5E3-71C2A9D04E18}";
constexpr const char* kSitePassword = "{A52C7E90-1D3B-4F6A-8C21-E09B7D354A62}";
constexpr const char* kSiteCall = "{6D0E93B4-C7A1-4852-9F3E-2B84D1A07C55}";
constexpr const char* kSiteLength = "{B81F4A27-5E6C-4D93-A0B8-3C29E7F15D04}";
constexpr const char* kSiteFrame = "{0C7D52E9-F3A8-4B16-9D2C-84E1B6A3079F}";
constexpr const char* kSiteHex = "{E4A90B3D-6F25-4C78-B1D0-5A3E82C9F167}";
constexpr const char* kSiteDiscovery = "{97B3E1C6-2D48-4A5F-8E09-C6F7A1B2D384}";
constexpr const char* kSiteException = "{2E85C0A1-B9D7-4F34-A6C2-0D19E5B7F843}";

using Buffer = std::vector<std::uint8_t>;

// Writes through a volatile pointer so the optimiser cannot drop the zeroing stores as dead.
void wipeBuffer(Buffer& b) {
    volatile std::uint8_t* p = b.data();
    for (std::size_t i = 0; i < b.size(); ++i) p[i] = 0;
}

// Password bytes, wiped when the method ends.
struct PasswordBytes {
    Buffer bytes;
    // len is what the exports take as the password length.
    std::int32_t len = 0;
    ~PasswordBytes() { wipeBuffer(bytes); }
};

// Copies at most size bytes and pads with zeros, so a longer string is cut to the blob size and a
// shorter one is zero-filled.
Buffer toBuffer(const std::string& s, std::size_t size) {
    Buffer b(size, 0);
    std::memcpy(b.data(), s.data(), std::min(size, s.size()));
    return b;
}

std::string toString(const Buffer& b, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(b.data()), size);
}

bool isFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Loads the crypto library, looks up one export, calls it and unloads the library again (also
// when the lookup or the call failed). 'call' receives the export's address.
template <class Fn, class Call>
int callExport(const std::filesystem::path& dllPath, const char* symbol, const char* logName,
               Call call) {
    int rc = 0;
    {
        SharedLibrary lib = SharedLibrary::open(dllPath);
        // A library that does not open gives kLoad at once, with no log line.
        if (!lib.isOpen()) return code::kLoad;
        auto fn = reinterpret_cast<Fn>(lib.symbol(symbol));
        // The library object goes out of scope at the end of the block, so it is unloaded before
        // any error is logged.
        rc = fn == nullptr ? code::kLookup : call(fn);
    }
    if (rc < 0)
        TGreyfern::LogError(std::string(logName) + " Result= " + std::to_string(rc), kSiteCall);
    return rc;
}

int libraryCheck(std::filesystem::path& dllPath) {
    // A zero or negative mask fails, so both libraries must be present.
    if (TGreyfern::CheckLibraryAvailable(dllPath) <= 0) {
        TGreyfern::LogError(" Check Library Available Negative ", kSiteLibraryCheck);
        return code::kLibraryCheck;
    }
    return 0;
}

int passwordStep(const std::string& password, PasswordBytes& out) {
    if (TGreyfern::PasswordToArray(password, out.bytes, out.len) < 0) {
        TGreyfern::LogError(" Password To Array Negative Result ", kSitePassword);
        return code::kPassword;
    }
    return 0;
}

int lengthError(int rc, const char* text) {
    TGreyfern::LogError(text, kSiteLength);
    return rc;
}

// The first steps of Encrypt and Decrypt: the libraries, the password, the data, the key.
int cipherPrologue(std::filesystem::path& dll, const std::string& password, PasswordBytes& pw,
                   const std::string& data, const std::string& cryptKey) {
    if (const int rc = libraryCheck(dll)) return rc;
    if (const int rc = passwordStep(password, pw)) return rc;
    // Data is checked before the key, so an empty block with a short key reports the empty data.
    if (data.empty()) return lengthError(code::kDataEmpty, "Length Data < 1.");
    if (cryptKey.size() < 96)
        return lengthError(code::kCryptKeyLength, " Length CryptKey Invalid ");
    return 0;
}

// Runs a method body: a failure (lv::Error) is logged and gives kException with the outputs
// emptied; a fault of the program leaves as it is, its outputs emptied all the same.
template <class Body>
int guarded(std::initializer_list<std::string*> outputs, Body body) {
    // Outputs are cleared before the body runs, so on every failure path the caller sees them
    // empty rather than holding an earlier result.
    for (std::string* o : outputs) o->clear();
    try {
        const int rc = body();
        // A body may have filled an output before a later step failed, and the second clear
        // removes it.
        if (rc < 0)
            for (std::string* o : outputs) o->clear();
        return rc;
    } catch (const Error& e) {
        for (std::string* o : outputs) o->clear();
        TGreyfern::LogError(e.what(), kSiteException);
    } catch (...) {
        for (std::string* o : outputs) o->clear();
        // Anything other than lv::Error is not converted; it propagates after the outputs are
        // cleared.
        throw;
    }
    return code::kException;
}

std::int32_t len32(std::size_t n) {
    return static_cast<std::int32_t>(n);
}

// n (0..31) and the first n of 32 upper-case hex digits of a fresh random identifier.
std::string framePrefix() {
    // One generator per thread, seeded once, so concurrent Encrypt calls share no generator state.
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> nDist(0, 31), digit(0, 15);
    const int n = nDist(generator);
    // The first byte holds n as a raw value, which Decrypt reads back to find where the data
    // begins. For n 3 the prefix is a byte of value 3 followed by three hex digits.
    std::string prefix(1, static_cast<char>(n));
    for (int i = 0; i < n; ++i) prefix += "0123456789ABCDEF"[digit(generator)];
    return prefix;
}

}  // namespace

void TGreyfern::SetProgramFolder(const std::filesystem::path& programDir) {
    std::lock_guard lock(place().mutex);
    place().programDir = programDir;
}

void TGreyfern::SetFallbackLogFolder(const std::filesystem::path& logDir) {
    std::lock_guard lock(place().mutex);
    place().fallbackLogDir = logDir;
}

std::filesystem::path TGreyfern::GetModulePath() {
    std::lock_guard lock(place().mutex);
    // An unset folder falls back to the running program's folder.
    return place().programDir.empty() ? lv::programDir() : place().programDir;
}

int TGreyfern::FindVendorLibrary(std::filesystem::path& path) {
    path.clear();
    const auto beside = GetModulePath() / kVendorLibrary;
    // A relative folder is never accepted, so a library is found only at an absolute path.
    if (beside.is_absolute() && isFile(beside)) {
        path = beside;
        return kVendorBesideProgram;
    }
    LogError(std::string("Not Found ") + kVendorLibrary, kSiteDiscovery);
    return 0;
}

int TGreyfern::FindGreyfernDll(std::filesystem::path& path) {
    path.clear();
    const auto beside = GetModulePath() / kGreyfernLibrary;
    if (beside.is_absolute() && isFile(beside)) {
        path = beside;
        return kGreyfernBesideProgram;
    }
    LogError(std::string(kGreyfernLibrary) + " Not Found ", kSiteDiscovery);
    return 0;
}

// Returns both bits ORed together when both libraries are present, -16 when neither is, and the
// negated bit of the one found when only one is. dllPath stays empty unless both libraries are
// present.
int TGreyfern::CheckLibraryAvailable(std::filesystem::path& dllPath) {
    dllPath.clear();
    try {
        std::filesystem::path vendor;
        const int bits = FindVendorLibrary(vendor) | FindGreyfernDll(dllPath);
        if (bits == 0) {
            LogError("Redistribute DLLs Is Not Found ", kSiteDiscovery);
            return -16;
        }
        if (bits != (kVendorBesideProgram | kGreyfernBesideProgram)) {
            LogError("One Of DLLs Is Not Found", kSiteDiscovery);
            dllPath.clear();
            return -bits;
        }
        return bits;
    } catch (const Error& e) {
        LogError(e.what(), kSiteException);
        dllPath.clear();
        return -16;
    }
}

std::filesystem::path TGreyfern::LogFile() {
    const std::string name = "Greyfern" + Date::today().toCompact() + ".log";
    const auto programDir = GetModulePath();
    // GetModulePath takes the mutex itself, so it is called before the lock here. A program folder
    // that cannot be written sends the log to the fallback folder.
    if (!programDir.empty() && access(programDir.c_str(), W_OK) == 0) return programDir / name;
    std::lock_guard lock(place().mutex);
    // With neither folder usable the path is empty, and WriteLog writes nothing.
    if (place().fallbackLogDir.empty()) return {};
    return place().fallbackLogDir / name;
}

void TGreyfern::WriteLog(std::string_view text) {
    try {
        const auto file = LogFile();
        if (file.empty()) return;
        std::ofstream out(file, std::ios::binary | std::ios::app);
        // Each call appends one line in Cp1251 with a CRLF ending.
        out << fromUtf8(DateTime::now().format() + '|' + std::string(text), CodePage::Cp1251)
            << "\r\n";
    } catch (const Error&) {
        // A log that cannot be written must not stop the crypto call.
    }
}

void TGreyfern::LogError(std::string_view msg, std::string_view id) {
    WriteLog(std::string(msg) + " GUID:" + std::string(id));
}

int TGreyfern::HexToBytes(std::string_view hex, std::string& bytes) {
    bytes.clear();
    try {
        // At most one trailing '\n' and then one '\r' are dropped, so a line read from a file with
        // CRLF still converts.
        if (hex.ends_with('\n')) hex.remove_suffix(1);
        if (hex.ends_with('\r')) hex.remove_suffix(1);
        int flags = 0;
        // The flags add up: too short is 1, odd length 2, a non-hex character 4. For example "0G1"
        // gives 2|4 and returns -6.
        if (hex.size() < 2) flags |= 1;
        if (hex.size() % 2 != 0) flags |= 2;
        auto value = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        for (char c : hex) {
            if (value(c) < 0) {
                flags |= 4;
                // One bad character is enough, so the scan stops there.
                break;
            }
        }
        if (flags != 0) {
            LogError("Invalid Hex Sting Data ", kSiteHex);
            return -flags;
        }
        bytes.reserve(hex.size() / 2);
        // Every digit was checked above, so value never returns -1 here. "Af" gives 10*16+15 =
        // 175.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
        return 0;
    } catch (const Error& e) {
        bytes.clear();
        LogError(e.what(), kSiteException);
        return code::kException;
    }
}

int TGreyfern::PasswordToArray(const std::string& password, std::vector<std::uint8_t>& bytes,
                               std::int32_t& len) {
    try {
        // An empty password means the fixed program password. The text is converted from UTF-8 to
        // Cp1251 so the library receives the single-byte form.
        const std::string single =
            fromUtf8(password.empty() ? std::string(kProgramPassword) : password, CodePage::Cp1251);
        bytes.assign(single.begin(), single.end());
        len = len32(bytes.size());
        return 0;
    } catch (const Error& e) {
        LogError(e.what(), kSiteException);
        return code::kException;
    }
}

int TGreyfern::GetHash(const std::string& data, std::string& hash) {
    return guarded({&hash}, [&] {
        std::filesystem::path dll;
        if (const int rc = libraryCheck(dll)) return rc;
        if (data.empty()) return lengthError(code::kDataEmpty, "Length Data < 1.");
        const Buffer in = toBuffer(data, data.size());
        // The digest is a 32-byte block, the size Decrypt strips from a frame's end.
        Buffer out(32, 0);
        const int rc = callExport<GreyfernGetHashFn>(
            dll, GREYFERN_GET_HASH, "_GetHash@12",
            [&](GreyfernGetHashFn fn) { return fn(out.data(), in.data(), len32(in.size())); });
        if (rc < 0) return rc;
        hash = toString(out, 32);
        return 0;
    });
}

int TGreyfern::GetCryptKey(std::string& cryptKey, const std::string& password) {
    return guarded({&cryptKey}, [&] {
        std::filesystem::path dll;
        if (const int rc = libraryCheck(dll)) return rc;
        PasswordBytes pw;
        if (const int rc = passwordStep(password, pw)) return rc;
        // The encryption key blob is 96 bytes, the minimum cipherPrologue demands.
        Buffer out(96, 0);
        const int rc = callExport<GreyfernGetCryptKeyFn>(
            dll, GREYFERN_GET_CRYPT_KEY, "_GetCryptKey@12",
            [&](GreyfernGetCryptKeyFn fn) { return fn(out.data(), pw.bytes.data(), pw.len); });
        if (rc < 0) return rc;
        cryptKey = toString(out, 96);
        return 0;
    });
}

int TGreyfern::GetSignatureKeys(std::string& secretKey, std::string& publicKey,
                                const std::string& password) {
    return guarded({&secretKey, &publicKey}, [&] {
        std::filesystem::path dll;
        if (const int rc = libraryCheck(dll)) return rc;
        PasswordBytes pw;
        if (const int rc = passwordStep(password, pw)) return rc;
        // The sizes are 96 bytes for the secret key and 160 for the public key, the lengths
        // GetSignature and VerifySignature require.
        Buffer secret(96, 0), pub(160, 0);
        const int rc = callExport<GreyfernGetSignKeysFn>(
            dll, GREYFERN_GET_SIGN_KEYS, "_GetSignKeys@16", [&](GreyfernGetSignKeysFn fn) {
                return fn(secret.data(), pub.data(), pw.bytes.data(), pw.len);
            });
        // The secret buffer is wiped both on failure and after copying; the copy in secretKey is
        // the caller's to wipe.
        if (rc < 0) {
            wipeBuffer(secret);
            return rc;
        }
        secretKey = toString(secret, 96);
        publicKey = toString(pub, 160);
        wipeBuffer(secret);
        return 0;
    });
}

int TGreyfern::GetSignature(const std::string& signKey, std::string& sign,
                            const std::string& password, const std::string& data) {
    return guarded({&sign}, [&] {
        std::filesystem::path dll;
        if (const int rc = libraryCheck(dll)) return rc;
        PasswordBytes pw;
        if (const int rc = passwordStep(password, pw)) return rc;
        // Only the first 96 bytes of a longer key are passed to the library.
        if (signKey.size() < 96)
            return lengthError(code::kSignKeyLength, "Length Signature Key < 96.");
        if (data.empty()) return lengthError(code::kDataEmpty, "Length Data < 1.");
        Buffer key = toBuffer(signKey, 96);
        const Buffer in = toBuffer(data, data.size());
        Buffer out(128, 0);
        const int rc = callExport<GreyfernGetSignFn>(
            dll, GREYFERN_GET_SIGN, "_GetSign@24", [&](GreyfernGetSignFn fn) {
                return fn(key.data(), out.data(), in.data(), len32(in.size()), pw.bytes.data(),
                          pw.len);
            });
        // The key copy is wiped before the result is tested, so it is wiped on both paths.
        wipeBuffer(key);
        if (rc < 0) return rc;
        sign = toString(out, 128);
        return 0;
    });
}

int TGreyfern::VerifySignature(const std::string& publicKey, const std::string& sign,
                               const std::string& password, const std::string& data) {
    // There are no outputs: the verdict is the return value alone, and any negative value means a
    // failed check or a failed call.
    return guarded({}, [&] {
        std::filesystem::path dll;
        if (const int rc = libraryCheck(dll)) return rc;
        PasswordBytes pw;
        if (const int rc = passwordStep(password, pw)) return rc;
        if (publicKey.size() < 160)
            return lengthError(code::kPublicKeyLength, "Length Verification Key < 160.");
        if (sign.size() < 128) return lengthError(code::kSignLength, "Length Signature < 128.");
        if (data.empty()) return lengthError(code::kDataEmpty, "Length Data < 1.");
        const Buffer key = toBuffer(publicKey, 160), sig = toBuffer(sign, 128);
        const Buffer in = toBuffer(data, data.size());
        const int rc = callExport<GreyfernVerifySignFn>(
            dll, GREYFERN_VERIFY_SIGN, "_VerifySign@24", [&](GreyfernVerifySignFn fn) {
                return fn(key.data(), sig.data(), in.data(), len32(in.size()), pw.bytes.data(),
                          pw.len);
            });
        return rc < 0 ? rc : 0;
    });
}

int TGreyfern::Encrypt(const std::string& cryptKey, const std::string& data,
                       const std::string& password, std::string& cipher) {
    return guarded({&cipher}, [&] {
        std::filesystem::path dll;
        PasswordBytes pw;
        if (const int rc = cipherPrologue(dll, password, pw, data, cryptKey)) return rc;
        // The frame is n, n random hex digits, the data, and the 32-byte digest of everything
        // before it. With n 2 and 5 data bytes it holds 1+2+5+32 = 40 bytes, and the cipher holds
        // 40+64 = 104.
        std::string frame = framePrefix();
        frame += data;
        std::string digest;
        // The digest covers the prefix and the data together, so the prefix is checked as well.
        if (GetHash(frame, digest) < 0) {
            TGreyfern::LogError("GetHash Error.", kSiteFrame);
            return code::kFrameDigest;
        }
        frame += digest;
        const Buffer key = toBuffer(cryptKey, 96);
        Buffer in = toBuffer(frame, frame.size());
        // The frame string is zeroed once its bytes are copied, and the copy is zeroed after the
        // call.
        std::fill(frame.begin(), frame.end(), '\0');
        // The cipher is always 64 bytes longer than the frame, which Decrypt relies on to size its
        // output.
        Buffer out(in.size() + 64, 0);
        const int rc = callExport<GreyfernEncryptFn>(
            dll, GREYFERN_ENCRYPT, "_Encrypt@24", [&](GreyfernEncryptFn fn) {
                return fn(key.data(), in.data(), out.data(), len32(in.size()), pw.bytes.data(),
                          pw.len);
            });
        wipeBuffer(in);
        if (rc < 0) return rc;
        cipher = toString(out, out.size());
        return 0;
    });
}

int TGreyfern::Decrypt(const std::string& cryptKey, const std::string& data,
                       const std::string& password, std::string& plain) {
    return guarded({&plain}, [&] {
        std::filesystem::path dll;
        PasswordBytes pw;
        if (const int rc = cipherPrologue(dll, password, pw, data, cryptKey)) return rc;
        // A cipher shorter than 64 bytes cannot hold the library's added bytes, so it is refused
        // before the call.
        if (data.size() < 64) return lengthError(code::kCipherLength, "Source Data Length < 64.");
        const Buffer key = toBuffer(cryptKey, 96);
        Buffer in = toBuffer(data, data.size());
        const std::size_t len = data.size() - 64;
        Buffer out(len, 0);
        const int rc = callExport<GreyfernDecryptFn>(
            dll, GREYFERN_DECRYPT, "_Decrypt@24", [&](GreyfernDecryptFn fn) {
                return fn(key.data(), in.data(), out.data(), len32(len), pw.bytes.data(), pw.len);
            });
        wipeBuffer(in);
        if (rc < 0) {
            wipeBuffer(out);
            return rc;
        }
        // The frame: n, n digits, the data, and the 32-byte digest of all before it. A frame too
        // short to hold a body has nothing to digest.
        std::string body = len > 32 ? toString(out, len - 32) : std::string();
        const std::string tail = len >= 32 ? toString(out, len).substr(len - 32) : std::string();
        wipeBuffer(out);
        std::string digest;
        // For a frame of 32 bytes or fewer the body is empty and GetHash refuses it. Such a frame
        // fails here, so body[0] below always exists.
        if (GetHash(body, digest) < 0) {
            std::fill(body.begin(), body.end(), '\0');
            TGreyfern::LogError("GetHash Error.", kSiteFrame);
            return code::kFrameDigest;
        }
        // The stored digest and the recomputed one must match byte for byte.
        if (digest != tail) {
            std::fill(body.begin(), body.end(), '\0');
            TGreyfern::LogError("Check Hash Error.", kSiteFrame);
            return code::kFrameCheck;
        }
        // n is the raw first byte. A value above 31, or a body too short for n digits, cannot come
        // from framePrefix and is rejected.
        const std::size_t n = static_cast<unsigned char>(body[0]);
        if (n > 31 || n + 1 > body.size()) {
            std::fill(body.begin(), body.end(), '\0');
            TGreyfern::LogError("Frame Length Error.", kSiteFrame);
            return code::kFrameCheck;
        }
        // Skipping n+1 bytes drops the length byte and the digits; for n 2 the data starts at
        // index 3.
        plain = body.substr(n + 1);
        std::fill(body.begin(), body.end(), '\0');
        return 0;
    });
}

int TGreyfern::SelfTest() {
    try {
        const std::string text = "LvSelfTest";
        int ok = 0, failed = 0;
        // Each step sets its bit in ok or in failed. Once anything has failed, every later step
        // logs the accumulated failed mask.
        auto step = [&](int rc, int bit, const char* name) {
            if (rc < 0)
                failed |= bit;
            else
                ok |= bit;
            if (failed != 0 && name != nullptr)
                WriteLog(std::string(name) + " Negative Result:" + std::to_string(failed));
        };
        std::filesystem::path dll;
        const int bits = CheckLibraryAvailable(dll);
        if (bits <= 0) {
            // A library failure is folded into failed as 16 for -16, or as the bits that are
            // missing. The steps still run afterwards.
            failed |= bits == -16 ? 16 : -bits;
            WriteLog(std::string("CheckLibraryAvailable Negative Result:") +
                     std::to_string(failed));
        }
        std::string key, cipher, text2, secret, pub, sign, digest;
        step(GetCryptKey(key, text), selftest_bit::kCryptKey, "GetCryptKey");
        // The same text serves as data and as password. The decrypted text2 is what gets signed
        // and verified, so a wrong decryption also shows in the later steps.
        step(Encrypt(key, text, text, cipher), selftest_bit::kEncrypt, "Encrypt");
        step(Decrypt(key, cipher, text, text2), selftest_bit::kDecrypt, "Decrypt");
        step(GetSignatureKeys(secret, pub, text), selftest_bit::kSignKeys, "GetSignatureKeys");
        step(GetSignature(secret, sign, text, text2), selftest_bit::kSign, "GetSignature");
        step(VerifySignature(pub, sign, text, text2), selftest_bit::kVerify, "VerifySignature");
        step(GetHash(text, digest), selftest_bit::kDigest, "GetHash");
        std::fill(secret.begin(), secret.end(), '\0');
        // Any failure makes the result negative. Otherwise the result combines the library bits
        // with the bits of the steps that passed.
        if (failed != 0) return -failed;
        return bits | ok;
    } catch (const Error& e) {
        LogError(e.what(), kSiteException);
        return code::kException;
    }
}

}  // namespace lv::exchange
