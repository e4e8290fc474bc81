#pragma once
// Conversions of packet and answer fields shared by the builders and the parsers: dates as
// "yyyymmdd", strict whole numbers, amounts in kopecks, and attribute reads that accept a second
// spelling. Readers raise lv::Error naming the node and the text they could not take.

#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "platform/base/date.h"
#include "platform/base/error.h"
#include "platform/base/money.h"
#include "platform/xml/xml_document.h"

namespace lv::exchange {

// As the key block writes a date: a null date is day 0 of the old date format, "18991230".
std::string KeyBlockDate(Date d);

// An empty text is no date (null); any other text must be a valid "yyyymmdd" date ("2007" is
// not). 'what' names the node for the message.
Date ReadDateYMD(std::string_view text, std::string_view what);

// The whole decimal number the text holds: an optional "-" and digits only, within
// [min, max]. "", "12a", " 12", "1e3" and an overflow raise lv::Error.
std::int64_t ReadStrictInt(std::string_view text, std::string_view what,
                           std::int64_t min = std::numeric_limits<std::int32_t>::min(),
                           std::int64_t max = std::numeric_limits<std::int32_t>::max());
// A whole number of kopecks (64-bit), strictly as above.
Money ReadKopecks(std::string_view text, std::string_view what);

// The attribute under its first spelling, else under the second, else "".
std::string AttributeEither(const xml::Element& e, std::string_view name,
                            std::string_view otherName);

// Runs 'body' (returning bool); a failure it raises (lv::Error) becomes false with a line break
// and its message appended to ErrText, as every builder and parser reports one. A fault of the
// program leaves as it is.
template <class Body>
bool CatchInto(std::string& ErrText, Body body) {
    try {
        return body();
    } catch (const Error& e) {
        ErrText += '\n';
        ErrText += e.what();
        return false;
    }
}

// The document's bytes as every packet is written: declaration with WINDOWS-1251, lines ending
// in CR LF.
std::string PacketBytes(const xml::Document& doc);

}  // namespace lv::exchange
