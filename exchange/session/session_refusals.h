#pragma once
// The checks that refuse a marked payment order while a session prepares its packets. The first
// refusal ends the session before anything is sent; marks and states stay as they were.
//
// Two passes: the check pass over the marked rows (controller's signature, then for ruble
// orders the three account checks), and the row loop that packs them (amount within the key's
// bounds, then the same-signer check).

#include <optional>
#include <string>
#include <string_view>

#include "core/settings/crypto_mode.h"
#include "platform/base/money.h"

namespace lv::exchange {

enum class OrderKind { Ruble, Currency };

// What the key medium and the settings say.
struct RefusalKeys {
    core::CryptoMode cryptoMode = core::CryptoMode::Gost;
    int typeKey = 0;     // 1: operator's and controller's signatures
    int keyMinSum = -1;  // bounds of the key, in rubles; -1: none given
    int keyMaxSum = -1;
    int keyNumber = -1;         // the operator's key number, written into IDKLUCH
    std::string clientAccount;  // SPRMAIN.NSCHPL
};

// The fields of a marked row the checks read.
struct RefusalRow {
    int npp = 0;
    std::string nschpl;  // payer's account
    std::string kluch2;  // controller's signature
    int idkluch2 = 0;    // controller's key number
    Money sumdok;
};

// The check pass: the first refusal's message, in the order controller's signature, account of
// the configuration, placeholder account 10000000000000000000, placeholder account
// 00000810000000000000 (the account checks for ruble orders only).
std::optional<std::string> checkPassRefusal(OrderKind kind, const RefusalKeys& keys,
                                            const RefusalRow& row);

// Whether the row loop checks the amount and the signers and writes IDKLUCH: always, except for
// ruble orders in mode 1 when a bound of the key is -1.
bool rowLoopChecksKey(OrderKind kind, const RefusalKeys& keys);

// The row loop: the amount outside the key's bounds, then (TypeKey 1) the operator's key being
// the controller's. A bound of -1 is a bound like any other here: -1 as the upper one refuses
// every positive amount. nullopt when rowLoopChecksKey is false.
std::optional<std::string> rowLoopRefusal(OrderKind kind, const RefusalKeys& keys,
                                          const RefusalRow& row);

}  // namespace lv::exchange
