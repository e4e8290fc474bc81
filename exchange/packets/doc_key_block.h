#pragma once
// The document key block: the text each payment order's signature is made over, assembled from
// its key fields so that the bank can rebuild it from the packet and check the signature. The
// portions are joined without separators, each trimmed of blanks (the dates are not trimmed):
//
//   ruble (EDK01):     client code, AccDocDate "yyyymmdd", AccDocNo, EDSum in kopecks,
//                      PayerAcc, BICPayerBank, CorrAccPayerBank, PayerINN,
//                      PayeeAcc, BICPayeeBank, CorrAccPayeeBank, PayeeINN
//   currency (EDKV13): client code, DocNo, DocDate "yyyymmdd", SumDoc in hundredths, Cur,
//                      Plat/Acc, Plat/Inn, Plat/Okpo, Plat/Name, Thru/Acc, Thru/Name,
//                      Pol/Acc, Pol/Name, Nazn, Charges
//
// A missing date is written as day 0 of the old date format, 30.12.1899 ("18991230"): the bank
// rebuilds the same text from a packet whose date attribute is empty. The amount is the whole
// number of kopecks with no separator (100.00 is "10000"). The block is signed as Windows-1251
// bytes, the encoding of the packet itself.

#include <string>

#include "exchange/packets/packet_records.h"

namespace lv::exchange {

// The key block as Windows-1251 bytes (a character the code page lacks becomes its best-fit
// byte, as the packet's reader gets it). False with ErrText "Ошибка формирования ключевого
// блока : " + the cause when building it fails.
bool BuildDocKeyBlock(const TK01Rec& Doc, std::string& KeyBlock, std::string& ErrText);
bool BuildCurDocKeyBlock(const TKV13Rec& Doc, std::string& KeyBlock, std::string& ErrText);

}  // namespace lv::exchange
