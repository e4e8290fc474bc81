/*
 * Tests for loading the exchange file into DOK. Each file is written as UTF-8 text, then turned
 * into the accounting program's bytes (CR LF line ends, the chosen code page) by exchangeBytes.
 * ExchangeLoader makes a fresh DOK with its fields and tags in a temporary folder, loads the bytes
 * through LoadExchangeFile and reads the rows back, so each case starts from an empty table.
 * FailingLoad prepares one large file and a snapshot of the whole folder, so every injected write
 * failure starts from the same bytes. checkStoppedLoad then loads that file again and checks that
 * the two loads together equal one clean load.
 */
#include "rubdocs/exchange1c/exchange1c_load.h"
#include "rubdocs/exchange1c/key_image.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <locale>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/documents/dataset_test_util.h"
#include "core/storage/table_schemas.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/dbf_table.h"
#include "platform/xbase/mapped_view.h"
#include "platform/xbase/xbase_test_util.h"
#include "rubdocs/orders/payment_order.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs::ex1c {

// Lets gtest print LoadCounts in a failed EXPECT_EQ as four named numbers. It sits in the type's
// own namespace, not the anonymous one, so argument-dependent lookup finds it.
void PrintTo(const LoadCounts& c, std::ostream* os) {
    *os << "{stored " << c.stored << ", mismatch " << c.accountMismatch << ", duplicates "
        << c.duplicates << ", errors " << c.errors << "}";
}

namespace {

using testing::kClientAccount;

// The file as the accounting program writes it: the text's "\n" become CR LF, in the code page.
std::string exchangeBytes(const std::string& text, CodePage cp = CodePage::Cp1251,
                          bool crlf = true) {
    // Only the line ends change here; the conversion to the code page runs once on the whole text
    // afterwards.
    std::string out;
    for (char c : text) {
        // A CR goes in front of each LF only when crlf is set, so "a\nb" becomes "a\r\nb". With
        // crlf false the LF stays alone.
        if (c == '\n' && crlf) out += '\r';
        out += c;
    }
    // The text is still UTF-8 up to this point; fromUtf8 turns it into the bytes of `cp`, so
    // Cyrillic keys and values reach the loader in the file's own code page.
    return fromUtf8(out, cp);
}

// The "Кодировка=Windows" line is replaced verbatim by TheHeaderChoosesTheCodePage. The
// СекцияРасчСчет block lies outside every document section, so the load skips it.
const std::string kExchangeHeader =
    "1CClientBankExchange\nВерсияФормата=1.01\nКодировка=Windows\nОтправитель=Бухгалтерия\n"
    "Получатель=\nДатаНачала=01.03.2026\nДатаКонца=31.03.2026\nРасчСчет=" +
    std::string(kClientAccount) +
    "\nСекцияРасчСчет\nДатаНачала=01.03.2026\nРасчСчет=" + kClientAccount + "\nКонецРасчСчет\n";

// The lines of a plain document section with number `npp`, without its section lines.
std::string exchangeDocBody(int npp, const std::string& extra = {}) {
    // Each key appears once, so lines from `extra`, which come after them, never win: the first
    // line bearing a key gives its value. "Сумма=1500.50" is 150050 kopecks, and the purpose
    // carries a VAT phrase that the load splits off.
    return "Номер=" + std::to_string(npp) +
           "\nДата=04.03.2026\nСумма=1500.50\nПлательщикСчет=" + kClientAccount +
           "\nПлательщикИНН=7707083893\nПлательщик1=ООО Ромашка\nПлательщикБИК=049805746\n"
           "ПолучательСчет=40702810900000000025\nПолучательИНН=7710140679\n"
           "Получатель1=ЗАО Вектор\nПолучательБИК=044514512\nВидОплаты=01\n"
           "НазначениеПлатежа=Оплата по счету 15 в т.ч. НДС 20%\n" +
           extra;
}

std::string exchangeDoc(int npp, const std::string& extra = {}) {
    // The section's opening line has a value after "=", and the closing line is exactly
    // "КонецДокумента", which is what opens and closes a section.
    return "СекцияДокумент=Платежное поручение\n" + exchangeDocBody(npp, extra) +
           "КонецДокумента\n";
}

// A document whose `first` lines come before the plain lines, so that their keys win.
std::string exchangeDocFirst(int npp, const std::string& first) {
    // Because the first occurrence of a key wins, the lines in `first` override the plain body's
    // values for the same keys.
    return "СекцияДокумент=Платежное поручение\n" + first + exchangeDocBody(npp) +
           "КонецДокумента\n";
}

std::string exchangeFileText(const std::string& docs) {
    // The "КонецФайла" line is not what stops the loader; EveryKindOfLineEndEndsALine loads a
    // section placed after it.
    return kExchangeHeader + docs + "КонецФайла\n";
}

// A table of documents to the bank with its fields and index tags, and the file to load.
struct ExchangeLoader {
    // DOK is created and given every index tag of the schema while open exclusively. It is then
    // closed with exclusive cleared, so each load finds it closed and opens it itself.
    ExchangeLoader() {
        const std::string table = (tmp / "DOK.DBF").string();
        xbase::DbfTable::create(table, core::fieldDefinitions(core::TableId::Dok));
        dok.setPath(table);
        dok.setExclusive(true);
        dok.open();
        for (const auto& tag : core::tableSchema(core::TableId::Dok).tags) {
            dok.createTag(tag.name, tag.expression);
        }
        dok.close();
        dok.setExclusive(false);
    }

    TempDir tmp;
    xbase::DbfTable dok{{}, "DDok"};
    std::filesystem::path path = tmp / "import.txt";

