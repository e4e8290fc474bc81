#pragma once
// The one lookup the directories and checks of ruble documents make: a code searched from the
// first row, letter case ignored, leaving the dataset on the row found.

#include <string_view>

#include "platform/data/dataset.h"

namespace lv::rubdocs {

// True when a row's `field` equals `code` (trailing blanks and letter case ignored, leading
// blanks counting; an empty code finds an empty field); the open dataset then stands on it,
// otherwise it stays where it was.
bool FindCodeFromFirst(data::Dataset& ds, std::string_view field, std::string_view code);

}  // namespace lv::rubdocs
