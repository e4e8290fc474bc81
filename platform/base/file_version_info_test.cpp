#include "platform/base/file_version_info.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

struct Section {
    std::string name;
    std::string bytes;
};

// A minimal ELF file: the header, the sections' bytes, the section names and the section table
// (a null section first, the names last), as a linker lays them out.
template <class Ehdr, class Shdr, unsigned char Class>
std::string makeElf(const std::vector<Section>& sections) {
    std::string names(1, '\0');
    std::vector<Shdr> table(1);
    std::string body;
    const std::size_t dataStart = sizeof(Ehdr);
    for (const Section& s : sections) {
        Shdr h{};
        h.sh_name = static_cast<decltype(h.sh_name)>(names.size());
        names += s.name + '\0';
        h.sh_type = SHT_PROGBITS;
        h.sh_offset = static_cast<decltype(h.sh_offset)>(dataStart + body.size());
        h.sh_size = static_cast<decltype(h.sh_size)>(s.bytes.size());
        body += s.bytes;
        table.push_back(h);
    }
    Shdr strtab{};
    strtab.sh_name = static_cast<decltype(strtab.sh_name)>(names.size());
    names += std::string(".shstrtab") + '\0';
    strtab.sh_type = SHT_STRTAB;
    strtab.sh_offset = static_cast<decltype(strtab.sh_offset)>(dataStart + body.size());
    strtab.sh_size = static_cast<decltype(strtab.sh_size)>(names.size());
    body += names;
    table.push_back(strtab);

    Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = Class;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof(Ehdr);
    eh.e_shentsize = sizeof(Shdr);
    eh.e_shoff = static_cast<decltype(eh.e_shoff)>(dataStart + body.size());
    eh.e_shnum = static_cast<decltype(eh.e_shnum)>(table.size());
    eh.e_shstrndx = static_cast<decltype(eh.e_shstrndx)>(table.size() - 1);
    std::string file(reinterpret_cast<const char*>(&eh), sizeof eh);
    file += body;
    file.append(reinterpret_cast<const char*>(table.data()), table.size() * sizeof(Shdr));
    return file;
}

std::string elf64(const std::vector<Section>& s) {
    return makeElf<Elf64_Ehdr, Elf64_Shdr, ELFCLASS64>(s);
}
std::string elf32(const std::vector<Section>& s) {
    return makeElf<Elf32_Ehdr, Elf32_Shdr, ELFCLASS32>(s);
}

Section block(const std::string& entries) {
    return {kVersionSectionName, entries};
}

// Entries each ended by a NUL.
std::string versionEntries(std::initializer_list<std::string> list) {
    std::string out;
    for (const std::string& e : list) out += e + '\0';
    return out;
}

const std::string kFullBlock =
    versionEntries({"Translation=041904e3", "CompanyName=Сантрекс (ОАО)", "FileVersion= 2.5.0.117 ",
                    "ProductName=Ларвит", "", "", ""});  // padding after the entries

struct Files {
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir.path() / name;
        writeFileAtomic(p, bytes);
        return p.string();
    }
    TempDir dir;
};

TEST(FileVersionInfo, ReadsTheBlockOfAProgramFile) {
    Files f;
    for (const auto& bytes : {elf64({{".text", "code"}, block(kFullBlock), {".data", "x"}}),
                              elf32({block(kFullBlock)})}) {
        TgsFileVersionInfo info;
        info.RaiseException = true;
        info.setFilename(f.write("prog", bytes));
        EXPECT_EQ(info.LanguageInfo(), "041904E3");
        EXPECT_EQ(info.CompanyName(), "Сантрекс (ОАО)");
        EXPECT_EQ(info.FileVersion(), " 2.5.0.117 ");
        EXPECT_EQ(info.GetBuildOnly(), "117 ");
        EXPECT_EQ(info.ProductName(), "Ларвит");
        EXPECT_EQ(info.blockSize(), kFullBlock.size());
        // Values the block does not hold.
        for (const std::string* v :
             {&info.FileDescription(), &info.InternalName(), &info.LegalCopyright(),
              &info.OriginalFilename(), &info.ProductVersion(), &info.Comments()}) {
            EXPECT_EQ(*v, "n/a");
        }
    }
}