    // Every call overwrites the same import.txt, so one loader can load several files in turn into
    // one table.
    LoadReport load(const std::string& bytes, const std::string& account = kClientAccount) {
        writeFileAtomic(path, bytes);
        return LoadExchangeFile(path, account, dok);
    }
    LoadReport loadText(const std::string& text, const std::string& account = kClientAccount) {
        return load(exchangeBytes(text), account);
    }
    // Every row of DOK, in the order of the table.
    std::vector<PaymentOrder> rows() {
        // The table is opened only for this read through OpenForScope, and the rows come out in
        // record order, which is the order the load wrote them.
        std::vector<PaymentOrder> out;
        data::OpenForScope open(dok);
        for (dok.first(); !dok.eof(); dok.next()) {
            out.push_back(readPaymentOrder(dok));
        }
        return out;
    }
    std::vector<std::int64_t> numbers() {
        std::vector<std::int64_t> out;
        // A row without a number shows as -1, so it cannot be mistaken for any number a case
        // writes.
        for (const PaymentOrder& o : rows()) out.push_back(o.number.value_or(-1));
        return out;
    }
    // Records in the file, deleted ones included.
    std::int64_t records() {
        data::OpenForScope open(dok);
        return dok.recordCount();
    }
    // A raw field of the only row.
    std::string field(const char* name) {
        data::OpenForScope open(dok);
        dok.first();
        return dok.text(name);
    }
};

LoadCounts storedCounts(int n) {
    // The counts of a load where all n documents were stored and none fell into the other three
    // outcomes.
    return {.stored = n};
}

TEST(Exchange1CLoad, SectionsOpenOnTheKeyAndCloseOnTheExactLine) {
    struct Case {
        const char* name;
        std::string text;
        LoadCounts counts;
        std::vector<std::int64_t> numbers;
    };
    // Each case is a whole file, its expected counts, and the numbers of the rows in table order.
    const std::vector<Case> cases = {
        {"two documents",
         exchangeFileText(exchangeDoc(1) + exchangeDoc(2)),
         storedCounts(2),
         {1, 2}},
        // The blank after the closing word keeps the section open: both documents are one, and
        // a key repeated within it keeps its first value.
        {"closing line with a blank",
         exchangeFileText("СекцияДокумент=Платежное поручение\n" + exchangeDocBody(1) +
                          "КонецДокумента \n" + exchangeDoc(2)),
         storedCounts(1),
         {1}},
        {"section word without =",
         exchangeFileText("СекцияДокумент\n" + exchangeDocBody(1) + "КонецДокумента\n" +
                          exchangeDoc(2)),
         storedCounts(1),
         {2}},
        {"section open at the end of the file",
         kExchangeHeader + "СекцияДокумент=Платежное поручение\n" + exchangeDocBody(3),
         storedCounts(1),
         {3}},
        {"lines between sections are skipped",
         exchangeFileText(exchangeDoc(1) + "Номер=77\nСумма=9.99\n" + exchangeDoc(2)),
         storedCounts(2),
         {1, 2}},
        {"another section word closes nothing",
         exchangeFileText("СекцияДокумент=Платежное поручение\n" + exchangeDocBody(4) +
                          "КонецРасчСчет\n" + "КонецДокумента\n"),
         storedCounts(1),
         {4}},
    };
    // A fresh loader for each case, so no case sees another's rows as duplicates.
    for (const Case& c : cases) {
        ExchangeLoader l;
        EXPECT_EQ(l.loadText(c.text), c.counts) << c.name;
        EXPECT_EQ(l.numbers(), c.numbers) << c.name;
    }

    // Line ends of LF alone read the same.
    ExchangeLoader l;
    // The same two documents with LF-only ends (crlf false) load exactly as with CR LF.
    EXPECT_EQ(l.load(exchangeBytes(exchangeFileText(exchangeDoc(1) + exchangeDoc(2)),
                                   CodePage::Cp1251, false)),
              storedCounts(2));
    EXPECT_EQ(l.numbers(), (std::vector<std::int64_t>{1, 2}));
}

TEST(Exchange1CLoad, DocumentFieldsArriveImported) {
    ExchangeLoader l;
    // ДатаСписано is given here, yet the row's writtenOffOn below stays null. "Номер=999" and
    // "Дата=01.01.1999" at the end lose to the body's earlier lines.
    const std::string extra =
        "ПлательщикКПП=770701001\nПлательщикБанк1=Тверской банк\nПлательщикБанк2=г. Тверь\n"
        "ПлательщикКорсчет=30101810800000000746\nПолучательКПП=771001001\n"
        "ПолучательБанк1=Банк получателя\nПолучательБанк2=г. Москва\n"
        "ПолучательКорсчет=30101810400000000225\nВидПлатежа=Электронно\nОчередность=5\n"
        "СтатусСоставителя=\nПоказательКБК=18210102010011000110\nДатаСписано=05.03.2026\n"
        "НазначениеПлатежа1=другой текст\nКвитанцияДата=01.01.2000\n"
        // Repeated and differently cased keys: the first line bearing the key gives the value.
        "Номер=999\nДата=01.01.1999\n";
    ASSERT_EQ(l.loadText(exchangeFileText(exchangeDoc(15, extra))), storedCounts(1));
    const std::vector<PaymentOrder> rows = l.rows();
    ASSERT_EQ(rows.size(), 1u);
    const PaymentOrder& o = rows[0];
    EXPECT_EQ(o.number, 15);
    EXPECT_EQ(o.date, *Date::fromYmd(2026, 3, 4));
    EXPECT_EQ(o.amount, Money::fromKopecks(150050));
    EXPECT_EQ(o.payer.account, kClientAccount);
    EXPECT_EQ(o.payer.inn, "7707083893");
    EXPECT_EQ(o.payer.kpp, "770701001");
    EXPECT_EQ(o.payer.name, "ООО Ромашка");
    EXPECT_EQ(o.payer.bankName, "Тверской банк");
    EXPECT_EQ(o.payer.city, "г. Тверь");
    EXPECT_EQ(o.payer.bic, "049805746");
    EXPECT_EQ(o.payer.corrAccount, "30101810800000000746");
    EXPECT_EQ(o.payee.account, "40702810900000000025");
    EXPECT_EQ(o.payee.kpp, "771001001");
    EXPECT_EQ(o.payee.name, "ЗАО Вектор");
    EXPECT_EQ(o.payee.bankName, "Банк получателя");
    EXPECT_EQ(o.payee.city, "г. Москва");
    EXPECT_EQ(o.payee.bic, "044514512");
    EXPECT_EQ(o.payee.corrAccount, "30101810400000000225");
    EXPECT_EQ(o.docKind, "01");
    // The word "Электронно" in ВидПлатежа is stored as the code "003".
    EXPECT_EQ(o.paymentKind, "003");
    EXPECT_EQ(o.priority, "5");
    EXPECT_EQ(o.budget.classification, "18210102010011000110");
    EXPECT_TRUE(o.writtenOffOn.isNull());
    // The purpose is split at "в т.ч.": the lead goes to purpose and the phrase to vatLine.
    EXPECT_EQ(o.purpose, "Оплата по счету 15");
    EXPECT_EQ(o.vatLine, "в т.ч. НДС 20%");
    // A loaded row is in state "0" (imported), unmarked, with a day sequence of 0.
    EXPECT_EQ(o.state, "0");
    EXPECT_FALSE(o.marked);
    EXPECT_EQ(o.daySequence, 0);

    // The value lookup ignores the letter case of the key: the first "сумма" wins.
    ExchangeLoader cased;
    // "сумма=5" stands before the body's "Сумма=1500.50" and matches despite its case, so the
    // amount is 5 roubles, 500 kopecks.
    ASSERT_EQ(cased.loadText(exchangeFileText(exchangeDocFirst(1, "сумма=5\n"))), storedCounts(1));
    EXPECT_EQ(cased.rows().at(0).amount, Money::fromKopecks(500));
}

TEST(Exchange1CLoad, PaymentKindWordsBecomeCodes) {
    // The three known words become codes. Any other value is kept as it is but cut to three
    // characters ("Срочно" gives "Сро"), and an empty value stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Почтой", "001"}, {"Телеграфом", "002"}, {"Электронно", "003"},
        {"Срочно", "Сро"}, {"01", "01"},          {"", ""},
    };
    for (const auto& [word, code] : cases) {
        ExchangeLoader l;
        ASSERT_EQ(l.loadText(exchangeFileText(exchangeDoc(1, "ВидПлатежа=" + word + '\n'))),
                  storedCounts(1))
            << word;
        EXPECT_EQ(l.rows().at(0).paymentKind, code) << word;
    }
}

