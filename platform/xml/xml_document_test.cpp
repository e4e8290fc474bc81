/*
 * Exercises the XML Document API from both ends: bytes are parsed with a declared or given
 * encoding into Elements, edited through attributes and children, and written back with
 * SaveOptions through toBytes or save. Most tests build their input by turning UTF-8 literals into
 * windows-1251 bytes with xmlCp1251, check the UTF-8 values the accessors return, then compare the
 * serialized bytes, so one test covers both directions of the code-page conversion. Failure tests
 * expect parse to throw CorruptFileError whose message carries the source name given as the second
 * argument. Tests that need real files make a folder with mkdtemp and remove it at the end.
 */
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/xml/base64.h"

namespace lv::xml {
namespace {

// Gives the windows-1251 bytes that a document declaring that encoding would hold for a UTF-8
// literal.
std::string xmlCp1251(std::string_view utf8) {
    return fromUtf8(utf8, CodePage::Cp1251);
}

// The declaration toBytes writes with default options, as the default-save test below expects byte
// for byte.
const std::string kDecl1251 = "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>";

TEST(XmlDocument, ReadsWindows1251AsUtf8AndWritesItBackByteForByte) {
    const std::string bytes =
        kDecl1251 + "<a n=\"" + xmlCp1251("Платёж №5") + "\"><b>" + xmlCp1251("Текст") + "</b></a>";
    // The parser hands back UTF-8, so the accessors below compare against UTF-8 literals, not
    // against the 1251 bytes.
    Document doc = Document::parse(bytes);
    EXPECT_EQ(doc.declaredEncoding(), "WINDOWS-1251");
    Element a = doc.root();
    EXPECT_EQ(a.name(), "a");
    EXPECT_EQ(a.attributeOr("n"), "Платёж №5");
    EXPECT_EQ(a.firstChild("b").text(), "Текст");

    SaveOptions opt;
    // The input has nothing between the declaration and the root, so the separator must be empty
    // for the output to match.
    opt.afterDeclaration = "";
    EXPECT_EQ(doc.toBytes(opt), bytes);
}

// Every byte of the upper half, 0x98 (which iconv refuses) among them.
std::string upperHalf() {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b) s += static_cast<char>(b);
    return s;
}

TEST(XmlDocument, EveryWindows1251ByteLoadsWithOurTableAndIsWrittenBackAsTheSameText) {
    const std::string high = upperHalf();
    // The reference conversion. The assertion pins 0x98 to U+0098 (UTF-8 C2 98), which the
    // expected output further down relies on.
    const std::string asUtf8 = toUtf8(high, CodePage::Cp1251);
    ASSERT_NE(asUtf8.find("\xC2\x98"), std::string::npos) << "0x98 is U+0098 in our table";
    // Declared in any letter case or by its other name, with either quote.
    const std::pair<std::string, std::string> decls[] = {
        {kDecl1251, "WINDOWS-1251"},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "windows-1251"},
        {"<?xml version='1.0' encoding='Cp1251' standalone='yes'?>", "Cp1251"},
    };
    for (const auto& [decl, name] : decls) {
        SCOPED_TRACE(decl);
        // The same 128 bytes go into an attribute, text, a comment and CDATA, so every place text
        // can stand is checked.
        const std::string bytes = decl + "\r\n<a v=\"" + high + "\">" + high + "<!-- " + high +
                                  " --><![CDATA[" + high + "]]></a>";
        Document doc = Document::parse(bytes, "all.xml");
        EXPECT_EQ(doc.declaredEncoding(), name);
        EXPECT_EQ(doc.root().attributeOr("v"), asUtf8);
        // text() joins character data and CDATA but leaves the comment out, hence two copies
        // rather than three.
        EXPECT_EQ(doc.root().text(), asUtf8 + asUtf8);

        SaveOptions opt;
        // Saving under the declared name keeps its spelling, so each of the three declarations
        // round-trips.
        opt.encoding = doc.declaredEncoding();
        opt.afterDeclaration = "\r\n";
        const std::string back = doc.toBytes(opt);
        // 0x98, which windows-1251 leaves unassigned and other readers refuse, goes back as a
        // reference where one can stand, and as '?' in a comment.
        const std::size_t at = high.find('\x98');
        // Yields the upper half with only the 0x98 byte replaced by the given string.
        const auto with = [&](const std::string& ref) {
            return high.substr(0, at) + ref + high.substr(at + 1);
        };
        // CDATA cannot hold a reference, so the section is closed, the reference written, and a
        // new section opened for the rest.
        const std::string expected = "?>\r\n<a v=\"" + with("&#152;") + "\">" + with("&#152;") +
                                     "<!-- " + with("?") + " --><![CDATA[" +
                                     with("]]>&#152;<![CDATA[") + "]]></a>";
        // The check starts at the end of the declaration, so the declaration's quotes and extra
        // attributes are not compared.
        EXPECT_EQ(back.substr(back.find("?>")), expected);
    }
}

