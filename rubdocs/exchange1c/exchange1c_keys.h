#pragma once
// The words of the accounting program's client-bank exchange file, in one table for the load and
// the export: the keys of a document section's lines, in the order the accounting program writes
// them, and the payment kinds the section spells out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lv::rubdocs::ex1c {

// The lines of a document section, in their order in the file.
enum class SectionKey : std::uint8_t {
    Open,  // СекцияДокумент=<the document kind>
    Number,
    Date,
    Amount,
    ReceiptDate,
    ReceiptTime,
    ReceiptText,
    PayerAccount,
    WrittenOffOn,
    PayerInn,
    PayerKpp,
    PayerName,
    PayerBank,
    PayerCity,
    PayerBic,
    PayerCorr,
    PayeeAccount,
    CreditedOn,
    PayeeInn,
    PayeeKpp,
    PayeeName,
    PayeeBank,
    PayeeCity,
    PayeeBic,
    PayeeCorr,
    PaymentKind,
    DocKind,
    PayerStatus,
    Classification,
    Okato,
    Basis,
    Period,
    DocNumber,
    DocDate,
    PaymentType,
    Term,
    Priority,
    Purpose,
    Purpose1,
    Purpose2,
    AcceptTerm,
    CreditKind,
    PayCondition1,
    PayCondition2,
    PayCondition3,
    PayOnPresentation,
    ExtraConditions,
    SupplierAccount,
    DocsSentOn,
    Close,  // КонецДокумента, a line of its own without "="
};

inline constexpr std::size_t kSectionKeyCount = static_cast<std::size_t>(SectionKey::Close) + 1;

// The keys as the file writes them, without the "=" that follows all but the closing word.
inline constexpr std::array<std::string_view, kSectionKeyCount> kSectionKeyWords = {
    "СекцияДокумент",
    "Номер",
    "Дата",
    "Сумма",
    "КвитанцияДата",
    "КвитанцияВремя",
    "КвитанцияСодержание",
    "ПлательщикСчет",
    "ДатаСписано",
    "ПлательщикИНН",
    "ПлательщикКПП",
    "Плательщик1",
    "ПлательщикБанк1",
    "ПлательщикБанк2",
    "ПлательщикБИК",
    "ПлательщикКорсчет",
    "ПолучательСчет",
    "ДатаПоступило",
    "ПолучательИНН",
    "ПолучательКПП",
    "Получатель1",
    "ПолучательБанк1",
    "ПолучательБанк2",
    "ПолучательБИК",
    "ПолучательКорсчет",
    "ВидПлатежа",
    "ВидОплаты",
    "СтатусСоставителя",
    "ПоказательКБК",
    "ОКАТО",
    "ПоказательОснования",
    "ПоказательПериода",
    "ПоказательНомера",
    "ПоказательДаты",
    "ПоказательТипа",
    "СрокПлатежа",
    "Очередность",
    "НазначениеПлатежа",
    "НазначениеПлатежа1",
    "НазначениеПлатежа2",
    "СрокАкцепта",
    "ВидАккредитива",
    "УсловиеОплаты1",
    "УсловиеОплаты2",
    "УсловиеОплаты3",
    "ПлатежПоПредст",
    "ДополнУсловия",
    "НомерСчетаПоставщика",
    "ДатаОтсылкиДок",
    "КонецДокумента",
};

constexpr std::size_t keyIndex(SectionKey k) {
    return static_cast<std::size_t>(k);
}
constexpr std::string_view keyWord(SectionKey k) {
    return kSectionKeyWords[keyIndex(k)];
}

// The lines of a section that open and close it.
inline constexpr std::string_view kSectionOpen = kSectionKeyWords[keyIndex(SectionKey::Open)];
inline constexpr std::string_view kSectionClose = kSectionKeyWords[keyIndex(SectionKey::Close)];

// The header's key that names the file's code page.
inline constexpr std::string_view kEncodingKey = "Кодировка";

// The budget payment's indicators, in the order of their lines (and of POLE101, POLE104 to
// POLE110 in the table).
inline constexpr std::array<SectionKey, 8> kBudgetKeys = {
    SectionKey::PayerStatus, SectionKey::Classification, SectionKey::Okato,
    SectionKey::Basis,       SectionKey::Period,         SectionKey::DocNumber,
    SectionKey::DocDate,     SectionKey::PaymentType,
};

// The payment kinds: the words of ВидПлатежа and the codes of KODPL, kind 1 to 3 at [kind - 1].
inline constexpr std::array<std::string_view, 3> kPaymentKindWords = {"Почтой", "Телеграфом",
                                                                      "Электронно"};
inline constexpr std::array<std::string_view, 3> kPaymentKindCodes = {"001", "002", "003"};

// The kind (1 to 3) whose word or code `text` is exactly; 0 for any other text.
constexpr int paymentKindOfWord(std::string_view text) {
    for (std::size_t i = 0; i < kPaymentKindWords.size(); ++i) {
        if (text == kPaymentKindWords[i]) return static_cast<int>(i) + 1;
    }
    return 0;
}
constexpr int paymentKindOfCode(std::string_view text) {
    for (std::size_t i = 0; i < kPaymentKindCodes.size(); ++i) {
        if (text == kPaymentKindCodes[i]) return static_cast<int>(i) + 1;
    }
    return 0;
}

}  // namespace lv::rubdocs::ex1c