// The key's number, date and amount read straight from the bytes give what value() gives, and
// leave to value() whatever is not plain.
TEST(Exchange1CLoad, PlainKeyFieldsReadAsTheTableReadsThem) {
    using K = PlainKeyField::Kind;
    struct Case {
        char type;
        int length, decimals;
        std::string raw;
        K kind;
    };
    // A one-character string holding NUL, used to build raw fields padded with NULs.
    const std::string nul(1, '\0');
    // Raw DBF field bytes with the kind the plain reader must give. Among them, trailing NULs
    // after "12" still read, an all-zero or all-NUL date is null, and "20260230" is no date at
    // all.
    const Case cases[] = {
        {'N', 6, 0, "      ", K::Null},
        {'N', 6, 0, "   123", K::Read},
        {'N', 6, 0, "  -0  ", K::Read},
        {'N', 6, 0, "    +7", K::Read},
        {'N', 6, 0, "000042", K::Read},
        {'N', 6, 0, "12" + nul + nul + nul + nul, K::Read},
        {'N', 6, 0, "    12.", K::Read},
        {'N', 6, 0, "  1.5 ", K::Other},
        {'N', 6, 0, "     .", K::Other},
        {'N', 6, 0, "     -", K::Other},
        {'N', 6, 0, "******", K::Other},
        {'N', 6, 0, " 1 2  ", K::Other},
        {'N', 6, 0, "   1,0", K::Other},
        {'N', 15, 2, "       1234.56", K::Read},
        {'N', 15, 2, "         -0.5", K::Read},
        {'N', 15, 2, "           .07", K::Read},
        {'N', 15, 2, "            12", K::Read},
        {'N', 15, 2, "        1.234", K::Other},
        {'N', 15, 2, "  1.2.3        ", K::Other},
        {'N', 15, 2, "***************", K::Other},
        {'N', 18, 2, "999999999999999.99", K::Other},
        {'N', 15, 3, "          1.5", K::Read},
        {'D', 8, 0, "        ", K::Null},
        {'D', 8, 0, "20260314", K::Read},
        {'D', 8, 0, "00000000", K::Null},
        {'D', 8, 0, "18991230", K::Read},
        {'D', 8, 0, "20260230", K::Other},
        {'D', 8, 0, "99991231", K::Read},
        {'D', 8, 0, "00000101", K::Other},
        {'D', 8, 0, "20261301", K::Other},
        {'D', 8, 0, nul + nul + nul + nul + nul + nul + nul + nul, K::Null},
        {'D', 8, 0, "2026031 ", K::Other},
        {'D', 8, 0, "2026-3-1", K::Other},
    };
    for (const Case& c : cases) {
        // The trace shows the raw bytes, the type letter and the decimals, so a failing case can
        // be found among the list.
        SCOPED_TRACE("'" + c.raw + "' " + c.type + std::to_string(c.decimals));
        xbase::DbfField f;
        f.type = c.type;
        f.length = static_cast<int>(c.raw.size());
        f.decimals = c.decimals;
        f.offset = 1;
        // The field starts at offset 1 behind a one-byte lead, so decodeField reads the same bytes
        // the plain readers get.
        const std::string record = ' ' + c.raw;
        // The table's own decoder gives the reference value that the plain readers must match.
        const data::Value v = xbase::decodeField(f, record.data());
        // A scale of -1 selects the date reader; otherwise it is the number of decimals used to
        // turn the text into whole units.
        const int scale = c.type == 'D' ? -1 : c.decimals;
        const PlainKeyField p = scale < 0 ? PlainKeyDate(c.raw) : PlainKeyNumber(c.raw, scale);
        EXPECT_EQ(p.kind, c.kind);
        // Null must agree with the decoder, and Read must give the same day or units. Other
        // promises nothing, because it leaves the reading to value().
        if (p.kind == K::Null) {
            EXPECT_TRUE(v.isNull());
        }
        if (p.kind == K::Read) {
            ASSERT_FALSE(v.isNull());
            EXPECT_EQ(p.value, scale < 0 ? v.asDate().delphiDay() : v.asDecimal(scale).units);
        }
    }
}

TEST(Exchange1CLoad, SecondLoadOfTheSameFileFindsOnlyDuplicates) {
    ExchangeLoader l;
    const std::string text = exchangeFileText(exchangeDoc(1) + exchangeDoc(2) + exchangeDoc(3));
    // The first load stores all three; loading the same file again finds each one as a duplicate.
    ASSERT_EQ(l.loadText(text), storedCounts(3));
    EXPECT_EQ(l.loadText(text), (LoadCounts{.duplicates = 3}));
    EXPECT_EQ(l.numbers(), (std::vector<std::int64_t>{1, 2, 3}));
    // No refused row stays behind, not even a deleted one.
    EXPECT_EQ(l.records(), 3);
    EXPECT_EQ(core::testing::indexProblems(l.dok.path()), "");

    // The same document twice in one file: the second is a duplicate of the first.
    ExchangeLoader twice;
    // The third section repeats document 7, which this same load stored earlier, so it counts as a
    // duplicate.
    EXPECT_EQ(twice.loadText(exchangeFileText(exchangeDoc(7) + exchangeDoc(8) + exchangeDoc(7))),
              (LoadCounts{.stored = 2, .duplicates = 1}));
}

// Sections are read ahead of the rows, in batches: the rows still come in the file's order,
// and a document repeats one stored many sections (and batches) before it.
TEST(Exchange1CLoad, ManySectionsArriveInTheFilesOrder) {
    std::string docs;
    std::vector<std::int64_t> expected;
    // Odd i gives 150 distinct numbers. Even i gives 1000 + i % 10, only five numbers (1000, 1002,
    // 1004, 1006, 1008), first seen at i = 2 to 10. So 155 rows are stored and the other 145 even
    // sections are duplicates.
    for (int i = 1; i <= 300; ++i) {
        docs += exchangeDoc(i % 2 == 0 ? 1000 + (i % 10) : i);
        // The expected rows are the odd numbers plus the first five even sections, all in file
        // order.
        if (i % 2 != 0 || i <= 10) expected.push_back(i % 2 == 0 ? 1000 + (i % 10) : i);
    }
    ExchangeLoader l;
    EXPECT_EQ(l.loadText(exchangeFileText(docs)), (LoadCounts{.stored = 155, .duplicates = 145}));
    EXPECT_EQ(l.numbers(), expected);
}

