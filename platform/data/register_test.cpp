#include "platform/data/register.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"

namespace lv::data {
namespace {

namespace fs = std::filesystem;

const char* const kRegisterNames[] = {"CURFILES", "CURFROMBANK", "FREEDOCSTOBANK",
                                      "FREEDOCSFROMBANK"};

std::string templateBytes(const std::string& name) {
    return readFile(fs::path(lv::test::sourceDir()) / "resources" / "templates" / (name + ".xml"));
}

// Runs xmllint --noout on the file (no shell); true when it finds the file well-formed.
bool xmllintAccepts(const fs::path& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("xmllint", "xmllint", "--noout", "--nonet", file.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RegisterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lv_register_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A register file made from its template, as the table creation makes it.
    fs::path fromTemplate(const std::string& name, const std::string& fileName) {
        const fs::path p = dir_ / fileName;
        writeFileAtomic(p, templateBytes(name));
        return p;
    }

    fs::path dir_;
};

// All 256 byte values, then a nested data packet with a row of its own.
std::string sampleBlob() {
    std::string b;
    for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
    return b + "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><DATAPACKET Version=\"2.0\">" +
           fromUtf8("<ROW Name=\"Договор &amp; \"/>", CodePage::Cp1251) + "</DATAPACKET>";
}

struct SampleRow {
    int nppfor;
    std::string datfor;  // dd.mm.yyyy or ""
    std::string note;
    std::string blob;
};

const std::vector<SampleRow>& sampleRows() {
    static const std::vector<SampleRow> rows = {
        {7, "01.02.2024", "\"Иные документы\" <b> & 'q'", sampleBlob()},
        {12, "", "Ω中 € Ёё\r\nвторая строка\tтаб", ""},
        {3, "15.01.2024", "", std::string(3000, '\0')},
    };
    return rows;
}

void appendSample(Register& r, const SampleRow& s) {
    r.append();
    r.setInteger("NPPFOR", s.nppfor);
    r.setInteger("NPACH", s.nppfor);
    if (!s.datfor.empty()) r.setText("DATFOR", s.datfor);
    r.setText("NOTE", s.note);
    r.setText("SOOB1", "1");
    if (!s.blob.empty()) r.setValue("FILECONTEXT", Value::text(s.blob));
    r.post();
}

void expectSampleRows(Register& r) {
    ASSERT_EQ(r.recordCount(), static_cast<std::int64_t>(sampleRows().size()));
    r.first();
    for (const auto& s : sampleRows()) {
        ASSERT_FALSE(r.eof());
        EXPECT_EQ(r.integer("NPPFOR"), s.nppfor);
        EXPECT_EQ(r.date("DATFOR").toDots(), s.datfor);
        EXPECT_EQ(r.isNull("DATFOR"), s.datfor.empty());
        EXPECT_EQ(r.text("NOTE"), s.note);
        EXPECT_EQ(r.text("SOOB1"), "1");
        EXPECT_TRUE(r.isNull("KODOTK"));
        EXPECT_EQ(r.text("FILECONTEXT"), s.blob);
        r.next();
    }
    EXPECT_TRUE(r.eof());
}

TEST_F(RegisterTest, EveryTemplateOpensEmptyWithItsColumnsAndIsWrittenBackUnchanged) {
    for (const char* name : kRegisterNames) {
        SCOPED_TRACE(name);
        Register r(fromTemplate(name, std::string(name) + ".XML"), name);
        r.open();
        EXPECT_TRUE(r.isEmpty());
        EXPECT_TRUE(r.eof());
        EXPECT_EQ(r.recordCount(), 0);
        ASSERT_EQ(r.fieldCount(), 11);
        const bool toBank = std::string(name).find("TOBANK") != std::string::npos ||
                            std::string(name) == "CURFILES";
        const std::vector<std::tuple<std::string, FieldType, int>> want = {
            {"NPPFOR", FieldType::Integer, 0},
            {"NPACH", FieldType::Integer, 0},
            {toBank ? "DATOT" : "DATRECV", FieldType::Date, 0},
            {"DATFOR", FieldType::Date, 0},
            {"FILENAME", FieldType::Text, 100},
            {"MAKET", FieldType::Text, 20},
            {"NOTE", FieldType::Text, 250},
            {"SOOB1", FieldType::Text, 1},
            {"POMETKA", FieldType::Text, 1},
            {"KODOTK", FieldType::Text, 3},
            {"FILECONTEXT", FieldType::Blob, 0},
        };
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(r.fieldDefs()[i].name, std::get<0>(want[i]));
            EXPECT_EQ(r.fieldDefs()[i].type, std::get<1>(want[i]));
            EXPECT_EQ(r.fieldDefs()[i].length, std::get<2>(want[i]));
        }
        EXPECT_EQ(r.toBytes(), templateBytes(name));
    }
}

TEST_F(RegisterTest, RowsWrittenByLvReadBackTheSameAndPassXmllint) {
    const fs::path file = fromTemplate("CURFILES", "CURFILES.XML");
    {
        Register r(file, "dCurFiles");
        r.open();
        for (const auto& s : sampleRows()) appendSample(r, s);
        EXPECT_FALSE(r.modified()) << "each post writes the file";
        expectSampleRows(r);
    }
    EXPECT_TRUE(xmllintAccepts(file));
    const std::string bytes = readFile(file);
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  "
                          "<DATAPACKET Version=\"2.0\"><METADATA>",
                          0),
              0u);
    EXPECT_NE(bytes.find(fromUtf8("&quot;Иные документы&quot;", CodePage::Cp1251)),
              std::string::npos);
    EXPECT_NE(bytes.find("<ROW NPPFOR=\"7\" NPACH=\"7\" DATFOR=\"20240201\" NOTE=\"&quot;"),
              std::string::npos)
        << bytes.substr(0, 1200);

