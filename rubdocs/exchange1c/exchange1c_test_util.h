#pragma once
// The documents of the exchange-file tests: rows of the four ruble document tables that the
// export of March 2026 for the client of the tests selects or passes over, and the request that
// exports them. rubdocs/exchange1c/testdata/exchange1c_export_golden.txt is that export, byte for
// byte; a test that reads the file back can compare with these rows.
//
// Written (credit first, then debit), in this order:
//   ABDOK 512    a partner's payment to the client, 1500.50, VAT phrase, "Электронно"
//   BANKDOK 77   the bank's order to the client, 250.00, no payment kind
//   DOK 41       a budget payment with a payment term, "Почтой", 2500.00, DATUS empty
//   DOK 43       the client's long name and a purpose cut at a blank, "Телеграфом", 123.45
//   DOK 44       a payment demand (kind 02), payment kind "010", 1000.00
//   ADOK 30      an archived order in state "4" (archive rows go whatever their state), 99.90
// Passed over: the BANKDOK copy of ABDOK 512; a BANKDOK row of March 31st but another payee; a
// BANKDOK row without DATOT; DOK 42 (refused, state "4") and its ADOK twin; an ADOK row of
// February.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/base/date.h"
#include "platform/data/dataset.h"
#include "platform/data/value.h"
#include "rubdocs/exchange1c/exchange1c_export.h"
#include "rubdocs/orders/payment_order.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs::testing {

using ExchangeRow = std::initializer_list<std::pair<const char*, data::Value>>;

// Appends one row with the fields given.
inline void addExchangeRow(data::Dataset& table, ExchangeRow fields) {
    DocWorkspace::appendRow(table, [&](data::Dataset& d) {
        for (const auto& [name, value] : fields) d.setValue(name, value);
    });
}

inline data::Value exchangeDate(int day, int month) {
    return data::Value::date(*Date::fromYmd(2026, month, day));
}
inline data::Value exchangeText(const char* s) {
    return data::Value::text(s);
}
inline data::Value exchangeAmount(std::int64_t kopecks) {
    return data::Value::money(Money::fromKopecks(kopecks));
}

// The purpose of DOK 43: its 63rd character is a blank, where INFO1 ends and INFO2 begins.
inline constexpr const char* kExchangeCutPurpose =
    "Оплата счёта №118 от 05.03.2026 за услуги связи, доступ в сеть и аренду канала за март "
    "2026 года";

// ABDOK 512: a partner's payment to the client (also in BANKDOK, as the bank sends it again).
inline void addExchangePartnerPayment(data::Dataset& table) {
    addExchangeRow(table, {
                              {"NPP", data::Value::integer(512)},
                              {"DATFOR", exchangeDate(2, 3)},
                              {"DATOT", exchangeDate(3, 3)},
                              {"DATUS", exchangeDate(3, 3)},
                              {"SUMDOK", exchangeAmount(150050)},
                              {"NSCHPL", exchangeText("40702810900000001234")},
                              {"MFOPL", exchangeText("044525225")},
                              {"INNPL", exchangeText("7701234567")},
                              {"KPPPL", exchangeText("770101001")},
                              {"PLAT1", exchangeText("ООО \"Вектор\"")},
                              {"BANKPL", exchangeText("ПАО Сбербанк")},
                              {"KSRPL", exchangeText("30101810400000000225")},
                              {"GORPL", exchangeText("Москва")},
                              {"NSCHPOL", exchangeText(kClientAccount)},
                              {"MFOPOL", exchangeText(kClientBic)},
                              {"INNPOL", exchangeText("7707083893")},
                              {"KPPPOL", exchangeText("695001001")},
                              {"POL1", exchangeText("ООО \"Ромашка и партнёры\"")},
                              {"BANKPOL", exchangeText("Тверской банк")},
                              {"KSRPOL", exchangeText("30101810800000000746")},
                              {"GORPOL", exchangeText("Тверь")},
                              {"REGIONPOL", exchangeText("Тверская обл.")},
                              {"KODDOK", exchangeText("01")},
                              {"KODPL", exchangeText("003")},
                              {"OCHPL", exchangeText("5")},
                              {"INFO1", exchangeText("Оплата по договору № 7 от 01.02.2026")},
                              {"INFO4", exchangeText("В т.ч. НДС 18% - 228.89")},
                              {"SOOB1", exchangeText("3")},
                          });
}

