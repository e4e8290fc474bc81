/*
 * Tests the letter files: number wrapping and names, the listing mask, the free-number search, the
 * encoding round trip, exclusive creation, and the four states. The Busy state is checked against
 * a forked child that holds a write lock. The child and the test talk through two pipes.
 */
#include "rubdocs/letters/letter_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv::rubdocs {
namespace {

namespace fs = std::filesystem;

TEST(LetterFiles, CounterRunsFrom0001To9999AndStartsAgain) {
    const struct {
        int count;
        int next;
    } cases[] = {{0, 1}, {7, 8}, {9998, 9999}, {9999, 1}, {-5, 1}, {12000, 1}, {-1, 1}};
    for (const auto& c : cases) EXPECT_EQ(nextLetterNumber(c.count), c.next) << c.count;
    EXPECT_EQ(letterFileName("0042", 7), "00420007.m07");
    EXPECT_EQ(letterFileName("0042", 9999), "00429999.m07");
    EXPECT_EQ(letterMask("0042"), "0042????.m07");
}

// The one list both the editor and the session take: the mailbox's four-character numbers, any
// letter case, regular files only.
TEST(LetterFiles, ListsTheMailboxsLettersInAnyLetterCase) {
    TempDir doc;
    // Only the first three may be listed. The others are another mailbox, five and three digits,
    // an extra suffix, another extension and a dot-led temporary name. "0042abcd" shows that the
    // four "?" take any characters, not only digits.
    for (const char* name :
         {"00420001.m07", "00420002.M07", "0042abcd.m07", "00430001.m07", "004200001.m07",
          "0042001.m07", "00420003.m07.bak", "00420003.txt", ".00420005.m07.abc123.tmp"}) {
        writeFileAtomic(doc / name, "x");
    }
    // A folder matching the mask must be left out, as only regular files are listed.
    fs::create_directory(doc / "00420004.m07");
    std::vector<std::string> names;
    for (const auto& p : letterFiles(doc.path(), "0042")) names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"00420001.m07", "00420002.M07", "0042abcd.m07"}));
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(letterFiles(doc / "none", "0042").empty());
}

