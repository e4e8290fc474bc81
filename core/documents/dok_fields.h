#pragma once
// The field names of a ruble payment document row, the one layout of DOK (documents to the bank),
// ADOK (their archive), BANKDOK (documents from the bank) and ABDOK (their archive). Code that
// reads or writes such a row by name takes the name from here.

namespace lv::core::dokf {

// Identity, dates and amount.
inline constexpr const char* NPP = "NPP";        // number typed by the user
inline constexpr const char* DATFOR = "DATFOR";  // document date
inline constexpr const char* SUMDOK = "SUMDOK";  // amount
inline constexpr const char* DATOT = "DATOT";    // sent on / the bank's operation date
inline constexpr const char* DATUS = "DATUS";    // write-off date (rows from the bank)
inline constexpr const char* KODDOK = "KODDOK";  // document kind
inline constexpr const char* KODPL = "KODPL";    // payment kind
inline constexpr const char* OCHPL = "OCHPL";    // priority
inline constexpr const char* SROKPL = "SROKPL";  // payment term

// The fields of one side of a payment: the payer's end in PL, the payee's in POL.
struct PartyFields {
    const char* inn;          // INNPL, INNPOL
    const char* name1;        // PLAT1, POL1: name, characters 1-35
    const char* name2;        // PLAT2, POL2: name, characters 36-160
    const char* account;      // NSCHPL, NSCHPOL
    const char* bankName1;    // BANKPL, BANKPOL: bank name, characters 1-35
    const char* bankName2;    // BANKPL1, BANKPOL1: bank name, characters 36-70
    const char* bic;          // MFOPL, MFOPOL
    const char* corrAccount;  // KSRPL, KSRPOL
    const char* city;         // GORPL, GORPOL
    const char* region;       // REGIONPL, REGIONPOL
    const char* kpp;          // KPPPL, KPPPOL: budget field 102 or 103
};
inline constexpr PartyFields PAYER{"INNPL", "PLAT1", "PLAT2", "NSCHPL",   "BANKPL", "BANKPL1",
                                   "MFOPL", "KSRPL", "GORPL", "REGIONPL", "KPPPL"};
inline constexpr PartyFields PAYEE{"INNPOL", "POL1",   "POL2",   "NSCHPOL",   "BANKPOL", "BANKPOL1",
                                   "MFOPOL", "KSRPOL", "GORPOL", "REGIONPOL", "KPPPOL"};

// Purpose (characters 1-63, 64-126, 127-189) and the VAT line.
inline constexpr const char* INFO1 = "INFO1";
inline constexpr const char* INFO2 = "INFO2";
inline constexpr const char* INFO3 = "INFO3";
inline constexpr const char* INFO4 = "INFO4";

// Budget fields of a tax payment.
inline constexpr const char* POLE101 = "POLE101";
inline constexpr const char* POLE104 = "POLE104";
inline constexpr const char* POLE105 = "POLE105";
inline constexpr const char* POLE106 = "POLE106";
inline constexpr const char* POLE107 = "POLE107";
inline constexpr const char* POLE108 = "POLE108";
inline constexpr const char* POLE109 = "POLE109";
inline constexpr const char* POLE110 = "POLE110";

// Processing.
inline constexpr const char* SOOB1 = "SOOB1";        // state
inline constexpr const char* POMETKA = "POMETKA";    // sending mark
inline constexpr const char* NPPFOR = "NPPFOR";      // the day's sequence number
inline constexpr const char* NPACH = "NPACH";        // packet number
inline constexpr const char* NPPWH = "NPPWH";        // failed-check bits
inline constexpr const char* KODOTK = "KODOTK";      // refusal code
inline constexpr const char* KLUCH = "KLUCH";        // test key value (key-table mode)
inline constexpr const char* IDKLUCH = "IDKLUCH";    // operator's key number
inline constexpr const char* KLUCH2 = "KLUCH2";      // controller's signature
inline constexpr const char* IDKLUCH2 = "IDKLUCH2";  // controller's key number

// Only in rows from the bank.
inline constexpr const char* KODB = "KODB";  // mailbox code
inline constexpr const char* DATFOR1 = "DATFOR1";
inline constexpr const char* NPPFOR1 = "NPPFOR1";

// What a document says, as opposed to what the system and the bank did with it: the only fields
// a row taken over from another program's table may bring along. The state, the marks, the
// numbers of the day and of the packet, the dates of sending and write-off, the keys and the
// controller's signature are this system's own and start empty in such a row.
inline constexpr const char* kContentFields[] = {
    NPP,
    DATFOR,
    SUMDOK,
    KODDOK,
    KODPL,
    OCHPL,
    SROKPL,
    PAYER.inn,
    PAYER.name1,
    PAYER.name2,
    PAYER.account,
    PAYER.bankName1,
    PAYER.bankName2,
    PAYER.bic,
    PAYER.corrAccount,
    PAYER.city,
    PAYER.region,
    PAYER.kpp,
    PAYEE.inn,
    PAYEE.name1,
    PAYEE.name2,
    PAYEE.account,
    PAYEE.bankName1,
    PAYEE.bankName2,
    PAYEE.bic,
    PAYEE.corrAccount,
    PAYEE.city,
    PAYEE.region,
    PAYEE.kpp,
    INFO1,
    INFO2,
    INFO3,
    INFO4,
    POLE101,
    POLE104,
    POLE105,
    POLE106,
    POLE107,
    POLE108,
    POLE109,
    POLE110,
};

// DATWH, SOOB2, FSOOB1, FSOOB12, FSOOB2 and OPER travel with the row (copies, archive moves)
// and are never read or written by name.

}  // namespace lv::core::dokf
