#include "platform/base/ini.h"

#include <algorithm>
#include <system_error>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv {

namespace {

// A name or value must stay on its line: line breaks become blanks.
std::string oneLine(std::string_view s) {
    std::string out(s);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

std::string encode(std::string_view utf8) {
    return fromUtf8(oneLine(utf8), CodePage::Cp1251);
}
std::string decode(std::string_view bytes) {
    return toUtf8(bytes, CodePage::Cp1251);
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> parseDelphiInteger(std::string_view text) {
    std::string_view s = trimLeft(text, Blanks::SpaceTab);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull
                                : negative ? 0x80000000ull
                                           : 0x7FFFFFFFull;
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = digitValue(c);
        if (d < 0 || d >= base) return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > limit) return std::nullopt;
    }
    // Computed on 32 bits, so hexadecimal values above 7FFFFFFF wrap around as in Delphi.
    const auto magnitude = static_cast<std::uint32_t>(v);
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

IniFile::IniFile(const std::filesystem::path& path) {
    load(path);
}

void IniFile::load(const std::filesystem::path& path) {
    // "LVMAIN.INI" finds an existing "LVMain.ini"; a new file gets the name as given.
    std::error_code ec;
    path_ = path;
    if (!std::filesystem::exists(path, ec)) {
        const auto found = findExisting(path.parent_path(), path.filename().string());
        if (!found) {
            lines_.clear();
            return;
        }
        path_ = *found;
    }
    parse(readFile(path_));
}

void IniFile::save(const std::filesystem::path& path) const {
    writeFileAtomic(path, serialize());
}

void IniFile::save() const {
    if (path_.empty()) throw Error("Не задано имя файла настроек");
    save(path_);
}

void IniFile::parse(std::string_view bytes) {
    lines_.clear();
    bool inSection = false;
    while (!bytes.empty()) {
        const std::size_t eol = bytes.find('\n');
        std::string_view raw = bytes.substr(0, eol);
        bytes.remove_prefix(eol == std::string_view::npos ? bytes.size() : eol + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        Line line;
        line.raw = std::string(raw);
        const std::string_view t = trim(raw, Blanks::SpaceTab);
        if (!t.empty() && t.front() == '[') {
            const std::size_t close = t.find(']');
            if (close != std::string_view::npos) {
                line.kind = Line::Kind::Section;
                line.name = decode(trim(t.substr(1, close - 1), Blanks::SpaceTab));
                inSection = true;
            }
        } else if (inSection && !t.empty() && t.front() != ';') {
            const std::size_t eq = t.find('=');
            if (eq != std::string_view::npos && !trim(t.substr(0, eq), Blanks::SpaceTab).empty()) {
                line.kind = Line::Kind::Key;
                line.name = decode(trim(t.substr(0, eq), Blanks::SpaceTab));
                line.value = decode(trim(t.substr(eq + 1), Blanks::SpaceTab));
            }
        }
        line.folded = lowerUtf8(line.name);
        lines_.push_back(std::move(line));
    }
}

std::string IniFile::serialize() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.raw;
        out += "\r\n";
    }
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> IniFile::findSection(
    std::string_view section) const {
    const std::string folded = lowerUtf8(trim(section, Blanks::SpaceTab));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Line::Kind::Section || lines_[i].folded != folded) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Line::Kind::Section) ++end;
        return std::make_pair(i, end);
    }
    return std::nullopt;
}

std::optional<std::size_t> IniFile::findKey(std::string_view section, std::string_view key) const {
    const auto range = findSection(section);
    if (!range) return std::nullopt;
    const std::string folded = lowerUtf8(trim(key, Blanks::SpaceTab));
    for (std::size_t i = range->first + 1; i < range->second; ++i) {
        if (lines_[i].kind == Line::Kind::Key && lines_[i].folded == folded) return i;
    }
    return std::nullopt;
}

IniFile::Line IniFile::makeKeyLine(std::string_view name, std::string_view value) {
    Line line;
    line.kind = Line::Kind::Key;
    line.raw = encode(name) + "=" + encode(value);
    // Read back what the file will hold, so memory and disk agree.
    const std::size_t eq = line.raw.find('=');
    line.name = decode(trim(std::string_view(line.raw).substr(0, eq), Blanks::SpaceTab));
    line.value = decode(trim(std::string_view(line.raw).substr(eq + 1), Blanks::SpaceTab));
    line.folded = lowerUtf8(line.name);
    return line;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const auto i = findKey(section, key);
    return i ? lines_[*i].value : std::string(defaultValue);
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string keyName(trim(oneLine(key), Blanks::SpaceTab));
    if (keyName.empty() || keyName.find('=') != std::string::npos) {
        throw Error("Недопустимое имя параметра в файле настроек: \"" + keyName + "\"");
    }
    if (const auto i = findKey(section, keyName)) {
        Line& line = lines_[*i];
        if (line.value == value) return;  // keep the line byte for byte
        Line fresh = makeKeyLine(line.name, value);
        line = std::move(fresh);
        return;
    }
    if (const auto range = findSection(section)) {
        // After the last key (or the header), so blank lines and comments that separate this
        // section from the next stay where they are.
        std::size_t at = range->first + 1;
        for (std::size_t i = range->first + 1; i < range->second; ++i) {
            if (lines_[i].kind == Line::Kind::Key) at = i + 1;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                      makeKeyLine(keyName, value));
        return;
    }
    Line header;
    header.kind = Line::Kind::Section;
    header.raw = '[' + encode(trim(section, Blanks::SpaceTab)) + ']';
    header.name = decode(std::string_view(header.raw).substr(1, header.raw.size() - 2));
    header.folded = lowerUtf8(header.name);
    lines_.push_back(std::move(header));
    lines_.push_back(makeKeyLine(keyName, value));
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
    const auto i = findKey(section, key);
    if (!i) return defaultValue;
    return parseDelphiInteger(lines_[*i].value).value_or(defaultValue);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int64_t value) {
    writeString(section, key, std::to_string(value));
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(std::string_view section) const {
    return findSection(section).has_value();
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return findKey(section, key).has_value();
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    std::vector<std::string> seen;
    for (const Line& line : lines_) {
        if (line.kind != Line::Kind::Section) continue;
        if (std::find(seen.begin(), seen.end(), line.folded) != seen.end()) continue;
        seen.push_back(line.folded);
        out.push_back(line.name);
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    const auto range = findSection(section);
    if (!range) return out;
    std::vector<std::string> seen;
    for (std::size_t i = range->first + 1; i < range->second; ++i) {
        const Line& line = lines_[i];
        if (line.kind != Line::Kind::Key) continue;
        if (std::find(seen.begin(), seen.end(), line.folded) != seen.end()) continue;
        seen.push_back(line.folded);
        out.push_back(line.name);
    }
    return out;
}

void IniFile::eraseSection(std::string_view section) {
    while (const auto range = findSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->first),
                     lines_.begin() + static_cast<std::ptrdiff_t>(range->second));
    }
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    while (const auto i = findKey(section, key)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*i));
    }
}

}  // namespace lv
