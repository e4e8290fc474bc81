#pragma once
// The rules of the text-document viewer: which stored documents of Doc/TextDocs.z#z it lists,
// their order, the date it shows for each, the kind and checksum state of the one shown, and
// reading one entry with its checksum trailer checked and removed.
//
// Stored names: a kind letter (V statement, K receipt, P letter), a three-digit number, day and
// month, and ".txt" or ".rtf" ("V0050503.txt"). The year is not in the name: the working date's
// year is shown, except that 29 February is shown with 2008, a year that has it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"

namespace lv::exchange {

struct TextDocsFilter {
    // One document alone: the entry with this name (letter case ignored).
    bool singleDocument = false;
    std::string documentName;
    bool showReceipts = false;    // K
    bool showStatements = false;  // V
    bool showLetters = false;     // P
    // Pairs (from, to): with an even number of at least two, an entry is listed only when its
    // stored date and time lies in one pair, from inclusive, to exclusive.
    std::vector<DateTime> dateRanges;
};

// Whether the entry 'name' stored at 'stored' is listed.
bool isListedTextDoc(std::string_view name, const DateTime& stored, const TextDocsFilter& filter);

// The listed entries of the archive in archive order; empty when it does not exist. Throws
// lv::Error when it exists but cannot be read.
std::vector<std::string> listTextDocs(const std::filesystem::path& archive,
                                      const TextDocsFilter& filter);

// Sorts the names by month and day (characters 7 and 8, then 5 and 6); 'selected' (an index into
// names, or -1) follows its name.
void sortTextDocsByDate(std::vector<std::string>& names, bool ascending, int& selected);

// "05 марта 2026": the date in the name, the month in the genitive; "без даты" when the name
// gives no valid date.
std::string textDocDateCaption(std::string_view name, int workingYear);

// " Выписка", " Квитанция", " Письмо" by the first letter, "Текстовый документ" otherwise.
std::string textDocKindCaption(std::string_view name);

// The checksum state of a shown document: the text added to the panel and whether it is shown in
// the highlight colour (true) or in red.
struct SealCaption {
    std::string text;
    bool good = false;
};
// 'verify' is VerifyChecksumTrailer's result: 1 matching, -1 differing, 0 no trailer. The
// trailer is a plain digest, not a signature, and the words say so.
SealCaption sealCaption(int verify);

// One entry read for showing: its bytes without the trailer and the trailer's state.
struct StoredTextDoc {
    std::string bytes;
    int verify = 0;
};
// nullopt when the archive or the entry is missing. Throws lv::Error on a damaged archive.
std::optional<StoredTextDoc> readStoredTextDoc(const std::filesystem::path& archive,
                                               std::string_view name);

}  // namespace lv::exchange