// Files without a block, damaged ones included: every value "n/a", and the error only when
// asked for. The headers of a damaged file never lead the reader outside it.
TEST(FileVersionInfo, AFileWithoutABlockReadsNotAvailable) {
    std::string shortOffset = elf64({block(kFullBlock)});
    std::string badNamesIndex = shortOffset;
    std::string hugeCount = shortOffset;
    {
        Elf64_Ehdr eh;
        std::memcpy(&eh, badNamesIndex.data(), sizeof eh);
        eh.e_shstrndx = 40;
        std::memcpy(badNamesIndex.data(), &eh, sizeof eh);
        std::memcpy(&eh, hugeCount.data(), sizeof eh);
        eh.e_shnum = 0xFFF0;
        std::memcpy(hugeCount.data(), &eh, sizeof eh);
        // The block's section says it lies past the end of the file.
        Elf64_Shdr sh;
        const std::size_t at = eh.e_shoff + sizeof(Elf64_Shdr);
        std::memcpy(&sh, shortOffset.data() + at, sizeof sh);
        sh.sh_offset = 1u << 30;
        std::memcpy(shortOffset.data() + at, &sh, sizeof sh);
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no such section", elf64({{".text", "code"}, {".lv_versions", kFullBlock}})},
        {"an empty section", elf64({block("")})},
        {"not an ELF file", kFullBlock},
        {"an empty file", ""},
        {"the ELF header cut short", elf64({block(kFullBlock)}).substr(0, 20)},
        {"the section table cut off", elf64({block(kFullBlock)}).substr(0, 200)},
        {"the section past the end", shortOffset},
        {"the names index out of range", badNamesIndex},
        {"more sections than the file holds", hugeCount},
        {"a block over the limit", elf64({block(std::string(kVersionBlockLimit + 1, 'x'))})},
    };
    Files f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = f.write("file", c.bytes);
        TgsFileVersionInfo info;
        info.setFilename(path);
        EXPECT_EQ(info.blockSize(), 0u);
        EXPECT_EQ(info.LanguageInfo(), "");
        EXPECT_EQ(info.FileVersion(), "n/a");
        EXPECT_EQ(info.CompanyName(), "n/a");
        EXPECT_EQ(info.Comments(), "n/a");
        info.RaiseException = true;
        try {
            info.LoadVersionInfo();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid version info record in file " + path);
        }
    }
}

TEST(FileVersionInfo, ErrorsNameTheFile) {
    Files f;
    TgsFileVersionInfo info;
    const std::string missing = (f.dir.path() / "нет.exe").string();
    try {
        info.setFilename(missing);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "File not found: " + missing);
    }
    EXPECT_EQ(info.FileVersion(), "n/a");
    for (const char* translation : {"Language=041904E3", "Translation=0419", "Translation=041904EG",
                                    "Translation=041904E30"}) {
        SCOPED_TRACE(translation);
        const std::string path =
            f.write("prog", elf64({block(versionEntries({translation, "FileVersion=1.2"}))}));
        try {
            info.setFilename(path);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid language info in file " + path);
        }
    }
}

// A reader used for a second file keeps nothing of the first.
TEST(FileVersionInfo, ReadingAnotherFileForgetsTheFirst) {
    Files f;
    TgsFileVersionInfo info;
    info.setFilename(f.write("with", elf64({block(kFullBlock)})));
    ASSERT_EQ(info.ProductName(), "Ларвит");
    info.setFilename(f.write("without", elf64({{".text", "code"}})));
    EXPECT_EQ(info.ProductName(), "n/a");
    EXPECT_EQ(info.LanguageInfo(), "");
    EXPECT_EQ(info.blockSize(), 0u);
}

TEST(FileVersionInfo, BuildIsThePartAfterTheLastPoint) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.2.3.45", "45"}, {"0.1.0.0", "0"}, {"12", "12"}, {"1.2.", ""},
        {".7", "7"},        {"n/a", "n/a"},   {"", ""},
    };
    for (const auto& [version, build] : cases) EXPECT_EQ(BuildOnlyOf(version), build) << version;
}

}  // namespace
}  // namespace lv
