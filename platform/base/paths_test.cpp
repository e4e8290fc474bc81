#include "platform/base/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

TEST(PathsTest, FindsExistingFilesRegardlessOfCase) {
    TempDir dir;
    fs::create_directory(dir / "Bases");
    writeFileAtomic(dir / "Bases" / "SprMain.dbf", "x");
    writeFileAtomic(dir / "Dok.dbf", "x");
    writeFileAtomic(dir / "ДОКУМЕНТ.txt", "x");
    writeFileAtomic(dir / "both.TXT", "x");
    writeFileAtomic(dir / "BOTH.txt", "x");

    EXPECT_EQ(findExisting(dir.path(), "DOK.DBF"), dir / "Dok.dbf");
    EXPECT_EQ(findExisting(dir.path(), "dok.dbf"), dir / "Dok.dbf");
    EXPECT_EQ(findExisting(dir.path(), "bases/SPRMAIN.DBF"), dir / "Bases" / "SprMain.dbf");
    EXPECT_EQ(findExisting(dir.path(), "BASES"), dir / "Bases");
    EXPECT_EQ(findExisting(dir.path(), "документ.TXT"), dir / "ДОКУМЕНТ.txt");
    EXPECT_EQ(findExisting(dir.path(), "both.TXT"), dir / "both.TXT");  // exact match wins
    EXPECT_EQ(findExisting(dir.path(), "Both.txt"), dir / "BOTH.txt");  // first in byte order
    EXPECT_FALSE(findExisting(dir.path(), "missing.dbf"));
    EXPECT_FALSE(findExisting(dir.path(), "dok.dbf/x"));
    EXPECT_FALSE(findExisting(dir / "nowhere", "dok.dbf"));

    EXPECT_EQ(resolvePath(dir.path(), "DOK.DBF"), dir / "Dok.dbf");
    EXPECT_EQ(resolvePath(dir.path(), "BASES/New.dbf"), dir / "Bases" / "New.dbf");
    EXPECT_EQ(resolvePath(dir.path(), "Arhiv/ADOK.DBF"), dir / "Arhiv" / "ADOK.DBF");
}

TEST(PathsTest, DosMasks) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.k??", "ABCD0101.K01", true},
        {"*.K??", "abcd0101.k1", false},
        {"#*", "#DOK.DBF", true},
        {"#*", "DOK.DBF", false},
        {"*.*", "README", true},
        {"*.*", "a.b.c", true},
        {"*", "", true},
        {"*.dbf", "Dok.DBF", true},
        {"*.dbf", "Dok.dbf.bak", false},
        {"*.dbf", ".dbf", true},
        {"????????.z#z", "05032026.z#z", true},
        {"????????.z#z", "0503202.z#z", false},
        {"док*.DBF", "ДОКУМЕНТЫ.dbf", true},  // Cyrillic case folding
        {"?ок.txt", "Док.txt", true},         // '?' is one character, not one byte
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "acb", false},
        {"a*bc*bc", "abcbc", true},
        {"a*a*a", "aa", false},
        {"readme.*", "README", true},
        {"*.", "README", true},
        {"*.", "README.txt", false},
        {"abc", "ABCD", false},
        // Bytes that are not valid UTF-8 (here an encoded surrogate) stand for themselves, one
        // character each.
        {"???", "\xED\xA0\x80", true},
        {"?", "\xED\xA0\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchMask(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
    }
}

TEST(PathsTest, MaskMatchingHasNoBacktrackingBlowUp) {
    const std::string name(5000, 'a');
    const std::string mask = std::string(60, '*').replace(1, 0, "a*a*a*a*a*a*a*a*a*a*a*a*") + "b";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(matchMask(mask, name));
    // Generous bound: exponential backtracking would take forever, not seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(PathsTest, ListsMatchingRegularFilesSorted) {
    TempDir dir;
    for (const char* n : {"b.K02", "a.k01", "c.txt", "D.K03"}) writeFileAtomic(dir / n, "x");
    fs::create_directory(dir / "sub.k99");
    const auto found = listMatching(dir.path(), "*.k??");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], dir / "D.K03");
    EXPECT_EQ(found[1], dir / "a.k01");
    EXPECT_EQ(found[2], dir / "b.K02");
    EXPECT_TRUE(listMatching(dir / "missing", "*.*").empty());
}

TEST(PathsTest, BaseNameOnlyRejectsEscapes) {
    EXPECT_EQ(baseNameOnly("doc.xml"), "doc.xml");
    EXPECT_EQ(baseNameOnly("../../etc/passwd"), "passwd");
    EXPECT_EQ(baseNameOnly("C:\\Bank\\In\\file.k01"), "file.k01");
    EXPECT_EQ(baseNameOnly("/abs/name"), "name");
    for (std::string_view bad :
         {std::string_view(""), std::string_view("."), std::string_view(".."),
          std::string_view("dir/"), std::string_view("a\\.."), std::string_view("x\0y", 3)}) {
        EXPECT_FALSE(baseNameOnly(bad)) << bad;
    }
}

TEST(PathsTest, ComponentsDropEmptyAndCurrent) {
    using Fragments = std::vector<std::string_view>;
    EXPECT_EQ(pathComponents("Bases/SprMain.dbf"), (Fragments{"Bases", "SprMain.dbf"}));
    EXPECT_EQ(pathComponents("/a//./b/"), (Fragments{"a", "b"}));
    EXPECT_EQ(pathComponents("a/../b"),
              (Fragments{"a", "..", "b"}));  // ".." is the caller's to judge
    EXPECT_EQ(pathComponents(""), Fragments{});
    EXPECT_EQ(pathComponents("./"), Fragments{});
}

TEST(PathsTest, ProgramDirHoldsTheTestProgram) {
    const fs::path dir = programDir();
    EXPECT_TRUE(dir.is_absolute());
    bool found = false;
    for (const auto& e : fs::directory_iterator(dir)) {
        found = found || fs::equivalent(e.path(), "/proc/self/exe");
    }
    EXPECT_TRUE(found);
}

// Sets an environment variable (nullptr: unsets it) for the scope, then puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PathsTest, UserDataHomeFollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;  // nullptr: the password database's home + .local/share
    };
    const Case cases[] = {
        {"/srv/data", "/home/ivan", "/srv/data"},
        {nullptr, "/home/ivan", "/home/ivan/.local/share"},
        {"", "/home/ivan", "/home/ivan/.local/share"},
        {"relative/data", "/home/ivan", "/home/ivan/.local/share"},  // not absolute: ignored
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        const fs::path got = userDataHome();
        if (c.expected != nullptr) {
            EXPECT_EQ(got, fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
        } else {
            EXPECT_TRUE(got.is_absolute()) << got;
            EXPECT_EQ(got.filename(), "share");
        }
    }
}

}  // namespace
}  // namespace lv
