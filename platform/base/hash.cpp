#include "platform/base/hash.h"

#include <fcntl.h>
#include <gcrypt.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/error.h"

namespace lv {

namespace {

std::string upperHex(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return out;
}

std::string digestHex(int algo, std::string_view bytes) {
    initCryptoLibrary();
    unsigned char digest[64];
    gcry_md_hash_buffer(algo, digest, bytes.data(), bytes.size());
    return upperHex(digest, gcry_md_get_algo_dlen(algo));
}

std::string fileDigestHex(int algo, const std::filesystem::path& path) {
    initCryptoLibrary();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw Error("Не удалось открыть файл " + path.string() + ": " +
                    std::error_code(err, std::generic_category()).message());
    }
    gcry_md_hd_t hd = nullptr;
    if (gcry_md_open(&hd, algo, 0) != 0) {
        ::close(fd);
        throw Error("Ошибка библиотеки криптографии при вычислении хэша");
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            gcry_md_close(hd);
            ::close(fd);
            throw Error("Ошибка чтения файла " + path.string() + ": " +
                        std::error_code(err, std::generic_category()).message());
        }
        if (n == 0) break;
        gcry_md_write(hd, buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::string out = upperHex(gcry_md_read(hd, algo), gcry_md_get_algo_dlen(algo));
    gcry_md_close(hd);
    return out;
}

}  // namespace

void initCryptoLibrary() {
    static const bool initialised = [] {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return true;
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            throw Error(std::string("Версия библиотеки libgcrypt ниже требуемой ") +
                        GCRYPT_VERSION);
        }
        // Locked memory is often limited for ordinary users: keep the pool small, let it grow,
        // and do not print warnings to the user's terminal when it cannot be locked.
        gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
        gcry_control(GCRYCTL_INIT_SECMEM, 32768, 0);
        gcry_control(GCRYCTL_AUTO_EXPAND_SECMEM, 32768);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)initialised;
}

std::string md5Hex(std::string_view bytes) {
    return digestHex(GCRY_MD_MD5, bytes);
}
std::string sha1Hex(std::string_view bytes) {
    return digestHex(GCRY_MD_SHA1, bytes);
}

std::string sha256Bytes(std::string_view bytes) {
    initCryptoLibrary();
    std::string out(32, '\0');
    gcry_md_hash_buffer(GCRY_MD_SHA256, out.data(), bytes.data(), bytes.size());
    return out;
}

std::string md5FileHex(const std::filesystem::path& path) {
    return fileDigestHex(GCRY_MD_MD5, path);
}
std::string sha1FileHex(const std::filesystem::path& path) {
    return fileDigestHex(GCRY_MD_SHA1, path);
}
std::string sha256FileHex(const std::filesystem::path& path) {
    return fileDigestHex(GCRY_MD_SHA256, path);
}
std::string sha512FileHex(const std::filesystem::path& path) {
    return fileDigestHex(GCRY_MD_SHA512, path);
}
std::string crc32FileHex(const std::filesystem::path& path) {
    return fileDigestHex(GCRY_MD_CRC32, path);
}

}  // namespace lv
