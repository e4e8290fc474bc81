#pragma once
// TgsFileVersionInfo: the version information a program file carries, read from the file on
// disk (so that it describes the file, not the running process).
//
// The version block. A program of ours carries it as the ELF section ".lv_version" (see
// core/text/program_version.cpp): a run of NUL-terminated UTF-8 entries "Name=Value", empty
// entries (padding) ignored. "Translation" holds the language and the code page as eight
// hexadecimal digits ("041904E3": Russian, code page 1251); the other names are the values
// below. A section is chosen over a marked run of bytes because a marker would also be found
// in the code that searches for it, and a section is found through the file's own table of
// sections, never by scanning. Files of other formats (or of another byte order or word size
// than ELF's 32/64-bit little-endian) have no block.

#include <cstddef>
#include <string>

namespace lv {

inline constexpr const char* kVersionSectionName = ".lv_version";
// A block larger than this is not one of ours: the file counts as one without a block.
inline constexpr std::size_t kVersionBlockLimit = 64 * 1024;
// What a value that the block does not hold reads as.
inline constexpr const char* kNoVersionValue = "n/a";

class TgsFileVersionInfo {
  public:
    const std::string& Filename() const { return filename_; }
    // Stores the name and reads the file at once (LoadVersionInfo).
    void setFilename(const std::string& name);

    // When true, a file without a version block is an error ("Invalid version info record in
    // file " + name); otherwise every value reads "n/a".
    bool RaiseException = false;

    // The language and code page as eight upper-case hexadecimal digits; empty without a block.
    const std::string& LanguageInfo() const { return languageInfo_; }
    const std::string& CompanyName() const { return values_[0]; }
    const std::string& FileDescription() const { return values_[1]; }
    const std::string& FileVersion() const { return values_[2]; }
    const std::string& InternalName() const { return values_[3]; }
    const std::string& LegalCopyright() const { return values_[4]; }
    const std::string& OriginalFilename() const { return values_[5]; }
    const std::string& ProductName() const { return values_[6]; }
    const std::string& ProductVersion() const { return values_[7]; }
    const std::string& Comments() const { return values_[8]; }
    // The size in bytes of the block read; 0 when the file has none.
    std::size_t blockSize() const { return blockSize_; }

    // Reads the file named by Filename(). Every value is reset first, so that nothing of a file
    // read before is left. lv::Error: "File not found: " + name; "Invalid language info in
    // file " + name (a block whose Translation is not eight hexadecimal digits); "Invalid
    // version info record in file " + name (no block, RaiseException on).
    void LoadVersionInfo();

    // The part of FileVersion after its last "." (all of it when it has none).
    std::string GetBuildOnly() const;

  private:
    std::string filename_;
    std::string languageInfo_;
    std::string values_[9];
    std::size_t blockSize_ = 0;
};

// The last part of a dotted version ("1.2.3.45" gives "45"): after the last ".", all of the
// text when it has none.
std::string BuildOnlyOf(const std::string& version);

// The bytes of the version section of the file at `path`: empty when the file is not an ELF
// file we read, is damaged, has no such section or one over kVersionBlockLimit. Never reads
// outside the file, whatever its headers say.
std::string ReadVersionSection(const std::string& path);

}  // namespace lv