    Register back(dir_ / "curfiles.xml", "dCurFiles");  // found whatever the letter case
    back.open();
    expectSampleRows(back);
    // Written again unchanged, byte for byte.
    EXPECT_EQ(back.toBytes(), bytes);
}

TEST_F(RegisterTest, EveryWindows1251ByteLoadsAndIsWrittenBackAsTheSameText) {
    // Every byte of the upper half, 0x98 (unassigned in windows-1251) among them, in an
    // attribute of a row and in the text of an element nested in it.
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    std::string bytes = templateBytes("CURFILES");
    bytes.replace(bytes.find("<ROWDATA></ROWDATA>"), 19,
                  "<ROWDATA><ROW NPPFOR=\"1\" FILENAME=\"\x98.txt\" NOTE=\"" + high + "\"><Docs>" +
                      high + "</Docs></ROW></ROWDATA>");
    const fs::path file = dir_ / "CURFILES.XML";
    writeFileAtomic(file, bytes);

    Register r(file, "dCurFiles");
    r.open();
    ASSERT_EQ(r.recordCount(), 1);
    EXPECT_EQ(r.text("NOTE"), toUtf8(high, CodePage::Cp1251));
    EXPECT_EQ(r.text("FILENAME"), "\u0098.txt");
    // Written back the same, but for 0x98, which goes as a reference that other readers take.
    std::string expected = bytes;
    for (std::size_t at = expected.find('\x98'); at != std::string::npos;
         at = expected.find('\x98', at)) {
        expected.replace(at, 1, "&#152;");
    }
    EXPECT_EQ(r.toBytes(), expected);

    // Changed and written by the register, then read again from the file.
    r.edit();
    r.setText("FILENAME", "\u0098\u03a9.txt");
    r.post();
    r.close();
    const std::string written = readFile(file);
    EXPECT_NE(written.find("FILENAME=\"&#152;&#937;.txt\""), std::string::npos);
    EXPECT_NE(
        written.find("<Docs>" + high.substr(0, 0x18) + "&#152;" + high.substr(0x19) + "</Docs>"),
        std::string::npos);
    EXPECT_EQ(written.find('\x98'), std::string::npos);
    Register back(file, "dCurFiles");
    back.open();
    EXPECT_EQ(back.text("FILENAME"), "\u0098\u03a9.txt");
    EXPECT_EQ(back.text("NOTE"), toUtf8(high, CodePage::Cp1251));
    EXPECT_EQ(back.toBytes(), written);
}

