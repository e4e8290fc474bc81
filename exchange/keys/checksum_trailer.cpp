/*
 * Seals files with a trailing "K/S: " plus an upper-case SHA-1 in hex, checks such seals, and
 * validates key manifests built on them. Each public routine resolves the name through
 * existingFile, opens it with the Fd wrapper and streams the digest through sha1Prefix with pread,
 * so the content is never held whole. CheckManifestFile and ManifestVouchesFor verify a stripped
 * temporary copy of the manifest, parse it as INI, then recompute each listed file's digest with
 * AddChecksumTrailer in read-only mode.
 */
#include "exchange/keys/checksum_trailer.h"

#include <fcntl.h>
#include <gcrypt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/hash.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
    throw Error(what + " " + path.string() + ": " +
                std::error_code(err, std::generic_category()).message());
}

// The existing file, its name's letter case ignored; nullopt when there is none.
std::optional<fs::path> existingFile(const fs::path& fileName) {
    // The exact name is tried first, so the case-insensitive search in the parent folder (or the
    // current one for a bare name) runs only when that fails; an error from exists counts as
    // absent.
    std::error_code ec;
    if (fs::exists(fileName, ec)) return fileName;
    const fs::path dir = fileName.has_parent_path() ? fileName.parent_path() : fs::path(".");
    return findExisting(dir, fileName.filename().string());
}

