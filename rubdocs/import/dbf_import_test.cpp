#include "rubdocs/import/dbf_import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <set>

#include "core/storage/table_maintenance.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "platform/xbase/xbase_test_util.h"
#include "rubdocs/testing/rubdocs_test_util.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;
using data::Value;

const std::string kImportPython = "/usr/bin/python3";

bool importPeerPresent() {
    std::string out;
    return xbase::test::runProgram({kImportPython, "-c", "import dbf"}, out) == 0;
}

// A workspace whose DOK holds two documents (with its five tags), and another program's table
// of payment orders in a folder of its own.
struct ImportFixture {
    explicit ImportFixture(int sourceRows, bool memo = false) {
        seams.dialog = [this](xbase::DbfTable& destination, ImportRequest& r) {
            ++dialogs;
            if (!answer) return false;
            r = *answer;
            r.mappings = MappingLines(
                MappingRowsFor(TableFieldNames(r.sourceFile), TableFieldNames(destination.path())));
            return true;
        };
        seams.openCheckedList = [this] { ++listsOpened; };
        core::CreateIndexTags(w.dm.DDok, true);
        for (int npp : {501, 502}) {
            testing::DocWorkspace::appendRow(w.dm.DDok, [&](data::Dataset& d) {
                d.setInteger("NPP", npp);
                d.setText("POL1", "Старый получатель");
                d.setText("SOOB1", "2");
            });
        }
        w.dm.DDok.close();
        fs::create_directories(srcDir);
        // The peer writes each plain table once; later fixtures take a copy of its bytes.
        static std::map<int, std::string> written;
        if (!memo && written.count(sourceRows) != 0) {
            xbase::test::writeBytes(source.string(), written[sourceRows]);
            return;
        }
        std::vector<std::string> args{
            kImportPython,
            std::string(lv::test::sourceDir()) + "/rubdocs/import/testdata/dbf_import_source.py",
            source.string(), std::to_string(sourceRows)};
        if (memo) args.push_back("--memo");
        std::string out;
        EXPECT_EQ(xbase::test::runProgram(args, out), 0) << out;
        if (!memo) written[sourceRows] = xbase::test::readBytes(source.string());
    }

    ImportResult run(int recCount) {
        answer = ImportRequest{source.string(), recCount, 0, {}};
        return ImportDocuments(w.ws.layout, w.dm.DDok, w.prompt, seams);
    }
    ImportResult cancel() {
        answer.reset();
        return ImportDocuments(w.ws.layout, w.dm.DDok, w.prompt, seams);
    }

    // NPP of every row of a table, natural order.
    static std::vector<std::int64_t> numbers(const fs::path& table) {
        xbase::DbfTable t(table.string());
        t.setReadOnly(true);
        t.open();
        std::vector<std::int64_t> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.integer("NPP"));
        t.close();
        return out;
    }
    fs::path dokFile() const { return w.basesDir() / "DOK.DBF"; }
    std::map<std::string, std::string> files() const {
        auto all = core::testing::fileContents(w.ws.layout.dataRoot);
        auto src = core::testing::fileContents(srcDir);
        all.insert(src.begin(), src.end());
        return all;
    }

    testing::DocWorkspace w;
    fs::path srcDir = w.ws.tmp / "other";
    fs::path source = srcDir / "PLAT.DBF";
    DbfImportSeams seams;
    std::optional<ImportRequest> answer;
    int dialogs = 0;
    int listsOpened = 0;
};

