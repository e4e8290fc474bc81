#pragma once
// Two more outgoing documents: the archive request (EDK11, which documents and directories the
// bank is to send again) and the salary-card list wrapped in an EDK70 transport document.
// Both are signed and encrypted as a whole; on any failure nothing is written.

#include <string>

#include "exchange/packets/packet_crypto.h"
#include "exchange/packets/packet_records.h"

namespace lv::exchange {

// The owner text of the archive request's BodySign: a fixed text, not the key owner's name.
inline constexpr const char* kArchiveRequestSignOwner = "Сантрекс (ОАО)";

// The EDK11 document's bytes: Body with FromDate and ToDate ("yyyymmdd", left empty when null)
// and the three switches in decimal.
std::string ArchiveRequestText(const TArchiveRequest& Request);

// The request as the transport file Transport.TargetFile: BodyMaketType "EDK11", CreateDate
// today, ClientVersion and ClientDate empty, the other header fields, BodyNote,
// BodyOriginalName and BodyDocNumber from Transport.
bool BuildArchiveRequest(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                         const TArchiveRequest& Request, std::string& ErrText);

// The file Transport.SourceFile as the EDK70 document Transport.TargetFile: Body (BodyMaketType
// "EDK70", BodyNote, BodyDocNumber; BodyObject, BodySign, BodyOriginalName) followed by
// FileHeader. This is the card-list preparation's own wrapper; the session sends the archive
// in a standard transport file instead (SendCardLists).
bool BuildCardListTransport(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                            std::string& ErrText);

}  // namespace lv::exchange
