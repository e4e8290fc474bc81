// The document templates the program carries: root, attributes in template order and their
// preset values, children in order; and the independence of loaded copies.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/storage/templates.h"
#include "exchange/packets/xml_common.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"

namespace lv::exchange {
namespace {

// "Name a=1 b c" for an element: its attributes in order, preset values after '='.
std::string shape(const xml::Element& e) {
    // Attributes come out in their stored order. A blank attribute shows its name only, and a
    // preset one shows "name=value". For example, the DOCSIGN root gives "Sign SignKeyType
    // SignKeyNumber MaketVersion=1.0".
    std::string s = e.name();
    for (const auto& [name, value] : e.attributes()) {
        s += ' ';
        s += name;
        if (!value.empty()) {
            s += '=';
            s += value;
        }
    }
    return s;
}

// Names of the direct children only, joined by single spaces. A leaf element gives an empty
// string.
std::string childNames(const xml::Element& e) {
    std::string s;
    for (const auto& c : e.children()) {
        if (!s.empty()) s += ' ';
        s += c.name();
    }
    return s;
}

// Each case names a template and, for each path inside it, the exact shape expected there. A
// changed attribute order or preset value in a carried template fails here.
TEST(DocumentTemplates, RootAttributeOrderAndPresetValues) {
    const struct {
        const char* name;
        // An empty path means the root. "A/B" means the first child named A, then its first child
        // named B.
        std::vector<std::pair<const char*, const char*>> paths;  // path from root -> shape
    } cases[] = {
        {"TRANSPORTXML",
         {{"", "TransportFile MaketVersion=1.0"},
          {"FileHeader",
           "FileHeader To From MessageType MessageInfo CreateDate CreateTime ClientVersion "
           "ClientDate AnswerToMaket"},
          {"Body", "Body BodyMaketType BodyNote BodyDocNumber"},
          {"Body/BodySign", "BodySign SignKeyType SignKeyNumber"}}},
        {"DOCSIGN", {{"", "Sign SignKeyType SignKeyNumber MaketVersion=1.0"}}},
        {"EDK01",
         {{"", "PacketED EDPackNo EDPacketType EDDate EDQuantity PacketSum MaketVersion=1.0"},
          {"EDK01",
           "EDK01 EDNo EDDate EDSum PaytKind TransKind Priority PayDate ChargeOffDate AccDocNo "
           "AccDocDate MaketVersion=1.0"},
          {"EDK01/Payer", "Payer PayerAcc PayerINN PayerKPP BICPayerBank CorrAccPayerBank"},
          {"EDK01/Payee", "Payee PayeeAcc PayeeINN PayeeKPP BICPayeeBank CorrAccPayeeBank"},
          {"EDK01/Nalog",
           "Nalog NalogDrawerStatus NalogCBC NalogOKATO NalogPaytReason NalogTaxPeriod "
           "NalogDocNo NalogDocDate NalogTaxPaytKind"}}},
        {"EDKV13",
         {{"EDKV13", "EDKV13 EDNo EDDate SumDoc Cur KodCur MaketVersion=1.0"},
          {"EDKV13/Plat", "Plat Acc Inn Okpo Okato"},
          {"EDKV13/Inter", "Inter Swift Fed Blz Chips Uid Sort"},
          {"EDKV13/Thru", "Thru Acc Swift Fed Blz Chips Uid Sort"},
          {"EDKV13/Pol", "Pol Acc"}}},
        {"EDK11",
         {{"", "EDK11 MaketVersion=1.0"},
          {"Body", "Body FromDate ToDate IsDocDtBank IsDocCtBank IsSprContragents"}}},
        {"EDK70", {{"", "EDK70"}, {"Body", "Body BodyMaketType=K70 BodyNote=Списки на зарплату"}}},
        {"EDK03", {{"", "EDK03 MaketVersion=1.0"}, {"Body", "Body EDPackNo EDDate EDSum"}}},
        {"EDK04",
         {{"", "PacketED EDPackNo EDPacketType=04 EDDate EDQuantity PacketSum MaketVersion=1.0"},
          {"EDK04",
           "EDK04 EDNo EDDate EDSum PaytKind TransKind AccDocDate ErrorCode MaketVersion=1.0"}}},
        {"EDK90",
         {{"Body",
           "Body PayerCode PayerINN PayerKPP PayerName PayerAcc Sernom SetAdr NamePayerBank "
           "BICPayerBank CorAccPayerBank RegionPayerBank PayerOkato FtpPsw FtpAdr FtpPort"}}},
    };
    // Each template is parsed afresh for its own case through LoadTemplate.
    for (const auto& c : cases) {
        const xml::Document doc = LoadTemplate(c.name);
        for (const auto& [path, want] : c.paths) {
            xml::Element e = doc.root();
            std::string p = path;
            // The path is split at each '/'. On the last segment find gives npos, so substr(0,
            // npos) takes the rest and p becomes empty, which ends the loop. For example,
            // "Body/BodySign" steps to Body with p "BodySign", then to BodySign with p "".
            while (!p.empty()) {
                const auto slash = p.find('/');
                e = e.firstChild(p.substr(0, slash));
                p = slash == std::string::npos ? "" : p.substr(slash + 1);
            }
            EXPECT_EQ(shape(e), want) << c.name << " " << path;
        }
        // This check is made on the raw carried text rather than the parsed document, so it
        // catches a template whose declaration does not name WINDOWS-1251.
        EXPECT_TRUE(core::findTemplate(c.name)->starts_with(
            "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>"))
            << c.name;
    }
    const xml::Document t = LoadTemplate("TRANSPORTXML");
    EXPECT_EQ(childNames(t.root().firstChild("Body")), "BodyOriginalName BodyObject BodySign");
    EXPECT_EQ(childNames(t.root().firstChild("Body").firstChild("BodySign")),
              "Signatura SignKeyOwner");
    // The transport template presets SignKeyOwner to a single blank.
    EXPECT_EQ(t.root().firstChild("Body").firstChild("BodySign").firstChild("SignKeyOwner").text(),
              " ");
    EXPECT_EQ(childNames(LoadTemplate("EDK01").root().firstChild("EDK01")),
              "Payer Payee Purpose PurposeNDS Nalog DocSign");
    EXPECT_EQ(childNames(LoadTemplate("EDKV13").root().firstChild("EDKV13")),
              "Plat Order Inter Thru Pol Nazn Charges Fio1 Tel1 Fio2 Tel2 DocSign");
}

// EDBV02 is a DATAPACKET whose METADATA/FIELDS lists its columns. Each FIELD's shape goes on its
// own line, so both column order and widths are compared.
TEST(DocumentTemplates, TheNoticeDataPacketHasItsColumns) {
    const xml::Document doc = LoadTemplate("EDBV02");
    EXPECT_EQ(shape(doc.root()), "DATAPACKET Version=2.0");
    std::string fields;
    for (const auto& f : doc.root().firstChild("METADATA").firstChild("FIELDS").children("FIELD"))
        fields += shape(f) + "\n";
    EXPECT_EQ(fields,
              "FIELD attrname=EDNo fieldtype=i4\n"
              "FIELD attrname=EDDate fieldtype=date\n"
              "FIELD attrname=Name fieldtype=string WIDTH=254\n"
              "FIELD attrname=ZachDate fieldtype=date\n"
              "FIELD attrname=AccCur fieldtype=string WIDTH=20\n"
              "FIELD attrname=Summa fieldtype=r8 SUBTYPE=money\n"
              "FIELD attrname=LastDate fieldtype=date\n");
}

// The currency-control documents and their detail packets are carried byte for byte and
// written out by the template routines as they are.
TEST(DocumentTemplates, TheCurrencyDocumentPacketsAreCarriedAsTheyAre) {
    // The reference copies are read from the source tree, so the carried templates are compared
    // byte for byte with the files in resources/templates.
    const std::filesystem::path folder =
        std::filesystem::path(lv::test::sourceDir()) / "resources" / "templates";
    // The saved copy goes into a temporary folder of its own.
    const lv::TempDir dir;
    for (const char* name : {"EDKV01", "EDKV04", "EDKV07", "EDKV08", "EDKV09", "EDKV10", "EDKV11",
                             "EDKV12", "EDKV14", "EDKV15", "EDKV11KONTRA", "EDKV11CONTRACT",
                             "EDKV11PERMITS", "EDKV14DOGOVORS", "EDKV14SPECIAL", "EDKV14DOLG",
                             "EDKV14GRAPHRECEIVE", "EDKV14GRAPHRETURN", "EDKV14INFORECEIVE"}) {
        // Tags every failure in this iteration with the template name.
        SCOPED_TRACE(name);
        const std::string carried = readFile(folder / (std::string(name) + ".xml"));
        std::string text;
        LoadTemplateToString(name, text);
        EXPECT_EQ(text, carried);
        // A failed save returns from the whole test, so the remaining names are not checked.
        ASSERT_TRUE(SaveTemplateToFile(name, dir / "t.xml"));
        EXPECT_EQ(readFile(dir / "t.xml"), carried);
        EXPECT_EQ(LoadTemplate(name).root().name(), "DATAPACKET");
    }
}

TEST(DocumentTemplates, LoadedCopiesAreIndependentAndTheCarriedTextStays) {
    // The carried text is copied before any parsing, so that later changes to it can be detected.
    const std::string before(*core::findTemplate("DOCSIGN"));
    xml::Document a = LoadTemplate("DOCSIGN");
    xml::Document b = LoadTemplate("DOCSIGN");
    // Changing one parsed copy must leave the other copy and the carried text unchanged, which
    // shows that each load builds its own document.
    a.root().setAttribute("SignKeyNumber", "5");
    EXPECT_EQ(b.root().attributeOr("SignKeyNumber"), "");
    EXPECT_EQ(*core::findTemplate("DOCSIGN"), before);
    std::string text;
    LoadTemplateToString("DOCSIGN", text);
    EXPECT_EQ(text, before);
    // An unknown template name raises Error rather than giving an empty document.
    EXPECT_THROW(LoadTemplate("NOSUCH"), Error);
}

}  // namespace
}  // namespace lv::exchange