TEST_F(RegisterTest, EditDeleteAndBatchesWriteTheFile) {
    const fs::path file = fromTemplate("FREEDOCSFROMBANK", "FREEDOCSFROMBANK.XML");
    Register r(file, "dFreeDocsFromBank");
    r.open();
    {
        RegisterBatch batch(r);
        for (int i = 1; i <= 5; ++i) {
            r.append();
            r.setInteger("NPPFOR", i);
            r.setDate("DATRECV", *Date::fromYmd(2024, 1, i));
            r.setValue("FILECONTEXT", Value::text("file " + std::to_string(i)));
            r.setText("SOOB1", "1");
            r.post();
        }
        EXPECT_TRUE(r.modified());
        EXPECT_EQ(readFile(file), templateBytes("FREEDOCSFROMBANK")) << "held back by the batch";
    }
    EXPECT_FALSE(r.modified());

    // Clear the rows received before 03.01.2024, as the day change does.
    {
        RegisterBatch batch(r);
        for (r.first(); !r.eof(); r.next()) {
            if (r.date("DATRECV") < *Date::fromYmd(2024, 1, 3)) {
                r.edit();
                r.setText("NOTE", "Содержимое  файла очищено 10.02.2024");
                r.setValue("FILECONTEXT", Value::text(""));
                r.setText("SOOB1", "7");
                r.post();
            }
        }
    }
    r.first();
    r.next();
    r.next();  // NPPFOR 3
    r.deleteRecord();
    EXPECT_EQ(r.integer("NPPFOR"), 4) << "stands on the next row";
    r.last();
    r.deleteRecord();
    EXPECT_EQ(r.integer("NPPFOR"), 4) << "the last row gone: stands on the one before";
    EXPECT_TRUE(r.eof());
    r.close();

    Register back(file);
    back.open();
    std::vector<std::string> seen;
    for (back.first(); !back.eof(); back.next()) {
        seen.push_back(std::to_string(back.integer("NPPFOR")) + ":" + back.text("SOOB1") + ":" +
                       back.text("FILECONTEXT") + ":" + back.text("NOTE"));
    }
    const std::vector<std::string> want = {
        "1:7::Содержимое  файла очищено 10.02.2024",
        "2:7::Содержимое  файла очищено 10.02.2024",
        "4:1:file 4:",
    };
    EXPECT_EQ(seen, want);
}

TEST_F(RegisterTest, DescendingOrdersFilterAndBookmarks) {
    Register r(fromTemplate("CURFILES", "CURFILES.XML"));
    addRegisterOrders(r);
    r.open();
    const std::pair<int, const char*> rows[] = {
        {2, "20240105"}, {9999, "20240101"}, {0, "20240110"}, {5, ""}, {7, "20240105"}};
    {
        RegisterBatch batch(r);
        for (const auto& [n, d] : rows) {
            r.append();
            r.setInteger("NPPFOR", n);
            r.setText("DATFOR", d);
            r.post();
        }
    }
    auto numbers = [&] {
        std::vector<std::int64_t> out;
        for (r.first(); !r.eof(); r.next()) out.push_back(r.integer("NPPFOR"));
        return out;
    };
    EXPECT_EQ(r.indexNames(), (std::vector<std::string>{"NPPFOR", "DATFOR"}));
    r.setIndexName("NPPFOR");
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{9999, 7, 5, 2, 0}));
    r.setIndexName("datfor");
    EXPECT_EQ(r.indexName(), "DATFOR");
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{0, 2, 7, 9999, 5})) << "no date sorts last";

    // A change of the key moves the row; the dataset stays on it.
    r.first();
    r.next();  // 2
    const Bookmark two = r.bookmark();
    r.edit();
    r.setText("DATFOR", "31.12.2024");
    r.post();
    EXPECT_EQ(r.integer("NPPFOR"), 2);
    r.prior();
    EXPECT_TRUE(r.bof()) << "the newest date comes first";
    r.setIndexName("");
    EXPECT_EQ(r.bookmark(), two) << "changing the order keeps the record";
    EXPECT_EQ(r.recNo(), 1);
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{2, 9999, 0, 5, 7}));
    EXPECT_THROW(r.setIndexName("NOSUCH"), Error);

    r.setFilter([](const Dataset& ds) { return ds.integer("NPPFOR") % 2 == 1; });
    EXPECT_EQ(numbers(), (std::vector<std::int64_t>{9999, 5, 7}));
    EXPECT_FALSE(r.gotoBookmark(two)) << "hidden by the filter";
    r.last();
    EXPECT_EQ(r.integer("NPPFOR"), 7);
    r.prior();
    EXPECT_EQ(r.integer("NPPFOR"), 5);
    r.setFilter({});
    EXPECT_TRUE(r.gotoBookmark(two));
    EXPECT_EQ(r.integer("NPPFOR"), 2);
}

