#pragma once
// TGreyfern: the program's only door to the crypto library. Every method checks that the crypto
// library (libGreyfern.so) and the GOST library it is built on (libgostcrypt.so) lie in the
// program folder, turns the password into bytes, checks the lengths of its arguments, loads the
// crypto library by its absolute path, calls one export, unloads it again and converts the
// result: 0 on success, a negative code on failure (the binding's own codes below, or the
// library's step codes). Failures go to the daily log Greyfern<yyyymmdd>.log; the log never
// holds a key, a password or data, decrypted or not.
//
// Keys, signatures and data are byte strings (std::string of raw bytes); an output is emptied
// at the start of a method and filled only on success.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lv::exchange {

// The binding's result codes.
namespace greyfern_code {
inline constexpr int kException = -2000000000;
inline constexpr int kLibraryCheck = -2000000001;
inline constexpr int kPassword = -2000000002;
inline constexpr int kLoad = -2000000003;
inline constexpr int kLookup = -2000000004;
inline constexpr int kCryptKeyLength = -2000000005;
inline constexpr int kSignKeyLength = -2000000006;
inline constexpr int kPublicKeyLength = -2000000007;
inline constexpr int kSignLength = -2000000008;
inline constexpr int kDataEmpty = -2000000009;
inline constexpr int kCipherLength = -2000000010;
inline constexpr int kFrameDigest = -2000000011;
inline constexpr int kFrameCheck = -2000000012;
}  // namespace greyfern_code

// The library files of the program folder.
inline constexpr const char* kGreyfernLibrary = "libGreyfern.so";
inline constexpr const char* kVendorLibrary = "libgostcrypt.so";

// The fixed program password, used for every document and whenever a method gets none.
inline constexpr const char* kProgramPassword = "{6A2E0C97-3B5D-4F18-9E7C-2D40B8A1F653}";

// Library discovery bits: the GOST library (2) and the crypto library (8) beside the program.
// Bits 1 and 4 (found through a search path) are never set: nothing is taken from a search path.
inline constexpr int kVendorBesideProgram = 2;
inline constexpr int kGreyfernBesideProgram = 8;

// Self-test success bits.
namespace selftest_bit {
inline constexpr int kCryptKey = 0x20;
inline constexpr int kEncrypt = 0x40;
inline constexpr int kDecrypt = 0x80;
inline constexpr int kSignKeys = 0x100;
inline constexpr int kSign = 0x200;
inline constexpr int kVerify = 0x400;
inline constexpr int kDigest = 0x800;
}  // namespace selftest_bit

class TGreyfern {
  public:
    // Where the libraries are looked for (default: the folder of the running program) and the
    // folder of the log when the program folder is not writable (the workspace's Log/; empty: no
    // log then). Process-wide; set once at start (and by tests).
    static void SetProgramFolder(const std::filesystem::path& programDir);
    static void SetFallbackLogFolder(const std::filesystem::path& logDir);

    static int GetHash(const std::string& data, std::string& hash);
    static int GetCryptKey(std::string& cryptKey, const std::string& password);
    static int GetSignatureKeys(std::string& secretKey, std::string& publicKey,
                                const std::string& password);
    static int GetSignature(const std::string& signKey, std::string& sign,
                            const std::string& password, const std::string& data);
    // 0 when the signature is valid.
    static int VerifySignature(const std::string& publicKey, const std::string& sign,
                               const std::string& password, const std::string& data);
    // Frames the data (a random prefix and its digest) and encrypts the frame.
    static int Encrypt(const std::string& cryptKey, const std::string& data,
                       const std::string& password, std::string& cipher);
    // Decrypts and checks the frame; Plain is the data that was framed.
    static int Decrypt(const std::string& cryptKey, const std::string& data,
                       const std::string& password, std::string& plain);

    // Hex text to bytes, letter case ignored. One line break at the end of the text (LF or CR LF,
    // as an editor leaves it in a key file) is not a piece of the hex. Failure: minus the flags
    // (1: shorter than two digits; 2: odd length; 4: a character outside 0-9, A-F), Bytes empty.
    static int HexToBytes(std::string_view hex, std::string& bytes);
    // The password's characters in the single-byte code page (windows-1251); an empty password
    // becomes the fixed program password.
    static int PasswordToArray(const std::string& password, std::vector<std::uint8_t>& bytes,
                               std::int32_t& len);

    // The bit set of the libraries found (> 0), with the path of the crypto library to load; -16
    // when neither is found; minus the bits when only one of the two is.
    static int CheckLibraryAvailable(std::filesystem::path& dllPath);
    static int FindVendorLibrary(std::filesystem::path& path);
    static int FindGreyfernDll(std::filesystem::path& path);
    static std::filesystem::path GetModulePath();

    // The day's log file: in the program folder when it is writable, else in the fallback folder.
    static std::filesystem::path LogFile();
    static void WriteLog(std::string_view text);
    static void LogError(std::string_view msg, std::string_view id);

    // The crypto chain once through: the library bits and all seven success bits (0xFEA), or
    // minus the set of failed steps.
    static int SelfTest();
};

}  // namespace lv::exchange
