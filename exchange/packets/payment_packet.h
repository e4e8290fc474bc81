#pragma once
// The payment packets: the marked orders of one session as one PacketED document, each order
// carrying its own signatures over its key block (doc_key_block.h), the whole packet signed,
// encrypted and wrapped in a transport file.
//
//   PacketED (EDPackNo, EDPacketType "01" | "02", EDDate, EDQuantity, PacketSum, MaketVersion)
//     EDK01 | EDKV13 ...   one per order, in the order of the array
//       ...  DocSign
//              Sign (SignKeyType, SignKeyNumber, MaketVersion): Signatura, SignKeyOwner
//
// Amounts are written as whole kopecks (hundredths of the currency): 1234.56 is "123456".
// A date that is null leaves the template's empty attribute.
//
// Signatures: every slot whose SignKeyNumber is not blank gets a Sign element, in slot order;
// blank slots are skipped, so a gap never shifts a signature into another slot's place. Slot 0
// (the operator's) without a signature is signed here, over the order's key block with the
// operator's key, and the blob is stored back into the caller's array. Any other slot must
// arrive signed: an empty controller's signature refuses the packet and is never replaced by
// the operator's. Slot 1 holds the controller's stored text and is written unchanged; the
// other slots hold blobs and are written in BASE64.

#include <functional>
#include <string>

#include "exchange/packets/packet_crypto.h"
#include "exchange/packets/packet_records.h"

namespace lv::exchange {

// Signs one key block: true with the 128-byte blob in Sign, or false with ErrText.
using DocSigner =
    std::function<bool(const std::string& KeyBlock, std::string& Sign, std::string& ErrText)>;

// The packet document's bytes (Windows-1251, CR LF lines), signing slot 0 of each order through
// Sign. False with ErrText on the first failing order (no records, a key block, a signature).
bool PaymentPacketText(TK01Array& Docs, const DocSigner& Sign, std::string& Text,
                       std::string& ErrText);
bool CurrencyPacketText(TKV13Array& Docs, const DocSigner& Sign, std::string& Text,
                        std::string& ErrText);

// The packet signed with CryptoRec's SignKey, signed and encrypted as a whole, and written as
// the transport file Transport.TargetFile (BodyMaketType "EDK01" or "EDKV13", CreateDate today;
// every other header field from Transport). False with ErrText on any failure, and then no file
// is written.
bool BuildPaymentPacket(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                        TK01Array& Docs, std::string& ErrText);
bool BuildCurrencyPacket(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                         TKV13Array& Docs, std::string& ErrText);

inline constexpr const char* kNoDocumentsForPacket =
    "Нет документов для формирования пакета к отправке!";
inline constexpr const char* kControllerSignatureMissing =
    "Отсутствует ЭЦП контролера!\nПлатежные документы не отправлены.\nПодпишите документы или "
    "снимите пометку к отправке.";

}  // namespace lv::exchange
