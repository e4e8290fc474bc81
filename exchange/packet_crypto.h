#pragma once
// The protection calls the packets and answers use: SignBlock for the per-document signatures,
// SignAndEncrypt for the packet body, and the reading of a transport file into its plain body.
// Declared here as the packets call them; the document protection unit defines them.

#include <string>

#include "platform/base/date.h"

namespace lv::exchange {

struct TCryptoRec {
    std::string CryptKey;
    std::string SignKeyType;
    std::string SignKeyNumber;
    std::string SignKey;
    std::string SignKeyOwner;
};

struct TCryptoDataRec {
    std::string Data;
    std::string Result;
    std::string Sign;
};

struct TTransportRec {
    std::string To, From, MessageType, MessageInfo, BodyMaketType, BodyNote, CreateDate, CreateTime,
        ClientVersion, BodyOriginalName, AnswerToMaket, BodyDocNumber;
    Date ClientDate;
    std::string SourceFile, TargetFile;
};

bool SignBlock(const std::string& SignKeyHex, const std::string& Data, std::string& Sign,
               std::string& ErrText);
bool SignAndEncrypt(const TCryptoRec& CryptoRec, TCryptoDataRec& DataRec, std::string& ErrText);
// Raises on a damaged file; false with ErrText on a protection failure.
bool ReadTransportFileToString(TTransportRec& Transport, TCryptoRec& CryptoRec, std::string& Plain,
                               std::string& ErrText);

}  // namespace lv::exchange