std::vector<std::int64_t> nppRange(int from, int to) {
    std::vector<std::int64_t> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// The first records or all of them arrive as unsigned imported documents, leave the source, and
// a source left empty is deleted.
TEST(DbfImport, RecordsMoveFromTheSourceIntoDokUnsigned) {
    if (!importPeerPresent()) GTEST_SKIP() << "python3-dbf missing";
    struct Case {
        int sourceRows;
        int recCount;
        int imported;
    };
    for (const Case c : {Case{10, 3, 3}, Case{4, 10, 4}, Case{5, 0, 5}}) {
        SCOPED_TRACE(std::to_string(c.recCount) + " of " + std::to_string(c.sourceRows));
        ImportFixture f(c.sourceRows);
        EXPECT_EQ(f.run(c.recCount), ImportResult::Imported);
        std::vector<std::int64_t> expected{501, 502};
        for (std::int64_t n : nppRange(1, c.imported)) expected.push_back(n);
        EXPECT_EQ(ImportFixture::numbers(f.dokFile()), expected);
        if (c.imported < c.sourceRows) {
            EXPECT_EQ(ImportFixture::numbers(f.source), nppRange(c.imported + 1, c.sourceRows));
        } else {
            EXPECT_FALSE(fs::exists(f.source));
        }
        ASSERT_FALSE(f.w.prompt.messages().empty());
        EXPECT_EQ(f.w.prompt.messages().back().caption, kLoadedCaption);
        EXPECT_EQ(f.w.prompt.messages().back().text, loadedText(c.imported));
        EXPECT_EQ(f.listsOpened, 1);
        EXPECT_FALSE(fs::exists(f.w.ws.layout.docDir / kPendingClearName));
        EXPECT_FALSE(fs::exists(f.w.ws.layout.docDir / kWorkCopyName));
        EXPECT_EQ(core::testing::indexProblems(f.dokFile()), "");

        xbase::DbfTable dok(f.dokFile().string());
        dok.open();
        dok.first();
        dok.moveBy(2);
        EXPECT_EQ(dok.text("POL1"), "Получатель 1");
        EXPECT_EQ(dok.money("SUMDOK"), Money::fromKopecks(10050));
        EXPECT_EQ(dok.date("DATFOR"), *Date::fromYmd(2024, 3, 2));
        EXPECT_EQ(dok.text("SOOB1"), "0");
        for (const char* own : {"KLUCH2", "IDKLUCH2", "POMETKA"}) {
            EXPECT_TRUE(dok.isNull(own)) << own;
        }
        dok.close();
    }
}

// The source table, rewritten without the records taken, still reads in another program.
TEST(DbfImport, TheClearedSourceReadsInAnotherProgramAndDokTagsFindTheNewRows) {
    if (!importPeerPresent()) GTEST_SKIP() << "python3-dbf missing";
    ImportFixture f(10);
    ASSERT_EQ(f.run(3), ImportResult::Imported);
    std::string out;
    ASSERT_EQ(xbase::test::runProgram({kImportPython, "-c",
                                       "import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                                       "print(' '.join(str(r.npp) for r in t))",
                                       f.source.string()},
                                      out),
              0)
        << out;
    EXPECT_EQ(out, "4 5 6 7 8 9 10\n");

    xbase::DbfTable dok(f.dokFile().string());
    dok.open();
    struct Seek {
        const char* tag;
        Value key;
    };
    for (const Seek& s :
         {Seek{"NPP", Value::integer(2)}, Seek{"DATFOR", Value::date(*Date::fromYmd(2024, 3, 3))},
          Seek{"SUMDOK", Value::money(Money::fromKopecks(20050))},
          Seek{"POL1", Value::text("Получатель 2")}}) {
        SCOPED_TRACE(s.tag);
        dok.setIndexName(s.tag);
        ASSERT_TRUE(dok.seek(s.key));
        EXPECT_EQ(dok.integer("NPP"), 2);
    }
    // POMETKA: every imported row is unmarked, and the old rows are found after them.
    dok.setIndexName("POMETKA");
    std::set<std::int64_t> unmarked;
    for (dok.first(); !dok.eof(); dok.next()) unmarked.insert(dok.integer("NPP"));
    EXPECT_EQ(unmarked, (std::set<std::int64_t>{1, 2, 3, 501, 502}));
    dok.close();
}

// Cancel, a DOK held by another program and a source with a memo field change nothing in DOK or
// the source; Cancel still leaves the working copy for the next import to replace.
TEST(DbfImport, CancelHeldDokAndMemoSourceChangeNothing) {
    if (!importPeerPresent()) GTEST_SKIP() << "python3-dbf missing";
    {
        ImportFixture f(4);
        const auto before = f.files();
        EXPECT_EQ(f.cancel(), ImportResult::Cancelled);
        auto after = f.files();
        after.erase("Doc/tmpdok.dbf");
        after.erase("Doc/tmpdok.cdx");
        EXPECT_EQ(after, before);
        EXPECT_EQ(f.listsOpened, 0);
    }
    {
        ImportFixture f(4);
        xbase::DbfTable controller(f.dokFile().string());
        controller.open();  // the controller's program has DOK open
        const auto before = f.files();
        EXPECT_EQ(f.run(0), ImportResult::Refused);
        EXPECT_EQ(f.files(), before);
        EXPECT_EQ(f.dialogs, 0);
        ASSERT_EQ(f.w.prompt.messages().size(), 1u);
        EXPECT_EQ(f.w.prompt.messages()[0].text, kDokBusyText);
    }
    {
        ImportFixture f(4, true);
        const auto before = f.files();
        EXPECT_EQ(f.run(0), ImportResult::CopyFailed);
        auto after = f.files();
        after.erase("Doc/tmpdok.dbf");
        after.erase("Doc/tmpdok.cdx");
        EXPECT_EQ(after, before);
        ASSERT_EQ(f.w.prompt.messages().size(), 1u);
        EXPECT_EQ(
            f.w.prompt.messages()[0].text,
            std::string(kCopyFailedText) + "\nПоле PRIM типа M таблицы PLAT.DBF не поддерживается");
    }
}

// A disk that stops working at any point of the import (what a crash leaves), followed by the
// next import: every record of the source is then in DOK or in the source, exactly once.
TEST(DbfImport, EveryRecordEndsUpOnceWhereverTheDiskStops) {
    if (!importPeerPresent()) GTEST_SKIP() << "python3-dbf missing";
    using K = test::FaultyFileOps::Kind;
    test::FaultyFileOps ops;
    int points[4] = {};
    {
        ImportFixture f(6);
        FileOpsOverride use(ops);
        ops.count();
        ASSERT_EQ(f.run(2), ImportResult::Imported);
        for (K k : {K::Open, K::Write, K::Sync, K::Rename}) {
            points[static_cast<int>(k)] = ops.calls(k);
        }
    }
    for (K k : {K::Open, K::Write, K::Sync, K::Rename}) {
        for (int n = 1; n <= points[static_cast<int>(k)]; ++n) {
            SCOPED_TRACE(std::to_string(static_cast<int>(k)) + "/" + std::to_string(n));
            ImportFixture f(6);
            {
                FileOpsOverride use(ops);
                ops.arm({k, n, test::FaultyFileOps::Fault::DiskGone});
                try {
                    f.run(2);
                } catch (const Error&) {
                }
                ops.count();
            }
            f.cancel();  // the next import settles what the first left owing
            std::multiset<std::int64_t> seen;
            for (std::int64_t npp : ImportFixture::numbers(f.dokFile())) {
                if (npp < 500) seen.insert(npp);
            }
            if (fs::exists(f.source)) {
                for (std::int64_t npp : ImportFixture::numbers(f.source)) seen.insert(npp);
            }
            EXPECT_EQ(seen, (std::multiset<std::int64_t>{1, 2, 3, 4, 5, 6}));
            EXPECT_FALSE(fs::exists(f.w.ws.layout.docDir / kPendingClearName));
        }
    }
}

TEST(DbfImport, MappingByNamesWithoutCase) {
    const auto rows = MappingRowsFor({"npp", "Pol1", "SROCHNO"}, {"NPP", "POL1", "SUMDOK"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].destination, "NPP");
    EXPECT_EQ(rows[1].destination, "POL1");
    EXPECT_EQ(rows[2].destination, " ");
    EXPECT_EQ(MappingLines(rows), (std::vector<std::string>{"npp=NPP", "Pol1=POL1"}));
    EXPECT_TRUE(MappingNeedsRefill(false, "", "a.dbf"));
    EXPECT_FALSE(MappingNeedsRefill(true, "/x/a.dbf", "/x/a.dbf"));
    EXPECT_TRUE(MappingNeedsRefill(true, "/x/a.dbf", "/x/b.dbf"));
    EXPECT_TRUE(MappingNeedsRefill(true, "/x/my file.dbf", "/x/my file.dbf"));
    EXPECT_TRUE(MappingNeedsRefill(true, "/x/a-b.dbf", "/x/a-b.dbf"));
}

// A folder that lets its files be written but not itself changed (no new name, no rename, no
// removal), as a folder without write permission for the user: every change of a file under it
// that needs the folder fails with EACCES.
class ReadOnlyFolderOps : public FileOps {
  public:
    explicit ReadOnlyFolderOps(fs::path dir) : dir_(std::move(dir)) {}
    int open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) != 0 && in(path) && !fs::exists(path)) return refuse();
        return FileOps::open(path, flags, mode);
    }
    int rename(const char* from, const char* to) override {
        if (in(from) || in(to)) return refuse();
        return FileOps::rename(from, to);
    }
    int unlink(const char* path) override {
        if (in(path)) return refuse();
        return FileOps::unlink(path);
    }

  private:
    bool in(const char* path) const { return fs::path(path).parent_path() == dir_; }
    static int refuse() {
        errno = EACCES;
        return -1;
    }
    fs::path dir_;
};

