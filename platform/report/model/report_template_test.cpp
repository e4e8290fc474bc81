/*
 * Tests for reading report templates. A good template's page, font, bands and objects come out as
 * written. Damaged inputs each end in CorruptFileError naming the template and the offending line.
 * The limits on object count and file size hold, a missing file is reported by its name, and check
 * names the template, object and unknown function. A final test applies random edits to small good
 * templates and requires only that parsing and checking end in a template or an lv::Error.
 */
#include "platform/report/model/report_template.h"
#include "platform/base/testing/fuzz_edits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/base/tempfile.h"

namespace lv::report {
namespace {

// The body starts on the third line of the result, which is why the errors below expect "строка
// 3".
std::string wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report format=\"lv-report\" "
           "version=\"1\">\n" +
           body + "\n</report>\n";
}

// Width 297 with landscape is kept as written. The text has no size of its own, so it takes 8 from
// the font element, while the memo gets the monospace family by default.
TEST(ReportTemplate, ReadsPageFontBandsAndObjects) {
    const auto t = ReportTemplate::parse(
        wrap(R"(<page width="297" height="210" orientation="landscape" left="12"/>
<font family="DejaVu Sans" size="8"/>
<band kind="masterData" source="DOK" height="5" stretch="1">
  <text name="sum" x="10" y="0" width="30" height="5" align="right" frame="LRB" bold="1" shrink="1" min-size="5.5">[DOK."SUMDOK"]</text>
  <line x1="0" y1="5" x2="180" y2="5"/>
  <memo name="Rich1" x="0" y="0" width="100" height="5"/>
</band>)"),
        "list.frf");
    EXPECT_EQ(t.page.width, 297);
    EXPECT_TRUE(t.page.landscape);
    EXPECT_EQ(t.page.left, 12);
    ASSERT_NE(t.band(BandKind::MasterData), nullptr);
    const auto& b = *t.band(BandKind::MasterData);
    EXPECT_EQ(b.source, "DOK");
    ASSERT_EQ(b.objects.size(), 3u);
    EXPECT_EQ(b.objects[0].align, HAlign::Right);
    EXPECT_EQ(b.objects[0].frame, kFrameLeft | kFrameRight | kFrameBottom);
    EXPECT_TRUE(b.objects[0].font.bold);
    EXPECT_EQ(b.objects[0].font.size, 8);
    EXPECT_TRUE(b.objects[0].shrink);
    EXPECT_EQ(b.objects[0].minSize, 5.5);
    EXPECT_EQ(b.objects[1].kind, ObjectKind::Line);
    EXPECT_EQ(b.objects[2].kind, ObjectKind::Memo);
    EXPECT_EQ(b.objects[2].font.family, "DejaVu Sans Mono");
    EXPECT_EQ(t.band(BandKind::Title), nullptr);
}

// Damaged and hostile templates: each ends in an error naming the template and the line.
TEST(ReportTemplate, RefusesDamagedAndHostileTemplatesWithTheirLine) {
    // Three hundred nested elements exceed the XML reader's depth limit of 256 levels named in the
    // expected message.
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    const struct {
        std::string bytes;
        const char* message;
    } cases[] = {
        {"<report format=\"lv-report\" version=\"1\"><band", "Ошибка в отчете t.frf"},
        {"<html/>", "это не шаблон отчета"},
        {"<report format=\"lv-report\" version=\"7\"/>", "версия шаблона 7 не поддерживается"},
        {wrap("<script>x</script>"), "строка 3: неизвестный элемент script"},
        {wrap(R"(<band kind="title" height="5"><image x="0"/></band>)"),
         "строка 3: неизвестный объект image"},
        // Refused by the reader before any element of it is looked at.
        {wrap(R"(<band kind="title" height="5"><text>)" + deep + "</text></band>"),
         "вложенность элементов больше 256 уровней"},
        {wrap(R"(<page width="1e9"/>)"), "вне пределов"},
        {wrap(R"(<page width="abc"/>)"), "неверное число"},
        {wrap(R"(<page width="nan"/>)"), "неверное число"},
        {wrap(R"(<band kind="title" height="5"><text size="5000"/></band>)"), "вне пределов"},
        {wrap(R"(<band kind="title" height="900"/>)"), "вне пределов"},
        // A shrinking text never grows past its own size.
        {wrap(R"(<band kind="title" height="5"><text size="8" min-size="9"/></band>)"),
         "min-size=\"9\" вне пределов 1..8"},
        {wrap(R"(<band kind="side" height="5"/>)"), "неизвестный вид полосы"},
        {wrap(R"(<band kind="masterData" height="5"/>)"), "не задан источник"},
        {wrap(R"(<band kind="title" height="5"/><band kind="title" height="5"/>)"),
         "задана дважды"},
        {wrap(R"(<band kind="title" height="5"><text onload="x"/></band>)"),
         "неизвестный атрибут onload"},
        {wrap(R"(<band kind="title" height="5"><text>[DOK."A"</text></band>)"),
         "Не закрыта скобка"},
        {wrap(R"(<band kind="title" height="5"><text>[1 +]</text></band>)"),
         "выражение не закончено"},
        {"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><report/>", "t.frf"},
    };
    // Each message must contain both the template name and the expected fragment; a template that
    // parses counts as a failure.
    for (const auto& c : cases) {
        try {
            ReportTemplate::parse(c.bytes, "t.frf");
            ADD_FAILURE() << c.bytes << " was accepted";
        } catch (const CorruptFileError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("t.frf"), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

TEST(ReportTemplate, TooManyObjectsOrAHugeFileAreRefused) {
    std::string many = R"(<band kind="title" height="5">)";
    // The loop runs kMaxObjects + 1 times, one object over the limit. An empty rect is valid on
    // its own, so only the count can fail.
    for (std::size_t i = 0; i <= kMaxObjects; ++i) many += "<rect/>";
    EXPECT_THROW(ReportTemplate::parse(wrap(many + "</band>"), "t.frf"), CorruptFileError);
    // One byte over kMaxTemplateBytes fails even though the content is only spaces.
    EXPECT_THROW(ReportTemplate::parse(std::string(kMaxTemplateBytes + 1, ' '), "t.frf"),
                 CorruptFileError);
}

TEST(ReportTemplate, AMissingFileIsReportedByItsName) {
    // The directory is new and empty, so the file cannot exist; the message gives the file name,
    // not the full path.
    TempDir dir;
    try {
        ReportTemplate::load(dir.path() / "Реестр платежей.frf");
        FAIL();
    } catch (const ReportNotFound& e) {
        EXPECT_STREQ(e.what(), "Не найден отчет Реестр платежей.frf");
    }
}

TEST(ReportTemplate, CheckNamesTheTemplateObjectAndFunction) {
    const auto t = ReportTemplate::parse(
        wrap(R"(<band kind="title" height="5"><text name="words">[RUBTOSTR(1)]</text></band>)"),
        "Платежное поручение.frf");
    try {
        // The default function table has no RUBTOSTR, so check fails on the object named words.
        t.check(FunctionTable());
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Отчет Платежное поручение.frf, объект words: Неизвестная функция RUBTOSTR");
    }
}

// Damaged and hostile templates, made by random edits of small good ones: each one gives a
// template or an lv::Error, never a crash, a hang or a sanitizer report. LV_FUZZ_ROUNDS sets the
// number of inputs for a longer run.
TEST(ReportTemplateFuzz, DamagedTemplatesFailCleanly) {
    // Each seed covers different band kinds and object types, and together they call the
    // built-ins, totals and operators that the edits will break.
    const std::string seeds[] = {
        wrap(R"(<page width="210" height="297" left="20"/><font family="DejaVu Sans" size="9"/>
<band kind="title" height="10"><text x="0" y="0" width="50" height="5">Платежное поручение № [DOK."NPP"]</text></band>)"),
        wrap(R"(<band kind="masterData" source="DOK" height="5" stretch="1">
<text x="0" y="0" width="30" height="5" align="right" frame="LTRB" shrink="1" min-size="5">[FORMATFLOAT('#,##0.00', DOK."SUMDOK")]</text>
<line x1="0" y1="5" x2="180" y2="5" width="0.3"/></band>)"),
        wrap(
            R"(<band kind="pageFooter" height="8"><text x="0" y="0" width="60" height="5">Итого: [SUM(DOK."SUMDOK")] строк [COUNT()]</text>
<rect x="0" y="0" width="20" height="5" line-width="0.2"/></band>
<band kind="summary" height="5"><text x="0" y="0" width="90" height="5">[IIF(ISEMPTY("Срок"), 'нет', COPY(TRIM(UPPER('абв')), 1, 2))] [[скобка</text></band>)"),
        wrap(
            R"(<band kind="pageHeader" height="5"><memo name="Rich1" x="0" y="0" width="180" height="5">строка</memo>
<text x="0" y="0" width="20" height="5">[-(1 + 2.50) * 3 / 4 >= 1 AND NOT 2 &lt;&gt; 3 OR 'a''b' = "x"]</text></band>)"),
    };
    // Fragments of markup, expression syntax, large numbers and an invalid byte, from which the
    // edits are drawn.
    const char* const pieces[] = {"<",     ">",          "/>",   "\"",          "=",
                                  "[",     "]",          "(",    ")",           "'",
                                  ",",     "SUM(",       "IIF(", "99999999999", "-1",
                                  "1e308", "<band/>",    "\xff", "&amp;",       "</band>",
                                  "text",  "kind=\"x\"", "[[",   "NOT NOT",     "DOK."};
    // 400 is the default number of inputs passed to fuzzRounds.
    const int n = test::fuzzRounds(400);
    // A fixed seed makes every run produce the same edits, so a failure can be repeated.
    std::mt19937 rng(20261213);
    const FunctionTable functions;
    int parsed = 0;
    for (int i = 0; i < n; ++i) {
        // Seeds are used in turn, so each gets about a quarter of the rounds.
        std::string bytes = seeds[static_cast<std::size_t>(i) % std::size(seeds)];
        test::damage(bytes, rng, pieces);
        try {
            const ReportTemplate t = ReportTemplate::parse(bytes, "fuzz.frf");
            // A template that parses may still call an unknown function; that error is expected
            // and swallowed, like parse errors.
            try {
                t.check(functions);
            } catch (const Error&) {
            }
            ++parsed;
        } catch (const Error&) {
        }
    }
    // The seeds themselves are good templates that call only known functions.
    for (const std::string& seed : seeds) {
        // The untouched seeds must parse and pass check with the default table, which must
        // therefore know SUM, COUNT and every other function they call; this shows that failures
        // in the loop come from the edits.
        EXPECT_NO_THROW(ReportTemplate::parse(seed, "seed.frf").check(functions)) << seed;
    }
    // Only reports how many edited inputs still parsed; no count is required.
    SUCCEED() << parsed << " of " << n << " read";
}

}  // namespace
}  // namespace lv::report