TEST_F(RegisterTest, ValuesAreCheckedAgainstTheFieldTypes) {
    Register r(fromTemplate("CURFILES", "CURFILES.XML"));
    r.open();
    r.append();
    r.setText("SOOB1", "Ёжик");
    EXPECT_EQ(r.text("SOOB1"), "Ё") << "cut to the width in characters";
    r.setText("NPPFOR", " 42 ");
    EXPECT_EQ(r.value("NPPFOR"), Value::integer(42));
    r.setText("NPPFOR", "");
    EXPECT_TRUE(r.isNull("NPPFOR"));
    EXPECT_THROW(r.setText("NPPFOR", "12a"), Error);
    EXPECT_THROW(r.setInteger("NPPFOR", 1LL << 31), Error);
    EXPECT_THROW(r.setText("DATFOR", "32.01.2024"), Error);
    r.setText("DATFOR", "20240229");
    EXPECT_EQ(r.date("DATFOR"), *Date::fromYmd(2024, 2, 29));
    r.cancel();
    EXPECT_EQ(r.recordCount(), 0);
    EXPECT_THROW(r.setText("NOTE", "x"), Error) << "not editing";
    EXPECT_THROW(r.deleteRecord(), Error) << "no row";
}

TEST_F(RegisterTest, DamagedPacketsAreCorruptFileErrorsAndLeaveTheDatasetAsItWas) {
    const std::string good = templateBytes("CURFILES");
    auto withRow = [&](const std::string& row) {
        std::string s = good;
        s.replace(s.find("<ROWDATA></ROWDATA>"), 19, "<ROWDATA>" + row + "</ROWDATA>");
        return s;
    };
    const std::string cases[] = {
        "",
        good.substr(0, good.size() / 2),
        "<?xml version=\"1.0\"?><TransportFile/>",
        "<DATAPACKET Version=\"2.0\"><ROWDATA/></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
        withRow("<ROW NPPFOR=\"x1\"/>"),
        withRow("<ROW NPPFOR=\"4294967296\"/>"),
        withRow("<ROW DATFOR=\"20241301\"/>"),
        "<!DOCTYPE DATAPACKET [<!ENTITY e \"x\">]>" + good.substr(good.find("<DATAPACKET")),
    };
    Register r;
    r.loadFromBytes(withRow("<ROW NPPFOR=\"1\" NOTE=\"kept\"/>"));
    for (const auto& bytes : cases) {
        EXPECT_THROW(r.loadFromBytes(bytes, "CURFILES.XML"), CorruptFileError) << bytes;
        ASSERT_TRUE(r.isOpen());
        EXPECT_EQ(r.text("NOTE"), "kept");
    }
    // A change log is not misread as current rows.
    EXPECT_THROW(r.loadFromBytes(withRow("<ROW RowState=\"8\" NPPFOR=\"1\"/>")), Error);
    r.loadFromBytes(withRow("<ROW RowState=\"4\" NPPFOR=\"5\"/>"));
    EXPECT_EQ(r.integer("NPPFOR"), 5);
    EXPECT_EQ(r.toBytes(), withRow("<ROW NPPFOR=\"5\"/>"));

    Register missing(dir_ / "NOFILE.XML");
    EXPECT_THROW(missing.open(), Error);
    EXPECT_FALSE(missing.isOpen());
}

