/*
 * Holds the fixed per-list table behind DocListModeTraits and answers every lookup from it.
 * kColumns gives each grid column's field and title in DocListColumn order, and kModes gives one
 * row per DocListMode. docListMode finds that row, and the caption, column, order-box and payee
 * functions all read the list's traits through it. The order box maps items 0–3 to index tags,
 * taking the fourth from the mode, and OrderItemOfField reverses that mapping.
 */
#include "rubdocs/lists/document_list_modes.h"

#include "platform/base/text.h"

namespace lv::rubdocs {

namespace {

// Indexed by the DocListColumn value cast to int, so the entries must follow the enum's order. The
// Payee entry's POL1 is replaced per list by docListColumn(mode, c).
constexpr DocListColumnDef kColumns[kDocListColumnCount] = {
    {"POMETKA", " "},           {"NPACH", "N пачки"},   {"NPP", "N док."},
    {"DATFOR", "Дата"},         {"SUMDOK", "Сумма"},    {"POL1", "Получатель"},
    {"PLAT1", "Плательщик"},    {"SOOB1", "Состояние"}, {"KLUCH2", "ЭЦП контролера"},
    {"DATOT", "Дата операции"},
};

//                                 mark packet number date amount payee payer state ctrl datot
constexpr std::array<bool, 10> kToBankColumns = {true, true,  true, true, true,
                                                 true, false, true, true, false};
// The lists from the bank show the payer and the operation date in place of the mark, payee, state
// and controller columns; ArchiveFromBank uses this array too.
constexpr std::array<bool, 10> kFromBankColumns = {false, true, true,  true,  true,
                                                   false, true, false, false, true};
// The archive keeps the mark and payee columns and adds the operation date, but hides the payer,
// state and controller columns.
constexpr std::array<bool, 10> kArchiveColumns = {true, true,  true,  true,  true,
                                                  true, false, false, false, true};

// Positional fields follow DocListModeTraits: mode, caption, width, buttons, statusBar, fourth
// order item and field, columns, editorEditable, editorKppBox, payeeField, layoutSection. The
// currency list orders and shows its payee by NAMEPOL and keeps its placement in its own section.
const DocListModeTraits kModes[] = {
    {DocListMode::ToBank,
     "Документы в банк",
     729,
     {.add = true, .edit = true, .del = true, .mark = true, .markAll = true, .copy = true},
     true,
     "Получатель",
     "POL1",
     kToBankColumns,
     true,
     true,
     "POL1",
     "plategka"},
    {DocListMode::FromBank,
     "Документы из банка",
     592,
     {.view = true},
     false,
     "Плательщик",
     "PLAT1",
     kFromBankColumns,
     false,
     false,
     "POL1",
     "plategka"},
    {DocListMode::Archive,
     "Архив документов",
     630,
     {.view = true, .mark = true, .send = true},
     true,
     "Получатель",
     "POL1",
     kArchiveColumns,
     false,
     true,
     "POL1",
     "plategka"},
    {DocListMode::ArchiveFromBank,
     "Архив документов из банка",
     592,
     {.view = true},
     false,
     "Плательщик",
     "PLAT1",
     kFromBankColumns,
     false,
     false,
     "POL1",
     "plategka"},
    {DocListMode::CurrencyToBank,
     "Валютные документы в банк",
     729,
     {.add = true, .edit = true, .del = true, .mark = true, .markAll = true, .copy = true},
     true,
     "Получатель",
     "NAMEPOL",
     kToBankColumns,
     true,
     false,
     "NAMEPOL",
     "Valplateg"},
};

}  // namespace

const DocListColumnDef& docListColumn(DocListColumn c) {
    return kColumns[static_cast<int>(c)];
}

// Returns a copy because only the payee's field changes per list. For example, CurrencyToBank with
// Payee gives {"NAMEPOL", "Получатель"}, and every other column comes from kColumns unchanged.
DocListColumnDef docListColumn(DocListMode mode, DocListColumn c) {
    DocListColumnDef d = docListColumn(c);
    if (c == DocListColumn::Payee) d.field = docListMode(mode).payeeField;
    return d;
}

// Searches the five rows one by one. A mode that has no row gets the ToBank traits instead of an
// error.
const DocListModeTraits& docListMode(DocListMode mode) {
    for (const auto& m : kModes)
        if (m.mode == mode) return m;
    return kModes[0];
}

std::string DocListCaption(DocListMode mode, std::int64_t rows) {
    std::string s = docListMode(mode).caption;
    // Only Archive counts its rows; ArchiveFromBank does not. With rows 42 the caption is "Архив
    // документов ( 42 шт.)".
    if (mode == DocListMode::Archive) s += " ( " + std::to_string(rows) + " шт.)";
    return s;
}

bool DocListColumnShown(DocListMode mode, DocListColumn column, int typeKey) {
    // The controller's column ignores the columns array. ToBank with typeKey 0 hides KLUCH2 even
    // though kToBankColumns has it true.
    if (column == DocListColumn::Controller) return IsToBankList(mode) && typeKey != 0;
    return docListMode(mode).columns[static_cast<std::size_t>(column)];
}

std::array<std::string, kOrderItemCount> OrderItems(DocListMode mode) {
    return {"Номер документа", "Дата документа", "Сумма документа",
            docListMode(mode).fourthOrderItem};
}

std::string OrderField(DocListMode mode, int item) {
    switch (item) {
        case 0:
            return "NPP";
        case 1:
            return "DATFOR";
        case 2:
            return "SUMDOK";
        case 3:
            return docListMode(mode).fourthOrderField;
        // Any item outside 0–3 gets an empty tag.
        default:
            return {};
    }
}

// Tries each item's tag with case ignored, so "datfor" gives 1. The currency list's fourth tag is
// NAMEPOL, so without the extra test PLAT1 would give -1.
int OrderItemOfField(DocListMode mode, std::string_view field) {
    for (int i = 0; i < kOrderItemCount; ++i)
        if (equalNoCase(OrderField(mode, i), field)) return i;
    if (mode == DocListMode::CurrencyToBank && equalNoCase(field, "PLAT1")) return 3;
    return -1;
}

// The text must match exactly. Any other text, "Сформирован" among them, keeps the default colour.
StateColour StateColourOfText(std::string_view t) {
    if (t == "Импортирован" || t == "Из архива") return StateColour::Blue;
    if (t == "Отправлен") return StateColour::Grey;
    if (t == "Проведён") return StateColour::Green;
    if (t == "Отказ" || t == "Плохой") return StateColour::Red;
    return StateColour::Default;
}

}  // namespace lv::rubdocs
