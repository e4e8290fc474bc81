#pragma once
// The five small directories of codes and texts that the payment-order editors pick from: the
// payment purposes (NAZNPLT) and the four budget directories (SPRKLASS, SPRSTAT, SPRTIP,
// SPROSNOV). One list form and one edit form serve them all; this table says how each member
// differs.

#include <optional>
#include <string>
#include <string_view>

#include "core/storage/data_module.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"
#include "platform/xbase/dbf_table.h"

namespace lv::rubdocs {

enum class CodeDirectoryId { Purposes, BudgetCodes, PayerStatuses, PaymentTypes, PaymentBases };

struct CodeDirectoryKind {
    CodeDirectoryId id;
    const char* formName;        // "TfrmSprKlass"
    const char* caption;         // the list's caption
    const char* editCaption;     // the edit form's own caption
    const char* addCaption;      // ... when adding
    const char* editingCaption;  // ... when editing
    const char* codeField;       // "KOD"; null for the purposes, which are texts alone
    const char* textField;       // "TEXT", "TEXTLINE"
    xbase::DbfTable core::TDM::*dataset;
    bool budgetCodeMask;        // the code is typed in the mask "999 9999999999 9999 999"
    bool buttonsNeedRows;       // edit and delete only while the table has rows
    bool editStartsNewOnEmpty;  // editing an empty table starts a new row
    bool searchable;            // the search buttons are shown (the purposes)
    const char* editKey;        // the key hint of editing: "F4", or "F2" for the purposes
};

const CodeDirectoryKind& codeDirectory(CodeDirectoryId id);

// ---- budget classification codes (field 104): 20 digits shown in groups of 3, 10, 4 and 3

inline constexpr const char* kBudgetCodeMask = "999 9999999999 9999 999";
// "18210102010011000110" shown as "182 1010201001 1000 110" (a shorter code fills from the
// left).
std::string FormatBudgetCode(std::string_view code);
// The code as stored: every blank removed.
std::string NormalizeBudgetCode(std::string_view shown);
// Leaving the code's field warns ("КБК должен быть 20-ти разрядным !") when the code is neither
// empty nor 20 characters; the save takes it anyway.
bool BudgetCodeLengthWarns(std::string_view shown);

// ---- the edit forms' save

enum class CodeEntryFocus { None, Code, Text };
// The code (when the member has one; blanks alone count as empty) and then the text must not be
// empty; the control to go back to, or None when both are there.
CodeEntryFocus CheckCodeEntry(const CodeDirectoryKind& kind, std::string_view code,
                              std::string_view text);
// What the code's field stores of what was typed.
std::string CodeToStore(const CodeDirectoryKind& kind, std::string_view typed);

// ---- the editors' button that remembers the purpose typed

inline constexpr const char* kPurposeNotStoredText =
    "Не могу занести назначение платежа в справочник";
// Appends the purpose (trailing blanks cut; blanks alone store nothing) as a new TEXTLINE row of
// the purpose directory, opened for it and closed again. A table error leaves no half-written
// row and shows kPurposeNotStoredText with the reason (caption "Ошибка"); the document being
// edited is not touched either way. True when the row was stored.
bool RememberPurpose(data::Dataset& purposes, std::string_view purpose, Prompt& prompt);

}  // namespace lv::rubdocs
