/*
 * Fills a transport XML document around a signed, encrypted body. FillTransportFile starts at the
 * document's root and fills FileHeader through FillFileHeader. It then sets the Body attributes
 * and BodyOriginalName, and passes Body to FillBodyObjectAndSign, which writes the cipher and the
 * signature in BASE64. Each element is reached through ensureChild on its parent, and DataRec must
 * already hold the cipher and the signature.
 */
#include "exchange/packets/transport_fill.h"

#include <cstdio>

#include "exchange/packets/packet_fields.h"
#include "exchange/packets/xml_common.h"
#include "platform/xml/base64.h"

namespace lv::exchange {

namespace {

// Whole seconds of the day are split into hours, minutes and seconds: 45296789 ms gives 45296 s,
// written as 12:34:56. The 16-byte buffer holds the eight characters and the terminator.
std::string timeNow() {
    const DateTime now = DateTime::now();
    const int s = now.msecOfDay() / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

}  // namespace

void FillFileHeader(xml::Element Header, const TTransportRec& Transport, bool WriteClientFields) {
    Header.setAttribute("To", Transport.To);
    Header.setAttribute("From", Transport.From);
    Header.setAttribute("MessageType", Transport.MessageType);
    Header.setAttribute("MessageInfo", Transport.MessageInfo);
    Header.setAttribute("CreateDate", DateToStrYMD(Date::today()));
    Header.setAttribute("CreateTime", timeNow());
    // With WriteClientFields false both client attributes are still written, empty, so the header
    // has the same attributes either way.
    Header.setAttribute("ClientVersion", WriteClientFields ? Transport.ClientVersion : "");
    Header.setAttribute("ClientDate", WriteClientFields ? DateToStrYMD(Transport.ClientDate) : "");
    Header.setAttribute("AnswerToMaket", Transport.AnswerToMaket);
}

void FillBodyObjectAndSign(xml::Element Body, const TCryptoRec& CryptoRec,
                           const TCryptoDataRec& DataRec, std::string_view SignKeyOwner) {
    Body.ensureChild("BodyObject").setText(xml::encodeBase64(DataRec.Result));
    xml::Element sign = Body.ensureChild("BodySign");
    sign.setAttribute("SignKeyType", CryptoRec.SignKeyType);
    sign.setAttribute("SignKeyNumber", CryptoRec.SignKeyNumber);
    sign.ensureChild("Signatura").setText(xml::encodeBase64(DataRec.Sign));
    sign.ensureChild("SignKeyOwner").setText(SignKeyOwner);
}

void FillTransportFile(xml::Document& Doc, const TTransportRec& Transport,
                       const TCryptoRec& CryptoRec, const TCryptoDataRec& DataRec,
                       const TransportFill& Fill) {
    xml::Element root = Doc.root();
    FillFileHeader(root.ensureChild("FileHeader"), Transport, Fill.WriteClientFields);
    xml::Element body = root.ensureChild("Body");
    // The body's type comes from Fill, not from the transport record.
    body.setAttribute("BodyMaketType", Fill.BodyMaketType);
    body.setAttribute("BodyNote", Transport.BodyNote);
    body.setAttribute("BodyDocNumber", Transport.BodyDocNumber);
    body.ensureChild("BodyOriginalName").setText(Transport.BodyOriginalName);
    FillBodyObjectAndSign(body, CryptoRec, DataRec, Fill.SignKeyOwner);
}

}  // namespace lv::exchange
