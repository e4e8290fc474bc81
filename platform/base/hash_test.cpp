#include "platform/base/hash.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv {
namespace {

TEST(HashTest, Rfc1321Md5Vectors) {
    struct Case {
        const char* input;
        const char* md5;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5Hex(c.input), c.md5) << c.input;
}

TEST(HashTest, Fips180Sha1Vectors) {
    EXPECT_EQ(sha1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    EXPECT_EQ(sha1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(HashTest, FileDigestsMatchBufferDigests) {
    // A million 'a' is the FIPS 180 long-message vector; it also crosses the read chunk size.
    const std::string million(1000000, 'a');
    TempDir dir;
    writeFileAtomic(dir / "a.bin", million);
    EXPECT_EQ(sha1FileHex(dir / "a.bin"), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    EXPECT_EQ(md5FileHex(dir / "a.bin"), md5Hex(million));
    EXPECT_THROW(md5FileHex(dir / "missing.bin"), Error);
}

TEST(HashTest, FileDigestsOfTheFtpChecksumCommands) {
    // FIPS 180-4 "abc" vectors and the CRC-32 check value of "123456789".
    TempDir dir;
    writeFileAtomic(dir / "abc", "abc");
    writeFileAtomic(dir / "digits", "123456789");
    EXPECT_EQ(sha256FileHex(dir / "abc"),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(sha512FileHex(dir / "abc").substr(0, 32), "DDAF35A193617ABACC417349AE204131");
    EXPECT_EQ(crc32FileHex(dir / "digits"), "CBF43926");
}

}  // namespace
}  // namespace lv