TEST(Exchange1CLoad, DocumentsDifferingInOneKeyFieldAreNotDuplicates) {
    // Each variant is document 12 with a single key field changed. Its lines come first, so they
    // win over the plain body.
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"number", exchangeDoc(13)},
        {"date", exchangeDocFirst(12, "Дата=05.03.2026\n")},
        {"amount", exchangeDocFirst(12, "Сумма=1500.51\n")},
        {"payee account", exchangeDocFirst(12, "ПолучательСчет=40702810900000000026\n")},
        {"payer BIC", exchangeDocFirst(12, "ПлательщикБИК=049805747\n")},
        {"payee BIC", exchangeDocFirst(12, "ПолучательБИК=044514513\n")},
    };
    for (const auto& [what, variant] : variants) {
        ExchangeLoader l;
        // Both documents are stored in each case, so each of these six fields takes part in the
        // key.
        EXPECT_EQ(l.loadText(exchangeFileText(exchangeDoc(12) + variant)), storedCounts(2)) << what;
    }

    // Texts that would join to one string ("123" + "456" and "12" + "3456") are different
    // documents.
    ExchangeLoader l;
    // Builds document 12 with the given payer and payee accounts. The loads below pass an empty
    // filter, so any payer account is accepted.
    const auto accounts = [](const char* payer, const char* payee) {
        return exchangeDocFirst(
            12, "ПлательщикСчет=" + std::string(payer) + "\nПолучательСчет=" + payee + '\n');
    };
    // The two pairs of accounts give the same text when joined; the key still tells them apart.
    EXPECT_EQ(l.loadText(exchangeFileText(accounts("123", "456") + accounts("12", "3456")), ""),
              storedCounts(2));
    // Digits are kept two a byte: an odd count and the same digits with a zero after them, or
    // the same bytes with a letter among them, are other texts; the same texts are duplicates.
    ExchangeLoader digits;
    // "123"/"4567", "1230"/"4567" and "123"/"456A" are three different keys. The fourth section
    // repeats the first, which gives 3 stored and 1 duplicate.
    EXPECT_EQ(digits.loadText(exchangeFileText(accounts("123", "4567") + accounts("1230", "4567") +
                                               accounts("123", "456A") + accounts("123", "4567")),
                              ""),
              (LoadCounts{.stored = 3, .duplicates = 1}));

    // A field outside the key does not tell documents apart.
    ExchangeLoader same;
    // Only the payee's name differs, so the second section is a duplicate of the first.
    EXPECT_EQ(same.loadText(
                  exchangeFileText(exchangeDoc(12) + exchangeDocFirst(12, "Получатель1=Другой\n"))),
              (LoadCounts{.stored = 1, .duplicates = 1}));
}

TEST(Exchange1CLoad, PayerAccountFilter) {
    struct Case {
        const char* name;
        std::string filter;
        std::string payerAccount;
        LoadCounts counts;
    };
    // The account is compared exactly: a trailing blank makes a mismatch, and an empty filter lets
    // a foreign account through.
    const std::vector<Case> cases = {
        {"the client's account", kClientAccount, kClientAccount, storedCounts(1)},
        {"another account", kClientAccount, "40702810000000000001",
         LoadCounts{.accountMismatch = 1}},
        {"a trailing blank", kClientAccount, std::string(kClientAccount) + ' ',
         LoadCounts{.accountMismatch = 1}},
        {"empty filter", "", "40702810000000000001", storedCounts(1)},
    };
    for (const Case& c : cases) {
        ExchangeLoader l;
        const std::string text =
            exchangeFileText(exchangeDocFirst(1, "ПлательщикСчет=" + c.payerAccount + '\n'));
        EXPECT_EQ(l.loadText(text, c.filter), c.counts) << c.name;
        // A mismatched document leaves no row, so the row count always equals the stored count.
        EXPECT_EQ(l.rows().size(), static_cast<std::size_t>(c.counts.stored)) << c.name;
    }
}

TEST(Exchange1CLoad, UnreadableOrEmptyDocumentsAreErrorsAndLeaveNoRow) {
    // Each bad line stands before document 2's body, so it overrides the body's valid value for
    // that key.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"letters in the number", "Номер=12а\n"},
        {"no such date", "Дата=31.02.2026\n"},
        {"a date of another form", "Дата=2026-03-04\n"},
        {"a fraction of a kopeck", "Сумма=1500.505\n"},
        {"two decimal points", "Сумма=1.500.50\n"},
        {"a blank in the amount", "Сумма=1 500.50\n"},
        {"a number too wide for the table", "Номер=1234567\n"},
        // An error wins over an account mismatch.
        {"bad date and another account", "Дата=xx\nПлательщикСчет=40702810000000000001\n"},
    };
    for (const auto& [what, bad] : cases) {
        ExchangeLoader l;
        // The bad document sits between two good ones, which shows that an error neither stops the
        // load nor touches its neighbours.
        const std::string text =
            exchangeFileText(exchangeDoc(1) + "СекцияДокумент=Платежное поручение\n" + bad +
                             exchangeDocBody(2) + "КонецДокумента\n" + exchangeDoc(3));
        EXPECT_EQ(l.loadText(text), (LoadCounts{.stored = 2, .errors = 1})) << what;
        EXPECT_EQ(l.numbers(), (std::vector<std::int64_t>{1, 3})) << what;
        // Only the two good documents reach the file as records; the refused one leaves none, not
        // even a deleted record.
        EXPECT_EQ(l.records(), 2) << what;
    }

    // Nothing that tells one document from another: an error, even with a kind and a purpose.
    ExchangeLoader empty;
    // A zero number, a zero amount and a date, even with a kind and a purpose, still count as
    // nothing that tells documents apart, so this is an error.
    EXPECT_EQ(empty.loadText(exchangeFileText("СекцияДокумент=Платежное поручение\nВидОплаты=01\n"
                                              "Номер=0\nСумма=0.00\nДата=04.03.2026\n"
                                              "НазначениеПлатежа=Оплата\nКонецДокумента\n")),
              (LoadCounts{.errors = 1}));
    // One of those fields is enough, and an empty number, date or amount is no error.
    ExchangeLoader one;
    // Empty number, date and amount lines read as absent, and a single payee BIC is enough to
    // store the row.
    EXPECT_EQ(
        one.loadText(exchangeFileText("СекцияДокумент=Платежное поручение\nНомер=\nДата=\nСумма=\n"
                                      "ПолучательБИК=044514512\nКонецДокумента\n")),
        storedCounts(1));
}