// A writable source in a folder the user may not change: refused before anything changes, and
// the next import, from a folder that allows it, goes through.
TEST(DbfImport, ASourceInAFolderThatCannotBeChangedIsRefusedBeforeAnythingChanges) {
    if (!importPeerPresent()) GTEST_SKIP() << "python3-dbf missing";
    ImportFixture f(4);
    const auto before = f.files();
    {
        ReadOnlyFolderOps ops(f.srcDir);
        const FileOpsOverride use(ops);
        EXPECT_EQ(f.run(2), ImportResult::Refused);
        EXPECT_EQ(f.run(0), ImportResult::Refused);
    }
    auto after = f.files();
    after.erase("Doc/tmpdok.dbf");
    after.erase("Doc/tmpdok.cdx");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(f.w.ws.layout.docDir / kPendingClearName));
    ASSERT_EQ(f.w.prompt.messages().size(), 2u);
    EXPECT_EQ(f.w.prompt.messages()[0].text,
              sourceNotClearableText(f.source.string(), "доступ запрещён"));
    EXPECT_EQ(f.listsOpened, 0);

    EXPECT_EQ(f.run(2), ImportResult::Imported);
    EXPECT_EQ(ImportFixture::numbers(f.source), (std::vector<std::int64_t>{3, 4}));
}