TEST(LetterFiles, AFreeNumberSkipsTheLettersThatExist) {
    TempDir doc;
    writeFileAtomic(doc / "00420001.m07", "a");
    writeFileAtomic(doc / "00420002.M07", "b");
    writeFileAtomic(doc / "00420009.m07", "c");
    // Counter 9999 starts at 1. Numbers 1 and 2 are taken (".M07" counts, case ignored), so 3 is
    // free.
    EXPECT_EQ(freeLetterNumber(doc.path(), "0042", 9999), 3);  // wrapped onto 0001 and 0002
    EXPECT_EQ(freeLetterNumber(doc.path(), "0042", 0), 3);     // a reset counter
    EXPECT_EQ(freeLetterNumber(doc.path(), "0042", 7), 8);
    // 9 exists, so the search moves on to 10.
    EXPECT_EQ(freeLetterNumber(doc.path(), "0042", 8), 10);
    EXPECT_EQ(freeLetterNumber(doc.path(), "0043", 0), 1);  // another mailbox's numbers
    // Every number taken: none is given (an old letter would be replaced otherwise).
    TempDir full;
    // All 9999 files are created with a plain open. FileDescriptor closes each one at the end of
    // its iteration.
    for (int n = 1; n <= kLastLetterNumber; ++n) {
        const FileDescriptor fd(::open((full / letterFileName("0042", n)).c_str(),
                                       O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_GE(fd.get(), 0);
    }
    // Starting at 6, the search visits all 9999 numbers and finds none free.
    EXPECT_EQ(freeLetterNumber(full.path(), "0042", 5), std::nullopt);
}

TEST(LetterFiles, TextIsWindows1251WithCrLfAndAnEmptyTextIsOneBlankLine) {
    // The expected bytes come from the same converter that letterBytes uses.
    const std::string cyr = fromUtf8("Письмо в банк", CodePage::Cp1251);
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"", "\r\n"},
        {"a", "a\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\n", "a\r\n\r\n"},
        {"\n\n", "\r\n\r\n\r\n"},
        {"Письмо в банк\tсчет", cyr + "\t" + fromUtf8("счет", CodePage::Cp1251) + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(letterBytes(c.text), c.bytes);
        // Each case must also read back to its exact text.
        EXPECT_EQ(letterText(c.bytes), c.text);
    }
    // Files written elsewhere: bare LF line ends and a last line without its end.
    EXPECT_EQ(letterText("a\nb\n"), "a\nb");
    // The middle CR LF is split, and the last line has no end.
    EXPECT_EQ(letterText("a\r\nb"), "a\nb");
    EXPECT_EQ(letterText(""), "");
}

TEST(LetterFiles, ANewLetterIsCreatedExclusively) {
    TempDir doc;
    // An empty text is written as one blank line.
    EXPECT_TRUE(createLetterFile(doc / "00420001.m07", ""));
    EXPECT_EQ(readFile(doc / "00420001.m07"), "\r\n");
    writeFileAtomic(doc / "00420002.m07", "старое");
    // The name exists, so nothing is written and the old content stays.
    EXPECT_FALSE(createLetterFile(doc / "00420002.m07", "новое"));
    EXPECT_EQ(readFile(doc / "00420002.m07"), "старое");
    // The parent folder is missing, so open fails with ENOENT, not EEXIST, and createLetterFile
    // throws.
    EXPECT_THROW(createLetterFile(doc / "none" / "00420003.m07", "x"), Error);
}

// Another process holds a write lock on the letter until told to let go.
class LockingChild {
  public:
    LockingChild(const fs::path& file, int command) {
        int ready[2], go[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(go), 0);
        pid_ = ::fork();
        // The child closes the pipe ends it does not use. It must close go[1], or its own copy of
        // it would keep the pipe open and its read would never see end of file.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            const int fd = ::open(file.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // The zeroed flock gives l_start 0 and l_len 0, which is the whole file. It also gives
            // l_pid 0, which F_OFD_SETLK requires.
            const bool held = fd >= 0 && ::fcntl(fd, command, &lock) == 0;
            const char c = held ? '1' : '0';
            // _exit skips the atexit handlers and stdio flushing copied from the test process.
            if (::write(ready[1], &c, 1) != 1) ::_exit(2);
            char wait = 0;
            // read returns 0 once the parent closes go_, and the child's exit then releases its
            // lock.
            if (::read(go[0], &wait, 1) < 0) ::_exit(3);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char c = 0;
        // Blocks until the child reports whether it got the lock, so the lock is in place before
        // the constructor returns.
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        held_ = c == '1';
    }
    ~LockingChild() { release(); }
    bool held() const { return held_; }
    // Closing go_ lets the child exit, and waitpid waits until it has, so the lock is gone when
    // release returns. Setting pid_ to -1 makes the destructor's call do nothing.
    void release() {
        if (pid_ <= 0) return;
        ::close(go_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

TEST(LetterFiles, StatesMissingProtectedBusyAndEditable) {
    TempDir doc;
    const fs::path letter = doc / "00420001.m07";
    EXPECT_EQ(letterState(letter), LetterState::Missing);
    writeFileAtomic(letter, "текст");
    EXPECT_EQ(letterState(letter), LetterState::Editable);
    fs::create_directory(doc / "00420002.m07");
    EXPECT_EQ(letterState(doc / "00420002.m07"), LetterState::Protected);
    writeFileAtomic(doc / "00420003.m07", "x");
    ::chmod((doc / "00420003.m07").c_str(), 0444);
    EXPECT_EQ(letterState(doc / "00420003.m07"), LetterState::Protected);

    // A write lock of another process, a classic record lock or an open-file-description lock,
    // makes the letter busy while it is held, and only then.
    for (const int command : {F_SETLK, F_OFD_SETLK}) {
        SCOPED_TRACE(command == F_SETLK ? "F_SETLK" : "F_OFD_SETLK");
        LockingChild child(letter, command);
        ASSERT_TRUE(child.held());
        EXPECT_EQ(letterState(letter), LetterState::Busy);
        child.release();
        // The child has exited, so its lock is gone.
        EXPECT_EQ(letterState(letter), LetterState::Editable);
    }
}

}  // namespace
}  // namespace lv::rubdocs
