#pragma once
// The crypto mode: which key system the operator works with. The key-medium check sets it at
// start and before each session from what the chosen medium holds (exchange/key_medium.h); it is
// never stored in a settings file, so every start finds it afresh. The enumerators keep the
// numbers the messages and the bank's documentation use for the modes ("mode 0", "mode 1",
// "mode 2").
//
// What each mode allows:
//   NoKeys     the operator chose to work without keys: no exchange with the bank and no salary
//              card lists; everything else works.
//   KeyTables  the old key tables key00001.dbf to key00011.dbf with Key.Sec: ruble orders carry a
//              test key, every file passes the external coder; nothing is signed by the program,
//              so free-form documents, currency documents and archive requests are not sent.
//   Gost       the GOST keys BWriteP.key and CCryptoP.key with Key.Sec: every file is signed and
//              encrypted by the crypto library. Wins when a medium holds both sets.

namespace lv::core {

enum class CryptoMode { NoKeys = 0, KeyTables = 1, Gost = 2 };

}  // namespace lv::core
