// The tables of the currency-control dialogs.

#include <QString>

#include "currency/control/cur_doc_checks.h"
#include "currency/control/forms/cur_doc_dialog.h"

namespace lv::currency {

namespace {

using W = CurWidgetKind;

// Input mask shared by every masked account field in the sale-order layout. It has twenty digit
// positions in groups of five, three, one, four and seven, with escaped spaces between the groups.
constexpr const char* kCurAccountMask = "!00000\\ 000\\ 0\\ 0000\\ 0000000;0; ";
// Input mask with nine digit positions, used on the bank-code fields of the currency-sale request
// and the sale order.
constexpr const char* kCurBikMask = "!000000000;0; ";

// Letter choices offered by the Combo fields that pick the currency on the sell, buy and
// conversion pages of the request dialog.
const std::vector<const char*> kCurLetters = {"USD", "EUR", "CAD", "GBR"};
// Numeric choices passed as the third element of every grid column or field bound to a
// currency-code field (KodCur, ContrKodCur, KodCurDolg, KodCurProc). Order and count stay the same
// as kCurLetters, but no code here pairs the two lists by index.
const std::vector<const char*> kCurCodes = {"840", "978", "124", "826"};
// Choices for the payment-direction columns of the operations grid and the foreign-account
// payments grid.
const std::vector<const char*> kCurDirections = {"1", "2"};

// Builds the layout of the currency-operations certificate: one untitled group with a date and an
// organisation name, plus a single twelve-column operations grid.
CurDialogLayout curOperLayout() {
    // The pages list stays empty, so this dialog shows only the header group and the grid assigned
    // below.
    CurDialogLayout layout{
        "TfrmCurOper",
        "Справка о валютных операциях",
        {{"", {{"Дата", "EDDate", W::Date}, {"Организация", "Name", W::Line, "", 420, true}}}},
        {}};
    // Grids are assigned after construction, so the aggregate initialiser needs only the form
    // name, caption, groups and an empty page list. The trailing "AccCur" is the one non-default
    // extra value among this file's grids.
    layout.grids = {{"dOper",
                     {{"№ увед.", "UvedNo"},
                      {"Номер счета", "AccCur", {}, 170},
                      {"Дата", "PlDate"},
                      {"Напр. платежа", "Direction", kCurDirections},
                      {"Код вида ВО", "KodVida"},
                      {"Код валюты", "KodCur", kCurCodes},
                      {"Сумма", "Summa"},
                      {"Дата рез.", "ResDate"},
                      {"№ рез.", "ResNo"},
                      {"№ ПС", "PSNo"},
                      {"Код валюты контракта", "ContrKodCur", kCurCodes},
                      {"Сумма контракта", "ContrSumma"}},
                     "AccCur"}};
    // A fresh layout is returned on every call, and makeCurDocDialog builds one per dialog.
    return layout;
}

// Builds the supporting-documents certificate: header fields with a deal-passport number, and one
// document grid.
CurDialogLayout curCheckDocLayout() {
    CurDialogLayout layout{"TfrmCurCheckDoc",
                           "Справка о подтверждающих документах",
                           {{"",
                             {{"Дата", "EDDate", W::Date},
                              {"Организация", "Name", W::Line, "", 420, true},
                              {"Паспорт сделки №", "PSNo", W::Line, "", 200}}}},
                           {}};
    // The fifth column value (2 or 3) is set only on the code columns, and width 0 leaves those
    // columns at their default width.
    layout.grids = {{"dDoc",
                     {{"Дата", "Date"},
                      {"Код вида документа", "KodDoc", {}, 0, 2},
                      {"№ тамож. деклар.", "CustNo", {}, 170},
                      {"Код валюты", "KodCur", kCurCodes, 0, 3},
                      {"Сумма", "Summa"},
                      {"Код вал. контракта", "ContrKodCur", kCurCodes, 0, 3},
                      {"Сумма контракта", "ContrSumma"},
                      {"Признак корр. записи", "Correct"}}}};
    return layout;
}

// Builds the certificate on settlements through accounts abroad. It has the longest header group
// in the file and a ten-column payments grid.
CurDialogLayout curInterOperLayout() {
    // The caption repeats the preposition "о" twice; it reaches the user as written.
    CurDialogLayout layout{"TfrmCurInterOper",
                           "Справка о о расчетах через счета за рубежом",
                           {{"",
                             {{"От", "DateFrom", W::Date},
                              {"Организация", "Name", W::Line, "", 420, true},
                              {"Паспорт сделки №", "PsNo", W::Line, "", 200},
                              {"Дата паспорта сделки", "PsDate", W::Date},
                              {"Договор №", "PactNo", W::Line, "", 300},
                              {"Дата договора", "PactDate", W::Date},
                              {"Счет в банке-нерезиденте", "NeresBankAcc", W::Line, "", 240},
                              {"Банк-нерезидент", "NeresBankName", W::Line, "", 420},
                              {"Адрес банка", "NeresBankAddress", W::Line, "", 420},
                              {"Код страны банка", "NeresBankCountry", W::Line, "", 60},
                              {"№ разрешения Банка России", "OpenNo", W::Line, "", 200},
                              {"Дата разрешения", "OpenDate", W::Date},
                              {"за  (мм.гггг)", "DateOf", W::Line, "!00/0000;0; ", 80}}}},
                           {}};
    // Country is the only column here that carries the value 3. Priznak and Prim get explicit
    // widths because they hold free text.
    layout.grids = {{"dPlat",
                     {{"Дата", "Date"},
                      {"Напр. платежа", "Direction", kCurDirections},
                      {"Код вида ВО", "KodVida"},
                      {"Код валюты", "KodCur", kCurCodes},
                      {"Сумма", "Summa"},
                      {"Код валюты контракта", "ContrKodCur", kCurCodes},
                      {"Сумма контракта", "ContrSumma"},
                      {"Код страны", "Country", {}, 0, 3},
                      {"Признак", "Priznak", {}, 120},
                      {"Примечание", "Prim", {}, 200}}}};
    return layout;
}

// Builds the certificate of incoming rouble funds: header group and a six-column credit grid with
// both rouble and currency amounts.
CurDialogLayout curRFPostLayout() {
    // The account field is the only field in this file that sets the ninth constructor value to
    // true.
    CurDialogLayout layout{"TfrmCurRFPost",
                           "Справка о поступлении валюты РФ",
                           {{"",
                             {{"Дата", "EDDate", W::Date},
                              {"Организация", "Name", W::Line, "", 420, true},
                              {"№ счета", "Acc", W::Line, "", 200, false, {}, "", true}}}},
                           {}};
    layout.grids = {{"dDoc",
                     {{"Дата зачисления", "ZachDate"},
                      {"Код вида ВО", "KodVida"},
                      {"Сумма плат. в руб.", "SummaR"},
                      {"Код валюты", "KodCur", kCurCodes},
                      {"Сумма плат. в вал.", "SummaCur"},
                      {"№ ПС", "PsNo"}}}};
    return layout;
}

// Builds the application form. A shared details group sits above three pages, and each page holds
// a different request.
CurDialogLayout curDemandLayout() {
    // The fifth value, true, is passed only here and in the request layout, the two dialogs whose
    // pages hold alternative variants of one document. No grids, formats or leave handler are set.
    return {"TfrmCurDemand",
            "Заявление",
            {{"Реквизиты",
              {{"Заявление №", "EDNo", W::Line, "", 80},
               {"от", "EDDate", W::Date},
               {"От кого", "Name", W::Line, "", 420, true},
               {"Адрес", "Address", W::Line, "", 420, true},
               {"Паспорт сделки №", "PSNo", W::Line, "", 200},
               {"Дата паспорта сделки", "PSDate", W::Date},
               {"Контракт №", "ContractNo", W::Line, "", 300},
               {"Дата контракта", "ContractDate", W::Date}}}},
            {{"tsCurControl", "Просим выдать \"Ведомость банковского контроля\"", {}},
             {"tsCurClose",
              "Просим закрыть паспорт сделки",
              {{"", {{"В связи с чем", "Reason", W::Line, "", 420}}}}},
             {"tsCurPerevod",
              "Просим перевести на обслуживание в другой уполномоченный банк",
              {{"", {{"Наименование банка", "BankName", W::Line, "", 420}}}}}},
            true};
}

// Returns the bank-filled group of the sell page. It is built once, on the first call, and a
// function-local static makes that initialisation happen only once even if several threads call
// it.
const CurGroupLayout& curZajavBankSell() {
    static const CurGroupLayout g{"Заполняется банком",
                                  {{"Дата к испол.", "DateIsp", W::Date},
                                   {"Исполнитель", "NameIsp", W::Line, "", 240},
                                   {"Дата сделки", "DateDeal", W::Date},
                                   {"Дата зачисления", "ZachDate", W::Date},
                                   {"Курс продажи", "ZachKurs", W::Line, "", 100},
                                   {"Дата поступления", "DatePost", W::Date}}};
    return g;
}

// Builds the currency request dialog with three pages (sell, buy, convert) that reuse field names
// such as EDNo, Name, AccBuy, SumSell and Kurs. Because of this reuse, the leave handler below
// must look at the current page before it recalculates.
CurDialogLayout curZajavLayout() {
    // The last group comes from curZajavBankSell, while the buy and convert pages spell out their
    // own bank groups inline with different field sets.
    CurPageLayout sell{"tsCurSell",
                       "Заявка на продажу валюты",
                       {{"Заявка",
                         {{"№", "EDNo", W::Line, "", 80},
                          {"от", "EDDate", W::Date},
                          {"Срок заявки", "Srok", W::Date},
                          {"ФИО уполн. по сделке", "NameOper", W::Line, "", 240},
                          {"Организация", "Name", W::Line, "", 420, true},
                          {"ИНН", "Inn", W::Line, "", 120, true}}},
                        {"Продаем",
                         {{"Со счета ", "AccSell", W::Line, "", 200, true, {}, "в Сантрексе"},
                          {"Сумма", "SumSell", W::Line, "", 140},
                          {"Валюта", "CurrencySell", W::Combo, "", 80, true, kCurLetters}}},
                        {"Рублевый эквивалент зачислить по следующим реквизитам:",
                         {{"Счет", "AccBuy", W::Line, "", 200},
                          {"Банк", "NameBankBuy", W::Line, "", 420},
                          {"БИК", "BikBankBuy", W::Line, kCurBikMask, 100},
                          {"к/сч", "CorAccBankBuy", W::Line, "", 200}}},
                        curZajavBankSell()}};
    // On this page SumSell holds the rouble cover amount. Leaving it triggers nothing here; only
    // Kurs does.
    CurPageLayout buy{
        "tsCurBuy",
        "Заявка на покупку валюты",
        {{"Поручение",
          {{"№", "EDNo", W::Line, "", 80},
           {"от", "EDDate", W::Date},
           {"Организация", "Name", W::Line, "", 420, true},
           {"ИНН", "Inn", W::Line, "", 120, true},
           {"ОКПО", "OKPO", W::Line, "", 120, true},
           {"Срок поручения", "Srok", W::Date}}},
         {"Покупаем у Сантрекса валюту",
          {{"Зачислить на счет ", "AccBuy", W::Line, "", 200, true},
           {"Сумма", "SumBuy", W::Line, "", 140},
           {"Курс", "Kurs", W::Line, "", 100},
           {"Валюта", "CurrencyBuy", W::Combo, "", 80, true, kCurLetters}}},
         {"Рублевое покрытие",
          {{"в размере",
            "SumSell",
            W::Line,
            "",
            140,
            false,
            {},
            "руб. мы переведем на счет 47405810900000000001 в Сантрексе в день подачи "
            "поручения"}}},
         {"Заполняется банком",
          {{"Исполнитель", "NameIsp", W::Line, "", 240},
           {"Дата зачисления", "ZachDate", W::Date},
           {"Курс сделки", "ZachKurs", W::Line, "", 100},
           {"Дата поступления", "DatePost", W::Date},
           {"Курсовая разница", "KursDiff", W::Line, "", 100}}}}};
    // On this page both Kurs and SumSell are inputs to the conversion recalculation in the leave
    // handler.
    CurPageLayout convert{"tsCurConvert",
                          "Заявка на конвертацию валюты",
                          {{"Заявка",
                            {{"№", "EDNo", W::Line, "", 80},
                             {"от", "EDDate", W::Date},
                             {"Организация", "Name", W::Line, "", 420, true},
                             {"ИНН", "Inn", W::Line, "", 120, true},
                             {"Срок заявки", "Srok", W::Date},
                             {"Курс", "Kurs", W::Line, "", 100},
                             {"ФИО уполн. по сделке", "NameOper", W::Line, "", 240},
                             {"тел.", "TelOper", W::Line, "", 160}}},
                           {"Сумму покупки зачислите на наш счет",
                            {{"Счет", "AccBuy", W::Line, "", 200},
                             {"Сумма", "SumBuy", W::Line, "", 140},
                             {"Валюта", "CurrencyBuy", W::Combo, "", 80, true, kCurLetters}}},
                           {"Сумму продажи спишите с нашего счета",
                            {{"Счет", "AccSell", W::Line, "", 200, true},
                             {"Сумма", "SumSell", W::Line, "", 140},
                             {"Валюта", "CurrencySell", W::Combo, "", 80, true, kCurLetters}}},
                           {"Заполняется банком",
                            {{"Исполнитель", "NameIsp", W::Line, "", 240},
                             {"Дата зачисления", "ZachDate", W::Date},
                             {"Дата поступления", "DatePost", W::Date},
                             {"Курсовая разница", "KursDiff", W::Line, "", 100},
                             {"Дата к испол.", "DateIsp", W::Date}}}}};
    // No header groups are given, so each page carries its own number, date and organisation
    // fields.
    CurDialogLayout layout{"TfrmCurZajav", "Заявка", {}, {sell, buy, convert}, true};
    // Both amount fields use the amount format and Kurs uses the rate format. The sale-order
    // layout formats Kurs as an amount instead.
    layout.formats = {
        {"SumSell", kCurAmountFormat}, {"SumBuy", kCurAmountFormat}, {"Kurs", kCurRateFormat}};
    // Called with the dialog and the name of the field being left. It reads the current page from
    // the dialog and passes the dialog's packet to the calculation routines.
    layout.leave = [](TCurDocDialog& d, std::string_view field) {
        // Kurs also exists on the convert page, so the page check keeps the purchase-cover
        // calculation from running there.
        if (d.page() == "tsCurBuy" && field == "Kurs") CalcCurPurchaseCover(d.packet());
        // The currency is read as the text the CurrencySell combo shows, not from the packet, and
        // converted from QString to std::string. Leaving SumSell on the buy page does not match
        // this branch.
        if (d.page() == "tsCurConvert" && (field == "Kurs" || field == "SumSell"))
            CalcCurConversion(d.packet(), d.shownText("CurrencySell").toStdString());
    };
    // The leave handler captures nothing, so the returned layout stays valid after this function
    // returns.
    return layout;
}

// Builds the mandatory-sale order: one page-less dialog whose groups cover the transit account,
// the remaining funds, the rouble transfer details and a bank-filled group.
CurDialogLayout curRaspLayout() {
    // Every account field here, including the correspondent account RubKs, uses the twenty-digit
    // account mask. The bank codes use the nine-digit mask.
    CurDialogLayout layout{
        "TfrmCurRasp",
        "Распоряжение об осуществлении обязательной продажи",
        {{"Распоряжение",
          {{"№", "EDNo", W::Line, "", 80},
           {"от", "EDDate", W::Date},
           {"Организация", "Name", W::Line, "", 420, true},
           {"ИНН", "Inn", W::Line, "", 120, true},
           {"№ уведомления", "UvedNo", W::Line, "", 120},
           {"Дата уведомления", "UvedDate", W::Date}}},
         {"Поручаем списать ",
          {{"с нашего транзитного валютного счета", "AccTrans", W::Line, kCurAccountMask, 220},
           {"Из общей суммы выручки", "SumAll", W::Line, "", 140},
           {"Для осуществления продажи на внутр. валютн. рынке", "SumInside", W::Line, "", 140}}},
         {"Для зачисления остатка средств:",
          {{"Счет", "SpecAcc", W::Line, kCurAccountMask, 220},
           {"Банк", "SpecName", W::Line, "", 420},
           {"БИК", "SpecBik", W::Line, kCurBikMask, 100},
           {"Сумма остатка", "SumOst", W::Line, "", 140}}},
         {"Рублевый эквивалент перевести:",
          {{"Счет", "RubAcc", W::Line, kCurAccountMask, 220},
           {"Банк", "RubName", W::Line, "", 420},
           {"БИК", "RubBik", W::Line, kCurBikMask, 100},
           {"к/сч", "RubKs", W::Line, kCurAccountMask, 220}}},
         {"Заполняется банком",
          {{"Курс", "Kurs", W::Line, "", 100}, {"Дата зачисления", "ZachDate", W::Date}}}},
        {}};
    // Formats are looked up by field name. Kurs uses the amount format here, unlike the request
    // dialog.
    layout.formats = {{"SumAll", kCurAmountFormat},
                      {"SumInside", kCurAmountFormat},
                      {"SumOblig", kCurAmountFormat},
                      {"SumOst", kCurAmountFormat},
                      {"Kurs", kCurAmountFormat}};
    // The dialog has a single page, so no page check is needed. The two tests are independent ifs,
    // each bound to one field.
    layout.leave = [](TCurDocDialog& d, std::string_view field) {
        // Leaving the total proceeds field recalculates the order through CalcCurSaleOrderAll on
        // the dialog's packet.
        if (field == "SumAll") CalcCurSaleOrderAll(d.packet());
        // Leaving the internal-market sale amount runs a separate calculation on the same packet.
        if (field == "SumInside") CalcCurSaleOrderInside(d.packet());
    };
    // The layout is returned with its formats and handler already set, so the dialog gets them
    // together at construction.
    return layout;
}

// Builds page 1, shared by both deal-passport layouts: deal-passport and registration data in an
// untitled group, then a group of address fields.
CurPageLayout curResidentPage() {
    // The fields here are plain lines and dates without masks. Widths range from 60 for the office
    // field to 420 for the name.
    return {"tsResident",
            "1.Сведения о резиденте",
            {{"",
              {{"Паспорт сделки №", "PsNo", W::Line, "", 200},
               {"Дата паспорта сделки", "PsDate", W::Date},
               {"Наименование", "Name", W::Line, "", 420, true},
               {"ОГРН", "RegNo", W::Line, "", 160},
               {"Дата внесения в госреестр", "RegDate", W::Date},
               {"ИНН", "Inn", W::Line, "", 120},
               {"КПП", "Kpp", W::Line, "", 100}}},
             {"Адрес",
              {{"Субъект РФ", "AddressSubject", W::Line, "", 300},
               {"Район", "AddressRegion", W::Line, "", 300},
               {"Город", "AddressCity", W::Line, "", 300},
               {"Населенный пункт", "AddressTown", W::Line, "", 300},
               {"Улица", "AddressStreet", W::Line, "", 300},
               {"Дом", "AddressHouse", W::Line, "", 80},
               {"Корпус", "AddressKorp", W::Line, "", 80},
               {"Офис", "AddressOffice", W::Line, "", 60}}}}};
}

// Builds the contragent grid for page 2 of both deal-passport layouts, so the two dialogs use the
// same three columns.
CurGridLayout curContragentGrid() {
    // The empty string and false keep the defaults of the grid's optional values, as in the other
    // grids that pass them.
    return {"dContragent",
            {{"Наименование контрагента", "Name", {}, 240},
             {"Наименование страны", "Country", {}, 160},
             {"Код страны", "KodCountry"}},
            "",
            false};
}

// Builds the contract deal passport with six numbered pages. Pages 2 to 4 hold only grids, and the
// others hold only field groups.
CurDialogLayout curPContractLayout() {
    // Empty groups make this a page-only dialog; the resident data arrives through
    // curResidentPage.
    CurDialogLayout layout{
        "TfrmCurPContract",
        "Паспорт сделки по контракту",
        {},
        {curResidentPage(),
         {"tsContragent", "2.Реквизиты иностранного контрагента", {}, {curContragentGrid()}},
         {"tsContract",
          "3.Общие сведения о контракте",
          {},
          {{"dContract",
            {{"№", "No"},
             {"Дата подп.", "Date"},
             {"Наим.вал.", "CurName", {}, 160},
             {"Код вал.", "KodCur", kCurCodes},
             {"Сумма", "Summa"},
             {"Дата заверш.", "DateEnd"},
             {"Зачисл. за рубежом", "Foreign"},
             {"Вал. оговор.", "Ogovorka"},
             {"Ввоз/вывоз", "InOutGoods"},
             {"Строит. работы ", "Building"}},
            "",
            false,
            "",
            true}}},
         {"tsPermits",
          "4.Информация о разрешениях",
          {},
          {{"dPermits",
            {{"Номер", "No"},
             {"Дата", "Date"},
             {"Сумма", "Summa"},
             {"Срок окончания действия разрешения", "DateEnd", {}, 220}},
            "",
            false}}},
         {"tsInfo",
          "5.Справочная информация",
          {{"",
            {{"№ ПС, оформленного до 18.06.2004", "Ps2004", W::Line, "", 200},
             {"№ ПС, оформленного в другом банке", "PsOther", W::Line, "", 200},
             {"№ переоформления", "PsRemakeNo", W::Line, "", 80},
             {"Дата переоформления", "PsRemakeDate", W::Date}}},
           {"Закрытие паспорта сделки",
            {{"Дата закрытия", "PsDateEnd", W::Date}, {"Основание", "Reason", W::Line, "", 420}}}}},
         {"tsSpecial",
          "6.Специальные сведения о контракте",
          {{"",
            {{"Особые условия", "Condition", W::Memo, "", 420},
             {"Срок", "Period", W::Line, "", 60},
             {"Дата оформления листа 2", "Date2", W::Date}}}}}}};
    // Pads the Period field when the user leaves it and ignores every other field.
    layout.leave = [](TCurDocDialog& d, std::string_view field) {
        // The early return keeps the handler from reading the packet when any other field is left.
        if (field != "Period") return;
        // Reads from the packet rather than the widget text, so the value compared below is the
        // stored one.
        const std::string typed = d.packet().text("Period");
        // PadCurPeriod turns the typed text into its padded form. Text that is already padded
        // comes back equal and skips the write below.
        const std::string padded = PadCurPeriod(typed);
        // Writes only when padding changed the text, so leaving an already padded period leaves
        // the packet untouched.
        if (padded != typed) d.packet().setText("Period", padded);
    };
    // Of the six pages, only the special-data page has a field that the handler watches.
    return layout;
}

// Builds the credit-agreement deal passport. It reuses the resident page and contragent grid from
// the contract passport and adds credit grids and mark fields on eleven pages.
CurDialogLayout curPCreditsLayout() {
    // The resident page is built into a local before the return statement, then placed first in
    // the page list.
    CurPageLayout resident = curResidentPage();
    // No header groups, grids, formats or leave handler are set here, so every field sits on a
    // page.
    return {
        "TfrmCurPCredits",
        "Паспорт сделки по кредитному договору",
        {},
        {resident,
         {"tsContragent", "2.Реквизиты иностранного контрагента", {}, {curContragentGrid()}},
         {"tsContract",
          "3.Общие сведения о кредитном договоре",
          {},
          {{"dContract",
            {{"№", "No"},
             {"Дата подп.", "Date"},
             {"Наим.вал.", "CurName", {}, 160},
             {"Код вал.", "KodCur", kCurCodes},
             {"Сумма", "Summa"},
             {"Дата заверш.", "DateEnd"},
             {"Зачисл. за рубежом", "Foreign"},
             {"Вал. оговор.", "Ogovorka"},
             {"Погаш. за счет вал. выручки", "Repaiment"},
             {"Код срока погаш.", "KodRepaiment"},
             {"Сумма транша", "TranshSumma"},
             {"Срок транша", "TranshDate"}},
            "",
            false,
            "",
            true}}},
         {"tsPermits",
          "4.Информация о разрешениях",
          {},
          {{"dPermits",
            {{"Номер", "No"},
             {"Дата", "Date"},
             {"Сумма", "Summa"},
             {"Срок окончания действия разрешения", "DateEnd", {}, 220},
             {"Код страны", "KodCountry"}},
            "",
            false}}},
         {"tsInfo",
          "5.Справочная информация",
          {{"",
            {{"№ ПС, оформленного в другом банке", "PsOther", W::Line, "", 200},
             {"№ переоформления", "PsRemakeNo", W::Line, "", 80},
             {"Дата переоформления", "PsRemakeDate", W::Date}}},
           {"Закрытие паспорта сделки",
            {{"Дата закрытия", "PsDateEnd", W::Date}, {"Основание", "Reason", W::Line, "", 420}}}}},
         {"tsSpecial",
          "6.Специальные сведения о кредитном договоре",
          {},
          {{"dSpecial",
            {{"Ставка, %", "Percent", {}, 0, 0, kCurRateFormat},
             {"LIBOR", "Libor", {}, 0, 0, kCurRateFormat},
             {"Другие ставки", "PercentOther", {}, 160},
             {"Дополнительные платежи", "PercentAdd", {}, 180, 0, kCurRateFormat}},
            "",
            false,
            "6.1. Процентные и иные платежи"},
           {"dDolg",
            {{"Код валюты", "KodCurDolg", kCurCodes}, {"Сумма", "SummaDolg"}},
            "",
            false,
            "6.2. Сумма задолженности по основному долгу"}}},
         {"tsGraphReceive",
          "6.3 Платежи по получению средств",
          {},
          {{"dGraphReceive",
            {{"Особые условия", "SpecCondition", {}, 200},
             {"Код валюты", "KodCur", kCurCodes},
             {"Дата", "Date"},
             {"Сумма", "Summa"}},
            "",
            false}}},
         {"tsGraphReturn",
          "6.4 Платежи по возврату средств",
          {},
          {{"dGraphReturn",
            {{"Особые условия", "SpecCondition", {}, 200},
             {"Код валюты", "KodCur", kCurCodes},
             {"Дата", "Date"},
             {"Сумма", "Summa"},
             {"Код валюты процентов", "KodCurProc", kCurCodes},
             {"Дата процентов", "DateProc"},
             {"Сумма процентов", "SummaProc"}},
            "",
            false}}},
         {"tsMarks",
          "6.5-6.7 (Отметки)",
          {{"",
            {{"Международная финансовая корпорация", "MFinCorp", W::Line, "", 60},
             {"ЕБРР", "Ebrr", W::Line, "", 60},
             {"Всемирный банк", "WorldBank", W::Line, "", 60},
             {"Другая финансовая организация", "OtherFin", W::Line, "", 60},
             {"Кредитор не финансовая организация", "CredNoFin", W::Line, "", 60},
             {"Прямые инвестиции", "DirectInvest", W::Line, "", 60},
             {"Сумма обеспечения", "SummaObesp", W::Line, "", 140}}}}},
         {"tsInfoReceive",
          "6.8 Информация о получении кредита",
          {},
          {{"dINFORECEIVE",
            {{"Кредитор", "KontraName", {}, 200},
             {"Страна", "KontraCountry"},
             {"Код валюты", "KodCur", kCurCodes},
             {"Дата", "Date"},
             {"Сумма", "Summa"},
             {"Доля", "Part", {}, 0, 0, kCurRateFormat}},
            "",
            false}}}}};
}

}  // namespace

// Maps the kind's dialog name to one of nine layout builders and wraps the result in a dialog that
// the caller owns. An unknown name returns nullptr, so callers must check the result.
std::unique_ptr<TCurDocDialog> makeCurDocDialog(const CurDocKind& kind, Prompt& prompt,
                                                QWidget* parent) {
    // Comparing through string_view does exact, case-sensitive matches against the form names set
    // in the layouts.
    const std::string_view name = kind.dialog;
    // Each branch builds its layout anew, so dialogs never share a layout, apart from the cached
    // bank group inside it.
    if (name == "TfrmCurDemand")
        return std::make_unique<TCurDocDialog>(curDemandLayout(), prompt, parent);
    if (name == "TfrmCurZajav")
        return std::make_unique<TCurDocDialog>(curZajavLayout(), prompt, parent);
    if (name == "TfrmCurOper")
        return std::make_unique<TCurDocDialog>(curOperLayout(), prompt, parent);
    if (name == "TfrmCurCheckDoc")
        return std::make_unique<TCurDocDialog>(curCheckDocLayout(), prompt, parent);
    if (name == "TfrmCurInterOper")
        return std::make_unique<TCurDocDialog>(curInterOperLayout(), prompt, parent);
    if (name == "TfrmCurRFPost")
        return std::make_unique<TCurDocDialog>(curRFPostLayout(), prompt, parent);
    if (name == "TfrmCurPContract")
        return std::make_unique<TCurDocDialog>(curPContractLayout(), prompt, parent);
    if (name == "TfrmCurPCredits")
        return std::make_unique<TCurDocDialog>(curPCreditsLayout(), prompt, parent);
    if (name == "TfrmCurRasp")
        return std::make_unique<TCurDocDialog>(curRaspLayout(), prompt, parent);
    // Reached for any name outside the nine checked above, including an empty one.
    return nullptr;
}

}  // namespace lv::currency
