#include "exchange/packets/archive_request.h"

#include <exception>

#include "exchange/packets/packet_fields.h"
#include "exchange/packets/transport_fill.h"
#include "exchange/packets/xml_common.h"
#include "platform/base/fileio.h"

namespace lv::exchange {

std::string ArchiveRequestText(const TArchiveRequest& Request) {
    xml::Document doc = LoadTemplate("EDK11");
    xml::Element body = doc.root().ensureChild("Body");
    if (!Request.FromDate.isNull()) body.setAttribute("FromDate", DateToStrYMD(Request.FromDate));
    if (!Request.ToDate.isNull()) body.setAttribute("ToDate", DateToStrYMD(Request.ToDate));
    body.setAttribute("IsDocDtBank", std::to_string(Request.IsDocDtBank));
    body.setAttribute("IsDocCtBank", std::to_string(Request.IsDocCtBank));
    body.setAttribute("IsSprContragents", std::to_string(Request.IsSprContragents));
    return PacketBytes(doc);
}

bool BuildArchiveRequest(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                         const TArchiveRequest& Request, std::string& ErrText) {
    return CatchInto(ErrText, [&] {
        ErrText.clear();
        TCryptoDataRec data;
        data.Data = ArchiveRequestText(Request);
        if (!SignAndEncrypt(CryptoRec, data, ErrText)) return false;
        xml::Document transport = LoadTemplate("TRANSPORTXML");
        FillTransportFile(transport, Transport, CryptoRec, data,
                          {"EDK11", kArchiveRequestSignOwner, false});
        transport.save(Transport.TargetFile);
        return true;
    });
}

bool BuildCardListTransport(const TTransportRec& Transport, const TCryptoRec& CryptoRec,
                            std::string& ErrText) {
    return CatchInto(ErrText, [&] {
        ErrText.clear();
        xml::Document doc = LoadTemplate("EDK70");
        TCryptoDataRec data;
        data.Data = readFile(Transport.SourceFile);
        if (!SignAndEncrypt(CryptoRec, data, ErrText)) return false;
        xml::Element root = doc.root();
        xml::Element body = root.ensureChild("Body");
        body.setAttribute("BodyMaketType", "EDK70");
        body.setAttribute("BodyNote", Transport.BodyNote);
        body.setAttribute("BodyDocNumber", Transport.BodyDocNumber);
        FillBodyObjectAndSign(body, CryptoRec, data, CryptoRec.SignKeyOwner);
        body.ensureChild("BodyOriginalName").setText(Transport.BodyOriginalName);
        FillFileHeader(root.ensureChild("FileHeader"), Transport, true);
        doc.save(Transport.TargetFile);
        return true;
    });
}

}  // namespace lv::exchange
