/*
 * Round-trips files through BuildTransportFile and the two readers with keys from a shared test
 * medium, and checks what each one refuses. clientSends() gives the signing record, and
 * bankReceives() gives the record used to check the file. The cases cover the exact header text, a
 * given or defaulted CreateDate, an empty source, tampered BASE64 content, wrong keys, bad dates,
 * missing files, XML built to exhaust the parser, and a seeded fuzz over damaged copies. A refusal
 * must always leave a message and no plain target.
 */
#include "exchange/packets/transport_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <random>

#include "exchange/keys/crypto_test_util.h"
#include "exchange/packets/xml_common.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/testing/fuzz_edits.h"

namespace lv::exchange {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class TransportFileTest : public ::testing::Test {
  protected:
    // Writes body to doc.txt in the temp dir and returns a record that wraps it into doc.xml.
    // CreateDate is left blank, so the writer stamps today.
    TTransportRec outgoing(const std::string& body) {
        writeFileAtomic(dir / "doc.txt", body);
        TTransportRec t;
        t.To = "044525999";
        t.From = "0042";
        t.MessageType = "1";
        t.MessageInfo = "Платёжные поручения";
        t.BodyMaketType = "EDK01";
        t.BodyNote = "Пакет платёжных поручений";
        t.ClientVersion = "0.1.0";
        t.BodyOriginalName = "doc.txt";
        t.BodyDocNumber = "12";
        t.ClientDate = *Date::fromYmd(2026, 12, 1);
        t.SourceFile = (dir / "doc.txt").string();
        t.TargetFile = (dir / "doc.xml").string();
        return t;
    }
    // The bank's view of a file the client sent: the client's public key checks it.
    TCryptoRec bankReceives() {
        const auto& k = sharedMedium().keys;
        // The aggregate is filled by position; only the medium's crypt key and the client's public
        // key are set, and the rest stay empty.
        return {k.cryptKeyHex, "", "", k.clientPublicHex, ""};
    }
    // Only SourceFile and the plain.bin target are set, so every header field seen later came from
    // the file.
    TTransportRec incoming(const fs::path& file) {
        TTransportRec t;
        t.SourceFile = file.string();
        t.TargetFile = (dir / "plain.bin").string();
        return t;
    }
    ProgramFolder program;
    TempDir dir;
};

TEST_F(TransportFileTest, BuildThenReadGivesTheSourceByteForByte) {
    std::string body = "Назначение платежа\r\n";
    // Appends all 256 byte values, NUL included, so the round trip must be byte exact.
    for (int i = 0; i < 256; ++i) body += static_cast<char>(i);
    std::string err;
    ASSERT_TRUE(BuildTransportFile(outgoing(body), clientSends(), err)) << err;

    const std::string file = readFile(dir / "doc.xml");
    EXPECT_TRUE(file.starts_with("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\r\n"));
    EXPECT_NE(file.find(fromUtf8("BodyNote=\"Пакет платёжных поручений\"", CodePage::Cp1251)),
              std::string::npos);
    const std::string today = Date::today().toCompact();
    // Matches the header attributes in their written order up to the CreateTime value, which
    // changes from second to second.
    EXPECT_NE(file.find("<FileHeader To=\"044525999\" From=\"0042\" MessageType=\"1\" "
                        "MessageInfo=\"" +
                        fromUtf8("Платёжные поручения", CodePage::Cp1251) + "\" CreateDate=\"" +
                        today + "\" CreateTime=\""),
              std::string::npos);
    // AnswerToMaket was never set and is written as an empty attribute.
    EXPECT_NE(file.find("\" ClientVersion=\"0.1.0\" ClientDate=\"20261201\" AnswerToMaket=\"\"/>"),
              std::string::npos);
    EXPECT_NE(file.find("<BodySign SignKeyType=\"2\" SignKeyNumber=\"7\">"), std::string::npos);
    // xmllint must accept the file as well-formed; the test depends on xmllint being installed.
    EXPECT_EQ(std::system(("xmllint --noout " + (dir / "doc.xml").string()).c_str()), 0);

    TTransportRec in = incoming(dir / "doc.xml");
    ASSERT_TRUE(ReadTransportFile(in, bankReceives(), err)) << err;
    EXPECT_EQ(readFile(dir / "plain.bin"), body);
    EXPECT_EQ(in.From, "0042");
    EXPECT_EQ(in.MessageInfo, "Платёжные поручения");
    EXPECT_EQ(in.CreateDate, today);
    EXPECT_EQ(in.ClientDate, *Date::fromYmd(2026, 12, 1));
    EXPECT_EQ(in.BodyOriginalName, "doc.txt");
    EXPECT_EQ(in.BodyDocNumber, "12");

    TTransportRec toString = incoming(dir / "doc.xml");
    TCryptoRec rec = bankReceives();
    std::string plain;
    // The string reader gives the same body and copies BodySign's key type and number into rec.
    ASSERT_TRUE(ReadTransportFileToString(toString, rec, plain, err)) << err;
    EXPECT_EQ(plain, body);
    EXPECT_EQ(rec.SignKeyType, "2");
    EXPECT_EQ(rec.SignKeyNumber, "7");
}

TEST_F(TransportFileTest, AGivenCreateDateIsWrittenAsItStands) {
    TTransportRec t = outgoing("x");
    // A non-blank CreateDate is kept, not replaced by today.
    t.CreateDate = "20070101";
    // A null ClientDate is written and read back as null.
    t.ClientDate = Date();
    std::string err;
    ASSERT_TRUE(BuildTransportFile(t, clientSends(), err)) << err;
    TTransportRec in = incoming(dir / "doc.xml");
    ASSERT_TRUE(ReadTransportFile(in, bankReceives(), err)) << err;
    EXPECT_EQ(in.CreateDate, "20070101");
    EXPECT_TRUE(in.ClientDate.isNull());
}

TEST_F(TransportFileTest, AnEmptySourceFailsAtSigningAndWritesNothing) {
    std::string err;
    EXPECT_FALSE(BuildTransportFile(outgoing(""), clientSends(), err));
    // Signing an empty block fails inside the crypto library, and its message is passed through
    // unchanged.
    EXPECT_EQ(err, "(-2000000009) Не могу подписать блок данных \"libcrypt\"!");
    EXPECT_FALSE(fs::exists(dir / "doc.xml"));
}

TEST_F(TransportFileTest, ATamperedBodyOrSignatureIsRefusedAndNoTargetWritten) {
    std::string err;
    ASSERT_TRUE(BuildTransportFile(outgoing("платёж"), clientSends(), err)) << err;
    const struct {
        const char* node;
        const char* words;
    } cases[] = {{"BodyObject", "Не могу расшифровать блок данных"},
                 {"Signatura", "Неверная электронная подпись"}};
    for (const auto& c : cases) {
        xml::Document doc = xml::Document::load(dir / "doc.xml");
        xml::Element body = doc.root().firstChild("Body");
        xml::Element node = std::string(c.node) == "Signatura"
                                ? body.firstChild("BodySign").firstChild("Signatura")
                                : body.firstChild("BodyObject");
        std::string bytes;
        DecodeBase64(node.text(), bytes);
        // Flips bit 2 of the middle decoded byte and re-encodes it, so the BASE64 stays valid and
        // only the content differs.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 4);
        std::string text;
        EncodeBase64(bytes, text);
        node.setText(text);
        doc.save(dir / "bad.xml", documentSaveOptions());
        TTransportRec in = incoming(dir / "bad.xml");
        err.clear();
        // A changed BodyObject must fail decryption and a changed Signatura must fail
        // verification; neither case writes plain.bin.
        EXPECT_FALSE(ReadTransportFile(in, bankReceives(), err)) << c.node;
        EXPECT_NE(err.find(c.words), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "plain.bin"));
    }
    // Keys of another medium.
    TTransportRec in = incoming(dir / "doc.xml");
    // err is not cleared here; only the false result and the missing target are checked.
    EXPECT_FALSE(ReadTransportFile(in, clientReceives(), err));
    EXPECT_FALSE(fs::exists(dir / "plain.bin"));
}

