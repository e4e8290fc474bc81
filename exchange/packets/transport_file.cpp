/*
 * Builds and reads transport files. BuildTransportFile loads the TRANSPORTXML template, fills
 * FileHeader from a TTransportRec, signs and encrypts the source file's bytes, and writes them in
 * BASE64 into Body with the signer's key details. Both readers use readHeader to copy header and
 * body attributes back into the record. They use openBody to decode BodyObject and Signatura, and
 * it hands over the plain bytes only when DecryptAndVerify succeeds. BuildTransportFile and
 * ReadTransportFile catch lv::Error and append its message to errText after a newline;
 * ReadTransportFileToString catches nothing.
 */
#include "exchange/packets/transport_file.h"

#include <algorithm>
#include <exception>

#include "exchange/packets/xml_common.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"

namespace lv::exchange {

namespace {

std::string currentTime() {
    const DateTime now = DateTime::now();
    // Splits whole seconds since midnight into hours, minutes and seconds: 45296789 ms gives 45296
    // s, written "12:34:56".
    const int sec = now.msecOfDay() / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", sec / 3600, sec / 60 % 60, sec % 60);
    return buf;
}

void wipeTransportText(std::string& s) {
    // Overwrites the bytes before clearing, so the plain text does not stay in the string's
    // buffer.
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

// When withClient is false, ClientVersion and ClientDate keep their old values. StrToDateYMD
// throws lv::Error on a malformed date such as "2007".
void readHeader(const xml::Element& root, TTransportRec& t, bool withClient) {
    xml::Element header = root.firstChild("FileHeader");
    t.To = header.attributeOr("To");
    t.From = header.attributeOr("From");
    t.MessageType = header.attributeOr("MessageType");
    t.MessageInfo = header.attributeOr("MessageInfo");
    t.CreateDate = header.attributeOr("CreateDate");
    t.CreateTime = header.attributeOr("CreateTime");
    if (withClient) {
        t.ClientVersion = header.attributeOr("ClientVersion");
        t.ClientDate = StrToDateYMD(header.attributeOr("ClientDate"));
    }
    t.AnswerToMaket = header.attributeOr("AnswerToMaket");
    xml::Element body = root.firstChild("Body");
    t.BodyMaketType = body.attributeOr("BodyMaketType");
    t.BodyNote = body.attributeOr("BodyNote");
    t.BodyOriginalName = body.firstChild("BodyOriginalName").text();
    t.BodyDocNumber = body.attributeOr("BodyDocNumber");
}

// Reads, decodes and checks the body; Plain is filled only when the signature holds.
bool openBody(const xml::Element& root, const TCryptoRec& cryptoRec, std::string& plain,
              std::string& errText) {
    xml::Element body = root.firstChild("Body");
    TCryptoDataRec data;
    DecodeBase64(body.firstChild("BodyObject").text(), data.Data);
    DecodeBase64(body.firstChild("BodySign").firstChild("Signatura").text(), data.Sign);
    // On failure plain is left untouched, so no caller has anything to write.
    if (!DecryptAndVerify(cryptoRec, data, errText)) return false;
    plain = std::move(data.Result);
    return true;
}

}  // namespace

bool BuildTransportFile(const TTransportRec& transport, const TCryptoRec& cryptoRec,
                        std::string& errText) {
    try {
        xml::Document doc = LoadTemplate("TRANSPORTXML");
        xml::Element root = doc.root();
        xml::Element header = root.ensureChild("FileHeader");
        header.setAttribute("To", transport.To);
        header.setAttribute("From", transport.From);
        header.setAttribute("MessageType", transport.MessageType);
        header.setAttribute("MessageInfo", transport.MessageInfo);
        // A blank or whitespace-only CreateDate is replaced by today's date as yyyymmdd.
        header.setAttribute("CreateDate", trimmed(transport.CreateDate).empty()
                                              ? DateToStrYMD(Date::today())
                                              : transport.CreateDate);
        header.setAttribute("CreateTime", currentTime());
        header.setAttribute("ClientVersion", transport.ClientVersion);
        header.setAttribute("ClientDate", DateToStrYMD(transport.ClientDate));
        header.setAttribute("AnswerToMaket", transport.AnswerToMaket);

        TCryptoDataRec data;
        FileToString(transport.SourceFile, data.Data);
        // The source bytes are wiped whether signing succeeded or not. On failure the function
        // returns before save, so TargetFile is never created.
        const bool sealed = SignAndEncrypt(cryptoRec, data, errText);
        wipeTransportText(data.Data);
        if (!sealed) return false;

        xml::Element body = root.ensureChild("Body");
        body.setAttribute("BodyMaketType", transport.BodyMaketType);
        body.setAttribute("BodyNote", transport.BodyNote);
        body.ensureChild("BodyOriginalName").setText(transport.BodyOriginalName);
        body.setAttribute("BodyDocNumber", transport.BodyDocNumber);
        std::string text;
        EncodeBase64(data.Result, text);
        body.ensureChild("BodyObject").setText(text);
        xml::Element sign = body.ensureChild("BodySign");
        sign.setAttribute("SignKeyType", cryptoRec.SignKeyType);
        sign.setAttribute("SignKeyNumber", cryptoRec.SignKeyNumber);
        EncodeBase64(data.Sign, text);
        sign.ensureChild("Signatura").setText(text);
        sign.ensureChild("SignKeyOwner").setText(cryptoRec.SignKeyOwner);
        doc.save(transport.TargetFile, documentSaveOptions());
        return true;
    } catch (const Error& e) {
        // The message follows a newline, so an errText that was empty now starts with "\n".
        errText += '\n';
        errText += e.what();
        return false;
    }
}

bool ReadTransportFile(TTransportRec& transport, const TCryptoRec& cryptoRec,
                       std::string& errText) {
    try {
        std::error_code ec;
        // A missing source is thrown as lv::Error, so it is reported the same newline-prefixed way
        // as every other failure.
        if (!std::filesystem::is_regular_file(transport.SourceFile, ec))
            throw Error("Не найден XML файл " + transport.SourceFile);
        xml::Document doc = LoadXMLFromFile(transport.SourceFile);
        readHeader(doc.root(), transport, true);
        std::string plain;
        if (!openBody(doc.root(), cryptoRec, plain, errText)) return false;
        // The target is written only after the signature has been checked, and then the plain copy
        // is wiped.
        writeFileAtomic(transport.TargetFile, plain);
        wipeTransportText(plain);
        return true;
    } catch (const Error& e) {
        errText += '\n';
        errText += e.what();
        return false;
    }
}

bool ReadTransportFileToString(TTransportRec& transport, TCryptoRec& cryptoRec, std::string& plain,
                               std::string& errText) {
    plain.clear();
    xml::Document doc = LoadXMLFromFile(transport.SourceFile);
    readHeader(doc.root(), transport, false);
    // The key type and number are copied into cryptoRec before openBody runs, so the caller's
    // record holds them even when verification fails.
    xml::Element sign = doc.root().firstChild("Body").firstChild("BodySign");
    cryptoRec.SignKeyType = sign.attributeOr("SignKeyType");
    cryptoRec.SignKeyNumber = sign.attributeOr("SignKeyNumber");
    return openBody(doc.root(), cryptoRec, plain, errText);
}

}  // namespace lv::exchange
