#include "rubdocs/directories/code_directories.h"

#include <exception>
#include <stdexcept>

#include "platform/base/text.h"
#include "rubdocs/directories/doc_text.h"

namespace lv::rubdocs {

const CodeDirectoryKind& codeDirectory(CodeDirectoryId id) {
    using T = core::TDM;
    static const CodeDirectoryKind kinds[] = {
        {CodeDirectoryId::Purposes, "TSprNazPlt", "Справочник назначений платежа",
         "Назначение платежа", "Назначение платежа", "Назначение платежа", nullptr, "TEXTLINE",
         &T::DSprNazPlt, false, false, false, true, "F2"},
        {CodeDirectoryId::BudgetCodes, "TfrmSprKlass",
         "Справочник кодов бюджетной классификации =20=", "Код бюджетной классификации",
         "Код бюджетной классификации (добавление)", "Код бюджетной классификации (редактирование)",
         "KOD", "TEXT", &T::DSprKlass, true, true, false, false, "F4"},
        {CodeDirectoryId::PayerStatuses, "TfrmSprStat",
         "Справочник показателей статуса плательщика", "Статус плательщика",
         "Статус плательщика (добавление)", "Статус плательщика (редактирование)", "KOD", "TEXT",
         &T::DSprStat, false, false, false, false, "F4"},
        {CodeDirectoryId::PaymentTypes, "TfrmSprTip", "Справочник типов налоговых платежей",
         "Тип налогового платежа", "Тип налогового платежа (добавление)",
         "Тип налогового платежа (редактирование)", "KOD", "TEXT", &T::DSprTip, false, false, false,
         false, "F4"},
        {CodeDirectoryId::PaymentBases, "TfrmSprOsnov", "Справочник показателей основания платежа",
         "Показатель основания платежа", "Показатель основания платежа (добавление)",
         "Показатель основания платежа (редактирование)", "KOD", "TEXT", &T::DSprOsnov, false,
         false, true, false, "F4"},
    };
    for (const CodeDirectoryKind& k : kinds) {
        if (k.id == id) return k;
    }
    throw std::logic_error("unknown code directory");
}

std::string FormatBudgetCode(std::string_view code) {
    const std::string digits = withoutBlanks(code);
    std::string out;
    const std::size_t groups[] = {3, 10, 4, 3};
    std::size_t from = 1;
    for (std::size_t g : groups) {
        if (!out.empty()) out += ' ';
        std::string fragment = charSlice(digits, from, g);
        fragment.append(g - charCount(fragment), ' ');
        out += fragment;
        from += g;
    }
    return out;
}

std::string NormalizeBudgetCode(std::string_view shown) {
    return withoutBlanks(shown);
}

bool BudgetCodeLengthWarns(std::string_view shown) {
    const std::size_t n = charCount(NormalizeBudgetCode(shown));
    return n != 0 && n != 20;
}

std::string CodeToStore(const CodeDirectoryKind& kind, std::string_view typed) {
    return kind.budgetCodeMask ? NormalizeBudgetCode(typed) : trimmedRight(typed);
}

CodeEntryFocus CheckCodeEntry(const CodeDirectoryKind& kind, std::string_view code,
                              std::string_view text) {
    if (kind.codeField != nullptr && trimmed(CodeToStore(kind, code)).empty())
        return CodeEntryFocus::Code;
    if (trimmed(text).empty()) return CodeEntryFocus::Text;
    return CodeEntryFocus::None;
}

bool RememberPurpose(data::Dataset& purposes, std::string_view purpose, Prompt& prompt) {
    const std::string text = trimmedRight(purpose);
    if (trimmed(text).empty()) return false;
    try {
        data::OpenForScope open(purposes);
        purposes.append();
        try {
            purposes.setText("TEXTLINE", text);
            purposes.post();
        } catch (...) {
            if (purposes.isEditing()) purposes.cancel();
            throw;
        }
        return true;
    } catch (const std::exception& e) {
        prompt.error("Ошибка", std::string(kPurposeNotStoredText) + "\n" + e.what());
        return false;
    }
}

}  // namespace lv::rubdocs