// A debit row of DOK or ADOK from the client's account with the fields given on top.
inline void addExchangeDebit(data::Dataset& table, ExchangeRow fields) {
    DocWorkspace::appendRow(table, [&](data::Dataset& d) {
        d.setText("NSCHPL", kClientAccount);
        d.setText("MFOPL", kClientBic);
        d.setText("INNPL", "7707083893");
        d.setText("KPPPL", "695001001");
        d.setText("PLAT1", "ООО \"Ромашка и партнёры\"");
        d.setText("BANKPL", "Тверской банк");
        d.setText("KSRPL", "30101810800000000746");
        d.setText("GORPL", "Тверь");
        d.setText("KODDOK", "01");
        d.setText("OCHPL", "5");
        d.setText("SOOB1", "1");
        for (const auto& [name, value] : fields) d.setValue(name, value);
    });
}

// The rows the golden export is made of (see the top of this file), in the tables given.
inline void fillExchangeTables(ex1c::ExportTables& t) {
    // Credit: ABDOK, then BANKDOK.
    addExchangePartnerPayment(t.abdok);
    addExchangePartnerPayment(t.bankdok);
    addExchangeRow(t.bankdok, {
                                  {"NPP", data::Value::integer(77)},
                                  {"DATFOR", exchangeDate(31, 3)},
                                  {"DATOT", exchangeDate(31, 3)},
                                  {"SUMDOK", exchangeAmount(25000)},
                                  {"NSCHPL", exchangeText("30101810800000000746")},
                                  {"MFOPL", exchangeText(kClientBic)},
                                  {"PLAT1", exchangeText("Тверской банк")},
                                  {"NSCHPOL", exchangeText(kClientAccount)},
                                  {"MFOPOL", exchangeText(kClientBic)},
                                  {"POL1", exchangeText("ООО \"Ромашка и партнёры\"")},
                                  {"KODDOK", exchangeText("17")},
                                  {"INFO1", exchangeText("Проценты на остаток за март")},
                              });
    addExchangeRow(t.bankdok, {
                                  {"NPP", data::Value::integer(78)},
                                  {"DATOT", exchangeDate(31, 3)},
                                  {"SUMDOK", exchangeAmount(70000)},
                                  {"NSCHPOL", exchangeText("40702810500000000999")},
                              });
    addExchangeRow(t.bankdok, {
                                  {"NPP", data::Value::integer(79)},
                                  {"DATFOR", exchangeDate(10, 3)},
                                  {"SUMDOK", exchangeAmount(80000)},
                                  {"NSCHPOL", exchangeText(kClientAccount)},
                              });

    // Debit: DOK, then ADOK.
    addExchangeDebit(
        t.dok, {
                   {"NPP", data::Value::integer(41)},
                   {"DATFOR", exchangeDate(10, 3)},
                   {"SUMDOK", exchangeAmount(250000)},
                   {"REGIONPL", exchangeText("Тверская обл.")},
                   {"NSCHPOL", exchangeText("40101810600000010006")},
                   {"MFOPOL", exchangeText("042809001")},
                   {"INNPOL", exchangeText("6950000010")},
                   {"KPPPOL", exchangeText("695001001")},
                   {"POL1", exchangeText("УФК по Тверской области (ИФНС Росси")},
                   {"POL2", exchangeText("и по г. Твери)")},
                   {"BANKPOL", exchangeText("Отделение Тверь")},
                   {"GORPOL", exchangeText("Тверь")},
                   {"KODPL", exchangeText("001")},
                   {"POLE101", exchangeText("01")},
                   {"POLE104", exchangeText("18210102010011000110")},
                   {"POLE105", exchangeText("28401000000")},
                   {"POLE106", exchangeText("ТП")},
                   {"POLE107", exchangeText("МС.03.2026")},
                   {"POLE108", exchangeText("0")},
                   {"POLE109", exchangeText("0")},
                   {"POLE110", exchangeText("НС")},
                   {"SROKPL", exchangeDate(15, 3)},
                   {"OCHPL", exchangeText("3")},
                   {"INFO1", exchangeText("Налог на доходы физических лиц за март 2026 года")},
               });
    addExchangeDebit(t.dok, {
                                {"NPP", data::Value::integer(42)},
                                {"DATFOR", exchangeDate(11, 3)},
                                {"SUMDOK", exchangeAmount(900000)},
                                {"NSCHPOL", exchangeText("40702810100000000042")},
                                {"POL1", exchangeText("ЗАО \"Отказник\"")},
                                {"SOOB1", exchangeText("4")},
                            });
    addExchangeDebit(t.dok, {
                                {"NPP", data::Value::integer(43)},
                                {"DATFOR", exchangeDate(12, 3)},
                                {"DATUS", exchangeDate(13, 3)},
                                {"SUMDOK", exchangeAmount(12345)},
                                {"PLAT1", exchangeText(SplitName(kClientName)[0].c_str())},
                                {"PLAT2", exchangeText(SplitName(kClientName)[1].c_str())},
                                {"NSCHPOL", exchangeText("40702810200000000118")},
                                {"MFOPOL", exchangeText("044525225")},
                                {"INNPOL", exchangeText("7702000118")},
                                {"POL1", exchangeText("ПАО \"Связь-Телеком\"")},
                                {"BANKPOL", exchangeText("ПАО Сбербанк")},
                                {"KSRPOL", exchangeText("30101810400000000225")},
                                {"GORPOL", exchangeText("Москва")},
                                {"KODPL", exchangeText("002")},
                                {"INFO1", exchangeText("Оплата счёта №118 от 05.03.2026 за услуги "
                                                       "связи, доступ в сеть ")},
                                {"INFO2", exchangeText("и аренду канала за март 2026 года")},
                                {"INFO4", exchangeText("НДС не предусмотрен.")},
                                {"SOOB1", exchangeText("3")},
                            });
    addExchangeDebit(t.dok, {
                                {"NPP", data::Value::integer(44)},
                                {"DATFOR", exchangeDate(31, 3)},
                                {"SUMDOK", exchangeAmount(100000)},
                                {"NSCHPOL", exchangeText("40702810300000000044")},
                                {"POL1", exchangeText("ИП Сидоров А.А.")},
                                {"KODDOK", exchangeText("02")},
                                {"KODPL", exchangeText("010")},
                                {"INFO1", exchangeText("Оплата по требованию")},
                                {"SOOB1", exchangeText("1")},
                            });
    addExchangeDebit(t.adok, {
                                 {"NPP", data::Value::integer(42)},
                                 {"DATFOR", exchangeDate(11, 3)},
                                 {"SUMDOK", exchangeAmount(900000)},
                                 {"NSCHPOL", exchangeText("40702810100000000042")},
                                 {"POL1", exchangeText("ЗАО \"Отказник\"")},
                                 {"SOOB1", exchangeText("4")},
                             });
    addExchangeDebit(t.adok, {
                                 {"NPP", data::Value::integer(30)},
                                 {"DATFOR", exchangeDate(1, 3)},
                                 {"DATOT", exchangeDate(2, 3)},
                                 {"SUMDOK", exchangeAmount(9990)},
                                 {"NSCHPOL", exchangeText("40702810400000000030")},
                                 {"POL1", exchangeText("ООО \"Канцтовары\"")},
                                 {"GORPOL", exchangeText("Тверь")},
                                 {"REGIONPOL", exchangeText("   ")},
                                 {"INFO1", exchangeText("За бумагу")},
                                 {"SOOB1", exchangeText("4")},
                             });
    addExchangeDebit(t.adok, {
                                 {"NPP", data::Value::integer(29)},
                                 {"DATFOR", exchangeDate(27, 2)},
                                 {"SUMDOK", exchangeAmount(5000)},
                                 {"NSCHPOL", exchangeText("40702810400000000030")},
                             });
}

// The request of the golden export: March 2026 for the client of the tests, written on
// 15.04.2026 at 09:05:07, the payment-term setting on.
inline ex1c::ExportRequest exchangeGoldenRequest(const std::filesystem::path& file,
                                                 const std::filesystem::path& programDir) {
    ex1c::ExportRequest r;
    r.file = file;
    r.programDir = programDir;
    r.account = kClientAccount;
    r.start = *Date::fromYmd(2026, 3, 1);
    r.end = *Date::fromYmd(2026, 3, 31);
    r.openingBalance = "12345.67";
    r.senderTitle = "  Ларвит  ";
    r.needSrokPlt = true;
    r.now = DateTime(*Date::fromYmd(2026, 4, 15), 9, 5, 7);
    return r;
}

}  // namespace lv::rubdocs::testing
