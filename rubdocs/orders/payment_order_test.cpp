#include "rubdocs/orders/payment_order.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "platform/xbase/xbase_test_util.h"
#include "rubdocs/directories/doc_text.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

// A name, a bank name and a purpose longer than their first pieces, with a blank at each cut.
const std::string kLongName = std::string(34, 'N') + " " + "Получатель с длинным названием";
const std::string kLongBank = std::string(34, 'B') + " " + "филиал №2";
const std::string kLongPurpose = std::string(62, 'a') + " " + std::string(63, 'b') + "ccc";

// A payment order with every field filled that a row of the documents to the bank, or from
// the bank, has.
PaymentOrder fullOrder(bool fromBank) {
    PaymentOrder o;
    o.number = 15;
    o.date = *Date::fromYmd(2026, 3, 4);
    o.amount = Money::fromKopecks(150001);
    o.sentOn = *Date::fromYmd(2026, 3, 5);
    o.writtenOffOn = *Date::fromYmd(2026, 3, 6);
    o.docKind = "01";
    o.paymentKind = "003";
    o.priority = "5";
    o.term = *Date::fromYmd(2026, 3, 7);
    o.payer = {"7707083893", testing::kClientName, testing::kClientAccount,
               kLongBank,    testing::kClientBic,  "30101810800000000746",
               "Тверь",      "Тверская обл.",      "770701001"};
    o.payee = {"7830002293",           kLongName, "40702810900000000025", "Банк",     "044514512",
               "30101810400000000225", "Москва",  "Московская обл.",      "783001001"};
    o.purpose = kLongPurpose;
    o.vatLine = "НДС не предусмотрен.";
    o.budget = {"01", "18210102010011000110", "45286560000", "ТП", "МС.01.2026",
                "12", "04.03.2026",           "НС"};
    o.packet = 3;
    o.checkBits = 2 | 64;
    o.refusalCode = "A01";
    o.testKey = 123456789012345;
    if (fromBank) {
        o.mailbox = "0042";
        o.datFor1 = *Date::fromYmd(2026, 3, 8);
        o.nppFor1 = 77;
    } else {
        o.operatorKey = 17;
        o.controllerSignature = "A1B2";
        o.controllerKey = 18;
    }
    return o;
}

// The fields that travel with a row but are never read or written by name, and the state with
// its companions, which only SetDocumentState writes.
const std::set<std::string> kNotWritten = {"DATWH", "SOOB2", "FSOOB1",  "FSOOB12", "FSOOB2",
                                           "OPER",  "SOOB1", "POMETKA", "NPPFOR"};

TEST(PaymentOrderRow, RoundTripThroughEveryTableOfTheFamily) {
    testing::DocWorkspace w;
    for (xbase::DbfTable* table : {&w.dm.DDok, &w.dm.DArxDok, &w.dm.DBankDok, &w.dm.DArxBDok}) {
        SCOPED_TRACE(table->path());
        data::OpenForScope open(*table);
        const PaymentOrder order = fullOrder(table->hasField("KODB"));
        table->append();
        writePaymentOrder(order, *table);
        table->setText("SOOB1", "1");
        table->setText("POMETKA", "1");
        table->setInteger("NPPFOR", 9);
        table->post();

        // The long texts are cut into their pieces, a blank at a cut kept.
        EXPECT_EQ(table->text("POL1"), std::string(34, 'N'));
        EXPECT_EQ(table->text("POL2"), "Получатель с длинным названием");
        EXPECT_EQ(table->text("PLAT1"), "Общество с ограниченной ответственн");
        EXPECT_EQ(table->text("BANKPL"), std::string(34, 'B'));
        EXPECT_EQ(table->text("BANKPL1"), "филиал №2");
        EXPECT_EQ(table->text("INFO1"), std::string(62, 'a'));
        EXPECT_EQ(table->text("INFO2"), std::string(63, 'b'));
        EXPECT_EQ(table->text("INFO3"), "ccc");

        PaymentOrder expected = order;
        expected.state = "1";
        expected.marked = true;
        expected.daySequence = 9;
        const PaymentOrder read = readPaymentOrder(*table);
        EXPECT_EQ(read, expected);

        // Written back unchanged, nothing differs: the row, in browse state, takes no value.
        EXPECT_NO_THROW(writePaymentOrder(read, *table));

        // Into another row: every written field the same, field by field.
        table->append();
        writePaymentOrder(read, *table);
        table->post();
        const data::Bookmark copy = table->bookmark();
        std::vector<data::Value> copied;
        for (int f = 0; f < table->fieldCount(); ++f) copied.push_back(table->value(f));
        table->first();
        for (int f = 0; f < table->fieldCount(); ++f) {
            const std::string& name = table->fieldDefs()[static_cast<std::size_t>(f)].name;
            if (kNotWritten.count(name) != 0) continue;
            EXPECT_EQ(table->value(f), copied[static_cast<std::size_t>(f)]) << name;
        }
        table->gotoBookmark(copy);
        EXPECT_EQ(readPaymentOrder(*table).state, "");
    }
}

