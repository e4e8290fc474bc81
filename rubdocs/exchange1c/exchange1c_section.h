#pragma once
// One document section of the client-bank exchange file read into a payment order, before
// anything is written: the values of its keys, checked, and the purpose split as the row keeps it.

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "rubdocs/orders/payment_order.h"

namespace lv::rubdocs::ex1c {

// The purpose text split into the main text and the VAT phrase: the phrase is found in the text
// in upper case and taken as written. "БЕЗ НАЛОГА" (also with two blanks) drops itself and all
// after it and gives "НДС не предусмотрен."; otherwise the first phrase of "В Т.Ч. НДС" and its
// spellings, "НДС НЕ ПРЕДУСМОТРЕН" and "НДС(" found starts the VAT phrase (at most 500
// characters); without any, the VAT phrase is "НДС не предусмотрен.". A budget payment gets an
// empty VAT phrase in place of "НДС не предусмотрен.".
struct VatSplit {
    std::string main;
    std::string vat;
    bool operator==(const VatSplit&) const = default;
};
VatSplit SplitVatPhrase(std::string_view purpose, bool budget);

// A section read: the document, or why it is not stored.
struct ParsedExchangeDoc {
    PaymentOrder order;
    std::string purposeText;
    bool budget = false;
    bool mismatch = false;  // the payer account is not the client's
    bool error = false;     // a value that does not read, or nothing that tells the document
    std::string errorNote;  // an error the result names, with its line
};

// The targets of the keys that are none as written, in another letter case or not at all, by
// the keys' bytes in one code page (or UTF-8): a file repeats the same few of them in every
// section, and each is decoded and put in upper case once.
class OtherKeys {
  public:
    explicit OtherKeys(std::optional<CodePage> cp) : cp_(cp) {}
    // The target's number, or the count of targets for a key of none.
    std::size_t target(std::string_view key);

  private:
    static constexpr std::size_t kMaxKnown = 256;
    std::optional<CodePage> cp_;
    std::deque<std::string> keys_;  // the bytes known_'s views stand in
    std::unordered_map<std::string_view, std::size_t> known_;
};

// A section read and made ready to be stored.
struct PreparedSection {
    ParsedExchangeDoc doc;
    std::size_t endAt = 0;  // where in the file the section ends, for the progress
};

// Reads the lines of a section (without its opening and closing lines) into `out`. The lines are
// UTF-8, or the bytes of the code page `cp`: then only the values that fill a target are decoded.
// `others` knows the keys in the same code page. `firstLine` is the number of the first line in
// the file (0 when not known), for what a refused value says. `account` is the filter of payer
// accounts (empty accepts any).
void prepareSection(std::span<const std::string_view> lines, std::size_t firstLine,
                    std::optional<CodePage> cp, OtherKeys& others, const std::string& account,
                    PreparedSection& out);

}  // namespace lv::rubdocs::ex1c
