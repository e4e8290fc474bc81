#pragma once
// The rules of the document lists (the ruble documents to the bank, from the bank, the archives of
// both, and the currency payment orders to the bank) that do not depend on a window: marking
// documents for sending, marking all formed ones at once, and the count and sum of the marked
// documents. The list window asks these and shows what they answer.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/money.h"
#include "platform/data/dataset.h"

namespace lv::rubdocs {

// CurrencyToBank is the list of currency payment orders (CURDOC): the same rules as the ruble
// documents to the bank, with the differences each rule names.
enum class DocListMode { ToBank, FromBank, Archive, ArchiveFromBank, CurrencyToBank };

// The lists of documents the user prepares for the bank (marked, checked, sent).
inline bool IsToBankList(DocListMode m) {
    return m == DocListMode::ToBank || m == DocListMode::CurrencyToBank;
}

inline bool IsArchiveList(DocListMode m) {
    return m == DocListMode::Archive || m == DocListMode::ArchiveFromBank;
}

// ---- marking one document (F2)

enum class MarkOutcome {
    Nothing,           // an empty list
    Toggled,           // the mark was set or taken off
    AskEditArchived,   // "5": offer to edit it instead
    AlreadySent,       // "2"
    AlreadyProcessed,  // "3"
    Refused,           // "4"
    AskEditBad,        // "6": offer to edit it instead
    AskCheckImported,  // "0": offer to check it
    NotMarkable,       // any other state: such a document is never sent
};

// What marking the document in state `soob1` does in a list of that mode. The archives toggle
// the mark of any row (it selects rows to take back); in the other lists only a formed document
// ("1") can be marked, while a mark found on a row in another state can always be taken off.
// The currency list also marks a refused order ("4") again: the bank refuses currency orders for
// their signatures, and the same order goes again once they are right.
MarkOutcome MarkingOutcome(DocListMode mode, std::string_view soob1, bool marked);

// How the list tells the user why a row was not marked.
struct MarkMessage {
    std::string text;
    std::string caption;
    bool question = false;  // Yes/No: Yes edits (or checks) the document
    bool beep = false;
};
// Empty text for Nothing and Toggled.
MarkMessage MarkOutcomeMessage(MarkOutcome outcome);
// The same in the words of that list (the currency list writes "Документ уже проведен !").
MarkMessage MarkOutcomeMessage(DocListMode mode, MarkOutcome outcome);

// Marks or unmarks the current row as MarkingOutcome allows and writes it; returns the outcome,
// which the window turns into its message or question. A row that cannot be written keeps its
// mark and the error is raised.
MarkOutcome MarkCurrentRow(DocListMode mode, data::Dataset& list);

// ---- marking all formed documents (Ctrl+F2)

// Every row in state "1" gets the mark (`mark`) or loses it; rows in other states are not
// touched. The current row is kept. Returns how many rows were written.
std::int64_t MarkAllFormed(data::Dataset& list, bool mark);
// The mark-all button's hint for the next use: marking when `markNext`, else unmarking.
std::string MarkAllHint(bool markNext);

// ---- the count and sum of the marked documents (F10)

struct MarkedTotal {
    std::int64_t count = 0;
    Money total;
};
// Counts the rows marked "1" and adds up their SUMDOK; the current row is kept.
MarkedTotal CountMarked(data::Dataset& list);
// "Помечен 1 документ на общую сумму 100.00 руб.", "Помечено 3 документа ...",
// "Помечено 12 документов ..."; the sum always with a "." before the kopecks.
std::string CountMarkedText(const MarkedTotal& marked);
// The same for that list: the currency orders' sums are in the client's currency, so the text
// ends with the sum ("... на общую сумму 100.00").
std::string CountMarkedText(DocListMode mode, const MarkedTotal& marked);

}  // namespace lv::rubdocs

namespace lv::rubdocs {

// ---- deleting (Del)

// "Удалить платежку N 12 от 01.02.2007": the question before a row is deleted.
std::string DeleteQuestion(std::string_view npp, Date datfor);
inline constexpr const char* kDeleteRefusedText = "Этот документ не может быть удален !";
inline constexpr const char* kDeleteRefusedCaption = "Удаление документа";
// The to-bank lists (ruble and currency) do not delete a document that left for the bank ("2") or
// was processed by it ("3"); the other lists have no such limit (the archives delete only with
// their own key).
bool DeleteRefused(DocListMode mode, std::string_view soob1);

}  // namespace lv::rubdocs
