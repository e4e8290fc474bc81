#pragma once
// Moving the entries of one zip archive into another (sent salary-card lists into their archive).

#include <filesystem>

#include "platform/zip/zip_archive.h"

namespace lv::core {

// Moves every file entry of 'sourceZip' into 'targetZip' (created when missing), in order, each
// with its stored folder path, date, and comment when that comment is not blank; an entry of the
// same name in the target (letter case ignored) is replaced, keeping its own comment when the
// source entry has none. With 'deleteSource' the source archive is deleted afterwards. Returns 0,
// or -1 when 'sourceZip' does not exist (nothing is changed then). The entries pass through a
// private temporary folder under names of our own, so a stored name never becomes a path there.
// Throws lv::Error (lv::CorruptFileError for a damaged archive) when the move fails, and for a
// source entry whose name is absolute or climbs out with ".."; the target is then unchanged and
// the source kept.
// 'encoding' is how both archives keep names and comments (the salary-card lists: 1251).
int RezipArchive(const std::filesystem::path& targetZip, const std::filesystem::path& sourceZip,
                 bool deleteSource, ZipTextEncoding encoding = ZipTextEncoding::Utf8);

}  // namespace lv::core