// Nesting past the bound is refused as it is read, however deep; the bound itself is taken.
TEST(XmlDocument, NestingDeeperThanTheBoundIsRefused) {
    // Opening tags then matching closing tags; two levels give <e><e></e></e>.
    const auto nested = [](std::size_t levels) {
        std::string s;
        for (std::size_t i = 0; i < levels; ++i) s += "<e>";
        for (std::size_t i = 0; i < levels; ++i) s += "</e>";
        return s;
    };
    // Exactly kMaxDocumentDepth levels parse; one more, and a far deeper 300000, must throw while
    // reading.
    EXPECT_NO_THROW(Document::parse(nested(kMaxDocumentDepth)));
    for (const std::size_t levels : {kMaxDocumentDepth + 1, std::size_t{300000}}) {
        try {
            Document::parse(nested(levels), "deep.xml");
            FAIL() << levels;
        } catch (const CorruptFileError& e) {
            EXPECT_NE(std::string(e.what()).find("deep.xml"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("вложенность"), std::string::npos) << e.what();
        }
    }
    // With maxDepth 2 a root and one child are depth 2 and pass; a grandchild is depth 3 and is
    // refused.
    ParseOptions shallow;
    shallow.maxDepth = 2;
    EXPECT_NO_THROW(Document::parse("<a><b/></a>", {}, shallow));
    EXPECT_THROW(Document::parse("<a><b><c/></b></a>", {}, shallow), CorruptFileError);
}

TEST(XmlDocument, AGivenEncodingOverridesTheDeclaration) {
    // No declaration: without a given encoding these high bytes would be read as UTF-8.
    const std::string body = "<a v=\"" + upperHalf() + "\"/>";
    ParseOptions opt;
    opt.encoding = "WINDOWS-1251";
    EXPECT_EQ(Document::parse(body, "", opt).root().attributeOr("v"),
              toUtf8(upperHalf(), CodePage::Cp1251));
    // The same body labelled UTF-8 is not valid UTF-8, so only the override lets it load.
    const std::string mislabelled = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body;
    EXPECT_THROW(Document::parse(mislabelled), CorruptFileError) << "not UTF-8";
    Document doc = Document::parse(mislabelled, "", opt);
    EXPECT_EQ(doc.root().attributeOr("v"), toUtf8(upperHalf(), CodePage::Cp1251));
    // The declared name is still reported even though the given encoding was used to read.
    EXPECT_EQ(doc.declaredEncoding(), "UTF-8");
}

TEST(XmlDocument, WhatWindows1251LacksIsReferencedWhereMarkupAllowsIt) {
    // No declaration, so the input is UTF-8. Omega and the CJK character have no 1251 byte; Zhe
    // has one.
    Document doc = Document::parse(
        "<r a=\"\u03a9\u4e2d\">\u03a9 \u0416<![CDATA[x\u03a9<y]]><!--\u03a9\u0416--></r>");
    // Default save: windows-1251 with CRLF after the declaration; missing characters become
    // decimal references in attributes and text, are split out of CDATA, and turn into '?' in a
    // comment.
    EXPECT_EQ(doc.toBytes(), kDecl1251 + "\r\n<r a=\"&#937;&#20013;\">&#937; " + xmlCp1251("Ж") +
                                 "<![CDATA[x]]>&#937;<![CDATA[<y]]><!--?" + xmlCp1251("Ж") +
                                 "--></r>");
    Document back = Document::parse(doc.toBytes());
    // Reparsing resolves the references; the result holds text and CDATA but not the comment.
    EXPECT_EQ(back.root().text(), "\u03a9 \u0416x\u03a9<y");
    // A name has no way to carry a reference.
    EXPECT_THROW(Document::parse("<\u03a9/>").toBytes(), Error);
    EXPECT_NO_THROW(Document::parse("<\u0416/>").toBytes());
}

TEST(XmlDocument, EscapesMarkupAndKeepsWhatTheCodePageLacks) {
    Document doc = Document::create("r");
    // Quotes, markup, line breaks, a tab, Cyrillic, and characters windows-1251 has no byte for.
    const std::string value = "a\"b'<c>&d\r\ne\tf Ёж Ω中 €";
    doc.root().setAttribute("v", value);
    doc.root().appendChild("t").setText(value);
    SaveOptions opt;
    // standalone adds standalone="yes"; the two spaces follow the declaration. rfind at position 0
    // tests for a prefix.
    opt.standalone = true;
    opt.afterDeclaration = "  ";
    const std::string bytes = doc.toBytes(opt);
    EXPECT_EQ(
        bytes.rfind("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\" standalone=\"yes\"?>  <r ", 0),
        0u)
        << bytes;
    EXPECT_NE(bytes.find(xmlCp1251("Ёж")), std::string::npos) << "Cyrillic written as bytes";
    EXPECT_NE(bytes.find("&#937;"), std::string::npos) << "Omega as a character reference";

    // The round trip must give back the exact value, including CR, LF and tab, which XML would
    // otherwise normalize inside an attribute.
    Document back = Document::parse(bytes);
    EXPECT_EQ(back.root().attributeOr("v"), value);
    EXPECT_EQ(back.root().firstChild("t").text(), value);
}

TEST(XmlDocument, ControlCharactersXmlCannotCarryBecomeQuestionMarks) {
    Document doc = Document::create("r");
    // 0x01 is not allowed in XML 1.0 and the lone 0xFF is not UTF-8, so each becomes '?'; 0x7F is
    // allowed and kept.
    doc.root().setAttribute("v", std::string("a\x01z\x7f", 4) + "\xff");
    Document back = Document::parse(doc.toBytes());
    EXPECT_EQ(back.root().attributeOr("v"), "a?z\x7f?");
    // A cut sequence is one '?'; an encoded surrogate is damage in each of its bytes.
    doc.root().setAttribute("w", "\xE2\x82z\xED\xA0\x80");
    EXPECT_EQ(Document::parse(doc.toBytes()).root().attributeOr("w"), "?z???");
}

TEST(XmlDocument, AttributesKeepTheirOrderAndMissingNodesAreCreatedOnAccess) {
    Document doc = Document::parse("<r z=\"1\" a=\"2\" m=\"3\"/>");
    Element r = doc.root();
    // Resetting an existing attribute keeps its place, a new one goes last, and a removed one
    // leaves no gap.
    r.setAttribute("a", "20");
    r.setAttribute("b", "new");
    r.removeAttribute("z");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"a", "20"}, {"m", "3"}, {"b", "new"}};
    EXPECT_EQ(r.attributes(), want);
    EXPECT_FALSE(r.attribute("zz").has_value());
    // An absent child tests false; ensureChild creates it once and returns the same element on the
    // second call.
    EXPECT_FALSE(r.firstChild("Body"));
    Element body = r.ensureChild("Body");
    EXPECT_EQ(r.ensureChild("Body"), body);
    body.appendChild("X");
    // setText("") replaces the child X, so Body is written as an empty pair of tags.
    body.setText("");
    SaveOptions opt;
    opt.encoding = "UTF-8";
    opt.afterDeclaration = "\n";
    EXPECT_EQ(doc.toBytes(opt),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r a=\"20\" m=\"3\" b=\"new\">"
              "<Body></Body></r>");
}

