#pragma once
// The records of the payment packets and of the bank's answers: one value per document, filled
// by the exchange session (outgoing) or by the answer parsers (incoming). Amounts are whole
// kopecks (Money) from the table row to the XML attribute and back; dates are Date values, a
// null Date standing for "no date".

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/money.h"

namespace lv::exchange {

// One signature of one document.
struct TDocSignRec {
    std::string SignKeyType;
    std::string SignKeyNumber;
    std::string SignKeyOwner;
    // The 128-byte signature blob; in slot 1 of an outgoing order the controller's stored
    // signature text (KLUCH2), written into the packet unchanged.
    std::string Signatura;

    bool operator==(const TDocSignRec&) const = default;
};

// Slot 0: the operator's signature, made while packing. Slot 1: the controller's (IDKLUCH2,
// KLUCH2). Slots 2 to 4 are carried for answers that hold more signatures.
inline constexpr std::size_t kDocSignSlots = 5;
using TDocSignArray = std::array<TDocSignRec, kDocSignSlots>;

// One ruble payment order (EDK01).
struct TK01Rec {
    std::string ClientCode;  // the mailbox code; goes only into the key block
    std::int64_t PacketNo = 0;
    std::int64_t EDNo = 0;
    std::string PaytKind, TransKind, Priority;
    Date EDDate;
    Date PayDate;
    Date ChargeOffDate;
    Date AccDocDate;
    Money EDSum;
    std::int64_t AccDocNo = 0;

    std::string PayerAcc, PayerINN, PayerKPP, PayerName;
    std::string BICPayerBank, CorrAccPayerBank;
    std::string NamePayerBank, CityPayerBank, RegionPayerBank;

    std::string PayeeAcc, PayeeINN, PayeeKPP, PayeeName;
    std::string BICPayeeBank, CorrAccPayeeBank;
    std::string NamePayeeBank, CityPayeeBank, RegionPayeeBank;

    std::string Purpose, PurposeNDS;

    std::string NalogDrawerStatus, NalogCBC, NalogOKATO, NalogPaytReason, NalogTaxPeriod,
        NalogDocNo, NalogDocDate, NalogTaxPaytKind;

    TDocSignArray Signs;

    bool operator==(const TK01Rec&) const = default;
};
using TK01Array = std::vector<TK01Rec>;

// One currency payment order (EDKV13). SumDoc is in hundredths of the currency.
struct TKV13Rec {
    std::string ClientCode;
    std::int64_t PacketNo = 0;
    std::int64_t EDNo = 0;
    Date EDDate;
    std::int64_t DocNo = 0;
    Date DocDate;
    Money SumDoc;
    std::string Cur, KodCur;

    struct PlatRec {
        std::string Acc, Inn, Okpo, Okato, Name, Address, City, ClientAccount;
        bool operator==(const PlatRec&) const = default;
    } Plat;
    struct OrderRec {
        std::string CodeBic, Name, Address, City;
        bool operator==(const OrderRec&) const = default;
    } Order;
    // The intermediary bank (Inter) and the bank the payment goes through (Thru; Inter has no
    // account).
    struct BankRec {
        std::string Acc, Name, Address, City, Swift, Fed, Blz, Chips, Uid, Sort;
        bool operator==(const BankRec&) const = default;
    } Inter, Thru;
    struct PolRec {
        std::string Acc, Name, Address, City;
        bool operator==(const PolRec&) const = default;
    } Pol;
    std::string Nazn, Charges, Fio1, Tel1, Fio2, Tel2;

    TDocSignArray Signs;

    bool operator==(const TKV13Rec&) const = default;
};
using TKV13Array = std::vector<TKV13Rec>;

// The archive request (EDK11): which documents and directories the bank is to send again.
struct TArchiveRequest {
    Date FromDate;  // null: not given
    Date ToDate;
    std::int32_t IsDocDtBank = 0;
    std::int32_t IsDocCtBank = 0;
    std::int32_t IsSprContragents = 0;
};

// The bank's confirmation of a packet (EDK03).
struct TK03Rec {
    std::string To;  // the To of the answer's file header
    std::int64_t EDPackNo = 0;
    Date EDDate;
    Money EDSum;
    std::string Appendix;  // decoded bytes; empty when the answer has none

    bool operator==(const TK03Rec&) const = default;
};

// One refused document (EDK04).
struct TK04Rec {
    std::string Reserved;  // left empty by the parser
    std::int64_t EDPackNo = 0;
    std::int64_t EDNo = 0;
    std::string PaytKind, TransKind;
    Money EDSum;
    Date EDDate;
    Date AccDocDate;
    std::string ErrorCode;
    std::string ErrorMessage;

    bool operator==(const TK04Rec&) const = default;
};
using TK04Array = std::vector<TK04Rec>;

// The client's requisites sent by the bank (EDK90).
struct TK90Rec {
    std::string PayerCode;  // the mailbox code
    std::string PayerINN, PayerKPP, PayerName, PayerAcc;
    std::string SerNom, SetAdr;
    std::string NameRayerBank;  // the bank's name
    std::string BICPayerBank, CorAccPayerBank, CityPayerBank, RegionPayerBank;
    std::string PayerOkato;
    std::string FtpPsw;  // scrambled, kept as received
    std::string FtpAdr, FtpPort;

    bool operator==(const TK90Rec&) const = default;
};

}  // namespace lv::exchange