TEST_F(RegisterTest, NestedTablesAndUnknownTypesKeepWhatTheFileHolds) {
    auto packet = [](int edNo) {
        return fromUtf8(
            "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  "
            "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"EDNo\" "
            "fieldtype=\"i4\"/><FIELD attrname=\"Stamp\" fieldtype=\"dateTime\"/>"
            "<FIELD attrname=\"Docs\" fieldtype=\"nested\"><FIELDS><FIELD attrname=\"Name\" "
            "fieldtype=\"string\" WIDTH=\"50\"/></FIELDS><PARAMS/></FIELD></FIELDS>"
            "<PARAMS LCID=\"1049\"/></METADATA><ROWDATA><ROW EDNo=\"" +
                std::to_string(edNo) +
                "\" Stamp=\"20240101T10:20:30000\"><Docs><ROWDocs Name=\"Счёт &amp; акт\"/>"
                "<ROWDocs Name=\"Акт\"/></Docs></ROW></ROWDATA></DATAPACKET>",
            CodePage::Cp1251);
    };
    Register r;
    r.loadFromBytes(packet(1));
    ASSERT_EQ(r.fieldCount(), 3);
    EXPECT_EQ(r.fieldDefs()[2].type, FieldType::Unknown);
    EXPECT_TRUE(r.isNull("Docs"));
    EXPECT_TRUE(r.isNull("Stamp"));
    r.edit();
    r.setInteger("EDNo", 2);
    EXPECT_THROW(r.setText("Stamp", "x"), Error);
    r.post();
    EXPECT_EQ(r.toBytes(), packet(2));
}

TEST_F(RegisterTest, RandomlyDamagedFilesNeverCrash) {
    Register good(fromTemplate("CURFILES", "CURFILES.XML"));
    good.open();
    for (const auto& s : sampleRows()) appendSample(good, s);
    const std::string bytes = good.toBytes();
    good.close();
    std::uint32_t seed = 12345;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::string damaged = bytes;
        const int edits = 1 + static_cast<int>(rnd() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rnd() % damaged.size();
            switch (rnd() % 3) {
                case 0:
                    damaged[at] = static_cast<char>(rnd());
                    break;
                case 1:
                    damaged.erase(at, 1 + rnd() % 64);
                    break;
                default:
                    damaged.resize(at);
                    break;
            }
            if (damaged.empty()) break;
        }
        Register r;
        try {
            r.loadFromBytes(damaged, "damaged.xml");
            for (r.first(); !r.eof(); r.next()) {
                for (int f = 0; f < r.fieldCount(); ++f) (void)r.value(f).asText();
            }
            (void)r.toBytes();
        } catch (const Error&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 100);
}

struct RegisterEventLog : DatasetObserver {
    std::vector<DatasetEvent> events;
    void datasetEvent(Dataset&, DatasetEvent ev) override { events.push_back(ev); }
};

TEST_F(RegisterTest, ObserversHearChangesUnlessControlsAreDisabled) {
    Register r(fromTemplate("CURFROMBANK", "CURFROMBANK.XML"));
    RegisterEventLog log;
    const ObserverConnection heard = r.addObserver(&log);
    r.open();
    EXPECT_EQ(log.events.back(), DatasetEvent::Opened);
    log.events.clear();
    r.append();
    r.setInteger("NPPFOR", 1);
    r.post();
    const std::vector<DatasetEvent> want = {DatasetEvent::StateChanged, DatasetEvent::RecordChanged,
                                            DatasetEvent::StateChanged, DatasetEvent::DataChanged};
    EXPECT_EQ(log.events, want);
    log.events.clear();
    {
        ControlsFrozen frozen(r);
        r.append();
        r.setInteger("NPPFOR", 2);
        r.post();
        r.first();
        EXPECT_TRUE(log.events.empty());
    }
    EXPECT_EQ(log.events, std::vector<DatasetEvent>{DatasetEvent::DataChanged});
    r.close();
    EXPECT_EQ(log.events.back(), DatasetEvent::Closed);
}