TEST(XmlDocument, ChildrenSkipTextAndComments) {
    Document doc = Document::parse("<r> <a/>text<!-- c --><b/><a i=\"2\"/></r>");
    // children() counts elements only: a, b and the second a.
    EXPECT_EQ(doc.root().children().size(), 3u);
    auto as = doc.root().children("a");
    ASSERT_EQ(as.size(), 2u);
    EXPECT_EQ(as[1].attributeOr("i"), "2");
    as[0].remove();
    EXPECT_EQ(doc.root().children("a").size(), 1u);
    // The clone is independent: clearing the original leaves the copy's two children.
    Document copy = doc.clone();
    doc.root().removeChildren();
    EXPECT_EQ(copy.root().children().size(), 2u);
}

TEST(XmlDocument, DamagedInputIsACorruptFileError) {
    // Each case is damaged: empty input, an unclosed tag, a mismatched end tag, a repeated
    // attribute, an unknown encoding, binary noise, two roots, and an undefined entity.
    const std::string cases[] = {
        "",
        "<a",
        "<a></b>",
        "<a x=\"1\" x=\"2\"/>",
        "<?xml version=\"1.0\" encoding=\"NO-SUCH-CODEPAGE\"?><a/>",
        std::string("\x00\x01\x02\xff\xfe garbage", 13),
        "<a/><b/>",
        "<a>&undefined;</a>",
    };
    for (const auto& bytes : cases) {
        try {
            Document::parse(bytes, "test.xml");
            // ADD_FAILURE rather than FAIL, so the loop goes on to the remaining cases.
            ADD_FAILURE() << "accepted: " << bytes;
        } catch (const CorruptFileError& e) {
            EXPECT_NE(std::string(e.what()).find("test.xml"), std::string::npos) << e.what();
        }
    }
}

