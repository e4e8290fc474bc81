/*
 * Holds the two static tables of the currency-control register, typed document kinds and
 * attached-file kinds, and the lookups over them. Each table is a function-local static vector
 * built on first use, so the pointers the lookups return stay valid for the rest of the program.
 * Several kinds share one packet template and dialog and differ only by tab page: EDKV01 serves
 * three statements, and EDKV04 serves sale, purchase and conversion. CurKindNumber turns a MAKET
 * code into the number curKindByNumber searches for, and CurAttachFilter joins the attachment
 * table into one filter string for the open dialog.
 */
#include "currency/control/cur_doc_kinds.h"

#include "platform/base/error.h"

namespace lv::currency {

namespace {

// The three detail packets of the contract passport (EDKV11), in blob-field order.
const std::vector<CurDetailPacket> kPassportDetails = {
    {"dContragent", "Kontra", "EDKV11KONTRA"},
    {"dContract", "Contract", "EDKV11CONTRACT"},
    {"dPermits", "Permits", "EDKV11PERMITS"},
};

// The credit passport reuses the contragent and permits entries and their EDKV11 templates. Its
// contract dataset is bound to the Dogovors blob instead, and it adds five EDKV14-only details.
const std::vector<CurDetailPacket> kCreditPassportDetails = {
    {"dContragent", "Kontra", "EDKV11KONTRA"},
    {"dContract", "Dogovors", "EDKV14DOGOVORS"},
    {"dPermits", "Permits", "EDKV11PERMITS"},
    {"dSpecial", "Special", "EDKV14SPECIAL"},
    {"dDolg", "Dolg", "EDKV14DOLG"},
    {"dGraphReceive", "GraphReceive", "EDKV14GRAPHRECEIVE"},
    {"dGraphReturn", "GraphReturn", "EDKV14GRAPHRETURN"},
    {"dINFORECEIVE", "InfoReceive", "EDKV14INFORECEIVE"},
};

}  // namespace

// Each entry's index equals its position in the vector, which curKindByIndex relies on. The
// numbers run 1..12, then 14 and 15, matching the two digits of each maket.
const std::vector<CurDocKind>& curDocKinds() {
    static const std::vector<CurDocKind> kinds = {
        {0,
         "Заявление на получение ведомости валютного контроля",
         "EDKV01",
         1,
         "EDKV01",
         "TfrmCurDemand",
         "tsCurControl",
         "Заявление на получение ведомости валютного контроля.frf",
         "",
         {}},
        {1,
         "Заявление о закрытии паспорта сделки",
         "EDKV02",
         2,
         "EDKV01",
         "TfrmCurDemand",
         "tsCurClose",
         "Заявление о закрытии ПС.frf",
         "",
         {}},
        {2,
         "Заявление о переводе паспорта сделки в другой банк",
         "EDKV03",
         3,
         "EDKV01",
         "TfrmCurDemand",
         "tsCurPerevod",
         "Заявка о переводе ПС в другой банк.frf",
         "",
         {}},
        {3,
         "Заявка на продажу валюты",
         "EDKV04",
         4,
         "EDKV04",
         "TfrmCurZajav",
         "tsCurSell",
         "Заявка на продажу валюты.frf",
         "",
         {}},
        {4,
         "Заявка на покупку валюты",
         "EDKV05",
         5,
         "EDKV04",
         "TfrmCurZajav",
         "tsCurBuy",
         "Заявка на покупку валюты.frf",
         "",
         {}},
        {5,
         "Заявка на конвертацию валюты",
         "EDKV06",
         6,
         "EDKV04",
         "TfrmCurZajav",
         "tsCurConvert",
         "Заявка на конвертацию валюты.frf",
         "",
         {}},
        {6,
         "Справка о валютных операциях",
         "EDKV07",
         7,
         "EDKV07",
         "TfrmCurOper",
         "",
         "Справка о валютных операциях.frf",
         "dOper",
         {}},
        {7,
         "Справка о подтверждающих документах",
         "EDKV08",
         8,
         "EDKV08",
         "TfrmCurCheckDoc",
         "",
         "Справка о подтверждающих документах.frf",
         "dDoc",
         {}},
        {8,
         "Справка о расчетах через счета за рубежом по кредитным операциям",
         "EDKV09",
         9,
         "EDKV09",
         "TfrmCurInterOper",
         "",
         "Справка о расчетах через счета за рубежом.frf",
         "dPlat",
         {}},
        {9,
         "Справка о поступлении валюты РФ",
         "EDKV10",
         10,
         "EDKV10",
         "TfrmCurRFPost",
         "",
         "Справка о поступлении валюты РФ.frf",
         "dDoc",
         {}},
        {10, "Паспорт сделки по контракту", "EDKV11", 11, "EDKV11", "TfrmCurPContract", "",
         "Паспорт сделки по контракту.frf", "", kPassportDetails},
        {11,
         "Распоряжение об осуществлении обязательной продажи",
         "EDKV12",
         12,
         "EDKV12",
         "TfrmCurRasp",
         "",
         "Распоряжение на обязательную продажу валюты.frf",
         "",
         {}},
        {12, "Паспорт сделки по кредитному договору", "EDKV14", 14, "EDKV14", "TfrmCurPCredits", "",
         "Паспорт сделки по кредитному договору.frf", "", kCreditPassportDetails},
        {13,
         "Платежное поручение в рублях",
         "EDKV15",
         15,
         "EDKV15",
         "TfrmRubPlat",
         "",
         "Платежное поручение в рублях.frf",
         "",
         {}},
    };
    return kinds;
}

const CurDocKind* curKindByIndex(int index) {
    const auto& kinds = curDocKinds();
    // The bounds check turns -1 or 14 into null instead of indexing past the vector.
    if (index < 0 || index >= static_cast<int>(kinds.size())) return nullptr;
    return &kinds[static_cast<std::size_t>(index)];
}

// A linear search by number, since the numbers skip 13 and cannot serve as positions.
const CurDocKind* curKindByNumber(int number) {
    for (const CurDocKind& k : curDocKinds())
        if (k.number == number) return &k;
    return nullptr;
}

std::optional<int> CurKindNumber(std::string_view maket) {
    // Only characters 5 and 6 are read, so "EDKV04X" gives 4 and a five-character code gives
    // nullopt. "EDKV31" gives 31, which curKindByNumber then rejects.
    if (maket.size() < 6) return std::nullopt;
    const std::string_view digits = maket.substr(4, 2);
    int n = 0;
    // At most two digits are read, so n stays within 0..99.
    for (char c : digits) {
        if (c < '0' || c > '9')
            throw Error('\'' + std::string(digits) + "' is not a valid integer value");
        n = n * 10 + (c - '0');
    }
    return n;
}

// filterIndex is 1-based, matching the order of the filters that CurAttachFilter builds.
const std::vector<CurAttachKind>& curAttachKinds() {
    static const std::vector<CurAttachKind> kinds = {
        {1, "Контракт (договор) (*.doc;*.rtf;*.xls;*.txt)", "Контракт (договор)", "EDKV33"},
        {2, "Обосновывающие документы (*.doc;*.rtf;*.xls;*.txt)", "Обосновывающие документы",
         "EDKV34"},
        {3, "Подтв. исполнение обязательств (*.doc;*.rtf;*.xls;*.txt)",
         "Документы, подтверждающие исполнение обязательств другим способом", "EDKV32"},
        {4, "Иные документы (*.doc;*.rtf;*.xls;*.txt)", "\"Иные документы\"", "EDKV31"},
    };
    return kinds;
}

// A linear search; 0 or 5 find nothing and give null.
const CurAttachKind* curAttachKind(int filterIndex) {
    for (const CurAttachKind& k : curAttachKinds())
        if (k.filterIndex == filterIndex) return &k;
    return nullptr;
}

// Every kind adds "text|mask|", so the result ends with '|'. The first piece is "Контракт
// (договор) (*.doc;*.rtf;*.xls;*.txt)|*.doc;*.rtf;*.xls;*.txt|".
std::string CurAttachFilter() {
    std::string filter;
    for (const CurAttachKind& k : curAttachKinds())
        filter += std::string(k.filterText) + '|' + kCurAttachMask + '|';
    return filter;
}

}  // namespace lv::currency