// The constructor throws when open fails, so a live Fd always holds a valid descriptor; copying is
// deleted so it is closed exactly once.
class Fd {
  public:
    Fd(const fs::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {
        if (fd_ < 0) fail("Не удалось открыть файл", path, errno);
    }
    ~Fd() { ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// On POSIX a folder opened read-only still yields a descriptor, so this fstat check is what turns
// a folder into an open error.
std::uint64_t fileSize(const Fd& fd, const fs::path& path) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) fail("Ошибка чтения файла", path, errno);
    if (S_ISDIR(st.st_mode)) fail("Не удалось открыть файл", path, EISDIR);
    return static_cast<std::uint64_t>(st.st_size);
}

// Reads exactly 'size' bytes at 'offset'; false on a short read (the file shrank).
bool readAt(const Fd& fd, const fs::path& path, char* out, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd.get(), out, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Ошибка чтения файла", path, errno);
        }
        if (n == 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// SHA-1 of the first 'length' bytes of the file, or of all of it (nullopt), in upper-case hex;
// nullopt result on a short read. 'hashed' receives the number of bytes digested.
std::optional<std::string> sha1Prefix(const Fd& fd, const fs::path& path,
                                      std::optional<std::uint64_t> length,
                                      std::uint64_t* hashed = nullptr) {
    initCryptoLibrary();
    gcry_md_hd_t hd = nullptr;
    if (gcry_md_open(&hd, GCRY_MD_SHA1, 0) != 0) {
        throw Error("Ошибка библиотеки криптографии при вычислении хэша");
    }
    struct Closer {
        gcry_md_hd_t hd;
        ~Closer() { gcry_md_close(hd); }
    } closer{hd};
    char buf[65536];
    std::uint64_t offset = 0;
    for (;;) {
        std::size_t want = sizeof buf;
        // With a length, the last read is shortened to stop exactly there: a 200000-byte prefix
        // takes three reads of 65536 and one of 3392.
        if (length) {
            if (offset >= *length) break;
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *length - offset));
        }
        const ssize_t n = ::pread(fd.get(), buf, want, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Ошибка чтения файла", path, errno);
        }
        // End of file before the requested length means the file shrank, giving nullopt; without a
        // length it just ends the digest, so the whole-file form never yields nullopt.
        if (n == 0) {
            if (length) return std::nullopt;
            break;
        }
        gcry_md_write(hd, buf, static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    if (hashed != nullptr) *hashed = offset;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const unsigned char* digest = gcry_md_read(hd, GCRY_MD_SHA1);
    const unsigned int size = gcry_md_get_algo_dlen(GCRY_MD_SHA1);
    std::string out(size * 2, '0');
    // Each digest byte becomes two digits, high nibble first: 0xA7 gives "A7".
    for (unsigned int i = 0; i < size; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    return out;
}

void writeAt(const Fd& fd, const fs::path& path, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n =
            ::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Ошибка записи в файл", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
}

}  // namespace

int AddChecksumTrailer(const fs::path& fileName, bool append, std::string& digest) {
    const auto path = existingFile(fileName);
    if (!path) return 0;
    const Fd fd(*path, append ? O_RDWR : O_RDONLY);
    // The size is unused; the call is kept for refusing a folder, whose O_RDONLY open succeeds.
    fileSize(fd, *path);  // refuses a folder
    std::uint64_t hashed = 0;
    // Without a length sha1Prefix cannot return nullopt, so the dereference holds; 'hashed' is the
    // offset where reading stopped.
    digest = *sha1Prefix(fd, *path, std::nullopt, &hashed);
    // The trailer goes where hashing ended, directly after the digested bytes, so a later verify
    // cuts at exactly that point.
    if (append) writeAt(fd, *path, std::string(kChecksumTrailerMark) + digest, hashed);
    return 1;
}

int VerifyChecksumTrailer(const fs::path& fileName, bool strip, std::string& digest) {
    const auto path = existingFile(fileName);
    if (!path) return 0;
    const Fd fd(*path, strip ? O_RDWR : O_RDONLY);
    const std::uint64_t size = fileSize(fd, *path);
    // A file shorter than 45 bytes cannot hold a trailer and is left untouched even with strip.
    // Example: a 60-byte file has 15 bytes of content, and its trailer is read from offset 15.
    if (size < kChecksumTrailerSize) return 0;
    const std::uint64_t contentSize = size - kChecksumTrailerSize;
    char trailer[kChecksumTrailerSize];
    if (!readAt(fd, *path, trailer, sizeof trailer, contentSize)) return 0;
    const std::string_view trailerText(trailer, sizeof trailer);
    if (!trailerText.starts_with(kChecksumTrailerMark)) return 0;
    const auto computed = sha1Prefix(fd, *path, contentSize);
    if (!computed) return 0;
    digest = *computed;
    // The 40 characters after the mark must equal the computed upper-case digest byte for byte, so
    // lower-case digits give -1.
    const int result = trailerText.substr(kChecksumTrailerMark.size()) == digest ? 1 : -1;
    // Reached only once a trailer was found, so truncation cuts both matching and differing
    // trailers.
    if (strip && ::ftruncate(fd.get(), static_cast<off_t>(contentSize)) != 0) {
        fail("Ошибка записи в файл", *path, errno);
    }
    return result;
}

namespace {

// The manifest's INI content when its trailer holds; 'result' is 1 then, else what
// VerifyChecksumTrailer gave (0 also for a missing manifest).
std::optional<IniFile> sealedManifest(const fs::path& manifest, int& result) {
    // The trailer is cut from a private copy so that the manifest itself stays as it is.
    TempFile copy(".ini");
    copy.write(readFile(manifest));
    copy.close();
    std::string digest;
    // Stripping the copy leaves pure INI text for the parser; any result other than 1 is passed
    // back unparsed.
    result = VerifyChecksumTrailer(copy.path(), true, digest);
    if (result != 1) return std::nullopt;
    IniFile ini;
    ini.parse(readFile(copy.path()));
    return ini;
}

fs::path folderOf(const fs::path& manifest) {
    return manifest.has_parent_path() ? manifest.parent_path() : fs::path(".");
}

}  // namespace

int CheckManifestFile(const fs::path& fileName) {
    const auto manifest = existingFile(fileName);
    if (!manifest) return 0;
    int result = 0;
    const auto ini = sealedManifest(*manifest, result);
    if (!ini) return result;
    const fs::path folder = folderOf(*manifest);
    // A missing [Security] section or Files key gives 0 entries, so such a manifest with a valid
    // trailer yields 1.
    const int count = ini->readInteger("Security", "Files", 0);
    // The first failing entry decides: if [File1] names a missing file and [File2] has a wrong
    // digest, the result is 0, not -1.
    for (int i = 1; i <= count; ++i) {
        const std::string section = "File" + std::to_string(i);
        // A listed name must not lead out of the manifest's folder.
        const auto name = baseNameOnly(ini->readString(section, "File"));
        // An empty name, including that of a [FileN] section absent because Files counts past the
        // sections, gives 0.
        if (!name) return 0;
        const std::string expected = trimmed(ini->readString(section, "Hash"), Blanks::SpaceTab);
        std::string actual;
        // Without append this only hashes the listed file; 0 means it is not in the manifest's
        // folder.
        if (AddChecksumTrailer(folder / *name, false, actual) == 0) return 0;
        if (expected != actual) return -1;
    }
    return 1;
}

bool ManifestVouchesFor(const fs::path& fileName, std::string_view listed) {
    const auto manifest = existingFile(fileName);
    if (!manifest) return false;
    int result = 0;
    const auto ini = sealedManifest(*manifest, result);
    if (!ini) return false;
    const int count = ini->readInteger("Security", "Files", 0);
    for (int i = 1; i <= count; ++i) {
        const std::string section = "File" + std::to_string(i);
        const auto name = baseNameOnly(ini->readString(section, "File"));
        // The first entry naming the file, letter case ignored, decides; later entries with the
        // same name are never reached.
        if (!name || !equalNoCase(*name, listed)) continue;
        const std::string expected = trimmed(ini->readString(section, "Hash"), Blanks::SpaceTab);
        std::string actual;
        return AddChecksumTrailer(folderOf(*manifest) / *name, false, actual) == 1 &&
               expected == actual;
    }
    return false;
}

std::string LoadFileToString(const fs::path& fileName) {
    const auto path = existingFile(fileName);
    // A missing file and an empty one both give an empty string.
    if (!path) return {};
    return readFile(*path);
}

}  // namespace lv::exchange
