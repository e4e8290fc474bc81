/*
 * Turns a code lookup into a single dataset search: the code as a text value, searched from the
 * first row with letter case ignored.
 */
#include "rubdocs/directories/directory_lookup.h"

#include <string>

#include "core/documents/dataset_search.h"

namespace lv::rubdocs {

bool FindCodeFromFirst(data::Dataset& ds, std::string_view field, std::string_view code) {
    return core::SearchRecord(ds, field, data::Value::text(std::string(code)),
                              core::kSearchFromFirst | core::kSearchIgnoreCase);
}

}  // namespace lv::rubdocs
