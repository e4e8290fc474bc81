#pragma once
// Data packets that arrive from the bank and that the program opens later: the notice of funds
// credited to a currency account (a kind-93 document whose code is kCurrencyNoticeMaket, opened
// and printed from the list of currency documents) and the Appendix of a confirmation, which
// replaces a currency-control document of CURFILES that edit, copy and print open.
//
// Such a packet is opened once at reception, by the same reader that opens it later: one that
// does not open (nested deeper than the reader takes, a DTD and so an entity bomb, a change log,
// no data packet at all) is refused there, so that the file is kept aside with its line and no
// row holds it. A signature only says the bank sent it, not that the program can read it.

#include <string>
#include <string_view>

namespace lv::exchange {

// The document code of the bank's notice of funds credited to a currency account.
inline constexpr const char* kCurrencyNoticeMaket = "EDBV02";

// Whether the bytes open as a data packet (the content of a row, to know what it holds).
bool opensAsDataPacket(std::string_view bytes);

// Opens the bytes as a data packet with all its rows; raises lv::Error "<what> не принят: " +
// the reader's reason when they do not open.
void requireOpenableDataPacket(std::string_view bytes, const std::string& what);

}  // namespace lv::exchange