// A clearing owed that still fails does not block every later import: the user is asked, and
// giving it up lets the next import through; keeping it refuses as before.
TEST(DbfImport, AClearingThatKeepsFailingCanBeGivenUp) {
    if (!importPeerPresent()) GTEST_SKIP() << "python3-dbf missing";
    ImportFixture f(4);
    ASSERT_EQ(f.run(2), ImportResult::Imported);
    // What an import that died after DOK took the records leaves: the clearing owed.
    {
        xbase::DbfTable source(f.source.string());
        source.setExclusive(true);
        source.open();
        const std::uint64_t digest = FirstRecordsDigest(source, 1);
        source.close();
        writeFileAtomic(f.w.ws.layout.docDir / kPendingClearName,
                        f.source.string() + "\n1\n" + std::to_string(digest) + "\n");
    }
    const auto owed = f.files();
    ReadOnlyFolderOps ops(f.srcDir);
    {
        const FileOpsOverride use(ops);
        f.w.prompt.answer(PromptButton::No, kForgetClearQuestion);
        EXPECT_EQ(f.cancel(), ImportResult::Refused);
    }
    EXPECT_EQ(f.files(), owed);
    {
        const FileOpsOverride use(ops);
        f.w.prompt.answer(PromptButton::Yes, kForgetClearQuestion);
        EXPECT_EQ(f.cancel(), ImportResult::Cancelled);
    }
    EXPECT_FALSE(fs::exists(f.w.ws.layout.docDir / kPendingClearName));
    EXPECT_EQ(ImportFixture::numbers(f.source), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(f.w.prompt.problems(), "");
}

// A real limit on the size of the files the process writes, reached by the working copy in the
// middle of a large import: nothing changes in DOK or the source, the reason is said, and the
// import run again without the limit brings in every record.
TEST(DbfImport, AFileSizeLimitInTheMiddleChangesNothingAndTheNextImportTakesAll) {
    if (!importPeerPresent()) GTEST_SKIP() << "python3-dbf missing";
    ImportFixture f(2500);
    const auto before = f.files();
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limited = old;
    limited.rlim_cur = static_cast<rlim_t>(fs::file_size(f.dokFile()) + 1024 * 1024);
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < limited.rlim_cur) GTEST_SKIP();
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ImportResult first = ImportResult::Imported;
    try {
        first = f.run(0);
    } catch (...) {
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, previous);
        throw;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(first, ImportResult::CopyFailed);
    ASSERT_EQ(f.w.prompt.messages().size(), 1u);
    EXPECT_NE(f.w.prompt.messages()[0].text.find("файл достиг предельного размера"),
              std::string::npos)
        << f.w.prompt.messages()[0].text;
    auto after = f.files();
    after.erase("Doc/tmpdok.dbf");
    after.erase("Doc/tmpdok.cdx");
    EXPECT_EQ(after, before);

    EXPECT_EQ(f.run(0), ImportResult::Imported);
    std::vector<std::int64_t> expected{501, 502};
    for (std::int64_t n : nppRange(1, 2500)) expected.push_back(n);
    EXPECT_EQ(ImportFixture::numbers(f.dokFile()), expected);
    EXPECT_EQ(core::testing::indexProblems(f.dokFile()), "");
    EXPECT_FALSE(fs::exists(f.source));
}

}  // namespace
}  // namespace lv::rubdocs
