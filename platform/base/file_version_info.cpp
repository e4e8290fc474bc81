#include "platform/base/file_version_info.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/base/error.h"

namespace lv {

namespace {

namespace fs = std::filesystem;

// The names of the values in the order of the accessors.
constexpr const char* kValueNames[9] = {"CompanyName",  "FileDescription", "FileVersion",
                                        "InternalName", "LegalCopyright",  "OriginalFilename",
                                        "ProductName",  "ProductVersion",  "Comments"};

// The section table and its names take at most this much of a file; more is a damaged file.
constexpr std::uint64_t kTableLimit = 16 * 1024 * 1024;

class FileBytes {
  public:
    explicit FileBytes(const fs::path& path) : in_(path, std::ios::binary) {
        std::error_code ec;
        size_ = fs::file_size(path, ec);
        if (ec) size_ = 0;
    }
    bool ok() const { return in_.is_open() && size_ > 0; }
    // `count` bytes at `offset`, or false when any of them lies outside the file.
    bool read(std::uint64_t offset, std::uint64_t count, void* out) {
        if (offset > size_ || count > size_ - offset) return false;
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
        return static_cast<std::uint64_t>(in_.gcount()) == count;
    }

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

template <class Ehdr, class Shdr>
std::string versionSection(FileBytes& file) {
    Ehdr eh;
    if (!file.read(0, sizeof eh, &eh)) return {};
    if (eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr)) return {};
    // Extended numbering: a count or an index too large for the header lives in section 0.
    Shdr first;
    if (!file.read(eh.e_shoff, sizeof first, &first)) return {};
    std::uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    std::uint64_t namesIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    if (count == 0 || count > kTableLimit / sizeof(Shdr) || namesIndex >= count) return {};
    std::vector<Shdr> sections(count);
    if (!file.read(eh.e_shoff, count * sizeof(Shdr), sections.data())) return {};
    const Shdr& namesSection = sections[namesIndex];
    if (namesSection.sh_type == SHT_NOBITS || namesSection.sh_size > kTableLimit) return {};
    std::string names(namesSection.sh_size, '\0');
    if (!file.read(namesSection.sh_offset, names.size(), names.data())) return {};
    const std::string_view wanted = kVersionSectionName;
    for (const Shdr& s : sections) {
        if (s.sh_name >= names.size()) continue;
        const char* name = names.data() + s.sh_name;
        if (std::string_view(name, strnlen(name, names.size() - s.sh_name)) != wanted) continue;
        if (s.sh_type == SHT_NOBITS || s.sh_size == 0 || s.sh_size > kVersionBlockLimit) return {};
        std::string block(s.sh_size, '\0');
        if (!file.read(s.sh_offset, block.size(), block.data())) return {};
        return block;
    }
    return {};
}

bool isHex8(std::string_view text) {
    if (text.size() != 8) return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

std::string ReadVersionSection(const std::string& path) {
    FileBytes file{fs::path(path)};
    if (!file.ok()) return {};
    unsigned char ident[EI_NIDENT];
    if (!file.read(0, sizeof ident, ident)) return {};
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return {};
    static_assert(std::endian::native == std::endian::little, "the reader takes native fields");
    if (ident[EI_CLASS] == ELFCLASS64) return versionSection<Elf64_Ehdr, Elf64_Shdr>(file);
    if (ident[EI_CLASS] == ELFCLASS32) return versionSection<Elf32_Ehdr, Elf32_Shdr>(file);
    return {};
}

void TgsFileVersionInfo::setFilename(const std::string& name) {
    filename_ = name;
    LoadVersionInfo();
}

void TgsFileVersionInfo::LoadVersionInfo() {
    blockSize_ = 0;
    languageInfo_.clear();
    for (std::string& v : values_) v = kNoVersionValue;
    std::error_code ec;
    if (filename_.empty() || !fs::exists(fs::path(filename_), ec)) {
        throw Error("File not found: " + filename_);
    }
    const std::string block = ReadVersionSection(filename_);
    if (block.empty()) {
        if (RaiseException) throw Error("Invalid version info record in file " + filename_);
        return;
    }
    blockSize_ = block.size();
    std::vector<std::pair<std::string_view, std::string_view>> entries;
    for (std::size_t pos = 0; pos < block.size();) {
        std::size_t end = block.find('\0', pos);
        if (end == std::string::npos) end = block.size();
        const std::string_view entry(block.data() + pos, end - pos);
        const std::size_t eq = entry.find('=');
        if (eq != std::string_view::npos)
            entries.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
        pos = end + 1;
    }
    auto find = [&](std::string_view key) -> const std::string_view* {
        for (const auto& [k, v] : entries)
            if (k == key) return &v;
        return nullptr;
    };
    const std::string_view* translation = find("Translation");
    if (translation == nullptr || !isHex8(*translation)) {
        throw Error("Invalid language info in file " + filename_);
    }
    languageInfo_ = std::string(*translation);
    for (char& c : languageInfo_)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    for (std::size_t i = 0; i < std::size(kValueNames); ++i) {
        if (const std::string_view* v = find(kValueNames[i])) values_[i] = std::string(*v);
    }
}

std::string BuildOnlyOf(const std::string& version) {
    const std::size_t dot = version.rfind('.');
    return dot == std::string::npos ? version : version.substr(dot + 1);
}

std::string TgsFileVersionInfo::GetBuildOnly() const {
    return BuildOnlyOf(FileVersion());
}

}  // namespace lv
