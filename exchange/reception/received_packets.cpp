/*
 * Checks received bytes as a data packet by loading them into a Register and reading every value
 * of every row; opensAsDataPacket answers yes or no, while requireOpenableDataPacket rethrows any
 * Error with the given name and не принят ahead of the trimmed text.
 */
#include "exchange/reception/received_packets.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/data/register.h"

namespace lv::exchange {

namespace {

void openWhole(std::string_view bytes, const std::string& what) {
    data::Register packet({}, what);
    packet.loadFromBytes(bytes, what);
    for (packet.first(); !packet.eof(); packet.next()) {
        // Every field of every row is read, so a value that cannot be read fails here, inside the
        // caller's try.
        for (int f = 0; f < packet.fieldCount(); ++f) (void)packet.value(f);
    }
}

}  // namespace

bool opensAsDataPacket(std::string_view bytes) {
    // Anything that does not start with '<' fails without being loaded.
    if (!bytes.starts_with('<')) return false;
    try {
        openWhole(bytes, {});
        return true;
    } catch (const Error&) {
        return false;
    }
}

void requireOpenableDataPacket(std::string_view bytes, const std::string& what) {
    try {
        openWhole(bytes, what);
    } catch (const Error& e) {
        throw Error(what + " не принят: " + trimmed(e.what(), Blanks::Space));
    }
}

}  // namespace lv::exchange
