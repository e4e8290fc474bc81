#pragma once
// What each document list shows: the ruble list window serves the documents to the bank (DOK),
// from the bank (BANKDOK) and the archives of both (ADOK, ABDOK), the currency list window the
// currency payment orders (CURDOC), and this table says, per list, its caption, width, buttons,
// status bar, columns, the fourth item of the order box, the payee's field, the section that
// keeps the window's placement and whether the editor may change a document. The windows build
// themselves from it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rubdocs/lists/document_list.h"

namespace lv::rubdocs {

// The grid's columns, in order.
enum class DocListColumn {
    Mark,           // POMETKA " "
    Packet,         // NPACH "N пачки"
    Number,         // NPP "N док."
    Date,           // DATFOR "Дата"
    Amount,         // SUMDOK "Сумма"
    Payee,          // POL1 "Получатель" (POL1 + POL2; NAMEPOL in the currency list)
    Payer,          // PLAT1 "Плательщик" (PLAT1 + PLAT2)
    State,          // SOOB1 "Состояние" (state text in the state colour)
    Controller,     // KLUCH2 "ЭЦП контролера"
    OperationDate,  // DATOT "Дата операции"
};
inline constexpr int kDocListColumnCount = 10;

struct DocListColumnDef {
    const char* field;
    const char* title;
};
const DocListColumnDef& docListColumn(DocListColumn c);
// The column in that list: the payee's column reads the list's own payee field.
DocListColumnDef docListColumn(DocListMode mode, DocListColumn c);

// The buttons whose presence depends on the list (find, print, refresh, close are always there).
struct DocListButtons {
    bool add = false;      // btIns
    bool edit = false;     // btEdit
    bool view = false;     // btView
    bool del = false;      // btDel
    bool mark = false;     // btCheck (and F10)
    bool markAll = false;  // btAllReady
    bool copy = false;     // CopyPltBtn
    bool send = false;     // SendBtn "Перенести отмеченые"
};

struct DocListModeTraits {
    DocListMode mode;
    const char* caption;  // the archive adds " ( N шт.)"
    int width;
    DocListButtons buttons;
    bool statusBar;
    const char* fourthOrderItem;   // "Получатель" or "Плательщик"
    const char* fourthOrderField;  // POL1 or PLAT1
    std::array<bool, kDocListColumnCount> columns;  // shown (the controller's column aside)
    bool editorEditable;                            // the editor may save (to-bank list only)
    bool editorKppBox;                              // the editor shows the client's KPP box
    const char* payeeField;                         // POL1, or NAMEPOL for CURDOC
    const char* layoutSection;                      // LVMain.ini: "plategka", "Valplateg"
};
const DocListModeTraits& docListMode(DocListMode mode);

// The window's caption: the archive of documents to the bank counts its rows.
std::string DocListCaption(DocListMode mode, std::int64_t rows);

// Whether a column is shown: the controller's signature only in the to-bank lists and only when
// two signatures are asked (TypeKey not 0).
bool DocListColumnShown(DocListMode mode, DocListColumn column, int typeKey);

// ---- the order box ("Упорядочить по ...") and the sort buttons of the titles

inline constexpr int kOrderItemCount = 4;
// "Номер документа", "Дата документа", "Сумма документа", then the mode's fourth item.
std::array<std::string, kOrderItemCount> OrderItems(DocListMode mode);
// The index tag of an item: NPP, DATFOR, SUMDOK, then POL1 (PLAT1 in the lists from the bank,
// NAMEPOL in the currency list).
std::string OrderField(DocListMode mode, int item);
// The item of a sort field (letter case ignored), -1 for a field the box does not offer. In the
// currency list a click on the payer's title (PLAT1) also selects the fourth item.
int OrderItemOfField(DocListMode mode, std::string_view field);

// ---- the state column

// The colour of a state's text in the lists, chosen by the text the column shows.
enum class StateColour { Default, Blue, Grey, Green, Red };
StateColour StateColourOfText(std::string_view stateText);

// ---- the status bar
inline constexpr const char* kF10StatusText = "Клавиша <F10> - Подсчет суммы помеченных документов";

}  // namespace lv::rubdocs
