// The tables of the currency-control dialogs.

#include <QString>

#include "currency/cur_doc_checks.h"
#include "currency/forms/cur_doc_dialog.h"

namespace lv::currency {

namespace {

using W = CurWidgetKind;

// These are edit masks that makeEdit passes to ui::EditMask. The account mask is used only by
// TfrmCurRasp; the BIK mask is used by it and by the sell page of TfrmCurZajav.
constexpr const char* kCurAccountMask = "!00000\\ 000\\ 0\\ 0000\\ 0000000;0; ";
constexpr const char* kCurBikMask = "!000000000;0; ";

// kCurLetters fills the currency combos of TfrmCurZajav, while kCurCodes and kCurDirections serve
// as item lists for grid columns.
const std::vector<const char*> kCurLetters = {"USD", "EUR", "CAD", "GBR"};
const std::vector<const char*> kCurCodes = {"840", "978", "124", "826"};
const std::vector<const char*> kCurDirections = {"1", "2"};

// Each builder returns a new spec. The aggregate order is dialog name, caption, common groups,
// pages and, where given, the flag that lets the caller choose the page.
CurDialogSpec curOperSpec() {
    // One untitled common group, so it is drawn without a frame. The organisation name is a
    // read-only line edit at least 420 pixels wide.
    CurDialogSpec spec{
        "TfrmCurOper",
        "Справка о валютных операциях",
        {{"", {{"Дата", "EDDate", W::Date}, {"Организация", "Name", W::Line, "", 420, true}}}},
        {}};
    // A grid entry gives its name, then columns as caption, field, optional item list and optional
    // width. Here only the account column sets a width.
    spec.grids = {{"dOper",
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
    // No leave hook is set, so left returns before recalculating anything in this dialog.
    return spec;
}

// Same header as the operations certificate, plus an editable transaction passport number.
CurDialogSpec curCheckDocSpec() {
    CurDialogSpec spec{"TfrmCurCheckDoc",
                       "Справка о подтверждающих документах",
                       {{"",
                         {{"Дата", "EDDate", W::Date},
                          {"Организация", "Name", W::Line, "", 420, true},
                          {"Паспорт сделки №", "PSNo", W::Line, "", 200}}}},
                       {}};
    // The document grid widens only the customs declaration column and reuses kCurCodes for both
    // currency columns.
    spec.grids = {{"dDoc",
                   {{"Дата", "Date"},
                    {"Код вида документа", "KodDoc"},
                    {"№ тамож. деклар.", "CustNo", {}, 170},
                    {"Код валюты", "KodCur", kCurCodes},
                    {"Сумма", "Summa"},
                    {"Код вал. контракта", "ContrKodCur", kCurCodes},
                    {"Сумма контракта", "ContrSumma"},
                    {"Признак корр. записи", "Correct"}}}};
    return spec;
}

// The longest single-page form. Its last field is a masked line edit for month and year, not a
// date edit.
CurDialogSpec curInterOperSpec() {
    CurDialogSpec spec{"TfrmCurInterOper",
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
    // The payments grid adds country, flag and note columns; of these, only the note column sets a
    // width.
    spec.grids = {{"dPlat",
                   {{"Дата", "Date"},
                    {"Напр. платежа", "Direction", kCurDirections},
                    {"Код вида ВО", "KodVida"},
                    {"Код валюты", "KodCur", kCurCodes},
                    {"Сумма", "Summa"},
                    {"Код валюты контракта", "ContrKodCur", kCurCodes},
                    {"Сумма контракта", "ContrSumma"},
                    {"Код страны", "Country"},
                    {"Признак", "Priznak"},
                    {"Примечание", "Prim", {}, 200}}}};
    return spec;
}

// Its header ends with an editable account line edit 200 pixels wide.
CurDialogSpec curRFPostSpec() {
    CurDialogSpec spec{"TfrmCurRFPost",
                       "Справка о поступлении валюты РФ",
                       {{"",
                         {{"Дата", "EDDate", W::Date},
                          {"Организация", "Name", W::Line, "", 420, true},
                          {"№ счета", "Acc", W::Line, "", 200, false, {}, "", true}}}},
                       {}};
    // The payment amount appears twice, in roubles (SummaR) and in the payment currency
    // (SummaCur).
    spec.grids = {{"dDoc",
                   {{"Дата зачисления", "ZachDate"},
                    {"Код вида ВО", "KodVida"},
                    {"Сумма плат. в руб.", "SummaR"},
                    {"Код валюты", "KodCur", kCurCodes},
                    {"Сумма плат. в вал.", "SummaCur"},
                    {"№ ПС", "PsNo"}}}};
    return spec;
}

// The only spec with both common fields and pages. The details group sits above three tabs holding
// no fields, one field and one field. The trailing true leaves only the caller's tab visible, and
// that tab's name also selects the checks trySave runs.
CurDialogSpec curDemandSpec() {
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

// The bank-filled group for the sell page, built once, on the first call, as a function-local
// static.
const CurGroupSpec& curZajavBankSell() {
    static const CurGroupSpec g{"Заполняется банком",
                                {{"Дата к испол.", "DateIsp", W::Date},
                                 {"Исполнитель", "NameIsp", W::Line, "", 240},
                                 {"Дата сделки", "DateDeal", W::Date},
                                 {"Дата зачисления", "ZachDate", W::Date},
                                 {"Курс продажи", "ZachKurs", W::Line, "", 100},
                                 {"Дата поступления", "DatePost", W::Date}}};
    return g;
}

// The three request pages reuse field names such as EDNo, Kurs, AccBuy and SumSell. makeEdit files
// them under separate page keys, so editOf and the leave hook reach only the copy on the tab the
// caller opened.
CurDialogSpec curZajavSpec() {
    // The sell account is read-only and followed by a trailing label in the same row. The BIK
    // field uses kCurBikMask.
    CurPageSpec sell{"tsCurSell",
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
    // The cover amount SumSell carries a long trailing label, so its row is edit, label, stretch.
    // On this page, leaving Kurs drives CalcCurPurchaseCover through the leave hook.
    CurPageSpec buy{"tsCurBuy",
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
    // On this page, both Kurs and SumSell trigger CalcCurConversion. Its bank group lists DateIsp
    // last, while the sell page lists it first.
    CurPageSpec convert{"tsCurConvert",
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
    // No common groups. The trailing true hides every tab except the one named by the setup's
    // tabPage.
    CurDialogSpec spec{"TfrmCurZajav", "Заявка", {}, {sell, buy, convert}, true};
    // Called by left with the name of the line edit just finished. Because left runs only for the
    // current page, the page tests here select which request type's calculation applies.
    spec.leave = [](TCurDocDialog& d, std::string_view field) {
        // Example: leaving Kurs on tsCurBuy runs CalcCurPurchaseCover on the packet, while leaving
        // Kurs on tsCurSell runs nothing.
        if (d.page() == "tsCurBuy" && field == "Kurs") CalcCurPurchaseCover(d.packet());
        // Conversion also needs the sold currency. It is taken from the text that the CurrencySell
        // combo shows, which editOf resolves to the convert page's combo because that page is
        // current.
        if (d.page() == "tsCurConvert" && (field == "Kurs" || field == "SumSell"))
            CalcCurConversion(d.packet(), d.shownText("CurrencySell").toStdString());
    };
    return spec;
}

// A single-page spec with no tabs, so page_ is empty and left runs the hook after any of its line
// edits.
CurDialogSpec curRaspSpec() {
    CurDialogSpec spec{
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
    // Leaving SumAll or SumInside runs the matching sale-order calculation. Field names are
    // compared exactly here, unlike editOf's case-insensitive lookup.
    spec.leave = [](TCurDocDialog& d, std::string_view field) {
        if (field == "SumAll") CalcCurSaleOrderAll(d.packet());
        if (field == "SumInside") CalcCurSaleOrderInside(d.packet());
    };
    return spec;
}

}  // namespace

// Chooses the spec by exact match on the kind's dialog name. The dialog's own name comes from the
// spec, which repeats the same string.
std::unique_ptr<TCurDocDialog> makeCurDocDialog(const CurDocKind& kind, Prompt& prompt,
                                                QWidget* parent) {
    const std::string_view name = kind.dialog;
    if (name == "TfrmCurDemand")
        return std::make_unique<TCurDocDialog>(curDemandSpec(), prompt, parent);
    if (name == "TfrmCurZajav")
        return std::make_unique<TCurDocDialog>(curZajavSpec(), prompt, parent);
    if (name == "TfrmCurOper")
        return std::make_unique<TCurDocDialog>(curOperSpec(), prompt, parent);
    if (name == "TfrmCurCheckDoc")
        return std::make_unique<TCurDocDialog>(curCheckDocSpec(), prompt, parent);
    if (name == "TfrmCurInterOper")
        return std::make_unique<TCurDocDialog>(curInterOperSpec(), prompt, parent);
    if (name == "TfrmCurRFPost")
        return std::make_unique<TCurDocDialog>(curRFPostSpec(), prompt, parent);
    if (name == "TfrmCurRasp")
        return std::make_unique<TCurDocDialog>(curRaspSpec(), prompt, parent);
    // An unknown dialog name gives nullptr, which callers must check before calling exec.
    return nullptr;
}

}  // namespace lv::currency