TEST(Exchange1CLoad, AmountIsReadInKopecksWhateverTheLocale) {
    // Under a locale whose decimal point is ",", when the system has one; the C++ locale gets
    // one in any case.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // Installs a C++ global locale whose decimal point is ",". The old locale is kept so it can be
    // restored at the end.
    const std::locale before =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // The C locale's name is saved before it is changed, so it can be put back after the cases.
    const std::string cBefore = std::setlocale(LC_NUMERIC, nullptr);
    // Takes the first Russian locale the system has; when none exists, the C locale stays as it
    // was and the cases still run.
    for (const char* name : {"ru_RU.UTF-8", "ru_RU.utf8", "ru_RU.CP1251"}) {
        if (std::setlocale(LC_NUMERIC, name)) break;
    }
    // "1500.500" reads, because a zero past the kopecks is no fraction of a kopeck.
    // "999999999999.99" gives 99999999999999 kopecks, exact with no floating point.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"1500.50", 150050},
        {"1500.5", 150050},
        {"1500", 150000},
        {"1500,50", 150050},
        {"0.01", 1},
        {"1500.500", 150050},
        {"999999999999.99", 99999999999999},
    };
    for (const auto& [text, kopecks] : cases) {
        ExchangeLoader l;
        EXPECT_EQ(l.loadText(exchangeFileText(exchangeDocFirst(1, "Сумма=" + text + '\n'))),
                  storedCounts(1))
            << text;
        EXPECT_EQ(l.rows().at(0).amount, Money::fromKopecks(kopecks)) << text;
    }
    std::setlocale(LC_NUMERIC, cBefore.c_str());
    std::locale::global(before);
}

TEST(Exchange1CLoad, NamesAreSplitIntoTheirTwoFields) {
    std::string name;
    // 200 Latin letters, so the cut points can be seen in the stored fields.
    for (int i = 0; i < 200; ++i) name += static_cast<char>('A' + i % 26);
    const std::string cyr = testing::repeated(200, "Ж");
    ExchangeLoader named;
    ASSERT_EQ(named.loadText(exchangeFileText(
                  exchangeDocFirst(1, "Плательщик1=" + name + "\nПолучатель1=" + cyr + '\n'))),
              storedCounts(1));
    // The 200 letters give PLAT1 its first 35 and PLAT2 the next 125; the last 40 are not stored.
    EXPECT_EQ(named.field("PLAT1"), name.substr(0, 35));
    EXPECT_EQ(named.field("PLAT2"), name.substr(35, 125));
    // The Cyrillic name is cut at the same counts in letters, although each Ж takes two bytes in
    // the UTF-8 source text.
    EXPECT_EQ(named.field("POL1"), testing::repeated(35, "Ж"));
    EXPECT_EQ(named.field("POL2"), testing::repeated(125, "Ж"));
}

TEST(Exchange1CLoad, SplitVatPhrase) {
    const std::string lead = "Оплата по счёту 15";  // 18 characters
    // Each case is the purpose text, whether the payment is a budget payment, and the expected
    // lead and VAT parts.
    const std::vector<std::tuple<std::string, bool, VatSplit>> cases = {
        {lead + "в т.ч. НДС 20% - 250.00", false, {lead, "в т.ч. НДС 20% - 250.00"}},
        {lead + "В  Т. Ч.  НДС 20%", false, {lead, "В  Т. Ч.  НДС 20%"}},
        {lead + " ндс не предусмотрен", true, {lead + ' ', "ндс не предусмотрен"}},
        {lead + " НДС(20%) 250", false, {lead + ' ', "НДС(20%) 250"}},
        // The phrases are tried in their order, not by where they stand.
        {"НДС(20%) " + lead + " в т.ч. НДС", false, {"НДС(20%) " + lead + ' ', "в т.ч. НДС"}},
        {lead + " без налога (НДС)", false, {lead + ' ', "НДС не предусмотрен."}},
        {lead + " без налога", true, {lead + ' ', ""}},
        {lead + " Без  Налога", false, {lead + ' ', "НДС не предусмотрен."}},
        {lead, false, {lead, "НДС не предусмотрен."}},
        {lead, true, {lead, ""}},
        {"", false, {"", "НДС не предусмотрен."}},
        // The first of two, and a phrase whose word stands earlier on its own.
        {"НДС " + lead + " в т.ч. НДС 1 в т.ч. НДС 2",
         false,
         {"НДС " + lead + ' ', "в т.ч. НДС 1 в т.ч. НДС 2"}},
        // The word more often than places are kept for.
        {testing::repeated(20, "ндс ") + "в т.ч. ндс 5",
         false,
         {testing::repeated(20, "ндс "), "в т.ч. ндс 5"}},
        {"в т.ч. НДС " + testing::repeated(600, "ж"),
         false,
         {"", "в т.ч. НДС " + testing::repeated(489, "ж")}},
    };
    for (const auto& [text, budget, expected] : cases) {
        const VatSplit got = SplitVatPhrase(text, budget);
        EXPECT_EQ(got.main, expected.main) << text;
        EXPECT_EQ(got.vat, expected.vat) << text;
    }
}

TEST(Exchange1CLoad, PurposeFillsInfoFieldsWithTheVatPhrase) {
    struct Case {
        const char* name;
        std::string lines;
        std::string info1, info2, info3, info4;
    };
    const std::string lead = "Оплата по счёту 15";
    std::string longText;
    for (int i = 0; i < 250; ++i) longText += static_cast<char>('a' + i % 26);
    const std::vector<Case> cases = {
        {"VAT phrase", "НазначениеПлатежа=" + lead + "в т.ч. НДС 20% - 250.00\n", lead, "", "",
         "в т.ч. НДС 20% - 250.00"},
        {"without tax", "НазначениеПлатежа=" + lead + " без налога\n", lead, "", "",
         "НДС не предусмотрен."},
        {"without tax, a budget payment",
         "СтатусСоставителя=01\nНазначениеПлатежа=" + lead + " без налога\n", lead, "", "", ""},
        {"a blank status is no budget payment",
         "СтатусСоставителя= \nНазначениеПлатежа=" + lead + '\n', lead, "", "",
         "НДС не предусмотрен."},
        {"long text", "НазначениеПлатежа=" + longText + '\n', longText.substr(0, 63),
         longText.substr(63, 63), longText.substr(126, 63),
         (longText.substr(189, 21) + "НДС не предусмотрен.")},
    };
    for (const Case& c : cases) {
        ExchangeLoader l;
        ASSERT_EQ(l.loadText(exchangeFileText(exchangeDocFirst(1, c.lines))), storedCounts(1))
            << c.name;
        EXPECT_EQ(l.field("INFO1"), c.info1) << c.name;
        EXPECT_EQ(l.field("INFO2"), c.info2) << c.name;
        EXPECT_EQ(l.field("INFO3"), c.info3) << c.name;
        EXPECT_EQ(l.field("INFO4"), c.info4) << c.name;
    }
}

