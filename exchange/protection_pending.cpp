// Stand-ins for the document protection calls until that unit is part of the program: every
// call fails, so nothing is ever written unprotected.
#include "exchange/packet_crypto.h"

namespace lv::exchange {

namespace {
constexpr const char* kUnavailable = "Защита документов недоступна в этой сборке";
}

bool SignBlock(const std::string&, const std::string&, std::string& Sign, std::string& ErrText) {
    Sign.clear();
    ErrText = kUnavailable;
    return false;
}

bool SignAndEncrypt(const TCryptoRec&, TCryptoDataRec&, std::string& ErrText) {
    ErrText = kUnavailable;
    return false;
}

bool ReadTransportFileToString(TTransportRec&, TCryptoRec&, std::string& Plain,
                               std::string& ErrText) {
    Plain.clear();
    ErrText = kUnavailable;
    return false;
}

}  // namespace lv::exchange