// A register that would pass the size the reader accepts is never written: the file keeps what
// it held, memory agrees with it, and the file still opens.
TEST_F(RegisterTest, AWriteThatWouldPassTheReadableSizeIsRefusedAndTakenBack) {
    const fs::path file = fromTemplate("CURFILES", "CURFILES.XML");
    const std::string big(3000, 'x');
    {
        Register r(file, "dCurFiles");
        r.open();
        r.append();
        r.setInteger("NPPFOR", 1);
        r.setText("SOOB1", "1");
        r.setValue("FILECONTEXT", Value::text("small"));
        r.post();
    }
    const std::string before = readFile(file);
    ScopedRegisterFileLimit limit(before.size() + 1000);

    struct Case {
        const char* what;
        std::function<void(Register&)> change;
    };
    const Case cases[] = {
        {"a new row",
         [&](Register& r) {
             r.append();
             r.setInteger("NPPFOR", 2);
             r.setValue("FILECONTEXT", Value::text(big));
             r.post();
         }},
        {"an edit that grows the row",
         [&](Register& r) {
             r.edit();
             r.setValue("FILECONTEXT", Value::text(big));
             r.post();
         }},
        {"a batch",
         [&](Register& r) {
             RegisterBatch batch(r);
             for (int i = 2; i < 6; ++i) {
                 r.append();
                 r.setInteger("NPPFOR", i);
                 r.setValue("FILECONTEXT", Value::text(std::string(500, 'y')));
                 r.post();
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Register r(file, "dCurFiles");
        r.open();
        EXPECT_THROW(c.change(r), RegisterTooLargeError);
        EXPECT_EQ(readFile(file), before);
        if (r.isEditing()) {
            EXPECT_EQ(r.value("FILECONTEXT").asText(), big) << "the record stays in the buffer";
            r.cancel();
        }
        EXPECT_EQ(r.state(), DatasetState::Browse);
        EXPECT_EQ(r.recordCount(), 1);
        EXPECT_EQ(r.text("FILECONTEXT"), "small");
        EXPECT_FALSE(r.modified());
        r.close();
        EXPECT_EQ(readFile(file), before) << "closing writes nothing more";
    }

    // The message says what happened, and the limit is the reader's: the file opens again.
    Register r(file, "dCurFiles");
    r.open();
    r.append();
    r.setValue("FILECONTEXT", Value::text(big));
    try {
        r.post();
        FAIL() << "stored";
    } catch (const RegisterTooLargeError& e) {
        EXPECT_NE(std::string(e.what()).find("CURFILES.XML"), std::string::npos) << e.what();
    }
    r.cancel();
    r.edit();
    r.setValue("FILECONTEXT", Value::text(std::string(100, 'z')));
    r.post();
    r.close();
    Register again(file);
    again.open();
    EXPECT_EQ(again.text("FILECONTEXT"), std::string(100, 'z'));
    writeFileAtomic(dir_ / "big.xml", readFile(file) + std::string(2000, ' '));
    Register tooBig(dir_ / "big.xml");
    EXPECT_THROW(tooBig.open(), CorruptFileError);
}

// A deletion whose write fails leaves the row where it was.
TEST_F(RegisterTest, ADeletionThatCannotBeWrittenKeepsTheRow) {
    const fs::path dir = dir_ / "ro";
    fs::create_directories(dir);
    const fs::path file = dir / "CURFILES.XML";
    writeFileAtomic(file, templateBytes("CURFILES"));
    Register r(file, "dCurFiles");
    r.open();
    for (int i = 1; i <= 3; ++i) {
        r.append();
        r.setInteger("NPPFOR", i);
        r.post();
    }
    r.first();
    r.next();
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(r.deleteRecord(), Error);
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(r.recordCount(), 3);
    EXPECT_EQ(r.integer("NPPFOR"), 2);
    std::vector<std::int64_t> seen;
    for (r.first(); !r.eof(); r.next()) seen.push_back(r.integer("NPPFOR"));
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace lv::data
