#include "platform/base/picked_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

// Refuses the open of one path as a file the user may not read does (the tests run as root,
// who reads every file whatever its permission bits).
class UnreadableOps : public FileOps {
  public:
    explicit UnreadableOps(fs::path path) : path_(std::move(path)) {}
    int open(const char* path, int flags, mode_t mode) override {
        if (path == path_.string()) {
            errno = EACCES;
            return -1;
        }
        return FileOps::open(path, flags, mode);
    }

  private:
    fs::path path_;
};

constexpr std::uint64_t kLimit = 1 << 20;

// Each kind of file a user may pick: what the gate says, at once (a pipe or a device that
// blocked or never ended would hang the test, which the time bound catches).
TEST(PickedFileTest, EveryFileThatIsNotARegularOneOfItsSizeIsRefusedAtOnce) {
    TempDir dir;
    const fs::path pipe = dir / "pipe.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path zero = dir / "zero.doc";
    fs::create_symlink("/dev/zero", zero);
    const fs::path folder = dir / "folder.rtf";
    fs::create_directory(folder);
    const fs::path sparse = dir / "sparse.xls";
    {
        const FileDescriptor fd(::open(sparse.c_str(), O_CREAT | O_WRONLY, 0600));
        ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(kLimit + 1)), 0);
    }
    const fs::path unreadable = dir / "secret.txt";
    writeFileAtomic(unreadable, "x");
    const fs::path badName = dir / std::string("\xcf\xf0\xe8\xec\xe5\xf0.txt");  // 1251 bytes
    writeFileAtomic(badName, "x");
    const fs::path missing = dir / "missing.txt";

    struct Case {
        const char* what;
        fs::path path;
        bool nameIsText;
        std::string expected;  // a part of the message
    };
    const Case cases[] = {
        {"a named pipe", pipe, false, pickedFileNotRegularText(pipe)},
        {"a link to a device", zero, false, pickedFileNotRegularText(zero)},
        {"a folder", folder, false, pickedFileNotRegularText(folder)},
        {"a sparse file over the limit", sparse, false, "слишком велик для документа: 1,0 МБ"},
        {"an unreadable file", unreadable, false, "Permission denied"},
        {"a name that is not UTF-8, where it is kept", badName, true,
         pickedFileNameNotTextText(badName)},
        {"a missing file", missing, false, "Не удалось открыть файл " + missing.string()},
    };
    UnreadableOps ops(unreadable);
    FileOpsOverride use(ops);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PickedFileRules rules{kLimit, "документа", c.nameIsText};
        const auto start = std::chrono::steady_clock::now();
        for (const std::function<void()>& run :
             {std::function<void()>([&] { readPickedFile(c.path, rules); }),
              std::function<void()>([&] { checkPickedFile(c.path, rules); })}) {
            try {
                run();
                ADD_FAILURE() << "taken";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // The name shown in place of bytes that are no text.
    EXPECT_NE(pickedFileNameNotTextText(badName).find("??????.txt"), std::string::npos);
}

TEST(PickedFileTest, ARegularFileUpToTheLimitIsReadWhole) {
    TempDir dir;
    const fs::path file = dir / "Контракт.DOC";
    const std::string bytes(kLimit, '\x1a');
    writeFileAtomic(file, bytes);
    const PickedFileRules rules{kLimit, "документа", true};
    EXPECT_EQ(checkPickedFile(file, rules), kLimit);
    EXPECT_EQ(readPickedFile(file, rules), bytes);
    // A name that is no text is taken where the name is not kept.
    const fs::path badName = dir / std::string("\xcf.txt");
    writeFileAtomic(badName, "");
    EXPECT_EQ(readPickedFile(badName, {kLimit, "файла обмена", false}), "");
    // One byte over: refused before it is read.
    writeFileAtomic(file, bytes + 'x');
    EXPECT_THROW(readPickedFile(file, rules), Error);
}

}  // namespace
}  // namespace lv
