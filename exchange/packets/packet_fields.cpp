#include "exchange/packets/packet_fields.h"

#include <charconv>
#include <exception>

#include "platform/base/error.h"

namespace lv::exchange {

std::string KeyBlockDate(Date d) {
    return (d.isNull() ? Date::fromDelphiDay(0) : d).toCompact();
}

Date ReadDateYMD(std::string_view text, std::string_view what) {
    if (text.empty()) return Date();
    if (const auto d = Date::parseCompact(text)) return *d;
    throw Error("Неверная дата \"" + std::string(text) + "\" в " + std::string(what));
}

std::int64_t ReadStrictInt(std::string_view text, std::string_view what, std::int64_t min,
                           std::int64_t max) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no "+", no blanks and no exponent: exactly the strict form.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        throw Error("Неверное целое число \"" + std::string(text) + "\" в " + std::string(what));
    return value;
}

Money ReadKopecks(std::string_view text, std::string_view what) {
    return Money::fromKopecks(ReadStrictInt(text, what, std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::int64_t>::max()));
}

std::string AttributeEither(const xml::Element& e, std::string_view name,
                            std::string_view otherName) {
    if (auto v = e.attribute(name)) return *v;
    return e.attributeOr(otherName);
}

std::string PacketBytes(const xml::Document& doc) {
    // The serializer writes the template's line breaks as LF (the parser normalised them) and a
    // carriage return inside a value as "&#13;", so every LF of the output is a line end.
    xml::SaveOptions options;
    options.afterDeclaration = '\n';
    options.trailer = '\n';
    const std::string lf = doc.toBytes(options);
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace lv::exchange
