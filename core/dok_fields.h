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

// Payer.
inline constexpr const char* INNPL = "INNPL";
inline constexpr const char* PLAT1 = "PLAT1";  // name, characters 1-35
inline constexpr const char* PLAT2 = "PLAT2";  // name, characters 36-160
inline constexpr const char* NSCHPL = "NSCHPL";
inline constexpr const char* BANKPL = "BANKPL";    // bank name, characters 1-35
inline constexpr const char* BANKPL1 = "BANKPL1";  // bank name, characters 36-70
inline constexpr const char* MFOPL = "MFOPL";
inline constexpr const char* KSRPL = "KSRPL";
inline constexpr const char* GORPL = "GORPL";
inline constexpr const char* REGIONPL = "REGIONPL";
inline constexpr const char* KPPPL = "KPPPL";

// Payee.
inline constexpr const char* INNPOL = "INNPOL";
inline constexpr const char* POL1 = "POL1";  // name, characters 1-35
inline constexpr const char* POL2 = "POL2";  // name, characters 36-160
inline constexpr const char* NSCHPOL = "NSCHPOL";
inline constexpr const char* BANKPOL = "BANKPOL";    // bank name, characters 1-35
inline constexpr const char* BANKPOL1 = "BANKPOL1";  // bank name, characters 36-70
inline constexpr const char* MFOPOL = "MFOPOL";
inline constexpr const char* KSRPOL = "KSRPOL";
inline constexpr const char* GORPOL = "GORPOL";
inline constexpr const char* REGIONPOL = "REGIONPOL";
inline constexpr const char* KPPPOL = "KPPPOL";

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

// DATWH, SOOB2, FSOOB1, FSOOB12, FSOOB2 and OPER travel with the row (copies, archive moves)
// and are never read or written by name.

}  // namespace lv::core::dokf
