#include "platform/xbase/cdx.h"
#include "platform/base/testing/build_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/testing/faulty_file_ops.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/mapped_view.h"

extern char** environ;

namespace lv::xbase {
namespace {

namespace fs = std::filesystem;

class CdxTempDir {
  public:
    CdxTempDir() {
        std::string tmpl = (fs::temp_directory_path() / "lv_cdx_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    ~CdxTempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

std::string readCdxTestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs the independent Python walker on a file; its exit status, what it printed and its
// complaint.
struct Walk {
    int status = -1;
    std::string out;
    std::string err;
};

Walk walkCdx(const CdxTempDir& dir, const std::string& cdx,
             const std::vector<std::string>& binary = {}) {
    const std::string script =
        std::string(lv::test::sourceDir()) + "/platform/xbase/testdata/cdx_walk.py";
    std::vector<std::string> args{"/usr/bin/python3", script, cdx};
    for (const std::string& t : binary) {
        args.push_back("--binary");
        args.push_back(t);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = dir.file("walk.out");
    const std::string errPath = dir.file("walk.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Walk w;
    if (rc != 0) return w;
    int status = 0;
    ::waitpid(pid, &status, 0);
    w.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    w.out = readCdxTestFile(outPath);
    w.err = readCdxTestFile(errPath);
    return w;
}

// FoxPro's sortable form of a number: big-endian IEEE double, sign bit flipped for values >= 0,
// every bit flipped for negative ones.
std::string numKey(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    bits = v >= 0 ? bits ^ (std::uint64_t{1} << 63) : ~bits;
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    return out;
}

std::string pad(std::string s, std::size_t len) {
    s.resize(len, ' ');
    return s;
}

std::string hex(const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

using Entries = std::set<std::pair<std::string, std::uint32_t>>;

// What the file should hold: per tag (ordered as the directory orders names) its entries.
struct Model {
    struct Tag {
        CdxTagInfo info;
        Entries entries;
    };
    std::map<std::string, Tag> tags;  // by name padded with blanks to 10 bytes

    Tag& operator[](const std::string& name) { return tags[pad(name, 10)]; }
    void erase(const std::string& name) { tags.erase(pad(name, 10)); }

    std::string walkText() const {
        std::ostringstream out;
        for (const auto& [key, tag] : tags) {
            out << "TAG " << tag.info.name << ' ' << tag.info.keyLength << ' '
                << tag.info.expression << '\n';
            if (tag.info.descending) out << "DESCENDING\n";
            if (tag.info.unique) out << "UNIQUE\n";
            if (!tag.info.forExpression.empty()) out << "FOR " << tag.info.forExpression << '\n';
            // In the file every tag's keys rise, a descending tag's too.
            for (const auto& [k, recno] : tag.entries) out << hex(k) << ' ' << recno << '\n';
        }
        return out.str();
    }
};

std::vector<CdxKeyEntry> asVector(const Entries& e) {
    std::vector<CdxKeyEntry> out;
    for (const auto& [k, r] : e) out.push_back({k, r});
    return out;
}

// The tags a document table keeps, row by row: rising numbers, runs of equal dates, names, long
// text of `wide` bytes and amounts in descending order.
Model documentTags(int wide) {
    Model m;
    m["NPP"].info = {"NPP", "NPP", KeyType::Numeric, 8};
    m["DAY"].info = {"DAY", "DATFOR", KeyType::Numeric, 8};
    m["NAME"].info = {"NAME", "NAME", KeyType::Character, 20};
    m["WIDE"].info = {"WIDE", "NAZN+NAZN2", KeyType::Character, wide};
    m["DESC"].info = {"DESC", "SUMDOK", KeyType::Numeric, 8};
    m["DESC"].info.descending = true;
    return m;
}

// The change of a row's NAME key to `to`: the row whose number is `recno` (with the key it has).
CdxKeyChange renameRow(Model& m, std::uint32_t recno, const std::string& to) {
    const Entries& names = m["NAME"].entries;
    const auto it =
        std::find_if(names.begin(), names.end(), [&](const auto& e) { return e.second == recno; });
    return {"NAME", it->first, to, recno};
}

void applyChanges(Model& m, const std::vector<CdxKeyChange>& changes) {
    for (const CdxKeyChange& c : changes) {
        Entries& e = m[c.tag].entries;
        if (c.oldKey) e.erase({*c.oldKey, c.recno});
        if (c.newKey) e.insert({*c.newKey, c.recno});
    }
}

void expectEntries(CdxFile& f, const std::string& tag, const Entries& want) {
    const std::vector<CdxKeyEntry> got = f.entries(tag);
    ASSERT_EQ(got.size(), want.size()) << tag;
    auto it = want.begin();
    for (const CdxKeyEntry& e : got) {
        ASSERT_EQ(hex(e.key), hex(it->first)) << tag;
        ASSERT_EQ(e.recno, it->second) << tag;
        ++it;
    }
}

void expectWalk(const CdxTempDir& dir, const std::string& path, const Model& m,
                const std::vector<std::string>& binary) {
    const Walk w = walkCdx(dir, path, binary);
    ASSERT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.out, m.walkText());
}

// Character keys with shared prefixes, trailing blanks, inner blanks, DOS-code-page bytes, an
// all-blank key and keys without any blank.
std::string charKey(std::mt19937& rng, std::size_t len) {
    static const std::vector<std::string> stems{"SMITH",
                                                "SMITHSON",
                                                "SMITHS",
                                                "A B",
                                                "\x88\x82\x80\x8D\x8E\x82",
                                                "\x88\x82\x80\x8D",
                                                "",
                                                "ZETA",
                                                "ZETAZETAZETAZETAZETAZETA",
                                                "M"};
    std::string k = stems[rng() % stems.size()];
    const unsigned tail = rng() % 4;
    if (tail == 1) k += std::to_string(rng() % 1000);
    if (tail == 2) k += ' ' + std::to_string(rng() % 50);
    if (tail == 3) k = std::string(len, static_cast<char>('A' + rng() % 3));
    return pad(k.substr(0, len), len);
}

std::string wideKey(std::mt19937& rng, std::size_t len) {
    std::string k(len, ' ');
    const std::string n = std::to_string(rng() % 100000);
    const std::size_t at = rng() % 3 == 0 ? 0 : rng() % (len - n.size());
    std::fill(k.begin(), k.begin() + static_cast<std::ptrdiff_t>(at), 'W');
    k.replace(at, n.size(), n);
    return k;
}

class CdxFileTest : public ::testing::Test {
  protected:
    CdxTempDir dir;
    std::string path = dir.file("DOK.CDX");
};

// The byte layout of a tiny file, worked out by hand from the published structure.
TEST_F(CdxFileTest, LayoutMatchesPublishedStructure) {
    auto f = CdxFile::create(path);
    f->createTag({"AB", "LEFT(NAME,4)", KeyType::Character, 4}, {{"ABC ", 2}, {"AB  ", 1}});
    const std::string b = readCdxTestFile(path);
    ASSERT_EQ(b.size(), 512u * 6);  // file header (2), directory root, tag header (2), leaf
    const auto u8 = [&](std::size_t at) { return static_cast<unsigned char>(b[at]); };
    const auto le32 = [&](std::size_t at) {
        return u8(at) | (u8(at + 1) << 8) | (u8(at + 2) << 16) | (std::uint32_t{u8(at + 3)} << 24);
    };
    // File header: the directory root right after it, key length 10, compact+compound+structural.
    EXPECT_EQ(le32(0), 1024u);
    EXPECT_EQ(u8(12), 10);
    EXPECT_EQ(u8(14), 0xE0);
    // Directory: a root leaf holding "AB" padded with blanks, pointing at the tag header (1536).
    EXPECT_EQ(u8(1024), 3);
    EXPECT_EQ(u8(1026), 1);
    // Tag header at 1536: root leaf at 2560, key length 4, compact+compound, the expression in
    // the pool with its length counting the closing zero byte.
    EXPECT_EQ(le32(1536), 2560u);
    EXPECT_EQ(u8(1536 + 12), 4);
    EXPECT_EQ(u8(1536 + 14), 0x60);
    EXPECT_EQ(b.substr(1536 + 512, 13), std::string("LEFT(NAME,4)\0", 13));
    EXPECT_EQ(u8(1536 + 510), 13);
    // Leaf: 3-byte entries, 18 record number bits, 3 bits per count.
    const std::size_t leaf = 2560;
    EXPECT_EQ(u8(leaf), 3);
    EXPECT_EQ(u8(leaf + 2), 2);
    EXPECT_EQ(le32(leaf + 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(leaf + 8), 0xFFFFFFFFu);
    EXPECT_EQ(u8(leaf + 12) | (u8(leaf + 13) << 8), 488 - 6 - 3);
    EXPECT_EQ(le32(leaf + 14), 0x3FFFFu);
    EXPECT_EQ(u8(leaf + 18), 7);
    EXPECT_EQ(u8(leaf + 19), 7);
    EXPECT_EQ(u8(leaf + 20), 18);
    EXPECT_EQ(u8(leaf + 21), 3);
    EXPECT_EQ(u8(leaf + 22), 3);
    EXPECT_EQ(u8(leaf + 23), 3);
    // "AB  " record 1: 2 trailing blanks. "ABC " record 2: shares "AB", 1 trailing blank.
    EXPECT_EQ(b.substr(leaf + 24, 6), std::string("\x01\x00\x40\x02\x00\x28", 6));
    EXPECT_EQ(b.substr(leaf + 509, 3), "CAB");
}

// Builds, inserts enough to split leaves and interior nodes, removes enough to empty leaves,
// rebuilds and deletes tags, checking the file with the independent walker after each phase.
TEST_F(CdxFileTest, MixedChangesMatchIndependentWalker) {
    std::mt19937 rng(20240611);
    Model m;
    m["NAMEPL"].info = {"NAMEPL", "SUBSTR(NAMEPL,1,20)", KeyType::Character, 20};
    m["NPP"].info = {"NPP", "NPP", KeyType::Numeric, 8};
    m["WIDE"].info = {"WIDE", "NAZN+NAZN2", KeyType::Character, 120};
    const std::vector<std::string> binary{"NPP"};
    const auto addRandom = [&](const std::string& tag, std::uint32_t recno) {
        Model::Tag& t = m[tag];
        const auto len = static_cast<std::size_t>(t.info.keyLength);
        std::string key = tag == "NPP"    ? numKey(static_cast<double>(rng() % 400) - 100.0)
                          : tag == "WIDE" ? wideKey(rng, len)
                                          : charKey(rng, len);
        t.entries.insert({key, recno});
        return key;
    };
    {
        auto f = CdxFile::create(path);
        for (const std::string tag : {"NAMEPL", "NPP", "WIDE"}) {
            // WIDE starts empty: its root leaf splits, then its interior nodes (three keys each).
            for (std::uint32_t r = 1; r <= (tag == "WIDE" ? 0u : 1200u); ++r) addRandom(tag, r);
            std::vector<CdxKeyEntry> v = asVector(m[tag].entries);
            std::shuffle(v.begin(), v.end(), rng);
            f->createTag(m[tag].info, v);
        }
        expectWalk(dir, path, m, binary);

        for (std::uint32_t r = 2000; r < 3200; ++r) {
            for (const std::string tag : {"NAMEPL", "NPP", "WIDE"}) {
                if (tag == "WIDE" && r % 2 != 0) continue;
                f->insertKey(tag, addRandom(tag, r), r);
            }
        }
        expectWalk(dir, path, m, binary);
        expectEntries(*f, "NAMEPL", m["NAMEPL"].entries);

        // Remove a run of neighbours (whole leaves empty) and a random two thirds of the rest.
        for (const std::string tag : {"NAMEPL", "NPP", "WIDE"}) {
            Entries& e = m[tag].entries;
            auto it = std::next(e.begin(), static_cast<std::ptrdiff_t>(e.size() / 3));
            for (int i = 0; i < 150 && it != e.end(); ++i) {
                ASSERT_TRUE(f->removeKey(tag, it->first, it->second));
                it = e.erase(it);
            }
            for (it = e.begin(); it != e.end();) {
                if (rng() % 3 != 0) {
                    ASSERT_TRUE(f->removeKey(tag, it->first, it->second));
                    it = e.erase(it);
                } else {
                    ++it;
                }
            }
            EXPECT_FALSE(f->removeKey(tag, e.begin()->first, 999999));
        }
        expectWalk(dir, path, m, binary);

        // A rebuild replaces the tag; its old nodes go to the free list and new keys reuse them.
        Entries fresh;
        for (const auto& [k, r] : m["NAMEPL"].entries) fresh.insert({k, r + 10});
        m["NAMEPL"].entries = fresh;
        f->createTag(m["NAMEPL"].info, asVector(fresh));
        expectWalk(dir, path, m, binary);
        const auto sizeAfterRebuild = fs::file_size(path);
        for (std::uint32_t r = 5000; r < 5300; ++r)
            f->insertKey("NAMEPL", addRandom("NAMEPL", r), r);
        expectWalk(dir, path, m, binary);
        EXPECT_EQ(fs::file_size(path), sizeAfterRebuild);

        f->deleteTag("WIDE");
        m.erase("WIDE");
        for (const auto& [k, r] : m["NPP"].entries) ASSERT_TRUE(f->removeKey("NPP", k, r));
        m["NPP"].entries.clear();
        expectWalk(dir, path, m, binary);
        for (std::uint32_t r = 6000; r < 6100; ++r) f->insertKey("NPP", addRandom("NPP", r), r);
        expectWalk(dir, path, m, binary);
    }
    auto f = CdxFile::open(path, false);
    const std::vector<CdxTagInfo> tags = f->tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, "NAMEPL");
    EXPECT_EQ(tags[0].expression, "SUBSTR(NAMEPL,1,20)");
    EXPECT_EQ(tags[0].keyLength, 20);
    EXPECT_EQ(tags[1].name, "NPP");
    EXPECT_EQ(tags[1].keyType, KeyType::Numeric);
    EXPECT_TRUE(f->hasTag("npp"));
    EXPECT_FALSE(f->hasTag("WIDE"));
    expectEntries(*f, "NAMEPL", m["NAMEPL"].entries);
    expectEntries(*f, "NPP", m["NPP"].entries);
}

// Descending, unique and conditional tags: the flags and the FOR expression survive in the
// header, the tree keeps the descending order through splits and removals, seeks and steps
// follow it, and a unique tag is built with the lowest record number of each key.
TEST_F(CdxFileTest, DescendingUniqueAndForTagsKeepTheirFlagsAndOrder) {
    std::mt19937 rng(7);
    Model m;
    CdxTagInfo desc{"DESC", "NPP", KeyType::Numeric, 8};
    desc.descending = true;
    desc.forExpression = "SOOB1='3'";
    CdxTagInfo uniq{"UNIQ", "UPPER(NAME)", KeyType::Character, 12};
    uniq.unique = true;
    uniq.descending = true;
    m["DESC"].info = desc;
    m["UNIQ"].info = uniq;
    auto f = CdxFile::create(path);
    std::vector<CdxKeyEntry> given;
    for (std::uint32_t r = 1; r <= 600; ++r) {
        const std::string k = pad('K' + std::to_string(rng() % 150), 12);
        given.push_back({k, r});
        if (m["UNIQ"].entries.lower_bound({k, 0}) == m["UNIQ"].entries.end() ||
            m["UNIQ"].entries.lower_bound({k, 0})->first != k) {
            m["UNIQ"].entries.insert({k, r});
        }
    }
    std::shuffle(given.begin(), given.end(), rng);
    f->createTag(uniq, given);
    f->createTag(desc, {});
    for (std::uint32_t r = 1; r <= 1500; ++r) {
        const std::string k = numKey(static_cast<double>(rng() % 500) - 100.0);
        f->insertKey("DESC", k, r);
        m["DESC"].entries.insert({k, r});
    }
    for (auto it = m["DESC"].entries.begin(); it != m["DESC"].entries.end();) {
        if (rng() % 3 == 0) {
            ASSERT_TRUE(f->removeKey("DESC", it->first, it->second));
            it = m["DESC"].entries.erase(it);
        } else {
            ++it;
        }
    }
    expectWalk(dir, path, m, {"DESC"});

    auto again = CdxFile::open(path, false);
    const std::vector<CdxTagInfo> tags = again->tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_TRUE(tags[0].descending && !tags[0].unique);
    EXPECT_EQ(tags[0].forExpression, "SOOB1='3'");
    EXPECT_TRUE(tags[1].descending && tags[1].unique);
    EXPECT_EQ(tags[1].forExpression, "");
    EXPECT_FALSE(tags[0].oldCaseRule || tags[1].oldCaseRule);

    // The cursor walks the file from its end: keys falling, and record numbers falling within a
    // key. A seek lands on the first entry of a key in that order, and between keys on the next
    // smaller one.
    const Entries& d = m["DESC"].entries;
    CdxCursor c = again->cursor("DESC");
    c.first();
    EXPECT_EQ(c.key(), d.rbegin()->first);
    EXPECT_EQ(c.recno(), d.rbegin()->second);
    const std::string mid = numKey(150);
    const auto want = std::prev(d.upper_bound({mid, UINT32_MAX}));
    EXPECT_EQ(c.seek(mid), want->first == mid);
    EXPECT_EQ(c.key(), want->first);
    EXPECT_EQ(c.recno(), want->second);
    c.next();
    ASSERT_FALSE(c.eof());
    EXPECT_EQ(c.key(), std::prev(want)->first);
    EXPECT_EQ(c.recno(), std::prev(want)->second);
    c.prior();
    EXPECT_EQ(c.recno(), want->second);
    // Walked whole, both ways, the tag gives the file's entries reversed.
    std::vector<std::uint32_t> forward;
    for (c.first(); !c.eof(); c.next()) forward.push_back(c.recno());
    std::vector<std::uint32_t> backward;
    for (c.last(); !c.bof(); c.prior()) backward.push_back(c.recno());
    std::vector<std::uint32_t> inFile;
    for (const auto& e : d) inFile.push_back(e.second);
    EXPECT_EQ(backward, inFile);
    std::reverse(inFile.begin(), inFile.end());
    EXPECT_EQ(forward, inFile);
    EXPECT_TRUE(c.seekExact(want->first, want->second));
    c.seekFraction(c.fraction());
    EXPECT_EQ(c.recno(), want->second);
    c.first();
    EXPECT_EQ(c.fraction(), 0.0);
    c.seekFraction(0);
    EXPECT_EQ(c.recno(), d.rbegin()->second);
    EXPECT_FALSE(c.seek(numKey(-1000)));
    EXPECT_TRUE(c.eof());
    EXPECT_TRUE(c.seek(numKey(1000)) == false && !c.eof());
    EXPECT_EQ(c.key(), d.rbegin()->first);
    c.last();
    EXPECT_EQ(c.key(), d.begin()->first);
}

// Tags kept row by row as appends keep them: rising numbers, keys repeated in runs (a date, a
// state) with rising record numbers, and keys in random order. Every tag stays in order as the
// independent walker reads it, and the leaves stay at least three quarters full on average
// (rising keys fill them; entries that do not fit go to a neighbour with room before a leaf
// splits).
TEST_F(CdxFileTest, RowByRowInsertsKeepOrderAndFillLeaves) {
    std::mt19937 rng(7);
    Model m;
    m["NPP"].info = {"NPP", "NPP", KeyType::Numeric, 8};
    m["DAY"].info = {"DAY", "DATFOR", KeyType::Numeric, 8};
    m["NAME"].info = {"NAME", "NAME", KeyType::Character, 20};
    auto f = CdxFile::create(path);
    for (const auto& [name, tag] : m.tags) f->createTag(tag.info, {});
    for (std::uint32_t r = 1; r <= 4000; ++r) {
        const std::map<std::string, std::string> keys = {
            {"NPP", numKey(static_cast<double>(r))},
            {"DAY", numKey(static_cast<double>(rng() % 150))},
            {"NAME", pad('N' + std::to_string(rng() % 100000), 20)}};
        for (const auto& [tag, key] : keys) {
            f->insertKey(tag, key, r);
            m[tag].entries.insert({key, r});
        }
    }
    expectWalk(dir, path, m, {"NPP", "DAY"});
    double fill = 0;
    for (const auto& [name, tag] : m.tags) {
        expectEntries(*f, tag.info.name, tag.entries);
        fill += f->leafUse(tag.info.name).fill;
    }
    EXPECT_GE(fill / static_cast<double>(m.tags.size()), 0.75);
    EXPECT_GE(f->leafUse("NPP").fill, 0.95);
}

// Where views of the file are coherent, a writer stores its changes into a shared view of the
// index instead of writing them. Each store must be in the file at once for another handle that
// reads it by pread: the mark while a change lasts, then the nodes and the header that clears
// it. Nodes past the file's end extend it by a write, so that the file on disk holds them all.
TEST_F(CdxFileTest, AChangeStoredThroughTheViewIsInTheFileAtOnce) {
    auto writer = CdxFile::create(path);
    writer->createTag({"K", "K", KeyType::Character, 8}, {});
    auto reader = CdxFile::open(path, false);
    lv::test::FaultyFileOps ops;
    const FileOpsOverride seam(ops);
    ops.count();
    Entries want;
    constexpr std::uint32_t kRows = 3000;
    for (std::uint32_t r = 1; r <= kRows; ++r) {
        const std::string key = pad('K' + std::to_string(r * 7919 % kRows), 8);
        writer->beginChange();
        writer->insertKey("K", key, r);
        want.insert({key, r});
        if (r % 500 == 0) {
            EXPECT_TRUE(reader->changeInterrupted()) << r;
        }
        writer->endChange();
        if (r % 500 == 0 || r == 1) {
            EXPECT_FALSE(reader->changeInterrupted()) << r;
            expectEntries(*reader, "K", want);
        }
    }
    EXPECT_EQ(fs::file_size(path) % 512, 0u);
    const Walk w = walkCdx(dir, path);
    EXPECT_EQ(w.status, 0) << w.err;
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const bool coherent = viewsCoherent(fd);
    ::close(fd);
    // Only the nodes that grow the file are written then (a leaf or so in every hundred rows).
    if (coherent) {
        EXPECT_LT(ops.calls(lv::test::FaultyFileOps::Kind::Write), int{kRows / 10});
    }
}

// A bulk change keeps the leaves it writes decoded and measures them entry by entry, and a leaf
// that overflows is measured from its bytes before: the measures agree with measuring the leaf
// whole, for leaves of every kind of key.
TEST(CdxNode, LeafMeasuresAgreeWithMeasuringTheLeafWhole) {
    std::mt19937 rng(11);
    for (const cdx::KeyFormat f : {cdx::KeyFormat{1, ' '}, cdx::KeyFormat{8, '\0'},
                                   cdx::KeyFormat{20, ' '}, cdx::KeyFormat{120, ' '}}) {
        for (int round = 0; round < 40; ++round) {
            cdx::Node n;
            const auto len = static_cast<std::size_t>(f.length);
            for (int i = 0; i < 60; ++i) {
                std::string key = f.pad == '\0' ? numKey(static_cast<double>(rng() % 90))
                                  : len == 120  ? wideKey(rng, len)
                                                : charKey(rng, len);
                const std::uint32_t recno = rng() % (round % 2 == 0 ? 200u : 5000000u) + 1;
                const std::size_t at = n.count() == 0 ? 0 : rng() % (n.count() + 1);
                const int before = cdx::leafBytes(n.keys, n.recnos, 0, n.count(), f);
                std::uint32_t greatest = 0;
                for (const std::uint32_t r : n.recnos) greatest = std::max(greatest, r);
                const int after = cdx::leafBytesAfterInsert(n, before, greatest, at, key, recno, f);
                std::array<char, cdx::kNodeSize> image{};
                const bool encoded = cdx::encodeNode(n, f, image.data());
                n.insert(at, key, recno, 0);
                ASSERT_EQ(after, cdx::leafBytes(n.keys, n.recnos, 0, n.count(), f))
                    << f.length << " at " << at;
                // Measured from the image of the leaf before, as a leaf that overflows is.
                if (encoded) {
                    const cdx::LeafMeasure whole(n, f);
                    const cdx::LeafMeasure fromImage(n, f, image.data(), at);
                    for (std::size_t k = 0; k <= n.count(); ++k) {
                        ASSERT_EQ(fromImage.bytes(0, k), whole.bytes(0, k)) << k;
                        ASSERT_EQ(fromImage.bytes(k, n.count()), whole.bytes(k, n.count())) << k;
                    }
                }
            }
            const cdx::LeafMeasure measure(n, f);
            for (std::size_t k = 0; k <= n.count(); ++k) {
                ASSERT_EQ(measure.bytes(0, k), cdx::leafBytes(n.keys, n.recnos, 0, k, f)) << k;
                ASSERT_EQ(measure.bytes(k, n.count()),
                          cdx::leafBytes(n.keys, n.recnos, k, n.count(), f))
                    << k;
            }
        }
    }
}

// The same changes made one by one and within one bulk change (nodes kept decoded, changed in
// place and written at its end) leave the same bytes; a read midway sees the bulk's entries,
// and the changes go on from there.
TEST_F(CdxFileTest, ABulkChangeWritesWhatChangesOneByOneWrite) {
    Model m = documentTags(120);
    const std::string bulkPath = dir.file("BULK.CDX");
    auto one = CdxFile::create(path);
    auto bulk = CdxFile::create(bulkPath);
    for (const auto& [name, tag] : m.tags) {
        one->createTag(tag.info, {});
        bulk->createTag(tag.info, {});
    }
    std::mt19937 rng(5);
    bulk->beginBulkChange();
    for (std::uint32_t r = 1; r <= 3000; ++r) {
        std::vector<CdxKeyChange> changes{
            {"NPP", std::nullopt, numKey(static_cast<double>(r)), r},
            {"DAY", std::nullopt, numKey(static_cast<double>(rng() % 150)), r},
            {"NAME", std::nullopt, charKey(rng, 20), r},
            {"DESC", std::nullopt, numKey(static_cast<double>(rng() % 100000)), r}};
        if (r % 3 == 0) changes.push_back({"WIDE", std::nullopt, wideKey(rng, 120), r});
        // Now and then a row changes its keys: entries leave and others come.
        if (r % 7 == 0) {
            const std::uint32_t old = r / 2;
            changes.push_back(renameRow(m, old, charKey(rng, 20)));
            changes.push_back({"NPP", numKey(static_cast<double>(old)), std::nullopt, old});
        }
        applyChanges(m, changes);
        one->changeKeys(changes);
        bulk->changeKeys(changes);
        if (r == 1500) {
            expectEntries(*bulk, "NAME", m["NAME"].entries);
            CdxCursor c = bulk->cursor("NPP");
            c.last();
            EXPECT_EQ(c.recno(), r);
        }
    }
    EXPECT_TRUE(bulk->inBulkChange());
    bulk->endChange();
    one.reset();
    bulk.reset();
    EXPECT_TRUE(readCdxTestFile(path) == readCdxTestFile(bulkPath));
    expectWalk(dir, bulkPath, m, {"NPP", "DAY", "DESC"});
}

// A tag's keys put in as sorted groups, within a bulk change and outside one: leaves full from
// the tag's build take runs of entries (rising numbers at the end, runs of equal dates and
// names, random amounts between the entries), overflow midway through a run and split (into
// as many leaves as a long run needs), and entries already there are left alone; the independent
// walker reads every entry in order.
TEST_F(CdxFileTest, KeysPutInSortedGroupsKeepEveryEntryInOrder) {
    for (const bool bulkChange : {true, false}) {
        SCOPED_TRACE(bulkChange ? "bulk change" : "one change per group");
        Model m = documentTags(60);
        std::mt19937 rng(41);
        const auto rowKeys = [&](std::uint32_t r) {
            return std::vector<std::pair<std::string, std::string>>{
                {"NPP", numKey(static_cast<double>(r))},
                {"DAY", numKey(static_cast<double>(r / 400 + rng() % 3))},
                {"NAME", charKey(rng, 20)},
                {"WIDE", wideKey(rng, 60)},
                {"DESC", numKey(static_cast<double>(rng() % 100000))}};
        };
        for (std::uint32_t r = 1; r <= 2000; ++r) {
            for (const auto& [tag, key] : rowKeys(r)) m[tag].entries.insert({key, r});
        }
        const std::string sortedPath = dir.file(bulkChange ? "SORTED1.CDX" : "SORTED2.CDX");
        auto sorted = CdxFile::create(sortedPath);
        for (const auto& [name, tag] : m.tags) sorted->createTag(tag.info, asVector(tag.entries));
        std::uint32_t next = 2001;
        for (const std::uint32_t group : {1u, 700u, 300u}) {
            std::map<std::string, Entries> added;
            for (std::uint32_t r = next; r < next + group; ++r) {
                for (const auto& [tag, key] : rowKeys(r)) added[tag].insert({key, r});
            }
            next += group;
            // Entries the tag has already: the first and last of NAME and one amid DAY.
            const Entries& names = m["NAME"].entries;
            added["NAME"].insert(*names.begin());
            added["NAME"].insert(*names.rbegin());
            added["DAY"].insert(*std::next(m["DAY"].entries.begin(), 777));
            if (bulkChange) sorted->beginBulkChange();
            for (const auto& [tag, entries] : added) {
                sorted->insertKeys(tag, asVector(entries));
                m[tag].entries.insert(entries.begin(), entries.end());
            }
            if (bulkChange) sorted->endChange();
        }
        // A run far larger than its leaf: 1500 rows with a name the tag has amid its entries go
        // into that one place, over more new leaves than the parent has room for at once.
        const std::string amid = std::next(m["NAME"].entries.begin(), 1000)->first;
        Entries cluster;
        for (std::uint32_t r = next; r < next + 1500; ++r) cluster.insert({amid, r});
        if (bulkChange) sorted->beginBulkChange();
        sorted->insertKeys("NAME", asVector(cluster));
        if (bulkChange) sorted->endChange();
        m["NAME"].entries.insert(cluster.begin(), cluster.end());
        expectEntries(*sorted, "DAY", m["DAY"].entries);
        expectEntries(*sorted, "NAME", m["NAME"].entries);
        sorted.reset();
        expectWalk(dir, sortedPath, m, {"NPP", "DAY", "DESC"});
    }
}

// A leaf taking an entry in place of being encoded anew gets the bytes encodeNode gives the leaf
// with the entry, wherever the entry goes and whatever it shares with its neighbours; it is
// refused, untouched, only when the entry does not fit or needs wider entries (record numbers
// crossing into another byte: 255 to 256 beside 160-byte keys, 65535 to 65536 beside 8-byte
// ones, 2^22 beside one-byte ones).
TEST(CdxNode, ALeafChangedInPlaceIsTheLeafEncodedWhole) {
    std::mt19937 rng(23);
    const auto greatest = [](const cdx::Node& n) {
        std::uint32_t g = 0;
        for (const std::uint32_t r : n.recnos) g = std::max(g, r);
        return g;
    };
    for (const cdx::KeyFormat f : {cdx::KeyFormat{1, ' '}, cdx::KeyFormat{8, '\0'},
                                   cdx::KeyFormat{20, ' '}, cdx::KeyFormat{160, ' '}}) {
        for (const std::uint32_t base : {1u, 200u, 65300u, 4194000u}) {
            for (const bool sorted : {true, false}) {
                cdx::Node n;
                std::array<char, cdx::kNodeSize> image{};
                ASSERT_TRUE(cdx::encodeNode(n, f, image.data()));
                int patched = 0;
                for (std::uint32_t step = 0; step < 600; ++step) {
                    const auto len = static_cast<std::size_t>(f.length);
                    const std::string key = f.pad == '\0' ? numKey(static_cast<double>(rng() % 60))
                                            : len == 160  ? wideKey(rng, len)
                                            : len == 1    ? std::string(1, "AB C"[rng() % 4])
                                                          : charKey(rng, len);
                    const std::uint32_t recno = sorted ? base + step : base + rng() % 600;
                    std::size_t at = n.count() == 0 ? 0 : rng() % (n.count() + 1);
                    if (sorted) {
                        at = 0;
                        while (at < n.count() && n.key(at, f.length) <= key) ++at;
                    }
                    cdx::Node want = n;
                    want.insert(at, key, recno, 0);
                    std::array<char, cdx::kNodeSize> wantImage{};
                    const bool fits = cdx::encodeNode(want, f, wantImage.data());
                    const auto before = image;
                    if (cdx::insertIntoLeafImage(image.data(), n, at, key, recno, f)) {
                        ASSERT_TRUE(fits);
                        ASSERT_TRUE(image == wantImage) << f.length << " step " << step;
                        ++patched;
                    } else {
                        ASSERT_TRUE(image == before);
                        ASSERT_TRUE(!fits || cdx::leafEntryBytes(greatest(want), f.length) !=
                                                 cdx::leafEntryBytes(greatest(n), f.length))
                            << f.length << " step " << step;
                    }
                    if (fits) {
                        n = std::move(want);
                        image = wantImage;
                    } else {
                        n = cdx::Node{};  // a leaf of its own from here
                        ASSERT_TRUE(cdx::encodeNode(n, f, image.data()));
                    }
                }
                EXPECT_GT(patched, 300) << f.length;
            }
        }
    }
}

// Puts a byte into the free room of every leaf with room, as another program may leave there:
// readers ignore it, and a leaf so written is no longer what encoding it gives.
void markFreeBytes(const std::string& path) {
    std::string bytes = readCdxTestFile(path);
    for (std::size_t at = 1024; at + 512 <= bytes.size(); at += 512) {
        const char* node = bytes.data() + at;
        const std::uint32_t attr = cdx::getLe32(node) & 0xFFFF;
        const std::uint32_t count = cdx::getLe32(node + 2) & 0xFFFF;
        const std::uint32_t free = cdx::getLe32(node + 12) & 0xFFFF;
        const auto width = static_cast<std::uint32_t>(static_cast<unsigned char>(node[23]));
        if ((attr == 2 || attr == 3) && count > 0 && free > 0 && width >= 3 && width <= 8 &&
            24 + count * width + free <= 512) {
            bytes[at + 24 + count * width + free / 2] = 'x';
        }
    }
    writeFile(path, bytes);
}

// Rows added one by one outside a bulk change patch the leaf they go into and the parents' keys
// in place: the file gets exactly the bytes that encoding each changed node whole gives, through
// splits, entries given to neighbours, removals, a reopened file whose leaves another program
// wrote (a byte left in their free room), rising and random keys, runs of equal keys, a descending
// tag, 160-byte and one-byte keys and record numbers that widen the leaves' entries.
TEST_F(CdxFileTest, RowsAddedOneByOneWriteWhatEncodingWholeNodesWrites) {
    Model m = documentTags(160);
    m["ONE"].info = {"ONE", "POMETKA", KeyType::Character, 1};
    const std::string wholePath = dir.file("WHOLE.CDX");
    auto patched = CdxFile::create(path);
    auto whole = CdxFile::create(wholePath);
    std::mt19937 rng(31);
    // A tag built in one pass: its leaves, read from the file, are not known as encoded here.
    for (std::uint32_t r = 1; r <= 300; ++r) {
        m["NAME"].entries.insert({charKey(rng, 20), 70000 + r});
    }
    for (const auto& [name, tag] : m.tags) {
        patched->createTag(tag.info, asVector(tag.entries));
        whole->createTag(tag.info, asVector(tag.entries));
    }
    for (std::uint32_t r = 1; r <= 1500; ++r) {
        std::vector<CdxKeyChange> changes{
            {"NPP", std::nullopt, numKey(static_cast<double>(r)), 65000 + r},
            {"DAY", std::nullopt, numKey(static_cast<double>(r / 40 + rng() % 3)), r},
            {"NAME", std::nullopt, charKey(rng, 20), r},
            {"WIDE", std::nullopt, wideKey(rng, 160), r},
            {"DESC", std::nullopt, numKey(static_cast<double>(rng() % 100000)), r},
            {"ONE", std::nullopt, std::string(1, "AB C"[rng() % 4]), r}};
        if (r % 11 == 0) changes.push_back(renameRow(m, r / 2, charKey(rng, 20)));
        applyChanges(m, changes);
        patched->changeKeys(changes);
        {
            const cdx::testing::WholeNodes wholeNodes;
            whole->changeKeys(changes);
        }
        if (r % 10 == 0) {
            ASSERT_TRUE(readCdxTestFile(path) == readCdxTestFile(wholePath)) << "row " << r;
        }
        if (r == 800) {
            patched.reset();
            whole.reset();
            markFreeBytes(path);
            markFreeBytes(wholePath);
            patched = CdxFile::open(path, true);
            whole = CdxFile::open(wholePath, true);
        }
    }
    patched.reset();
    whole.reset();
    EXPECT_TRUE(readCdxTestFile(path) == readCdxTestFile(wholePath));
    // (The independent walker refuses the bytes left in free room.)
    auto f = CdxFile::open(path, false);
    for (const auto& [name, tag] : m.tags) {
        if (!tag.info.descending) expectEntries(*f, tag.info.name, tag.entries);
    }
    EXPECT_EQ(f->entries("DESC").size(), m["DESC"].entries.size());
}

TEST_F(CdxFileTest, NewFileHasNoTags) {
    CdxFile::create(path);
    EXPECT_TRUE(CdxFile::open(path, false)->tags().empty());
    const Walk w = walkCdx(dir, path);
    EXPECT_EQ(w.status, 0) << w.err;
    EXPECT_EQ(w.out, "");
}

TEST_F(CdxFileTest, WalkerRejectsBrokenLinks) {
    auto f = CdxFile::create(path);
    std::vector<CdxKeyEntry> v;
    for (std::uint32_t r = 1; r <= 300; ++r)
        v.push_back({pad(std::to_string(r * 7919 % 1000), 10), r});
    f->createTag({"K", "K", KeyType::Character, 10}, v);
    ASSERT_EQ(walkCdx(dir, path).status, 0);
    std::string b = readCdxTestFile(path);
    b[2560 + 9] ^= 0x02;  // first leaf: right neighbour now another node
    writeFile(path, b);
    const Walk w = walkCdx(dir, path);
    EXPECT_EQ(w.status, 1);
    EXPECT_NE(w.err.find("neighbour"), std::string::npos) << w.err;
}

class CdxCursorTest : public CdxFileTest {
  protected:
    void SetUp() override {
        file = CdxFile::create(path);
        std::vector<CdxKeyEntry> v;
        for (std::uint32_t r = 1; r <= 2000; ++r) {
            std::string k = pad((r % 2 ? "AB" : "AC") + std::to_string(r % 700), 8);
            v.push_back({k, r});
            want.insert({k, r});
        }
        v.push_back({pad("DUP", 8), 30});
        v.push_back({pad("DUP", 8), 3});
        v.push_back({pad("DUP", 8), 9});
        for (std::uint32_t r : {30u, 3u, 9u}) want.insert({pad("DUP", 8), r});
        file->createTag({"K", "K", KeyType::Character, 8}, v);
        file->createTag({"EMPTY", "E", KeyType::Numeric, 8}, {});
    }
    std::unique_ptr<CdxFile> file;
    Entries want;
};

TEST_F(CdxCursorTest, WalksBothWaysInOrder) {
    CdxCursor c = file->cursor("k");
    std::vector<std::pair<std::string, std::uint32_t>> seen;
    for (c.first(); !c.eof(); c.next()) seen.push_back({c.key(), c.recno()});
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), want.begin(), want.end()));
    seen.clear();
    for (c.last(); !c.bof(); c.prior()) seen.push_back({c.key(), c.recno()});
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), want.rbegin(), want.rend()));
    // Off the ends and back.
    c.last();
    c.next();
    EXPECT_TRUE(c.eof());
    EXPECT_FALSE(c.bof());
    c.next();
    EXPECT_TRUE(c.eof());
    c.prior();
    EXPECT_EQ(c.recno(), want.rbegin()->second);
    c.first();
    c.prior();
    EXPECT_TRUE(c.bof());
    EXPECT_FALSE(c.eof());
    c.next();
    EXPECT_EQ(c.recno(), want.begin()->second);
    // A fresh cursor starts from either end.
    CdxCursor fresh = file->cursor("K");
    EXPECT_TRUE(fresh.eof() && fresh.bof());
    fresh.prior();
    EXPECT_EQ(fresh.recno(), want.rbegin()->second);
}

TEST_F(CdxCursorTest, SeeksByPrefixAndExactly) {
    CdxCursor c = file->cursor("K");
    // Duplicates come in record number order.
    EXPECT_TRUE(c.seek("DUP"));
    EXPECT_EQ(c.recno(), 3u);
    c.next();
    EXPECT_EQ(c.recno(), 9u);
    c.next();
    EXPECT_EQ(c.recno(), 30u);
    // A prefix finds the first key that starts with it.
    EXPECT_TRUE(c.seek("AC1"));
    EXPECT_EQ(c.key(), want.lower_bound({"AC1", 0})->first);
    // Between keys: stands on the next greater one.
    EXPECT_FALSE(c.seek("AB99Z"));
    EXPECT_EQ(c.key(), want.lower_bound({"AB99Z", 0})->first);
    EXPECT_FALSE(c.seek("ZZ"));
    EXPECT_TRUE(c.eof());
    EXPECT_TRUE(c.seek(""));
    EXPECT_EQ(c.recno(), want.begin()->second);

    EXPECT_TRUE(c.seekExact(pad("DUP", 8), 9));
    EXPECT_EQ(c.recno(), 9u);
    EXPECT_FALSE(c.seekExact(pad("DUP", 8), 10));
    EXPECT_EQ(c.recno(), 30u);
    const auto& [k, r] = *std::next(want.begin(), 1234);
    EXPECT_TRUE(c.seekExact(k, r));
    c.prior();
    EXPECT_EQ(c.recno(), std::next(want.begin(), 1233)->second);
}

TEST_F(CdxCursorTest, EmptyTag) {
    CdxCursor c = file->cursor("EMPTY");
    c.first();
    EXPECT_TRUE(c.eof() && c.bof());
    c.last();
    EXPECT_TRUE(c.eof() && c.bof());
    c.next();
    EXPECT_TRUE(c.eof() && c.bof());
    EXPECT_FALSE(c.seek(""));
    EXPECT_FALSE(c.seekExact(std::string(8, '\0'), 1));
    EXPECT_TRUE(file->entries("EMPTY").empty());
}

// Another writer (a second handle, as another process would have) changes the tag under a
// standing cursor: the cursor notices and keeps its place in the order.
TEST_F(CdxCursorTest, FollowsChangesMadeMeanwhile) {
    CdxCursor c = file->cursor("K");
    ASSERT_TRUE(c.seekExact(pad("DUP", 8), 9));
    auto other = CdxFile::open(path, true);
    other->insertKey("K", pad("DUP", 8), 20);
    other->insertKey("K", pad("DUP", 8), 5);
    c.next();
    EXPECT_EQ(c.recno(), 20u);
    other->removeKey("K", pad("DUP", 8), 20);
    other->removeKey("K", pad("DUP", 8), 30);
    c.prior();
    EXPECT_EQ(c.recno(), 9u);
    c.next();
    EXPECT_TRUE(c.eof());  // DUP is the greatest key
    // Many inserts split the leaf under the cursor; the walk still sees every entry once.
    c.first();
    for (std::uint32_t r = 3000; r < 3400; ++r) other->insertKey("K", pad("AB1", 8), r);
    std::size_t n = 0;
    std::pair<std::string, std::uint32_t> prev;
    for (; !c.eof(); c.next(), ++n) {
        ASSERT_TRUE(n == 0 || prev < std::make_pair(c.key(), c.recno()));
        prev = {c.key(), c.recno()};
    }
    EXPECT_EQ(n, want.size() + 400);  // DUP 5 came, DUP 30 went
    // A tag created by the other handle shows after reload().
    other->createTag({"NEW", "NEW", KeyType::Character, 4}, {});
    EXPECT_FALSE(file->hasTag("NEW"));
    file->reload();
    EXPECT_TRUE(file->hasTag("NEW"));
}

// A handle keeps the tag directory, tag headers and interior nodes between operations: a second
// handle (another process) replacing a tag, or splitting nodes, must be seen by the first one's
// next change and seek.
TEST_F(CdxCursorTest, KeptNodesFollowOtherWriters) {
    CdxCursor c = file->cursor("K");
    ASSERT_TRUE(c.seek("AB1"));
    file->insertKey("K", pad("ZZ", 8), 5000);
    auto other = CdxFile::open(path, true);
    std::vector<CdxKeyEntry> fresh;
    for (std::uint32_t r = 1; r <= 3000; ++r) fresh.push_back({pad('N' + std::to_string(r), 8), r});
    other->createTag({"K", "K", KeyType::Character, 8}, fresh);
    file->insertKey("K", pad("N0", 8), 7000);
    EXPECT_TRUE(file->removeKey("K", pad("N17", 8), 17));
    EXPECT_FALSE(c.seek("AB1"));
    ASSERT_TRUE(c.seek("N0"));
    EXPECT_EQ(c.recno(), 7000u);
    // Splits made by the other handle under interior nodes the first one knows.
    for (std::uint32_t r = 4000; r < 4600; ++r)
        other->insertKey("K", pad('M' + std::to_string(r), 8), r);
    file->insertKey("K", pad("M4300", 8), 9000);
    auto all = other->entries("K");
    EXPECT_EQ(all.size(), 3000u + 1 - 1 + 600 + 1);
    EXPECT_TRUE(
        std::is_sorted(all.begin(), all.end(), [](const CdxKeyEntry& a, const CdxKeyEntry& b) {
            return std::make_pair(a.key, a.recno) < std::make_pair(b.key, b.recno);
        }));
    ASSERT_TRUE(c.seek("M4300"));
    c.next();
    EXPECT_EQ(c.recno(), 9000u);
    const Walk w = walkCdx(dir, path);
    EXPECT_EQ(w.status, 0) << w.err;
}

TEST_F(CdxFileTest, KeyTypeFromCallerForForeignTags) {
    {
        auto f = CdxFile::create(path);
        f->createTag({"N", "N", KeyType::Numeric, 8}, {{numKey(5), 1}, {numKey(-2.5), 2}});
    }
    // Without the key type this program records, the tag counts as character: its keys' left-out
    // zero bytes come back as blanks. The caller's key type puts that right.
    std::string b = readCdxTestFile(path);
    std::fill(b.begin() + 1536 + 1020, b.begin() + 1536 + 1024, '\0');
    writeFile(path, b);
    auto f = CdxFile::open(path, true);
    EXPECT_EQ(f->tags()[0].keyType, KeyType::Character);
    EXPECT_NE(f->entries("N")[1].key, numKey(5));
    f->setKeyType("n", KeyType::Numeric);
    EXPECT_EQ(f->tags()[0].keyType, KeyType::Numeric);
    expectEntries(*f, "N", {{numKey(-2.5), 2}, {numKey(5), 1}});
}

TEST_F(CdxFileTest, RefusesBadRequests) {
    EXPECT_THROW(CdxFile::open(dir.file("NONE.CDX"), false), Error);
    auto f = CdxFile::create(path);
    EXPECT_THROW(f->createTag({"TOOLONGNAME", "X", KeyType::Character, 4}, {}), Error);
    EXPECT_THROW(f->createTag({"K", "X", KeyType::Character, 241}, {}), Error);
    EXPECT_THROW(f->createTag({"K", "X", KeyType::Character, 4}, {{"ABC", 1}}), Error);
    EXPECT_THROW(f->createTag({"K", "X", KeyType::Character, 4}, {{"ABCD", 0}}), Error);
    f->createTag({"K", "X", KeyType::Character, 4}, {});
    EXPECT_THROW(f->insertKey("K", "ABCDE", 1), Error);
    EXPECT_THROW(f->insertKey("NOPE", "ABCD", 1), Error);
    EXPECT_THROW(f->cursor("NOPE"), Error);
    auto ro = CdxFile::open(path, false);
    EXPECT_THROW(ro->insertKey("K", "ABCD", 1), Error);
    // Inserting an entry twice keeps one.
    f->insertKey("K", "ABCD", 1);
    f->insertKey("K", "ABCD", 1);
    EXPECT_EQ(f->entries("K").size(), 1u);
}

// Damaged copies of a valid file: every open, walk and change either works or raises
// CorruptFileError naming the file.
TEST_F(CdxFileTest, DamagedFilesRaiseCorruptFileError) {
    {
        auto f = CdxFile::create(path);
        std::vector<CdxKeyEntry> a;
        std::vector<CdxKeyEntry> n;
        for (std::uint32_t r = 1; r <= 700; ++r) {
            a.push_back({pad('K' + std::to_string(r * 37 % 500), 12), r});
            n.push_back({numKey(static_cast<double>(r % 90)), r});
        }
        f->createTag({"A", "A", KeyType::Character, 12}, a);
        f->createTag({"N", "N", KeyType::Numeric, 8}, n);
        for (std::uint32_t r = 1; r <= 60; ++r) f->removeKey("A", a[r].key, a[r].recno);
    }
    const std::string good = readCdxTestFile(path);
    ASSERT_EQ(good.size() % 512, 0u);
    const std::size_t nodes = good.size() / 512;

    std::vector<std::string> cases;
    for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{1023}}) {
        cases.push_back(good.substr(0, len));
    }
    for (std::size_t i = 2; i < nodes; i += 2) {
        cases.push_back(good.substr(0, i * 512));
        cases.push_back(good.substr(0, i * 512 + 77));
    }
    const auto put32 = [](std::string s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
        return s;
    };
    for (std::size_t node = 0; node < nodes; ++node) {
        const std::size_t base = node * 512;
        // Pointers (root, free list; left and right neighbours) at their own node, not aligned,
        // past the end of the file.
        for (std::size_t field : {0u, 4u, 8u}) {
            for (std::uint32_t v : {static_cast<std::uint32_t>(base), 1000u, 0xFFFFFE00u}) {
                cases.push_back(put32(good, base + field, v));
            }
        }
        // Attributes, key counts, key lengths, options, leaf masks and bit counts, the first
        // packed entries, the expression fields, the last key bytes.
        for (std::size_t at : {0u, 2u, 12u, 14u, 18u, 20u, 21u, 22u, 23u, 24u, 30u, 508u, 511u}) {
            std::string s = good;
            s[base + at] = static_cast<char>(s[base + at] ^ 0xFF);
            cases.push_back(s);
            if (at >= 20 && at <= 23) {
                s[base + at] = static_cast<char>(good[base + at] + 1);
                cases.push_back(s);
            }
        }
    }
    // Interior child pointers (big-endian, after each key) aimed at the parent itself.
    for (std::size_t node = 2; node < nodes; ++node) {
        const std::size_t base = node * 512;
        if (good[base] == 1 && good[base + 1] == 0) {
            for (std::size_t key : {0u, 1u}) {
                std::string s = good;
                const std::size_t at = base + 12 + key * 20 + 16;
                for (int i = 0; i < 4; ++i)
                    s[at + static_cast<std::size_t>(i)] = static_cast<char>(base >> (24 - 8 * i));
                cases.push_back(s);
            }
        }
    }

    std::size_t corrupt = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        writeFile(path, cases[i]);
        const bool writable = i % 3 == 0;
        try {
            auto f = CdxFile::open(path, writable);
            for (const CdxTagInfo& t : f->tags()) {
                f->entries(t.name);
                CdxCursor c = f->cursor(t.name);
                c.first();
                for (int k = 0; k < 20 && !c.eof(); ++k) c.next();
                c.last();
                for (int k = 0; k < 20 && !c.bof(); ++k) c.prior();
                c.seek("K3");
                if (writable) {
                    const std::string key(static_cast<std::size_t>(t.keyLength), 'K');
                    f->insertKey(t.name, key, 5000);
                    f->removeKey(t.name, key, 5000);
                    f->createTag({t.name, "X", t.keyType, t.keyLength}, {{key, 1}});
                    f->entries(t.name);
                }
            }
        } catch (const CorruptFileError& e) {
            EXPECT_NE(std::string(e.what()).find("DOK.CDX"), std::string::npos);
            ++corrupt;
        }
    }
    EXPECT_GT(corrupt, cases.size() / 3);
}

}  // namespace
}  // namespace lv::xbase
