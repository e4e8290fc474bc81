/*
 * Joins the pieces of a field kept in several fixed-width columns back into one text, padding each
 * kept piece except the last to its width.
 */
#include "core/text/field_pieces.h"

#include "platform/base/text.h"

namespace lv::core {

std::string JoinPieces(std::span<const std::string> pieces, std::span<const std::size_t> widths) {
    std::size_t last = pieces.size();
    while (last > 0 && trimmedRight(pieces[last - 1]).empty()) --last;
    std::string r;
    for (std::size_t i = 0; i < last; ++i) {
        r += pieces[i];
        // Pieces beyond the end of widths get no padding.
        if (i + 1 < last && i < widths.size()) {
            const std::size_t n = utf8Length(pieces[i]);
            if (n < widths[i]) r.append(widths[i] - n, ' ');
        }
    }
    return trimmedRight(r);
}

}  // namespace lv::core
