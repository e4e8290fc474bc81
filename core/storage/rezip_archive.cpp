/*
 * Copies each file entry of one zip into another through a temporary folder, then optionally
 * deletes the source. The checks (source found, target not the source itself, every entry name
 * safe) all run before the target is opened, so a refusal leaves both archives as they were.
 */
#include "core/storage/rezip_archive.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/zip/zip_archive.h"
#include "platform/zip/zip_entry_name.h"

namespace lv::core {

namespace fs = std::filesystem;

namespace {

// A bare file name has no parent path, so its folder is taken as the current one.
fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

}  // namespace

int RezipArchive(const fs::path& targetZip, const fs::path& sourceZip, bool deleteSource,
                 ZipTextEncoding encoding) {
    const auto source = findExisting(folderOf(sourceZip), sourceZip.filename().string());
    if (!source) return -1;
    const fs::path target = resolvePath(folderOf(targetZip), targetZip.filename().string());
    std::error_code ec;
    // With an error code, equivalent returns false when the target does not exist yet, so a new
    // target passes.
    if (fs::equivalent(*source, target, ec)) {
        throw Error("Архив " + source->string() + " нельзя перенести в самого себя");
    }

    ZipArchive from(*source, ZipArchive::Mode::Read, encoding);
    const std::vector<ZipEntry> entries = from.entries();
    for (const ZipEntry& e : entries) {
        if (!isSafeEntryName(e.name)) {
            throw Error("Архив " + source->string() + " не перенесён: недопустимое имя файла \"" +
                        e.name + "\"");
        }
    }

    TempDir temp;
    ZipArchive to(target, ZipArchive::Mode::Update, encoding);
    for (const ZipEntry& e : entries) {
        if (e.isFolder()) continue;
        // The extracted copy must stay until commit(), which reads it.
        const fs::path copy = temp / std::to_string(e.index);
        from.extract(e.index, copy);
        ZipAddOptions options;
        if (!trim(e.comment, Blanks::Whitespace).empty()) options.comment = e.comment;
        // Zip entry dates cannot go before 1980, so older or null dates are not passed on.
        if (!e.date.isNull() && e.date.date().year() >= 1980) options.date = e.date;
        to.addFile(copy, e.name, options);
    }
    to.commit();
    from.discard();
    // remove returns false with no error when the file is already gone; only a real error throws.
    if (deleteSource && !fs::remove(*source, ec) && ec) {
        throw Error("Архив " + source->string() + " перенесён, но не удалён: " + ec.message());
    }
    return 0;
}

}  // namespace lv::core
