#pragma once
// Checksum trailers and key manifests.
//
// A checksum trailer seals a file: the 45 bytes "K/S: " and the SHA-1 digest of everything
// before them as 40 upper-case hexadecimal digits, written directly after the last byte of the
// content, with no line break before or after. A key manifest ("Key.Sec") is an INI text sealed
// with a trailer: [Security] Files=N, and sections [File1] ... [FileN] each with File (the name
// of a file in the manifest's folder) and Hash (its digest; blanks around it ignored).
//
// The routines return results only; the callers choose the words shown. A file that exists but
// cannot be opened or read throws lv::Error. Existing files are found regardless of the letter
// case of their names. Digests are streamed from the file, never held whole in memory.

#include <filesystem>
#include <string>
#include <string_view>

namespace lv::exchange {

inline constexpr std::string_view kChecksumTrailerMark = "K/S: ";
// "K/S: " and 40 hexadecimal digits.
inline constexpr std::size_t kChecksumTrailerSize = 45;

// 0 when the file does not exist. Otherwise 'digest' is the SHA-1 of the whole file (upper-case
// hex) and the result is 1; with 'append' the trailer "K/S: " + digest is written at its end.
int AddChecksumTrailer(const std::filesystem::path& fileName, bool append, std::string& digest);

// 1 when the file ends in a trailer whose digest equals the SHA-1 of the bytes before it (the
// comparison is exact: lower-case digits differ), -1 when it ends in a trailer that differs, 0
// when there is no file or it does not end in a trailer (the file is then left as it is).
// 'digest' receives the digest of the content before the trailer when a trailer was found and is
// left alone otherwise. With 'strip' the trailer is cut off in both cases 1 and -1, so that the
// file ends where it began.
int VerifyChecksumTrailer(const std::filesystem::path& fileName, bool strip, std::string& digest);

// 1 when the manifest's trailer matches and every listed file is present with the listed digest;
// -1 when the manifest's trailer or a listed digest differs; 0 when the manifest or a listed
// file is missing, the manifest has no trailer, or an entry has no usable file name. A listed
// name is reduced to its base name and looked up in the manifest's folder only. The manifest
// itself is never changed.
int CheckManifestFile(const std::filesystem::path& fileName);

// True when the manifest's trailer matches and it lists the file 'listed' of its folder (a base
// name, letter case ignored) with the digest the file has. The other listed files are not
// looked at: a medium whose mailbox file was renamed still vouches for its keys this way.
bool ManifestVouchesFor(const std::filesystem::path& fileName, std::string_view listed);

// The whole file as bytes; empty when the file does not exist. For small files (key files).
std::string LoadFileToString(const std::filesystem::path& fileName);

}  // namespace lv::exchange
