#pragma once
// The transport file: every electronic document exchanged with the bank in the GOST key mode
// travels as an XML file (root TransportFile, windows-1251) whose header describes the message
// and whose body carries the document signed, encrypted and coded in BASE64.

#include <string>

#include "exchange/keys/document_protection.h"
#include "platform/base/date.h"

namespace lv::exchange {

struct TTransportRec {
    std::string To;    // the bank's identifier (BIC) when sending
    std::string From;  // the client's mailbox code when sending
    std::string MessageType;
    std::string MessageInfo;
    std::string BodyMaketType;  // document code of the body ("EDK07")
    std::string BodyNote;
    std::string CreateDate;  // "yyyymmdd"; blank: today (writer)
    std::string CreateTime;  // the writer always writes the current time
    std::string ClientVersion;
    std::string BodyOriginalName;
    std::string AnswerToMaket;
    std::string BodyDocNumber;
    Date ClientDate;         // written "yyyymmdd"; null: none
    std::string SourceFile;  // file to wrap (writer) / transport file to read (readers)
    std::string TargetFile;  // transport file to write (writer) / plain file to write (reader)
};

// Wraps SourceFile into a transport file at TargetFile. False with ErrText on failure; nothing
// is written then.
bool BuildTransportFile(const TTransportRec& transport, const TCryptoRec& cryptoRec,
                        std::string& errText);
// Reads the transport file SourceFile, checks it (CryptoRec.SignKey is the signer's public key)
// and writes the plain body to TargetFile. False with ErrText on failure; nothing is written to
// TargetFile then.
bool ReadTransportFile(TTransportRec& transport, const TCryptoRec& cryptoRec, std::string& errText);
// The same, giving the plain body in Plain and writing no file; ClientVersion and ClientDate are
// not read; the signature's key type and number are copied into CryptoRec. Exceptions pass to
// the caller.
bool ReadTransportFileToString(TTransportRec& transport, TCryptoRec& cryptoRec, std::string& plain,
                               std::string& errText);

}  // namespace lv::exchange