TEST(PaymentOrderRow, OnlyChangedFieldsAreWritten) {
    testing::DocWorkspace w;
    xbase::DbfTable& dok = w.dm.DDok;
    data::OpenForScope open(dok);
    dok.append();
    dok.setInteger("NPP", 15);
    dok.setText("INFO1", "Оплата");
    dok.post();
    PaymentOrder o = readPaymentOrder(dok);
    EXPECT_EQ(o.packet, 0);
    EXPECT_EQ(o.amount, std::nullopt);
    o.purpose = "Оплата по счету";
    o.budget.okato = "0";
    dok.edit();
    writePaymentOrder(o, dok);
    dok.post();
    EXPECT_EQ(dok.text("INFO1"), "Оплата по счету");
    EXPECT_EQ(dok.text("POLE105"), "0");
    // Fields the order left alone keep their empty value; an empty number is not written as 0.
    for (const char* f : {"NPACH", "NPPWH", "SUMDOK", "KLUCH", "DATFOR"}) {
        EXPECT_TRUE(dok.isNull(f)) << f;
    }
}

// A blank field of a dBASE row is known to read as nothing without being read: the blanks may be
// NULs, a long text may have a blank first piece. Written back as read, nothing is written and
// every byte stays; a changed text rewrites its own fields only.
TEST(PaymentOrderRow, BlankFieldsOfAnEditedRowKeepTheirBytes) {
    testing::DocWorkspace w;
    xbase::DbfTable& dok = w.dm.DDok;
    data::OpenForScope open(dok);
    dok.append();
    dok.setText("POL2", std::string(3, '\0'));
    dok.setText("INFO2", "вторая часть");  // INFO1 blank
    dok.setText("KODOTK", std::string("\0 \0", 3));
    dok.setInteger("NPP", 0);
    dok.setText("PLAT1", "Плательщик");
    dok.post();
    const std::string before(dok.recordData(),
                             static_cast<std::size_t>(dok.structure().recordLength));
    PaymentOrder o = readPaymentOrder(dok);
    EXPECT_EQ(o.purpose, std::string(63, ' ') + "вторая часть");

    xbase::test::RecordingObserver heard;
    const data::ObserverConnection listening = dok.addObserver(&heard);
    dok.edit();
    writePaymentOrder(o, dok);
    EXPECT_FALSE(heard.saw("RecordChanged"));
    o.payee.name = "Новый получатель";
    writePaymentOrder(o, dok);
    dok.post();
    // Every byte but those of the payee's name as it was.
    const std::string after(dok.recordData(), before.size());
    std::string expected = before;
    for (const char* name : {"POL1", "POL2"}) {
        const xbase::DbfField& f =
            dok.structure().fields[static_cast<std::size_t>(dok.requireField(name))];
        const auto at = static_cast<std::size_t>(f.offset);
        const auto length = static_cast<std::size_t>(f.length);
        expected.replace(at, length, after.substr(at, length));
        if (std::string_view(name) == "POL2") {
            EXPECT_EQ(after.substr(at, length), std::string(length, ' '));  // NULs now blanks
        }
    }
    EXPECT_EQ(after, expected);
    EXPECT_EQ(dok.text("POL1"), "Новый получатель");
}

TEST(PaymentOrderRow, TextsAreCutIntoPieces) {
    const auto pieces = SplitPurpose(kLongPurpose);
    EXPECT_EQ(pieces[0], std::string(62, 'a'));
    EXPECT_EQ(pieces[1], std::string(63, 'b'));
    EXPECT_EQ(pieces[2], "ccc");
    EXPECT_EQ(SplitPurpose("коротко")[1], "");
    // Characters, not bytes.
    const auto name = SplitName(testing::kClientName);
    EXPECT_EQ(name[0], "Общество с ограниченной ответственн");
    EXPECT_EQ(name[1], "остью \"Ромашка и партнёры\" (Тверь)");
    const auto bank = SplitBankName(std::string(35, 'x') + "филиал №2");
    EXPECT_EQ(bank[0], std::string(35, 'x'));
    EXPECT_EQ(bank[1], "филиал №2");
}

