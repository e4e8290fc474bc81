#pragma once
// MD5, SHA-1, SHA-256, SHA-512 and CRC-32 digests as upper-case hexadecimal text, computed by
// libgcrypt.

#include <filesystem>
#include <string>
#include <string_view>

namespace lv {

// Initialises libgcrypt once per process (thread-safe; a no-op when the program already did):
// version check, a small secure-memory pool that grows on demand, no warnings about memory that
// cannot be locked. Every user of libgcrypt calls it before anything else; throws lv::Error when
// the library is too old.
void initCryptoLibrary();

std::string md5Hex(std::string_view bytes);
std::string sha1Hex(std::string_view bytes);
// The 32 raw bytes of the SHA-256 digest.
std::string sha256Bytes(std::string_view bytes);
// Digests of a file's content; throw lv::Error when the file cannot be read.
std::string md5FileHex(const std::filesystem::path& path);
std::string sha1FileHex(const std::filesystem::path& path);
std::string sha256FileHex(const std::filesystem::path& path);
std::string sha512FileHex(const std::filesystem::path& path);
// The CRC-32 of ISO 3309 (zip's, "123456789" gives CBF43926) as eight digits.
std::string crc32FileHex(const std::filesystem::path& path);

}  // namespace lv
