#include "platform/xbase/dbf_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>

#include "platform/base/error.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/xbase_test_util.h"

namespace lv::xbase {
namespace {

using test::readBytes;
using test::writeBytes;

std::uint32_t u32(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8) |
           (static_cast<unsigned char>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
int u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

const std::vector<std::string> kDefinitions = {"NPP;N;6;0", "DATOT;D", "SUMDOK;N;15;2", "POL1;C;20",
                                               "FLAG;L"};

// Every value of every record, as text, read through DbfTable.
std::string dump(const std::string& path) {
    DbfTable t(path);
    t.open();
    std::string out;
    for (t.first(); !t.eof(); t.next()) {
        for (int i = 0; i < t.fieldCount(); ++i) out += t.value(i).asText() + "|";
        out += "\n";
    }
    return out;
}

void fill(const std::string& path, int rows) {
    DbfTable t(path);
    t.open();
    for (int i = 1; i <= rows; ++i) {
        t.append();
        t.setInteger("NPP", i);
        t.setText("POL1", "Получатель " + std::to_string(i));
        t.setMoney("SUMDOK", Money::fromKopecks(i * 101));
        t.post();
    }
}

TEST(DbfFile, CreatesTheDocumentedHeaderForBothFlavors) {
    TempDir dir;
    for (auto flavor : {TableFlavor::DBase4, TableFlavor::FoxPro2}) {
        const std::string path = dir / (flavor == TableFlavor::DBase4 ? "D4.DBF" : "FOX.DBF");
        DbfTable::create(path, kDefinitions, flavor);
        const std::string b = readBytes(path);
        const int headerLength = 32 + 32 * 5 + 1;
        const int recordLength = 1 + 6 + 8 + 15 + 20 + 1;
        ASSERT_EQ(b.size(), static_cast<std::size_t>(headerLength) + 1);
        EXPECT_EQ(b[0], 0x03);
        const Date today = Date::today();
        EXPECT_EQ(static_cast<unsigned char>(b[1]), today.year() - 1900);
        EXPECT_EQ(b[2], today.month());
        EXPECT_EQ(b[3], today.day());
        EXPECT_EQ(u32(b, 4), 0u);
        EXPECT_EQ(u16(b, 8), headerLength);
        EXPECT_EQ(u16(b, 10), recordLength);
        EXPECT_EQ(b[28], 0);
        EXPECT_EQ(static_cast<unsigned char>(b[29]), kLanguageDriverCp866);
        // SUMDOK: the third descriptor.
        const std::size_t d = 32 + 2 * 32;
        EXPECT_EQ(std::string(b.data() + d, 11), std::string("SUMDOK\0\0\0\0\0", 11));
        EXPECT_EQ(b[d + 11], 'N');
        EXPECT_EQ(u32(b, d + 12), flavor == TableFlavor::FoxPro2 ? 15u : 0u);
        EXPECT_EQ(b[d + 16], 15);
        EXPECT_EQ(b[d + 17], 2);
        EXPECT_EQ(b[static_cast<std::size_t>(headerLength) - 1], 0x0D);
        EXPECT_EQ(b.back(), 0x1A);

        fill(path, 2);
        const std::string after = readBytes(path);
        EXPECT_EQ(u32(after, 4), 2u);
        EXPECT_EQ(after.size(), static_cast<std::size_t>(headerLength + 2 * recordLength + 1));
        EXPECT_EQ(after.back(), 0x1A);
        EXPECT_EQ(after.substr(static_cast<std::size_t>(headerLength) + 1, 6), "     1");

        DbfTable t(path);
        t.open();
        EXPECT_EQ(t.flavor(), flavor);
    }
}

TEST(DbfFile, RefusesStructuresItCannotWrite) {
    TempDir dir;
    DbfStructure s;
    EXPECT_THROW(DbfFile::create(dir / "A.DBF", s, TableFlavor::DBase4), Error);
    s.add(DbfField{"MEMO", 'M', 10, 0, 0});
    EXPECT_THROW(DbfFile::create(dir / "A.DBF", s, TableFlavor::DBase4), Error);
    EXPECT_THROW(DbfTable::create(dir / "A.DBF", {"NPP;N;30;0"}), Error);
}

TEST(DbfFile, InterruptedAppendLeavesEarlierRecordsReadable) {
    TempDir dir;
    const std::string path = dir / "T.DBF";
    DbfTable::create(path, kDefinitions);
    fill(path, 3);
    const std::string good = readBytes(path);
    const std::string expected = dump(path);
    const std::size_t recordLength = 51;
    const std::size_t dataEnd = good.size() - 1;  // before the end marker

    // The record (and its end marker) written, the header not yet: the header still says 3.
    std::string rec = good.substr(dataEnd - recordLength, recordLength);
    rec[6] = '9';
    writeBytes(path, good.substr(0, dataEnd) + rec + "\x1A");
    EXPECT_EQ(dump(path), expected);
    // ... and the next append takes the place of the half-done one.
    fill(path, 1);
    EXPECT_EQ(u32(readBytes(path), 4), 4u);
    EXPECT_EQ(readBytes(path).size(), good.size() + recordLength);

    // Cut inside the last record (a copy broken off): the whole records are still read; the
    // broken one is not shown as garbage.
    writeBytes(path, good.substr(0, dataEnd - 20));
    std::string firstTwo = expected.substr(0, expected.find('\n', expected.find('\n') + 1) + 1);
    EXPECT_EQ(dump(path), firstTwo);
    // Appending there repairs the table.
    fill(path, 1);
    EXPECT_NE(dump(path).find("Получатель 1|"), std::string::npos);
    EXPECT_EQ(u32(readBytes(path), 4), 3u);

    // More than one record missing: the header does not describe the file.
    writeBytes(path, good.substr(0, dataEnd - recordLength - 10));
    try {
        dump(path);
        FAIL() << "opened";
    } catch (const CorruptFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Таблица T.DBF повреждена"), std::string::npos)
            << e.what();
    }
}

// Opens and reads every value; a damaged file may only be refused with CorruptFileError.
void openAndReadAll(const std::string& path) {
    try {
        DbfTable t(path);
        t.open();
        int n = 0;
        for (t.first(); !t.eof() && n < 1000; t.next(), ++n) {
            for (int i = 0; i < t.fieldCount(); ++i) (void)t.value(i).asText();
        }
        for (t.last(); !t.bof() && n < 2000; t.prior(), ++n) {
        }
    } catch (const CorruptFileError&) {
    }
}

TEST(DbfFile, DamagedHeadersAreRefusedOrReadSafely) {
    TempDir dir;
    const std::string path = dir / "F.DBF";
    DbfTable::create(
        path, {"NPP;N;6;0", "DATOT;D", "SUMDOK;N;15;2", "POL1;C;20", "FLAG;L", "RATE;F;10;3"});
    fill(path, 4);
    const std::string good = readBytes(path);
    const std::size_t headerLength = static_cast<std::size_t>(u16(good, 8));

    for (std::size_t len = 0; len < good.size(); len += (len < headerLength + 2 ? 1 : 7)) {
        writeBytes(path, good.substr(0, len));
        openAndReadAll(path);
    }
    std::mt19937 rng(1234);
    for (int i = 0; i < 1500; ++i) {
        std::string b = good;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // Mostly the header and the descriptors; every fourth time anywhere in the file.
        const std::size_t span = i % 4 == 0 ? b.size() : headerLength + 8;
        for (int k = 0; k < flips; ++k) b[rng() % span] = static_cast<char>(rng() & 0xFF);
        writeBytes(path, b);
        openAndReadAll(path);
    }
    // Absurd counts and lengths.
    struct Patch {
        std::size_t at;
        std::string bytes;
    };
    const Patch patches[] = {
        {4, std::string("\xFF\xFF\xFF\xFF", 4)},
        {4, std::string("\x07\x00\x00\x00", 4)},
        {8, std::string("\xFF\xFF", 2)},
        {8, std::string("\x20\x00", 2)},
        {10, std::string("\x00\x00", 2)},
        {10, std::string("\x01\x00", 2)},
        {10, std::string("\xFF\xFF", 2)},
        {0, std::string("\x04", 1)},
        {32 + 16, std::string("\x00", 1)},
        {32 + 16, std::string("\xFF", 1)},
        {32, std::string("\x00", 1)},
    };
    for (const auto& p : patches) {
        std::string b = good;
        b.replace(p.at, p.bytes.size(), p.bytes);
        writeBytes(path, b);
        EXPECT_THROW(DbfTable(path).open(), CorruptFileError) << p.at;
    }
}

TEST(DbfFile, ReadsAForeignFileLongerThanItsRecords) {
    TempDir dir;
    const std::string path = dir / "L.DBF";
    DbfTable::create(path, kDefinitions);
    fill(path, 2);
    const std::string expected = dump(path);
    writeBytes(path, readBytes(path) + std::string(30, 'x'));
    EXPECT_EQ(dump(path), expected);
}

// Records read one by one come from a view of the file in memory: a file cut short under it by
// another program must read as a damaged table, not end the process with SIGBUS.
TEST(DbfFile, ATableCutShortUnderItsViewReadsAsDamaged) {
    TempDir dir;
    const std::string path = dir / "DOK.DBF";
    DbfTable::create(path, kDefinitions);
    fill(path, 3000);
    DbfTable t(path);
    t.open();
    ASSERT_TRUE(t.gotoBookmark(2900));  // alone, not in a run: through the view
    EXPECT_EQ(t.integer("NPP"), 2900);
    ASSERT_TRUE(t.gotoBookmark(7));
    const auto headerLength = static_cast<off_t>(u16(readBytes(path), 8));
    ASSERT_EQ(::truncate(path.c_str(), headerLength + 10 * t.structure().recordLength), 0);
    EXPECT_EQ(t.integer("NPP"), 7);
    try {
        t.gotoBookmark(2950);
        FAIL() << "read past the end of the file";
    } catch (const CorruptFileError& e) {
        EXPECT_NE(std::string(e.what()).find("DOK.DBF"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(t.gotoBookmark(5));  // what is left reads on
    EXPECT_EQ(t.integer("NPP"), 5);
    // Just past the cut the rest of the file's last page reads as zero bytes, with no fault:
    // no record either.
    EXPECT_THROW(t.gotoBookmark(11), CorruptFileError);
}

}  // namespace
}  // namespace lv::xbase
