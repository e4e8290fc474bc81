#pragma once
// Readers of what the bank sends: payment documents (a PacketED of EDK01 orders, also the form
// of the client's own packet), confirmations (EDK03), refusals (EDK04) and requisites (EDK90).
//
// Everything is sized from the elements actually present, never from EDQuantity or another
// count in the file: a count that is larger, smaller or negative changes nothing here. A
// refusal's EDQuantity is handed on as written (TK04Packet), for whoever applies the refusal
// to hold against the documents it lists. A packet holds at most kMaxAnswerDocuments documents; a
// document's DocSign fills at most the five signature slots, and further Sign elements are ignored.
// Whole numbers are converted strictly ("12a", "", " 12" fail), amounts as 64-bit kopecks,
// dates as "yyyymmdd" (empty is no date, "2007" fails). Texts and dates that are missing read
// as empty.
//
// The root says what an answer is, and a reader takes only its own kind: a confirmation is an
// EDK03 root, a refusal a PacketED root with EDPacketType "04" whose children are all EDK04.
// Anything else fails, so that a signed body of one kind cannot be handed in as another.
//
// Spellings: where the bank's answers have been seen with a second spelling, the first one
// below is read and the second when the first is absent:
//   EDK90 Body: NameRayerBank / NamePayerBank, SerNom / Sernom, CorAccPayerBank /
//               CorrAccPayerBank
//   EDK04:      ErrorMessage as an attribute / as a child element

#include <cstddef>
#include <string>

#include "exchange/packets/packet_crypto.h"
#include "exchange/packets/packet_records.h"
#include "platform/xml/xml_document.h"

namespace lv::exchange {

inline constexpr std::size_t kMaxAnswerDocuments = 100000;
// Larger answers are refused unread.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} << 20;

// A refusal as a whole: the packet it answers and the documents it refuses.
struct TK04Packet {
    std::int64_t EDPackNo = 0;
    Date EDDate;             // the packet's sending date; no date when the root has none
    std::string EDQuantity;  // as written, not converted
    TK04Array Refusals;
};

// ---- readers of a loaded document; they raise lv::Error on a field they cannot take

// Every child element of the PacketED root is one order; the packet number is the root's
// EDPackNo. The client code and the two further dates stay empty; each Sign of DocSign fills
// one slot with its Signatura BASE64-decoded.
TK01Array ReadPaymentDocuments(const xml::Document& Packet);
// The same for a currency packet (EDKV13 children): the reading the bank makes of the client's
// currency packet.
TKV13Array ReadCurrencyDocuments(const xml::Document& Packet);
// The root's Body: EDPackNo, EDDate, EDSum and the BASE64 element Appendix. To stays empty.
TK03Rec ReadConfirmation(const xml::Document& Answer);
// Every child element of the root is one refused document; EDPackNo from the root.
// ChargeOffDate is checked as a date and not kept.
TK04Packet ReadRefusalPacket(const xml::Document& Answer);
TK04Array ReadRefusals(const xml::Document& Answer);  // the documents of ReadRefusalPacket
// The sixteen attributes of the root's Body.
TK90Rec ReadRequisites(const xml::Document& Answer);

// ---- the routines of the exchange: true on success, false with ErrText

// FileName is the plain PacketED file (already decrypted). A missing file gives
// "Не найден XML файл " + FileName.
bool ParseBankDocuments(const std::string& FileName, TK01Array& Docs, std::string& ErrText);

// Read the transport file Transport.SourceFile with the encryption key and the bank's public
// key of CryptoRec, fill Transport's header fields and read the body. A protection failure
// gives its message, a line break and "Не могу обработать XML файл " + SourceFile; any other
// failure a line break and its cause.
bool ParseConfirmation(TTransportRec& Transport, const TCryptoRec& CryptoRec, TK03Rec& Rec,
                       std::string& ErrText);
bool ParseRefusals(TTransportRec& Transport, const TCryptoRec& CryptoRec, TK04Array& Refusals,
                   std::string& ErrText);
bool ParseRefusalPacket(TTransportRec& Transport, const TCryptoRec& CryptoRec, TK04Packet& Packet,
                        std::string& ErrText);
bool ParseRequisites(TTransportRec& Transport, const TCryptoRec& CryptoRec, TK90Rec& Rec,
                     std::string& ErrText);

}  // namespace lv::exchange