TEST(Exchange1CLoad, TheHeaderChoosesTheCodePage) {
    struct Case {
        const char* name;
        std::string encodingLine;
        CodePage cp;
    };
    // The header's value is matched regardless of case; without any Кодировка line the file is
    // read as Windows.
    const std::vector<Case> cases = {
        {"DOS", "Кодировка=DOS", CodePage::Cp866},
        {"dos in lower case", "Кодировка=dos", CodePage::Cp866},
        {"Windows", "Кодировка=Windows", CodePage::Cp1251},
        {"no such line", "", CodePage::Cp1251},
    };
    // The file is read through a view of it, and read whole where views are not to be trusted
    // (a network share).
    for (const bool views : {true, false}) {
        // While NoViews is held, the file is read whole instead of through a mapped view, so both
        // reading paths run every case.
        std::optional<xbase::testing::NoViews> noViews;
        if (!views) noViews.emplace();
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (views ? "" : ", read whole");
            // «, Ё and № are encoded differently in the two code pages, so a wrong choice of code
            // page would show in the data.
            std::string text =
                exchangeFileText(exchangeDoc(1, "Получатель1=ООО «Ёлка» №5\n") + exchangeDoc(2));
            const std::string windowsLine = "Кодировка=Windows\n";
            // Swaps the header's encoding line for the case's line, or drops it entirely, before
            // the text becomes bytes of `c.cp`.
            text.replace(text.find(windowsLine), windowsLine.size(),
                         c.encodingLine.empty() ? std::string() : c.encodingLine + '\n');
            ExchangeLoader l;
            EXPECT_EQ(l.load(exchangeBytes(text, c.cp)), storedCounts(2)) << name;
            const std::vector<PaymentOrder> rows = l.rows();
            ASSERT_EQ(rows.size(), 2u) << name;
            EXPECT_EQ(rows[0].payer.name, "ООО Ромашка") << name;
            EXPECT_EQ(rows[0].vatLine, "в т.ч. НДС 20%") << name;
        }
    }
    // In a DOS file too, a key written in another letter case gives its value.
    std::string dos = exchangeFileText(exchangeDocFirst(1, "сумма=5\n"));
    const std::string windows = "Кодировка=Windows";
    // The header now says DOS, and the bytes below really are Cp866.
    dos.replace(dos.find(windows), windows.size(), "Кодировка=DOS");
    ExchangeLoader cased;
    EXPECT_EQ(cased.load(exchangeBytes(dos, CodePage::Cp866)), storedCounts(1));
    ASSERT_EQ(cased.rows().size(), 1u);
    EXPECT_EQ(cased.rows()[0].amount, Money::fromKopecks(500));
    EXPECT_EQ(cased.rows()[0].payee.name, "ЗАО Вектор");

    // A header line after the first section is not the header's.
    const std::vector<std::string> lines = ExchangeFileLines(
        exchangeBytes("СекцияДокумент=x\nКодировка=DOS\nПолучатель1=Ёлка\n", CodePage::Cp1251));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Получатель1=Ёлка");
}

TEST(Exchange1CLoad, FailuresOfTheFileAndOfTheTable) {
    ExchangeLoader l;
    try {
        // The file does not exist, so the load fails before the table is touched and names the
        // file in the error.
        LoadExchangeFile(l.tmp / "нет.txt", kClientAccount, l.dok);
        FAIL() << "a missing file loaded";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Нет доступа к файлу " + (l.tmp / "нет.txt").string());
    }

    writeFileAtomic(l.path, exchangeBytes(exchangeFileText(exchangeDoc(1))));
    // FaultyReadDataset wraps DOK, and its onFirst throws when the load first positions the table.
    // The error that comes out carries the database prefix instead of the original text.
    core::testing::FaultyReadDataset faulty(l.dok);
    faulty.onFirst = [] { throw Error("Ошибка чтения"); };
    try {
        LoadExchangeFile(l.path, kClientAccount, faulty);
        FAIL() << "a failing table loaded";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Нет доступа к файлу базы данных ", 0), 0u)
            << e.what();
    }
    // The load opened DOK and closed it again even though it failed.
    EXPECT_FALSE(l.dok.isOpen());
    EXPECT_TRUE(l.rows().empty());

    const auto missing = l.dok.path();
    // With the table's file gone, opening DOK fails; the message names the table's path.
    std::filesystem::remove(missing);
    try {
        LoadExchangeFile(l.path, kClientAccount, l.dok);
        FAIL() << "a missing table loaded";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Нет доступа к файлу базы данных " + missing);
    }
}

TEST(Exchange1CLoad, ARowThatCannotBeWrittenIsAnErrorAndLeavesNothing) {
    using Failure = core::testing::FailingPostDataset::Failure;
    for (Failure f : {Failure::BeforeWrite, Failure::AfterWrite}) {
        ExchangeLoader l;
        // FailingPostDataset fails the next post, either before the row is written or after it.
        // LoadDocument must return Error in both cases and leave no row.
        core::testing::FailingPostDataset dok(l.dok);
        dok.open();
        // The keys of the table's rows, which LoadDocument checks for duplicates and extends with
        // each row it stores.
        DokKeys keys = KeysOfTable(dok);
        // Only the body's lines, because LoadDocument takes a section without its opening and
        // closing lines.
        const std::vector<std::string> lines = ExchangeFileLines(exchangeBytes(exchangeDocBody(5)));
        dok.failNextPost(f);
        EXPECT_EQ(LoadDocument(lines, kClientAccount, dok, keys), LoadResult::Error);
        // The failed row's key was never added, so the retry below is not taken for a duplicate.
        EXPECT_TRUE(keys.empty());
        // Written again without a failure, it is no duplicate of the failed one.
        EXPECT_EQ(LoadDocument(lines, kClientAccount, dok, keys), LoadResult::Stored);
        dok.close();
        // A single row 5 remains: a row the AfterWrite failure put on disk was taken back.
        EXPECT_EQ(l.numbers(), (std::vector<std::int64_t>{5}));
    }
}

TEST(Exchange1CLoad, ProgressAndResultText) {
    ExchangeLoader l;
    std::string docs;
    for (int i = 1; i <= 100; ++i) docs += exchangeDoc(i);
    writeFileAtomic(l.path, exchangeBytes(exchangeFileText(docs)));
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    // Progress reports bytes of the file, so its total is the file's size and does not depend on
    // the number of documents.
    const LoadCounts counts = LoadExchangeFile(
        l.path, kClientAccount, l.dok,
        [&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); });
    EXPECT_EQ(counts, storedCounts(100));
    // At least a start call, one call in between and an end call.
    ASSERT_GE(calls.size(), 3u);
    const std::int64_t total = calls.front().second;
    // The first call reports 0 done; the last reports done equal to the total. In between, done
    // never goes down and the total never changes.
    EXPECT_EQ(calls.front().first, 0);
    EXPECT_EQ(calls.back(), std::make_pair(total, total));
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_GE(calls[i].first, calls[i - 1].first);
        EXPECT_EQ(calls[i].second, total);
    }

    // Each count stands between two blanks in its sentence, and the sentences are separated by a
    // blank line.
    EXPECT_EQ(LoadResultText({.stored = 3, .accountMismatch = 1, .duplicates = 0, .errors = 12}),
              "Успешно подгружено  3  платёжных документов.\n\n"
              "Отклонено из-за не совпадения счёта  1  платёжных документов.\n\n"
              "Отклонено из-за наличия дубликатов  0  платёжных документов.\n\n"
              "Не подгружено из-за ошибок  12  платёжных документов.");
}

