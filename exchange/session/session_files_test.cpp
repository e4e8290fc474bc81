/*
 * Checks the file-name helpers against fixed examples: packet and identification names, the limit
 * on packet numbers, the identification content, the program date taken from the executable, the
 * NPPFOR read from a name, and name comparison and lookup on disk that ignore letter case.
 */
#include "exchange/session/session_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

TEST(SessionFilesTest, PacketNamesUseTwoDigitDayAndNumber) {
    const Date d7 = *Date::fromYmd(2026, 12, 7);
    const Date d31 = *Date::fromYmd(2026, 12, 31);
    EXPECT_EQ(packetFileBase("0042", d7, 3), "00420703");
    EXPECT_EQ(packetFileBase("0042", d31, 99), "00423199");
    // Packet 0 still gives two digits, and a mailbox code with letters is copied as it stands.
    EXPECT_EQ(packetFileBase("AB12", d7, 0), "AB120700");
    EXPECT_EQ(identificationFileName("0042"), "00420000.MSN");
}

TEST(SessionFilesTest, HundredthPacketOfADayIsRefused) {
    EXPECT_EQ(nextPacketNumber(0), 1);
    EXPECT_EQ(nextPacketNumber(98), 99);
    // 99 + 1 would need three digits, so the result is nullopt; a negative last number is refused
    // too.
    EXPECT_EQ(nextPacketNumber(99), std::nullopt);
    EXPECT_EQ(nextPacketNumber(-1), std::nullopt);
}

TEST(SessionFilesTest, IdentificationContentIsSixteenBytes) {
    const std::string content = identificationFileContent(*Date::fromYmd(2007, 3, 5));
    EXPECT_EQ(content, "05.03.2007      ");
    EXPECT_EQ(content.size(), 16u);
}

TEST(SessionFilesTest, ProgramDateIsTheExecutablesModificationDate) {
    struct stat st {};
    // The expected date comes from the same stat of /proc/self/exe converted to local time, so the
    // test holds whenever the binary was built.
    ASSERT_EQ(::stat("/proc/self/exe", &st), 0);
    std::tm tm{};
    ASSERT_NE(localtime_r(&st.st_mtim.tv_sec, &tm), nullptr);
    EXPECT_EQ(programFileDate(), *Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    EXPECT_EQ(programFileDate(), programFileDate());
}

TEST(SessionFilesTest, NppforFromCharactersFiveToEight) {
    struct Case {
        const char* name;
        std::optional<int> nppfor;
    } cases[] = {
        {"00420123.m81", 123},         {"/x/Pered/00429999.M91", 9999},
        {"0042000.m81", std::nullopt}, {"00420A23.m81", std::nullopt},
        {"00420000.MSN", 0},           {"0042", std::nullopt},
        {"004212345.m81", 12345},      {"00421234A.m81", std::nullopt},
    };
    // Fewer than four characters after the mailbox code, or a non-digit anywhere in the number,
    // gives nullopt; "004212345" shows that a fifth digit becomes part of the number.
    for (const auto& c : cases) EXPECT_EQ(nppforFromFileName(c.name), c.nppfor) << c.name;
}

TEST(SessionFilesTest, NamesCompareWithoutCase) {
    EXPECT_EQ(upperExtension("00420703.z01"), ".Z01");
    // The dot in a folder name is not an extension.
    EXPECT_EQ(upperExtension("/a.b/name"), "");
    EXPECT_EQ(upperExtension("00420000.MSN"), ".MSN");
    EXPECT_TRUE(sameFileName("00420703.z01", "00420703.Z01"));
    EXPECT_TRUE(sameFileName("Письмо.m07", "ПИСЬМО.M07"));
    EXPECT_FALSE(sameFileName("00420703.z01", "00420703.Z90"));
}

TEST(SessionFilesTest, ListedZipIsFoundWhateverItsCaseOnDisk) {
    TempDir dir;
    writeFileAtomic(dir / "00420703.Z01", "zip");
    EXPECT_TRUE(listedFileExists(dir / "00420703.z01"));
    EXPECT_TRUE(listedFileExists(dir / "00420703.Z01"));
    EXPECT_FALSE(listedFileExists(dir / "00420703.z90"));
    fs::create_directory(dir / "00420704.m01");
    // A folder that has the listed name does not count as the file.
    EXPECT_FALSE(listedFileExists(dir / "00420704.M01"));
}

}  // namespace
}  // namespace lv::exchange
