#include "rubdocs/lists/document_list.h"

#include <algorithm>
#include <vector>

#include "core/documents/document_state.h"
#include "core/documents/dok_fields.h"
#include "platform/xbase/dbf_table.h"
#include "rubdocs/orders/payment_document.h"

namespace lv::rubdocs {

namespace dokf = core::dokf;

MarkOutcome MarkingOutcome(DocListMode mode, std::string_view soob1, bool marked) {
    if (IsArchiveList(mode)) return MarkOutcome::Toggled;
    using core::DocStatus;
    const std::optional<DocStatus> s = core::statusOf(soob1);
    if (s == DocStatus::FromArchive) return MarkOutcome::AskEditArchived;
    if (s == DocStatus::Sent) return MarkOutcome::AlreadySent;
    if (s == DocStatus::Processed) return MarkOutcome::AlreadyProcessed;
    if (s == DocStatus::Refused && mode != DocListMode::CurrencyToBank) return MarkOutcome::Refused;
    if (s == DocStatus::Bad) return MarkOutcome::AskEditBad;
    if (s == DocStatus::Imported) return MarkOutcome::AskCheckImported;
    // A formed document toggles. Any other value would let a document be sent that no check has
    // passed: its stray mark may go, no new one is set.
    if (s == DocStatus::Formed || s == DocStatus::Refused || marked) return MarkOutcome::Toggled;
    return MarkOutcome::NotMarkable;
}

MarkMessage MarkOutcomeMessage(MarkOutcome outcome) {
    switch (outcome) {
        case MarkOutcome::Nothing:
        case MarkOutcome::Toggled:
            return {};
        case MarkOutcome::AskEditArchived:
            return {"Невозможно отметить документ из архива. Отредактировать?", "Внимание", true,
                    false};
        case MarkOutcome::AlreadySent:
            return {"Документ уже отправлен!", "Сообщение", false, true};
        case MarkOutcome::AlreadyProcessed:
            return {"Документ уже проведен!", "Сообщение", false, true};
        case MarkOutcome::Refused:
            return {"Документ отказан!", "Сообщение", false, true};
        case MarkOutcome::AskEditBad:
            return {"Невозможно отметить некорректный документ. Отредактировать?", "Сообщение",
                    true, false};
        case MarkOutcome::AskCheckImported:
            return {
                "Невозможно отметить непроверенный импортированный документ. Произвести проверку?",
                "Сообщение", true, false};
        case MarkOutcome::NotMarkable:
            return {"Документ в этом состоянии не может быть отмечен!", "Сообщение", false, true};
    }
    return {};
}

MarkMessage MarkOutcomeMessage(DocListMode mode, MarkOutcome outcome) {
    MarkMessage m = MarkOutcomeMessage(outcome);
    if (mode == DocListMode::CurrencyToBank && outcome == MarkOutcome::AlreadyProcessed)
        m.text = "Документ уже проведен !";
    return m;
}

namespace {

// Writes the mark of the current row; the edit is cancelled when the row cannot be written.
void writeMark(data::Dataset& list, bool mark) {
    list.edit();
    try {
        list.setText(dokf::POMETKA, mark ? core::kMarkOn : core::kMarkOff);
        list.post();
    } catch (...) {
        if (list.isEditing()) list.cancel();
        throw;
    }
}

}  // namespace

MarkOutcome MarkCurrentRow(DocListMode mode, data::Dataset& list) {
    if (!list.isOpen() || list.isEmpty()) return MarkOutcome::Nothing;
    const bool marked = core::IsMarked(list.text(dokf::POMETKA));
    const MarkOutcome outcome = MarkingOutcome(mode, list.text(dokf::SOOB1), marked);
    if (outcome == MarkOutcome::Toggled) writeMark(list, !marked);
    return outcome;
}

namespace {

// MarkAllFormed on a table: one run of the engine over the file (DbfTable::replaceAll), every
// record under one lock and tested there, the index changed once. Nothing of the rows is kept.
// To mark, every formed document whose mark is not on gets it; to take the marks off, only the
// formed documents marked are cleared (another sign in the field is left as it is). The list's
// order, filter and current row are as they were.
std::int64_t markAllInTable(xbase::DbfTable& table, bool mark) {
    std::string condition = core::statusCondition(core::DocStatus::Formed);
    if (!mark) condition += std::string(" .AND. ") + dokf::POMETKA + "='" + core::kMarkOn + "'";
    return table.replaceAll(table.requireField(dokf::POMETKA),
                            mark ? core::kMarkOn : core::kMarkOff, condition);
}

}  // namespace

std::int64_t MarkAllFormed(data::Dataset& list, bool mark) {
    if (!list.isOpen() || list.isEmpty()) return 0;
    list.checkBrowseMode();
    data::ControlsFrozen frozen(list);
    auto* table = dynamic_cast<xbase::DbfTable*>(&list);
    if (table != nullptr && table->filterText().empty() && !table->isFiltered()) {
        return markAllInTable(*table, mark);
    }
    const data::Bookmark here = list.bookmark();
    std::int64_t written = 0;
    try {
        for (list.first(); !list.eof(); list.next()) {
            if (!core::isStatus(list.text(dokf::SOOB1), core::DocStatus::Formed)) continue;
            if (core::IsMarked(list.text(dokf::POMETKA)) == mark) continue;
            writeMark(list, mark);
            ++written;
        }
    } catch (...) {
        list.gotoBookmark(here);
        throw;
    }
    list.gotoBookmark(here);
    return written;
}

std::string MarkAllHint(bool markNext) {
    return markNext ? "Пометить все сформированные (Ctrl-F2)"
                    : "Снять пометку со всех сформированных (Ctrl-F2)";
}

MarkedTotal CountMarked(data::Dataset& list) {
    MarkedTotal r;
    if (!list.isOpen() || list.isEmpty()) return r;
    data::ReadAside aside(list);
    for (list.first(); !list.eof(); list.next()) {
        if (!core::IsMarked(list.text(dokf::POMETKA))) continue;
        ++r.count;
        r.total += list.money(dokf::SUMDOK);
    }
    aside.comeBack();
    return r;
}

std::string CountMarkedText(const MarkedTotal& marked) {
    return CountMarkedText(DocListMode::ToBank, marked);
}

std::string CountMarkedText(DocListMode mode, const MarkedTotal& marked) {
    const std::int64_t n = marked.count;
    const std::int64_t lastTwo = n % 100;
    const std::int64_t last = n % 10;
    const char* ending = "ов";
    if (lastTwo < 11 || lastTwo > 19) {
        if (last == 1)
            ending = "";
        else if (last >= 2 && last <= 4)
            ending = "а";
    }
    std::string s = "Помечен";
    if (n != 1) s += "о";
    s += ' ';
    s += std::to_string(n);
    s += " документ";
    s += ending;
    s += " на общую сумму ";
    s += marked.total.format();
    if (mode != DocListMode::CurrencyToBank) s += " руб.";
    return s;
}

}  // namespace lv::rubdocs

namespace lv::rubdocs {

std::string DeleteQuestion(std::string_view npp, Date datfor) {
    std::string s = "Удалить платежку N ";
    s += npp;
    s += " от ";
    s += datfor.toDots();
    return s;
}

bool DeleteRefused(DocListMode mode, std::string_view soob1) {
    return IsToBankList(mode) && !CanDelete(soob1);
}

}  // namespace lv::rubdocs