// CR LF, LF and a lone CR each end a line, as the format's writers on every system put them,
// mixed in one file too.
TEST(Exchange1CLoad, EveryKindOfLineEndEndsALine) {
    const std::string text = exchangeFileText(exchangeDoc(1) + exchangeDoc(2) + exchangeDoc(3));
    // Every "\n" of the text becomes `end`, and the result is Cp1251 bytes.
    const auto withEnds = [&](const std::string& end) {
        std::string out;
        for (char c : text) {
            if (c == '\n') {
                out += end;
            } else {
                out += c;
            }
        }
        return fromUtf8(out, CodePage::Cp1251);
    };
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        ExchangeLoader l;
        // A lone CR is named in the trace message, because printing it raw would hide the rest of
        // the line.
        EXPECT_EQ(l.load(withEnds(end)), storedCounts(3)) << (end == "\r" ? "CR" : end);
        EXPECT_EQ(l.numbers(), (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_EQ(l.rows()[0].payee.name, "ЗАО Вектор");
    }
    // Mixed, and a CR inside what an LF ends.
    ExchangeLoader l;
    // Document 1 and the "КонецФайла" line have LF ends. Document 2 follows that line and is still
    // loaded, so the line does not end the reading.
    std::string mixed = fromUtf8(exchangeFileText(exchangeDoc(1)), CodePage::Cp1251);
    // The opening line ends in a lone CR and the number line in CR LF; the remaining body lines
    // end in LF.
    mixed += fromUtf8("СекцияДокумент=Платежное поручение\rНомер=2\r\nДата=04.03.2026\n",
                      CodePage::Cp1251);
    mixed +=
        fromUtf8(exchangeDocBody(2).substr(exchangeDocBody(2).find("Сумма")), CodePage::Cp1251);
    // The closing line ends in a lone CR at the very end of the file.
    mixed += fromUtf8("КонецДокумента\r", CodePage::Cp1251);
    EXPECT_EQ(l.load(mixed), storedCounts(2));
    // The last line has no line end at all and still comes back as a line.
    EXPECT_EQ(ExchangeFileLines(fromUtf8("а\rб\r\nв\nг", CodePage::Cp1251)),
              (std::vector<std::string>{"а", "б", "в", "г"}));
}

// A control character inside a value (a NUL in a name, a stray CR or FF in the purpose) refuses
// the document as an error: nothing of it is stored, and the result names its line.
TEST(Exchange1CLoad, AControlCharacterInAValueRefusesTheDocumentNamingItsLine) {
    ExchangeLoader l;
    const std::string head = fromUtf8(kExchangeHeader, CodePage::Cp1251);
    // The header has 12 lines, all before the first section.
    const int headLines =
        static_cast<int>(std::count(kExchangeHeader.begin(), kExchangeHeader.end(), '\n'));
    std::string bytes = head;
    bytes += fromUtf8(exchangeDoc(1), CodePage::Cp1251);
    // The second document: its name (the 8th line of the section's body) holds a NUL.
    std::string second = fromUtf8(exchangeDoc(2), CodePage::Cp1251);
    const std::string name = fromUtf8("Плательщик1=ООО Ромашка", CodePage::Cp1251);
    // A NUL and an "x" go right after the payer's name, on the same line, so the line numbers do
    // not shift.
    second.insert(second.find(name) + name.size(), std::string("\0x", 2));
    bytes += second;
    std::string third = fromUtf8(exchangeDoc(3), CodePage::Cp1251);
    // A form feed goes in front of the purpose's first word, inside the value of
    // НазначениеПлатежа.
    third.insert(third.find(fromUtf8("Оплата", CodePage::Cp1251)), "\x0c");
    bytes += third;
    bytes += fromUtf8(exchangeDoc(4) + "КонецФайла\n", CodePage::Cp1251);
    const LoadReport r = l.load(bytes);
    // Documents 2 and 3 are errors; documents 1 and 4 around them are stored.
    EXPECT_EQ(r, (LoadCounts{.stored = 2, .errors = 2}));
    EXPECT_EQ(l.numbers(), (std::vector<std::int64_t>{1, 4}));
    const std::string firstDoc = exchangeDoc(1);
    // Each section has 15 lines: the opening line, 13 body lines and the closing line.
    const int docLines = static_cast<int>(std::count(firstDoc.begin(), firstDoc.end(), '\n'));
    // The 1-based line of `key` in section `doc`. For Плательщик1 of the second document: 12
    // header lines + 15 + 1 + 6 lines before it in its section = 34. For the purpose of the third:
    // 12 + 30 + 1 + 13 = 56.
    const auto lineOf = [&](int doc, const std::string& key) {
        const std::string d = exchangeDoc(doc);
        const auto at = d.find(key);
        return headLines + (doc - 1) * docLines + 1 +
               static_cast<int>(
                   std::count(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    };
    ASSERT_EQ(r.errorNotes.size(), 2u);
    EXPECT_EQ(r.errorNotes[0], "строка " + std::to_string(lineOf(2, "Плательщик1=")) +
                                   ": управляющий символ в значении Плательщик1");
    EXPECT_EQ(r.errorNotes[1], "строка " + std::to_string(lineOf(3, "НазначениеПлатежа=")) +
                                   ": управляющий символ в значении НазначениеПлатежа");
    // The shown result text includes the notes.
    EXPECT_NE(LoadResultText(r).find(r.errorNotes[1]), std::string::npos);
}

// ---------------------------------------------------------------- a write that fails

// A load large enough that its rows reach DOK in several writes (a megabyte each, then the
// group's end), with documents of every outcome among them.
struct FailingLoad {
    FailingLoad() {
        // Rows of an earlier load, which this one finds again as duplicates.
        l.loadText(exchangeFileText(exchangeDoc(1) + exchangeDoc(2)));
        std::string docs;
        // Every 97th document has a foreign payer account (24 of them), every 89th has an
        // unreadable amount (26), and every 400th adds a copy of the document 7 before it (6). A
        // clean load thus stores 2400 − 24 − 26 − 2 = 2348, with 8 duplicates.
        for (int i = 1; i <= kDocs; ++i) {
            if (i % 97 == 0) {
                docs += exchangeDocFirst(i, "ПлательщикСчет=40702810000000000001\n");
            } else if (i % 89 == 0) {
                docs += exchangeDocFirst(i, "Сумма=12.3.4\n");
            } else {
                docs += exchangeDoc(i);
            }
            if (i % 400 == 0) docs += exchangeDoc(i - 7);  // a copy within the file
        }
        writeFileAtomic(l.path, exchangeBytes(exchangeFileText(docs)));
        // Saves every file in the folder (DOK, its index, import.txt) as it stands after the
        // setup. restart writes them back, so each failure starts from the same state.
        for (const auto& e : std::filesystem::directory_iterator(l.tmp.path())) {
            start[e.path().filename().string()] = readFile(e.path());
        }
    }
    void restart() {
        for (const auto& [name, bytes] : start) writeFileAtomic(l.tmp / name, bytes);
    }
    LoadReport load() { return LoadExchangeFile(l.path, kClientAccount, l.dok); }
    // The rows of DOK as the next program opens it, their numbers sorted; `wrong` hears what is
    // amiss with the table and its index.
    std::vector<std::int64_t> sortedNumbers(std::vector<std::string>& wrong) {
        {
            // A separate table object opens DOK from its file, as the next program would, and
            // reports anything amiss with its index tags.
            xbase::DbfTable t(l.dok.path());
            t.open();
            for (const std::string& w : xbase::test::tagProblems(t)) wrong.push_back(w);
        }
        // An index left marked by an interrupted write is reported as "marked".
        if (xbase::test::indexMarked((l.tmp / "DOK.CDX").string())) wrong.push_back("marked");
        std::vector<std::int64_t> n = l.numbers();
        std::sort(n.begin(), n.end());
        return n;
    }

    static constexpr int kDocs = 2400;
    ExchangeLoader l;
    std::map<std::string, std::string> start;
};

// Checks a load that stopped (or failed whole) against the table, then loads the file again
// with the disk well: the two loads together store what one clean load stores.
void checkStoppedLoad(FailingLoad& f, const std::optional<LoadReport>& first,
                      const LoadReport& clean, const std::vector<std::int64_t>& cleanRows,
                      const std::string& where) {
    std::vector<std::string> wrong;
    const std::vector<std::int64_t> rows = f.sortedNumbers(wrong);
    for (const std::string& w : wrong) ADD_FAILURE() << where << ": " << w;
    // The two rows stored by the setup's load.
    const int earlier = 2;
    const int stored = first ? first->stored : 0;
    if (first) {
        // Every document counted as stored must be a row, and no other rows may exist, so a failed
        // write left no uncounted row behind.
        EXPECT_EQ(static_cast<int>(rows.size()), earlier + stored)
            << where << ": counted " << stored << " stored, the table holds "
            << rows.size() - earlier;
        EXPECT_LE(first->stored, clean.stored) << where;
    } else {
        // A load refused whole changed nothing.
        EXPECT_EQ(static_cast<int>(rows.size()), earlier) << where;
    }
    // Loading the same file again with no failure must complete. It stores exactly what the first
    // load missed and counts the first load's rows as duplicates.
    const LoadReport second = f.load();
    EXPECT_EQ(second.stopReason, "") << where;
    EXPECT_EQ(stored + second.stored, clean.stored) << where;
    EXPECT_EQ(second.duplicates, clean.duplicates + stored) << where;
    EXPECT_EQ(second.accountMismatch, clean.accountMismatch) << where;
    EXPECT_EQ(second.errors, clean.errors) << where;
    std::vector<std::string> after;
    EXPECT_EQ(f.sortedNumbers(after), cleanRows) << where;
    for (const std::string& w : after) ADD_FAILURE() << where << " (second load): " << w;
}

TEST(Exchange1CLoad, AWriteFailingAnywhereEndsTheLoadCountingOnlyTheRowsOnDisk) {
    for (const bool views : {true, false}) {
        std::optional<xbase::testing::NoViews> noViews;
        if (!views) noViews.emplace();
        FailingLoad f;
        // FaultyFileOps stands in for the file operations. In count mode it records every point a
        // load reaches; when armed, it fails at the point chosen.
        lv::test::FaultyFileOps ops;
        const FileOpsOverride use(ops);
        // The clean load below runs in count mode, which gives the list of points to fail at.
        ops.count();
        const LoadReport clean = f.load();
        ASSERT_EQ(clean.stopReason, "");
        // Spreads the failures over 6 points with views or 10 points without, chosen from all the
        // points of the clean load.
        const auto points = lv::test::spread(lv::test::everyPoint(ops), views ? 6 : 10);
        std::vector<std::string> wrong;
        const std::vector<std::int64_t> cleanRows = f.sortedNumbers(wrong);
        ASSERT_TRUE(wrong.empty());
        ASSERT_EQ(static_cast<int>(cleanRows.size()), 2 + clean.stored);
        int stopped = 0;
        int partial = 0;
        for (const auto& p : points) {
            f.restart();
            const std::string where = std::string(views ? "views, " : "no views, ") +
                                      lv::test::FaultyFileOps::describe(p);
            // The chosen point fails during this load. The load either returns a report or throws
            // with the database prefix.
            ops.arm(p);
            std::optional<LoadReport> first;
            try {
                first = f.load();
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()).rfind("Нет доступа к файлу базы данных ", 0), 0u)
                    << where << ": " << e.what();
            }
            const bool fired = ops.fired();
            ops.count();
            // When the armed point was not reached, nothing failed, so this point checks nothing.
            if (!fired) continue;
            if (first && !first->stopReason.empty()) ++stopped;
            // Rows on disk before the failed write, and rows lost with it.
            if (first && first->stored > 0 && first->stored < clean.stored) ++partial;
            if (first && first->stopReason.empty()) {
                // Only a fault the load could step over (a flush of the folder) may pass.
                EXPECT_EQ(*first, clean) << where;
            }
            checkStoppedLoad(f, first, clean, cleanRows, where);
        }
        EXPECT_GT(stopped, 0);
        EXPECT_GT(partial, 0);
    }
}

// The same with a real limit on the size of the files the process writes: DOK reaches it in
// the middle of the load.
TEST(Exchange1CLoad, AFileSizeLimitEndsTheLoadCountingOnlyTheRowsOnDisk) {
    FailingLoad f;
    const LoadReport clean = f.load();
    std::vector<std::string> wrong;
    const std::vector<std::int64_t> cleanRows = f.sortedNumbers(wrong);
    f.restart();

    const auto dokSize = std::filesystem::file_size(f.l.dok.path());
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails instead of killing the process, so the
    // load can report it.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Leaves 1.5 MiB (1572864 bytes) of room above DOK's current size. The load's first writes
    // fit, and a later one reaches the limit.
    limited.rlim_cur = static_cast<rlim_t>(dokSize + 1536 * 1024);
    // The soft limit cannot be raised above the hard one, so the test is skipped when the hard
    // limit is lower.
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < limited.rlim_cur) GTEST_SKIP();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    LoadReport first;
    try {
        // The limit and the signal handler must be restored even when the load throws, or later
        // tests would run under them.
        first = f.load();
    } catch (...) {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, previous);
        throw;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);

    // The stop reason names the size limit, and the result text starts the stop message with
    // kLoadStoppedText.
    EXPECT_NE(first.stopReason.find("файл достиг предельного размера"), std::string::npos)
        << first.stopReason;
    EXPECT_GT(first.stored, 0);
    EXPECT_LT(first.stored, clean.stored);
    EXPECT_NE(LoadResultText(first).find(kLoadStoppedText), std::string::npos);
    checkStoppedLoad(f, first, clean, cleanRows, "file-size limit");
}

}  // namespace
}  // namespace lv::rubdocs::ex1c