TEST(XmlDocument, RefusesDtdsSoNoEntityExpandsAndNoFileIsFetched) {
    // mkdtemp fills in the X's in place, so tmpl then holds the new folder's path.
    char tmpl[] = "/tmp/lv_xml_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const auto secret = dir / "secret.txt";
    // A file whose content must never appear in any error text.
    std::ofstream(secret) << "SECRET";
    // Each case carries a DOCTYPE; parse must refuse it before defining or fetching anything and
    // name DOCTYPE in the message.
    const std::string cases[] = {
        // external entity (XXE)
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret.string() + "\">]><a>&e;</a>",
        // entity expansion bomb
        "<!DOCTYPE a [<!ENTITY a0 \"xxxxxxxxxx\"><!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;\">"
        "<!ENTITY a2 \"&a1;&a1;&a1;&a1;&a1;&a1;&a1;\">]><a v=\"&a2;\">&a2;</a>",
        // external DTD, fetched over the network or from a file
        "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/x.dtd\"><a/>",
        "<!DOCTYPE a SYSTEM \"" + secret.string() + "\"><a/>",
    };
    for (const auto& bytes : cases) {
        try {
            Document d = Document::parse(bytes);
            ADD_FAILURE() << "accepted: " << bytes;
        } catch (const CorruptFileError& e) {
            EXPECT_NE(std::string(e.what()).find("DOCTYPE"), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(XmlDocument, InputsOverTheSizeLimitAreRefused) {
    ParseOptions small;
    // A limit of 10 bytes refuses the 17-byte input and takes the 4-byte "<a/>".
    small.maxBytes = 10;
    EXPECT_THROW(Document::parse("<a>0123456789</a>", "big", small), CorruptFileError);
    EXPECT_NO_THROW(Document::parse("<a/>", "small", small));
}

TEST(XmlDocument, LargeAttributesBeyondLibxmlDefaultsLoadFromFile) {
    char tmpl[] = "/tmp/lv_xml_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    Document doc = Document::create("r");
    // 11 << 20 is 11534336 bytes in one attribute value.
    const std::string big(11u << 20, 'A');  // over libxml2's 10 MB default for one value
    doc.root().setAttribute("blob", big);
    // Going through save and load covers the file path as well; load of a missing file throws
    // Error.
    doc.save(dir / "big.xml");
    Document back = Document::load(dir / "big.xml");
    EXPECT_EQ(back.root().attributeOr("blob").size(), big.size());
    EXPECT_THROW(Document::load(dir / "missing.xml"), Error);
    std::filesystem::remove_all(dir);
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(encodeBase64(plain), coded);
        EXPECT_EQ(decodeBase64(coded), plain);
    }
    // Line breaks inside the input are skipped.
    EXPECT_EQ(decodeBase64("Zm9v\r\nYmFy"), "foobar");
    // Refused: missing padding, short padding, too much padding, data after padding, a character
    // outside the alphabet, and leftover bits that are not zero ("Zh==" and "Zm9=").
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v=Zm9v", "Zm9v!", "Zh==", "Zm9=", "Zg==="}) {
        EXPECT_FALSE(decodeBase64(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace lv::xml
