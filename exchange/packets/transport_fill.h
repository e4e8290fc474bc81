#pragma once
// Fills the transport file template (TRANSPORTXML) around a body that has been signed and
// encrypted: the header from the transport record, the cipher and the signature in BASE64.
// Shared by the packets and the archive request, which write their transport files themselves.

#include <string_view>

#include "exchange/packets/packet_crypto.h"
#include "platform/xml/xml_document.h"

namespace lv::exchange {

struct TransportFill {
    std::string_view BodyMaketType;  // the document code, whatever the record says
    std::string_view SignKeyOwner;   // the text of BodySign/SignKeyOwner
    bool WriteClientFields = true;   // ClientVersion and ClientDate; false leaves them empty
};

// The header's CreateDate is today and CreateTime now.
void FillTransportFile(xml::Document& Doc, const TTransportRec& Transport,
                       const TCryptoRec& CryptoRec, const TCryptoDataRec& DataRec,
                       const TransportFill& Fill);

// The header fields FileHeader carries, in their order; CreateDate today, CreateTime now.
void FillFileHeader(xml::Element Header, const TTransportRec& Transport, bool WriteClientFields);
// BodyObject (BASE64 of the cipher) and BodySign of a Body element.
void FillBodyObjectAndSign(xml::Element Body, const TCryptoRec& CryptoRec,
                           const TCryptoDataRec& DataRec, std::string_view SignKeyOwner);

}  // namespace lv::exchange
