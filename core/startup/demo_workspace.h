#pragma once
// A demo workspace to try the program on: the data root with Bases/ holding the tables a bank
// ships with a workspace (SPRMAIN with a registered demo client, the users table with the
// administrator, the refusal codes OTKAZ), a bank directory of made-up banks and a few partners
// at them, so that a payment order can be typed and saved at once. Everything else the program
// creates on its first start.

#include <filesystem>
#include <string>

namespace lv::core {

struct DemoWorkspaceResult {
    bool created = false;  // false: the data root already held a workspace, left untouched
    std::filesystem::path sprMain;
};

// Makes the workspace under dataRoot (created when missing). The administrator "Admin" gets
// adminPassword, which must not be empty. An existing Bases/SprMain.dbf (any letter case) means
// a workspace is there already: nothing is written. Throws lv::Error on failure.
// With currency set, the demo client keeps a US dollar account at the same bank (CURMAIN holds
// its currency requisites), so the program shows it the currency client's menus and lists.
DemoWorkspaceResult makeDemoWorkspace(const std::filesystem::path& dataRoot,
                                      const std::string& adminPassword, bool currency = false);

// The demo client, for the tools and tests that look at it.
inline constexpr const char* kDemoClientAccount = "40702810900000000001";
inline constexpr const char* kDemoCurrencyAccount = "40702840200000000001";
inline constexpr const char* kDemoClientName = "ООО \"Демо\"";
inline constexpr const char* kDemoBankBik = "044599101";

// The banks of the demo's bank directory (BANK.DBF), all working, the client's own first. They
// are made up: each correspondent account is "30101810", its control key (reckoned with the
// cash settlement centre's number, "0" and the BIC's digits 5-6) and the BIC's last three digits.
struct DemoBank {
    const char* bic;
    const char* name;
    const char* corrAccount;
    const char* city;
    const char* region;
};
inline constexpr DemoBank kDemoBanks[] = {
    {kDemoBankBik, "АО \"ДЕМО-БАНК\"", "30101810800000000101", "Г. МОСКВА", ""},
    {"044599102", "КБ \"СТОЛИЧНЫЙ ВЕКТОР\" (ООО)", "30101810100000000102", "Г. МОСКВА", ""},
    {"044099103", "ПАО \"НЕВСКИЙ ДЕМОКРЕДИТ\"", "30101810400000000103", "Г. САНКТ-ПЕТЕРБУРГ", ""},
    {"046599104", "АО \"УРАЛЬСКИЙ ДЕМОБАНК\"", "30101810700000000104", "Г. ЕКАТЕРИНБУРГ",
     "СВЕРДЛОВСКАЯ ОБЛ."},
    {"045099105", "ООО \"СИБИРСКИЙ РАСЧЕТНЫЙ БАНК\"", "30101810000000000105", "Г. НОВОСИБИРСК",
     "НОВОСИБИРСКАЯ ОБЛ."},
    {"049299106", "ПАО \"ВОЛЖСКИЙ ДЕМОБАНК\"", "30101810300000000106", "Г. КАЗАНЬ",
     "РЕСПУБЛИКА ТАТАРСТАН"},
    {"046099107", "АО \"ДОНСКОЙ ДЕМОКРЕДИТ\"", "30101810600000000107", "Г. РОСТОВ-НА-ДОНУ",
     "РОСТОВСКАЯ ОБЛ."},
};

// The demo's partners (SprKliD.DBF), each with a settlement account at one of the demo banks
// and an INN with its control digit.
struct DemoPartner {
    const char* inn;
    const char* kpp;
    const char* name;
    const char* account;
    const char* bic;
};
inline constexpr DemoPartner kDemoPartners[] = {
    {"7709876545", "770901001", "ООО \"Демо-Поставщик\"", "40702810100000000102", "044599101"},
    {"7712349877", "771201001", "АО \"Вектор-Снаб\"", "40702810600000000201", "044599102"},
    {"7813456787", "781301001", "ООО \"Невская логистика\"", "40702810400000000301", "044099103"},
    {"6670123457", "667001001", "ООО \"Уральские заготовки\"", "40702810200000000401", "046599104"},
    {"5406123450", "540601001", "ООО \"Сибирь-Сервис\"", "40702810000000000501", "045099105"},
    {"1659123454", "165901001", "АО \"Казанский текстиль\"", "40702810800000000601", "049299106"},
};

}  // namespace lv::core
