#include "core/table_maintenance.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "core/exclusive_hold.h"
#include "core/table_creation.h"
#include "core/table_schemas.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/xbase/cdx.h"
#include "platform/xbase/dbf_codec.h"
#include "platform/xbase/dbf_file.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

using enum TableId;

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The file opened for reading; negative get() when it cannot be.
FileDescriptor openForReading(const fs::path& p) {
    return FileDescriptor(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
}

bool readAt(int fd, char* out, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

unsigned get16(const char* p) {
    return static_cast<unsigned char>(p[0]) |
           (static_cast<unsigned>(static_cast<unsigned char>(p[1])) << 8);
}

// The structure of the table file, read from its header without locks; nullopt when the file
// is missing or is not a table we can read.
std::optional<xbase::DbfStructure> readStructure(const fs::path& path,
                                                 xbase::DbfHeader* header = nullptr) {
    const FileDescriptor fd = openForReading(path);
    if (fd.get() < 0) return std::nullopt;
    char head[32];
    if (!readAt(fd.get(), head, sizeof head, 0)) return std::nullopt;
    const unsigned length = get16(head + 8);
    if (length < 33) return std::nullopt;
    std::string bytes(length, '\0');
    if (!readAt(fd.get(), bytes.data(), length, 0)) return std::nullopt;
    try {
        xbase::DbfHeader h;
        xbase::DbfStructure s = xbase::parseHeader(bytes, path.filename().string(), h);
        if (header) *header = h;
        return s;
    } catch (const Error&) {
        return std::nullopt;
    }
}

// A table file that reads as a table: its header is sound and the file holds every record the
// header counts.
bool completeTable(const fs::path& path) {
    xbase::DbfHeader h;
    if (!readStructure(path, &h)) return false;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    return size >= static_cast<std::uintmax_t>(h.headerLength) +
                       static_cast<std::uintmax_t>(h.recordCount) *
                           static_cast<std::uintmax_t>(h.recordLength);
}

fs::path withExtension(const fs::path& p, std::string_view ext) {
    fs::path out = p;
    out.replace_extension(std::string(ext));
    return out;
}

std::optional<fs::path> existing(const fs::path& dir, std::string_view name) {
    return findExisting(dir, name);
}

constexpr const char* kMoveSuffix = ".move";

void renameFile(const fs::path& from, const fs::path& to) {
    if (fileOps().rename(from.c_str(), to.c_str()) == 0) return;
    if (const int err = errno; err != EXDEV) {
        throw Error("Не удалось переименовать файл " + from.string() + " в " + to.string() + ": " +
                    std::strerror(err));
    }
    // Another file system: a complete copy beside the target first, then the rename.
    const fs::path staged = to.parent_path() / ("." + to.filename().string() + kMoveSuffix);
    copyFile(from, staged);
    std::error_code ec;
    if (fileOps().rename(staged.c_str(), to.c_str()) != 0) {
        fs::remove(staged, ec);
        throw Error("Не удалось переместить файл " + from.string() + " в " + to.string());
    }
    fs::remove(from, ec);
}

const fs::path& folderOf(const DirectoryLayout& l, TableId id) {
    return tableFolder(l, id);
}

// The index file beside a table file, any letter case.
std::optional<fs::path> indexFileOf(const fs::path& table) {
    const fs::path cdx = withExtension(table, ".CDX");
    return existing(cdx.parent_path(), cdx.filename().string());
}

// Writes the "z" file complete: the field list of the table, every visible record of the open
// source mapped by field name.
void writeUpgradedCopy(xbase::DbfTable& source, const xbase::DbfStructure& target,
                       const fs::path& path) {
    std::vector<std::pair<const xbase::DbfField*, const xbase::DbfField*>> pairs;
    const xbase::DbfStructure& from = source.structure();
    for (const auto& f : target.fields) {
        const int i = from.fieldIndex(f.name);
        if (i >= 0) pairs.emplace_back(&from.fields[static_cast<std::size_t>(i)], &f);
    }
    xbase::ReplacementFile out(path.string());
    xbase::DbfWriter writer(
        out, xbase::buildHeader(target, xbase::TableFlavor::DBase4, 0, Date::today()),
        target.recordLength);
    std::string record(static_cast<std::size_t>(target.recordLength), ' ');
    for (source.first(); !source.eof() && !source.isEmpty(); source.next()) {
        record.assign(record.size(), ' ');
        const char* raw = source.recordData();
        for (const auto& [s, t] : pairs) {
            if (s->type == t->type && s->length == t->length && s->decimals == t->decimals) {
                std::memcpy(record.data() + t->offset, raw + s->offset,
                            static_cast<std::size_t>(t->length));
            } else {
                xbase::encodeField(*t, xbase::decodeField(*s, raw), record.data());
            }
        }
        writer.add(record.data());
    }
    writer.finish();
    out.commit();
}

void applySprMainDefaults(const fs::path& sprMain, const fs::path& mainIni) {
    xbase::DbfTable t(sprMain.string(), "DSprMain");
    t.open();
    t.first();
    if (t.isEmpty()) {
        t.close();
        return;
    }
    t.edit();
    if (t.text("FTPADR").find_first_not_of(' ') == std::string::npos) {
        const std::string address = BankDefaultFtpAddress(mainIni);
        if (!address.empty()) t.setText("FTPADR", address);
    }
    if (t.isNull("FTPPORT")) t.setInteger("FTPPORT", kDefaultFtpPort);
    t.post();
    t.close();
}

bool isArchive(TableId id) {
    return id == ADok || id == ABDok;
}

}  // namespace

// ---------------------------------------------------------------- field widths

int FieldWidth(std::string_view fieldName, const xbase::DbfTable& table) {
    if (table.isOpen()) {
        const int i = table.structure().fieldIndex(fieldName);
        return i < 0 ? 0 : table.structure().fields[static_cast<std::size_t>(i)].length;
    }
    if (table.path().empty()) return 0;
    const std::string path = xbase::findFileNoCase(table.path());
    if (path.empty()) return 0;
    const auto s = readStructure(path);
    if (!s) return 0;
    const int i = s->fieldIndex(fieldName);
    return i < 0 ? 0 : s->fields[static_cast<std::size_t>(i)].length;
}

// ---------------------------------------------------------------- upgrade

const std::vector<UpgradeKind>& upgradeKinds() {
    static const std::vector<UpgradeKind> kinds = {
        {1, SprKlass, &TDM::DSprKlass, "zSprKlass.DBF", "#Klass"},
        {2, Dok, &TDM::DDok, "zDOK.DBF", "#DOK"},
        {3, BankDok, &TDM::DBankDok, "zBANKDOK.DBF", "#BANKDOK"},
        {4, ADok, &TDM::DArxDok, "zADOK.DBF", "#ADOK"},
        {5, ABDok, &TDM::DArxBDok, "zABDOK.DBF", "#ABDOK"},
        {6, SelfDok, &TDM::DSDok, "zSELFDOK.DBF", "#SELFDOK"},
        {7, SprMain, &TDM::DSprMain, "zSPRMAIN.DBF", "#SprMain"},
        {8, CurDoc, &TDM::dCurDoc, "zCurDoc.DBF", "#CurDoc"},
        {9, SprKlid, &TDM::dSprKlid, "zSprKlid.DBF", "#SprKlid"},
        {12, Bank, &TDM::DBank, "zBank.DBF", "#Bank"},
        {14, CurMain, &TDM::dCurMain, "zCurMain.DBF", "#CurMain"},
    };
    return kinds;
}

std::string BankDefaultFtpAddress(const fs::path& mainIni) {
    IniFile ini;
    try {
        ini.load(mainIni);
    } catch (const Error&) {
        return {};
    }
    std::string address = ini.readString("Config", kBankFtpAddressKey, "");
    const auto first = address.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return address.substr(first, address.find_last_not_of(' ') - first + 1);
}

void UpgradeTable(TDM& dm, int kind) {
    const UpgradeKind* k = nullptr;
    for (const UpgradeKind& u : upgradeKinds()) {
        if (u.kind == kind) k = &u;
    }
    if (!k) return;
    const DirectoryLayout& l = dm.layout();
    const TableSchema& schema = tableSchema(k->table);
    xbase::DbfTable& ds = dm.*(k->dataset);
    const fs::path folder = folderOf(l, k->table);
    const std::string oldDbf = std::string(k->oldBase) + ".DBF";
    const std::string oldCdx = std::string(k->oldBase) + ".CDX";

    // 1-2. A leftover "z" file goes; the new one is written complete or not at all.
    const fs::path z = l.basesDir / k->newFile;
    removeFileAnyCase(l.basesDir, k->newFile);
    removeFileAnyCase(l.basesDir, withExtension(k->newFile, ".CDX").string());
    const xbase::DbfStructure structure = xbase::parseFieldSpecs(fieldSpecs(k->table));

    // 3. Every record, with the table held so that nobody writes while it is copied and moved.
    const std::string savedIndex = ds.indexName();
    const bool wasOpen = ds.isOpen();
    {
        ExclusiveHold hold(ds);
        ds.setIndexName("");
        writeUpgradedCopy(ds, structure, z);
        const fs::path table = ds.filePath();
        const std::optional<fs::path> cdx = indexFileOf(table);

        // 4. The old files are kept under the "#" names until the new table is in place.
        removeFileAnyCase(folder, oldDbf);
        removeFileAnyCase(folder, oldCdx);
        renameFile(table, folder / oldDbf);
        if (cdx) renameFile(*cdx, folder / oldCdx);

        // 5. The new table under the table's own name (an archive straight into its folder).
        const fs::path target =
            folder / (table.filename().empty() ? fs::path(schema.newName) : table.filename());
        renameFile(z, target);
        if (isArchive(k->table)) {
            // A stray index of the archive's name in the bases folder describes nothing.
            removeFileAnyCase(l.basesDir, withExtension(schema.fileName, ".CDX").string());
        }
    }
    if (!savedIndex.empty()) ds.setIndexName(savedIndex);
    if (wasOpen) ds.open();

    if (k->table == SprMain) {
        applySprMainDefaults(tablePath(l, SprMain), l.mainIni);
        // The new table is in place and readable: the old copy is not needed.
        removeFileAnyCase(folder, oldDbf);
        removeFileAnyCase(folder, oldCdx);
    }
}

bool IsUpgradeWorkFile(std::string_view fileName) {
    return matchMask(std::string(".*") + kMoveSuffix, fileName);
}

std::vector<TableId> RecoverInterruptedUpgrades(const DirectoryLayout& l) {
    std::vector<TableId> restored;
    for (const UpgradeKind& k : upgradeKinds()) {
        const TableSchema& schema = tableSchema(k.table);
        const fs::path& folder = folderOf(l, k.table);
        if (folder.empty() || existing(folder, schema.fileName)) continue;
        const fs::path target = folder / schema.newName;
        const auto oldDbf = existing(folder, std::string(k.oldBase) + ".DBF");
        const auto oldCdx = existing(folder, std::string(k.oldBase) + ".CDX");
        const auto z = existing(l.basesDir, k.newFile);
        const auto transit =
            isArchive(k.table) ? existing(l.basesDir, schema.fileName) : std::optional<fs::path>();
        if (oldDbf && completeTable(*oldDbf)) {
            // The table as it was before the rebuild; the rebuild runs again at this start.
            if (oldCdx && !indexFileOf(target)) renameFile(*oldCdx, withExtension(target, ".CDX"));
            renameFile(*oldDbf, target);
        } else if (z && completeTable(*z)) {
            renameFile(*z, target);
            if (k.table == SprMain) applySprMainDefaults(target, l.mainIni);
        } else if (transit && completeTable(*transit)) {
            renameFile(*transit, target);
        } else {
            continue;
        }
        restored.push_back(k.table);
    }
    return restored;
}

// ---------------------------------------------------------------- index tags

std::vector<IndexTag> indexTagsOf(std::string_view fileName) {
    const std::string name = upperAscii(fileName);
    if (name == "DOK.DBF" || name == "ADOK.DBF") {
        return {{"NPP", "NPP"},
                {"DATFOR", "DATFOR"},
                {"SUMDOK", "SUMDOK"},
                {"POL1", "POL1"},
                {"POMETKA", "POMETKA"}};
    }
    if (name == "BANKDOK.DBF" || name == "ABDOK.DBF") {
        return {{"NPP", "NPP"}, {"DATFOR", "DATFOR"}, {"SUMDOK", "SUMDOK"}, {"PLAT1", "PLAT1"}};
    }
    if (name == "SELFDOK.DBF") {
        return {{"NPP", "NPP"},
                {"DATFOR", "DATFOR"},
                {"SUMDOK", "SUMDOK"},
                {"PLAT1", "PLAT1"},
                {"POL1", "POL1"}};
    }
    if (name == "CURDOC.DBF") {
        return {{"NPP", "NPP"},
                {"DATFOR", "DATFOR"},
                {"SUMDOK", "SUMDOK"},
                {"NAMEPOL", "NAMEPOL"},
                {"POMETKA", "POMETKA"}};
    }
    if (name == "SPRKLID.DBF") return {{"NAMEPL", "SUBSTR(NAMEPL,1,20)"}, {"NSCHPL", "NSCHPL"}};
    if (name == "BANK.DBF") return {{"MFOPL", "MFOPL"}, {"BANKPL", "SUBSTR(BANKPL,1,20)"}};
    if (name == "SPRKLASS.DBF" || name == "SPROSNOV.DBF" || name == "SPRTIP.DBF" ||
        name == "SPRSTAT.DBF") {
        return {{"KOD", "KOD"}, {"TEXT", "SUBSTR(TEXT,1,20)"}};
    }
    if (name == "QUERYDOC.DBF") return {{"DATFOR", "DATFOR"}};
    return {};
}

namespace {

// True when the CDX already holds every wanted tag with the same key expression, ascending,
// without a condition (and nothing else): one rebuild pass, which keeps a tag's flags, then
// renews them all.
bool indexHoldsExactly(const fs::path& cdx, const std::vector<IndexTag>& wanted) {
    try {
        const auto file = xbase::CdxFile::open(cdx.string(), false);
        const auto tags = file->tags();
        if (tags.size() != wanted.size()) return false;
        for (const IndexTag& w : wanted) {
            bool found = false;
            for (const auto& t : tags) {
                if (t.name == upperAscii(w.name) &&
                    upperAscii(t.expression) == upperAscii(w.expression) && !t.descending &&
                    !t.unique && t.forExpression.empty()) {
                    found = true;
                }
            }
            if (!found) return false;
        }
        return true;
    } catch (const Error&) {
        return false;
    }
}

}  // namespace

void CreateIndexTags(xbase::DbfTable& table, bool rebuild) {
    const std::string resolved =
        table.isOpen() ? table.filePath() : xbase::findFileNoCase(table.path());
    const fs::path file = resolved.empty() ? fs::path(table.path()) : fs::path(resolved);
    const std::vector<IndexTag> tags = indexTagsOf(file.filename().string());
    if (tags.empty()) return;
    const std::optional<fs::path> cdx = indexFileOf(file);
    const bool build = rebuild || !cdx;
    const std::string name = upperAscii(file.filename().string());
    const bool onlyWhenBuilt = name == "ADOK.DBF" || name == "BANKDOK.DBF" || name == "ABDOK.DBF";

    data::OpenForScope open(table);
    data::ControlsFrozen frozen(table);
    if (build || !onlyWhenBuilt) {
        if (cdx && indexHoldsExactly(*cdx, tags) && table.tagNames().size() == tags.size()) {
            table.reindex();  // one pass over the table for every tag
        } else {
            for (const IndexTag& t : tags) table.createTag(t.name, t.expression);
        }
    }
    try {
        table.setIndexName("");
    } catch (const Error&) {
        // The natural order is all that is lost.
    }
}

// ---------------------------------------------------------------- pack and zap

bool HasDeletedRecords(const xbase::DbfTable& table) {
    const std::string path =
        table.isOpen() ? table.filePath() : xbase::findFileNoCase(table.path());
    if (path.empty()) return false;
    xbase::DbfHeader h;
    if (!readStructure(path, &h)) return false;
    const FileDescriptor fd = openForReading(path);
    if (fd.get() < 0) return false;
    const auto rl = static_cast<std::size_t>(h.recordLength);
    std::uint32_t count = h.recordCount;
    if (table.isOpen()) count = static_cast<std::uint32_t>(table.recordCount());
    // Whole records in blocks of about 4 MB.
    const std::size_t perBlock = std::max<std::size_t>(1, (4u << 20) / rl);
    std::vector<char> block(perBlock * rl);
    for (std::uint32_t n = 0; n < count;) {
        const std::size_t take = std::min<std::size_t>(perBlock, count - n);
        const off_t offset =
            static_cast<off_t>(h.headerLength) + static_cast<off_t>(n) * static_cast<off_t>(rl);
        // A file shorter than its count: let the pack sort it out.
        if (!readAt(fd.get(), block.data(), take * rl, offset)) return true;
        for (std::size_t i = 0; i < take; ++i) {
            if (block[i * rl] == '*') return true;
        }
        n += static_cast<std::uint32_t>(take);
    }
    return false;
}

namespace {

template <class Work>
bool withExclusiveTable(xbase::DbfTable& table, Work work) {
    data::ControlsFrozen frozen(table);
    const bool wasOpen = table.isOpen();
    const bool wasExclusive = table.exclusive();
    const bool keepOpen = wasOpen && wasExclusive;
    const auto restore = [&] {
        if (keepOpen) return;
        if (table.isOpen()) table.close();
        table.setExclusive(wasExclusive);
        if (wasOpen) table.open();
    };
    if (!keepOpen) {
        if (wasOpen) table.close();
        table.setExclusive(true);
        try {
            table.open();
        } catch (...) {
            try {
                restore();
            } catch (const std::exception&) {
                // The failed exclusive open is what gets reported.
            }
            throw;
        }
    }
    try {
        work();
    } catch (...) {
        try {
            restore();
        } catch (const std::exception&) {
        }
        throw;
    }
    restore();
    return true;
}

}  // namespace

bool PackTable(xbase::DbfTable& table, bool doPack) {
    return withExclusiveTable(table, [&] {
        if (!doPack) return;
        if (HasDeletedRecords(table)) {
            table.pack();  // rewrites the table and rebuilds its tags
        } else {
            table.reindex();  // nothing to remove: the tags alone are rebuilt
        }
    });
}

bool ZapTable(xbase::DbfTable& table) {
    return withExclusiveTable(table, [&] { table.zap(); });
}

}  // namespace lv::core