TEST_F(TransportFileTest, DatesAndMissingFiles) {
    std::string err;
    ASSERT_TRUE(BuildTransportFile(outgoing("x"), clientSends(), err)) << err;
    std::string file = readFile(dir / "doc.xml");
    // Replaces the 21 characters ClientDate="20261201" with a bare year. The header is outside the
    // signature, so the failure comes from the date parser.
    file.replace(file.find("ClientDate=\"20261201\""), 21, "ClientDate=\"2007\"");
    writeFileAtomic(dir / "year.xml", file);
    TTransportRec in = incoming(dir / "year.xml");
    err.clear();
    EXPECT_FALSE(ReadTransportFile(in, bankReceives(), err));
    EXPECT_EQ(err, "\n'2007' - неверная дата");

    TTransportRec missing = incoming(dir / "none.xml");
    err.clear();
    EXPECT_FALSE(ReadTransportFile(missing, bankReceives(), err));
    EXPECT_EQ(err, "\nНе найден XML файл " + (dir / "none.xml").string());
    // StrToDateYMD throws on month 13 and maps an empty string to a null date, and DateToStrYMD
    // pads month and day to two digits.
    EXPECT_THROW(StrToDateYMD("20261332"), Error);
    EXPECT_TRUE(StrToDateYMD("").isNull());
    EXPECT_EQ(DateToStrYMD(*Date::fromYmd(2026, 2, 3)), "20260203");
}

