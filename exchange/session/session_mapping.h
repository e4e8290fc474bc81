#pragma once
// How a marked row of the documents tables becomes one order of a payment packet: a DOK row a
// TK01Rec, a CURDOC row a TKV13Rec. The session fills the signature slots from the key medium;
// the operator's signature itself is made by the packet builder.
//
// A DOK row is read as the payment order value (rubdocs/orders/payment_order.h), the one reading
// the editor and the checks make: names and bank names go whole, as the order joins their pieces (a
// blank at the cut stays), while the purpose goes as its three stored pieces, each trimmed, joined
// without separators.

#include <string>

#include "exchange/packets/packet_records.h"
#include "platform/base/date.h"
#include "platform/data/dataset.h"

namespace lv::exchange {

// What every order of one packet shares.
struct OrderMapping {
    std::string mailboxCode;  // SPRMAIN.KODB
    int packetNumber = 0;
    Date workDate;
    int typeKey = 0;  // 1: the controller's signature goes into slot 1
    int keyType = 0;  // the operator's key (KeyType, KeyNumber, KeyOwner of the medium)
    int keyNumber = 0;
    std::string keyOwner;
    std::string kodCur;  // CURMAIN.CUR, currency orders only
};

// `row` stands on a DOK row.
TK01Rec mapRubleOrder(const data::Dataset& row, const OrderMapping& m);
// `row` stands on a CURDOC row.
TKV13Rec mapCurrencyOrder(const data::Dataset& row, const OrderMapping& m);

}  // namespace lv::exchange
