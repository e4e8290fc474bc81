#pragma once
// Copying records between a dataset and a DBF file: a new file from what a dataset shows, or
// records appended from one to the other with the fields matched by name. Shared by the table
// upgrade, the day change, the document lists and the processing of received documents.
//
// A dataset that is closed on entry is opened for the copy and closed again; its controls are
// frozen meanwhile, so that no grid repaints row by row. Errors of the files or of the table
// engine propagate as lv::Error.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/value.h"
#include "platform/xbase/dbf_structure.h"

namespace lv::core {

// The modes of SaveDataSetToFile and LoadDataSetFromFile.
inline constexpr int kCopyAppend = 0;   // append every record (a missing file is created)
inline constexpr int kCopyReplace = 4;  // write the file anew (save only)

// Writes the DBF file `fileName` anew with the fields and the records of the dataset, as it shows
// them (its filter and order included; hidden deleted records are not copied). The file appears
// complete or not at all (written beside and renamed into place); an index file of the old table
// of that name is removed, since it no longer describes the records.
void CopyTableToFile(data::Dataset& ds, const std::filesystem::path& fileName);

// `fileName` gets the extension ".dbf" when it has none. Mode 4: CopyTableToFile. Mode 0: every
// record the dataset shows is appended to the file (fields matched by name, others left empty),
// or the file is written by CopyTableToFile when it does not exist. Other modes do nothing.
void SaveDataSetToFile(data::Dataset& ds, const std::filesystem::path& fileName, int mode);

// Mode 0: every record of the DBF file is appended to the dataset, fields matched by name. Other
// modes do nothing.
void LoadDataSetFromFile(data::Dataset& ds, const std::filesystem::path& fileName, int mode);

// Deletes every record whose field equals the value (letter case ignored, as the record search
// compares), in one pass from the first record. Returns how many were deleted.
std::int64_t DeleteMatchingRecords(data::Dataset& ds, std::string_view fieldName,
                                   const data::Value& value);

// ---- building blocks

// Pairs (source field, target field) of the fields with the same name, letter case ignored.
std::vector<std::pair<int, int>> matchFieldsByName(const data::Dataset& source,
                                                   const data::Dataset& target);

// Appends every record the source shows, from its first, to the target (both open). Returns how
// many were appended.
std::int64_t appendRecords(data::Dataset& source, data::Dataset& target);

// The DBF fields a copy of the dataset gets: a DBF table's own fields; for another dataset, text
// as C (up to 254 characters), numbers as N, dates as D, logical values as L. Fields that a DBF
// file cannot hold without a memo (binary data) are left out.
xbase::DbfStructure copyStructure(const data::Dataset& ds);

}  // namespace lv::core
