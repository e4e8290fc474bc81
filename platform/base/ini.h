#pragma once
// Windows-style INI files ([Section] and key=value lines). On disk the text is in the Windows code
// page (1251) with CRLF line ends; in memory names and values are UTF-8. Sections and keys are
// found regardless of letter case. Everything else in the file (comments, blank lines, lines we do
// not understand) and the order of sections and keys survive a load and save unchanged: a key
// written again keeps its place, a new key goes after the last key of its section, a new section
// at the end. Values are taken literally: no quotes, no escapes; blanks around names and values
// are dropped on reading, as Windows does. The first of duplicate sections or keys is the one
// read and written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lv {

// Delphi's StrToInt: optional blanks before, optional sign, decimal digits or hexadecimal after
// "$" or "0x"; nothing after the number; 32-bit range (hexadecimal up to FFFFFFFF, which wraps
// to a negative value as in Delphi). nullopt for anything else.
std::optional<std::int32_t> parseDelphiInteger(std::string_view text);

class IniFile {
  public:
    IniFile() = default;
    // Loads 'path' and remembers it for save().
    explicit IniFile(const std::filesystem::path& path);

    // Replaces the content with the file's, found regardless of the letter case of its name (the
    // name found is the one save() writes); a missing file gives an empty content. Throws
    // lv::Error when the file exists but cannot be read.
    void load(const std::filesystem::path& path);
    // Writes the content atomically (a temporary file in the same folder renamed over it).
    void save(const std::filesystem::path& path) const;
    // Saves to the path given to the constructor or the last load().
    void save() const;
    const std::filesystem::path& path() const { return path_; }

    // The content as the bytes of a file, and back (1251 bytes, either line end on input).
    void parse(std::string_view bytes);
    std::string serialize() const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}) const;
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    // The value as parseDelphiInteger reads it; 'defaultValue' when missing or not a number.
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    void writeInteger(std::string_view section, std::string_view key, std::int64_t value);
    // True when the value reads as a non-zero integer; written as "1" or "0".
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;
    void writeBool(std::string_view section, std::string_view key, bool value);

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    // Section names in file order (each once), and the keys of one section in file order.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    void eraseSection(std::string_view section);
    void deleteKey(std::string_view section, std::string_view key);

  private:
    struct Line {
        enum class Kind { Other, Section, Key };
        Kind kind = Kind::Other;
        std::string raw;     // the line as on disk, without its line end
        std::string name;    // UTF-8 section or key name
        std::string folded;  // 'name' in lower case, for lookups
        std::string value;   // UTF-8 value of a key
    };
    // [begin, end) of the lines of the first section named 'section' (begin = its header), or
    // nullopt.
    std::optional<std::pair<std::size_t, std::size_t>> findSection(std::string_view section) const;
    std::optional<std::size_t> findKey(std::string_view section, std::string_view key) const;
    static Line makeKeyLine(std::string_view name, std::string_view value);

    std::vector<Line> lines_;
    std::filesystem::path path_;
};

}  // namespace lv