// A character is what the DOS code page keeps as one byte: one outside it (a euro sign, an emoji)
// or a damaged byte counts as one and comes out as "?", wherever the cut falls.
TEST(PaymentOrderRow, SlicesAndPiecesCountCharactersAsTheDosPageDoes) {
    const std::string x34(34, 'x');
    struct Case {
        std::string text;
        std::size_t from, count;
        std::string slice;
    };
    const Case cases[] = {
        {"аб€в", 3, 2, "?в"},
        {"аб€в", 2, std::string::npos, "б?в"},
        {"аб", 3, 1, ""},
        {"аб", 0, 1, ""},
        {"ёЁ😀z", 3, 2, "?z"},
        {"\xE0\x80"
         "a",
         3, 1, "a"},
        {"\xFF"
         "a\xC3",
         2, 5, "a?"},
        {"abc", 2, 0, ""},
        // Cyrillic letters the page lacks, or keeps in its best fit, beside ones it keeps.
        {"жЂіҐЄё№Ж", 1, 8, "ж?iГЄё№Ж"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charSlice(c.text, c.from, c.count), c.slice) << c.text << ' ' << c.from;
    }
    const auto euro = SplitBankName("€" + x34 + "Яz");
    EXPECT_EQ(euro[0], "?" + x34);
    EXPECT_EQ(euro[1], "Яz");
    const auto damaged = SplitBankName("\xFF" + x34 + " ё");
    EXPECT_EQ(damaged[0], "?" + x34);
    EXPECT_EQ(damaged[1], " ё");
    const auto emoji = SplitName(x34 + "😀" + "конец");
    EXPECT_EQ(emoji[0], x34 + "?");
    EXPECT_EQ(emoji[1], "конец");

    // A table's pieces are cut at the same characters, and hold the same bytes.
    testing::DocWorkspace w;
    xbase::DbfTable& dok = w.dm.DDok;
    data::OpenForScope open(dok);
    PaymentOrder o;
    o.payer.name = x34 + "€" + "Ґрунт ";
    o.payee.name = "\xFF" + x34 + "😀z";
    o.payee.bankName = x34 + "  ";
    o.purpose = std::string(62, 'p') + "№" + std::string(62, 'q') + "\xC3" + "хвост";
    dok.append();
    writePaymentOrder(o, dok);
    dok.post();
    EXPECT_EQ(dok.text("PLAT1"), x34 + "?");
    EXPECT_EQ(dok.text("PLAT2"), "Грунт");
    EXPECT_EQ(dok.text("POL1"), "?" + x34);
    EXPECT_EQ(dok.text("POL2"), "?z");
    EXPECT_EQ(dok.text("BANKPOL"), x34);
    EXPECT_EQ(dok.text("BANKPOL1"), "");
    EXPECT_EQ(dok.text("INFO1"), std::string(62, 'p') + "№");
    EXPECT_EQ(dok.text("INFO2"), std::string(62, 'q') + "?");
    EXPECT_EQ(dok.text("INFO3"), "хвост");
}

TEST(PaymentOrderRow, ClientAndBankRequisites) {
    testing::DocWorkspace w;
    w.addBank("044514512", "", std::string(35, 'x') + "филиал");
    data::OpenForScope sprMain(w.dm.DSprMain);
    w.dm.DSprMain.first();
    const Party client = ClientRequisites(w.dm.DSprMain);
    EXPECT_EQ(client.name, testing::kClientName);
    EXPECT_EQ(client.account, testing::kClientAccount);
    EXPECT_EQ(client.bic, testing::kClientBic);
    EXPECT_EQ(client.bankName, "Тверской банк");
    EXPECT_EQ(client.kpp, "");

    data::OpenForScope bank(w.dm.DBank);
    w.dm.DBank.first();
    Party payee;
    TakeBankRequisites(w.dm.DBank, payee);
    EXPECT_EQ(payee.bankName, std::string(35, 'x') + "филиал");
    EXPECT_EQ(payee.corrAccount, "30101810400000000225");
    EXPECT_EQ(payee.city, "Москва");
    EXPECT_EQ(payee.region, "Московская обл.");
}

TEST(PaymentOrderValue, ControllerSignature) {
    struct Case {
        const char* kluch2;
        int id;
        bool signedByController;
        bool viewOnlyWithTwoKeys;
        const char* column;
    };
    const Case cases[] = {
        {"", 0, false, false, "Не подписан"},      {"0", 0, false, false, "Не подписан"},
        {"A1B2", 17, true, true, "Подписан № 17"}, {"A1B2", -3, true, false, "Подписан № -3"},
        {"", 17, false, false, "Не подписан"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kluch2 + std::to_string(c.id));
        PaymentOrder o;
        o.controllerSignature = c.kluch2;
        o.controllerKey = c.id;
        EXPECT_EQ(IsSignedByController(o), c.signedByController);
        EXPECT_EQ(OpensOnlyForViewing(1, o), c.viewOnlyWithTwoKeys);
        EXPECT_FALSE(OpensOnlyForViewing(0, o));
        EXPECT_EQ(ControllerSignatureText(o), c.column);
        // A save asks for the controller's signature again.
        ClearControllerSignature(o);
        EXPECT_EQ(o.controllerSignature, "0");
        EXPECT_EQ(o.controllerKey, 0);
        EXPECT_FALSE(IsSignedByController(o));
    }
}

TEST(PaymentOrderValue, BudgetFieldsAreZeroedOrEmptied) {
    BudgetFields b;
    b.payerStatus = "01";
    b.classification = "";
    b.period = "МС.01.2007";
    NormalizeBudgetFields(b);
    EXPECT_EQ(b.classification, "");
    for (const std::string* f : {&b.okato, &b.basis, &b.docNumber, &b.docDate, &b.paymentType}) {
        EXPECT_EQ(*f, "0");
    }
    EXPECT_EQ(b.period, "МС.01.2007");

    b.payerStatus = "  ";
    b.classification = "18210102010011000110";
    NormalizeBudgetFields(b);
    BudgetFields emptied;
    emptied.payerStatus = "  ";
    EXPECT_EQ(b, emptied);
}

}  // namespace
}  // namespace lv::rubdocs
