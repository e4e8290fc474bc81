// The program's version, made from the one text of the build, and the version block that every
// program calling GetProgramVersion carries in its file (LV sends the version with its outgoing
// files, so LV always carries the block). The about box reads the block from the program file
// with TgsFileVersionInfo (platform/base/file_version_info.h describes the block).
#include "lv_program_version.h"

#include "core/text/text_helpers.h"

namespace lv::core {

namespace {

// Entries "Name=Value", each ended by a NUL. "used" keeps the block in the program although no
// code reads it: its reader is the program file's reader.
[[gnu::used, gnu::section(".lv_version")]] constexpr char kVersionBlock[] =
    "Translation=041904E3\0"
    "CompanyName=Сантрекс (ОАО)\0"
    "FileDescription=Ларвит (Клиентская часть)\0"
    "FileVersion=" LV_PROGRAM_VERSION_TEXT
    "\0"
    "InternalName=LV\0"
    "LegalCopyright=Сантрекс (ОАО)\0"
    "OriginalFilename=LV\0"
    "ProductName=Ларвит\0"
    "ProductVersion=" LV_PROGRAM_VERSION_TEXT
    "\0"
    "Comments=Система автоматизированного защищенного электронного документооборота\0";

}  // namespace

std::string GetProgramVersion() {
    return FourPartVersion(LV_PROGRAM_VERSION_TEXT);
}

}  // namespace lv::core