TEST_F(TransportFileTest, HostileXmlIsRefusedQuickly) {
    const auto start = std::chrono::steady_clock::now();
    const std::string decl = "<?xml version=\"1.0\"?>\n";
    // Entity b expands to five copies of a, and the load must fail rather than expand them.
    writeFileAtomic(dir / "entities.xml",
                    decl +
                        "<!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                        "<TransportFile>&b;</TransportFile>");
    // A DOCTYPE that names an external DTD at a local address on port 9.
    writeFileAtomic(dir / "external.xml",
                    decl + "<!DOCTYPE t SYSTEM \"http://127.0.0.1:9/x.dtd\"><TransportFile/>");
    std::string deep = decl;
    // 100000 nested elements that are never closed.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    writeFileAtomic(dir / "deep.xml", deep);
    {
        // 600 MB without writing them: a sparse file.
        writeFileAtomic(dir / "huge.xml", decl);
        // truncate extends the file to 600ll << 20 = 629145600 bytes without writing them.
        ASSERT_EQ(truncate((dir / "huge.xml").c_str(), 600ll << 20), 0);
    }
    writeFileAtomic(dir / "binary.bin", std::string("\x00\x01\x02\xFF", 4));
    for (const char* name : {"entities.xml", "external.xml", "deep.xml", "huge.xml"}) {
        TTransportRec in = incoming(dir / name);
        std::string err;
        EXPECT_FALSE(ReadTransportFile(in, bankReceives(), err)) << name;
        // Each case must fail with the XML load error, before any decryption.
        EXPECT_NE(err.find("Ошибка загрузки XML файла"), std::string::npos) << name << err;
        EXPECT_FALSE(IsXMLFile(dir / name)) << name;
        EXPECT_FALSE(fs::exists(dir / "plain.bin"));
    }
    EXPECT_FALSE(IsXMLFile(dir / "binary.bin"));
    // All the refusals together must finish within 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Damaged copies of a good signed transport file. Each reading either fails (false with a
// message, or lv::Error from the string reader) or, when the damage missed everything the
// signature covers, gives the signed body byte for byte; the file reader writes its target only
// then. A short run by default; LV_FUZZ_ROUNDS sets a longer one.
TEST_F(TransportFileTest, FuzzDamagedTransportFilesFailCleanly) {
    std::string body = "Выписка за 05.12.2026\r\n";
    // Adds 64 bytes of i * 7, which wrap past 255 when narrowed to char.
    for (int i = 0; i < 64; ++i) body += static_cast<char>(i * 7);
    std::string err;
    ASSERT_TRUE(BuildTransportFile(outgoing(body), clientSends(), err)) << err;
    const std::string good = readFile(dir / "doc.xml");
    // A second seed: the same file with its header blanked (outside the signature, so it reads).
    std::string blank = good;
    // The 15 characters MessageType="1" become an empty value.
    blank.replace(blank.find("MessageType=\"1\""), 15, "MessageType=\"\"");
    const std::string seeds[] = {good, blank};
    // Fragments the damage helper may insert: markup pieces, entities, BASE64 padding, CDATA and
    // comment delimiters, a UTF-16 byte-order mark, an impossible date and a second declaration.
    const char* const pieces[] = {"<",
                                  ">",
                                  "/>",
                                  "\"",
                                  "=",
                                  "&amp;",
                                  "&#0;",
                                  "&#x41;",
                                  "</Body>",
                                  "<Body>",
                                  "<BodyObject>",
                                  "</BodyObject>",
                                  "<Signatura/>",
                                  "AAAA",
                                  "====",
                                  "\r\n",
                                  "<![CDATA[",
                                  "]]>",
                                  "<!--",
                                  "-->",
                                  "\xff\xfe",
                                  "20260231",
                                  "<?xml version=\"1.0\"?>"};
    const int n = test::fuzzRounds(150);
    // A fixed seed damages the files the same way on every run, so a failing file can be
    // reproduced.
    std::mt19937 rng(20261213);
    int read = 0;
    for (int i = 0; i < n; ++i) {
        // Alternates between the two seeds.
        std::string file = seeds[static_cast<std::size_t>(i) % std::size(seeds)];
        test::damage(file, rng, pieces, {.longestCut = 16, .truncate = true});
        writeFileAtomic(dir / "damaged.xml", file);
        std::error_code ec;
        // Removes the previous round's target so that the existence check sees only this round.
        fs::remove(dir / "plain.bin", ec);
        TTransportRec in = incoming(dir / "damaged.xml");
        std::string fileErr;
        if (ReadTransportFile(in, bankReceives(), fileErr)) {
            // A successful read is accepted only when it gives exactly the signed body.
            ASSERT_EQ(readFile(dir / "plain.bin"), body) << file;
            ++read;
        } else {
            ASSERT_FALSE(fileErr.empty()) << file;
            ASSERT_FALSE(fs::exists(dir / "plain.bin")) << file;
        }
        TTransportRec again = incoming(dir / "damaged.xml");
        TCryptoRec keys = bankReceives();
        std::string plain, stringErr;
        // The string reader may throw lv::Error, which is caught here and counts as a refusal.
        try {
            if (ReadTransportFileToString(again, keys, plain, stringErr)) {
                ASSERT_EQ(plain, body) << file;
            } else {
                ASSERT_FALSE(stringErr.empty()) << file;
            }
        } catch (const Error&) {
        }
    }
    // Reports how many damaged files still read; the count does not decide the result.
    SUCCEED() << read << " of " << n << " read";
}

}  // namespace
}  // namespace lv::exchange
