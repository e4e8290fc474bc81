#pragma once
// FoxPro compound index files (.CDX): a tag directory and one B-tree per tag, in the published
// compact-index layout (512-byte nodes, compressed leaf keys), so that another xBase program can
// use the file. Keys are byte strings compared with memcmp (see expr.h for how a record's key is
// made). Within equal keys the record number orders the entries, rising.
//
// A tag may be descending (its entries lie in the file from the smallest key to the greatest, as
// in an ascending tag, and the flag in its header has cursors and seeks walk them from the end:
// the greatest key first, and within a key the greatest record number first), unique and have
// a FOR condition. The file layer keeps these
// flags in the tag header, orders by the first and, for a unique tag, builds one entry per key
// (the lowest record number); which records belong to a tag (the FOR condition, the first record
// of a key) is for the caller, who evaluates the expressions, to decide on every change.
//
// Two processes updating a table under the table's locks keep one consistent index: the tag
// directory, the tag headers and the nodes read or written (interior nodes and a few thousand
// leaves) are kept between operations only while the file header (with its change counter), the
// file's size and its modification time stay as they were, and every operation under the lock
// reads the file header once to check. A seek made within kLeafTrust of such a check, with no
// index write by this process since, may take the nodes kept without a lock or a look at the
// file (CdxCursor::seekKnown): another process's change shows from the next check on.
// While a change is under way the file header carries a mark (see beginChange), so that an
// index left half-changed by a program that died is rebuilt rather than trusted.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/expr.h"

namespace lv::xbase {

struct CdxTagInfo {
    std::string name;        // upper-case
    std::string expression;  // as given
    KeyType keyType = KeyType::Character;
    int keyLength = 0;
    // Where the tag's header lies in the file (tags read from a file only): tags lie in their
    // creation order, which a rebuild keeps so that it writes the same bytes again.
    std::uint32_t headerOffset = 0;
    bool descending = false;
    bool unique = false;
    std::string forExpression{};  // "" when the tag has no FOR condition
    // A tag this program made before its UPPER() and LOWER() left Ё Є Ї Ў alone: keys made by
    // those functions may differ from what the expression gives now (tags read from a file only).
    bool oldCaseRule = false;
    // A descending tag this program laid out falling in the file (tags read from a file only):
    // it is read as it lies, and rebuilt in the published layout when it can be.
    bool fallingLayout = false;
};

struct CdxKeyEntry {
    std::string key;  // exactly keyLength bytes
    std::uint32_t recno = 0;
};

// One record's change in one tag: the old entry (when there is one) leaves, the new one (when
// there is one) comes.
struct CdxKeyChange {
    std::string tag;
    std::optional<std::string> oldKey;
    std::optional<std::string> newKey;
    std::uint32_t recno = 0;
};

// The state of a table as an index beside it last saw it: what the table's own writer records
// at the end of every change of the index, so that an open can tell rows appended or changed by
// a program that does not keep the index.
struct CdxTableStamp {
    std::uint32_t recordCount = 0;
    std::uint64_t fileSize = 0;
    std::int64_t modifiedNs = 0;  // the table file's modification time
    bool operator==(const CdxTableStamp&) const = default;
};

// The stamp of the open table file `fd` holding `recordCount` records; nullopt when the file
// cannot be looked at.
std::optional<CdxTableStamp> stampOfTableFile(int fd, std::uint32_t recordCount);

class CdxFile;
namespace cdx {
struct Node;
}

// How long a cursor trusts the leaf it stands in without reading it again, for steps inside that
// leaf: a change this process makes to any index ends the trust at once; a change by another
// process is seen by the first step after this interval (a reader holds no lock between steps,
// so it sees another program's change at some step either way). A step then costs no system
// call for the index.
inline constexpr std::chrono::microseconds kLeafTrust{1000};
// The count of writes to index files this process has made (any file, any thread).
std::uint64_t indexWritesInProcess();

// A position in one tag's order. It must not outlive the CdxFile that made it.
class CdxCursor {
  public:
    // First entry, in the tag's order, whose key starts with `key` or follows it (compared over
    // key.size() bytes: a shorter key is a prefix seek). True when that entry's key starts with
    // `key`; otherwise the cursor stands on the next entry in the tag's order, or at eof.
    bool seek(std::string_view key);
    // The seek of seek() from the index's nodes this process holds, without a look at the file,
    // while those are known to be the file's (the file header was found unchanged and unmarked
    // less than kLeafTrust ago, and this process has written no index since): then it needs no
    // lock. True when it placed the cursor (seek() would have placed it there); false, with the
    // cursor anywhere, when the nodes held do not suffice or may be out of date.
    bool seekKnown(std::string_view key);
    // Finds exactly (key, recno); false when absent.
    bool seekExact(std::string_view key, std::uint32_t recno);
    void first();
    void last();
    // Stands on the entry at about `fraction` (0 the first, 1 the last) of the tag's order,
    // found from the root by taking each node's entries as equal shares of what lies below it:
    // one path down the tree, no walk along the leaves. The estimate is as good as the tree is
    // even (a tag built in one pass: within a leaf or two).
    void seekFraction(double fraction);
    // Where the cursor stands in the tag's order, estimated the same way (0 at the first entry,
    // just under 1 at the last; seekFraction of it comes back here); 0 when it stands on no
    // entry.
    double fraction();
    // A step from eof() goes to nowhere on next() and to the last entry on prior(); from bof()
    // the other way round; from a cursor not yet placed to the first (next) or last (prior) entry.
    void next();
    void prior();
    // The step of next() (forward) or prior() when it stays in the leaf the cursor stands in and
    // that leaf is unchanged on disk: no read at all while the leaf is trusted (kLeafTrust), one
    // read of the leaf otherwise. False, with the cursor where it was, otherwise.
    bool stepInLeaf(bool forward);
    // eof(): past the last entry; bof(): before the first. Both hold for an empty tag and for a
    // cursor not yet placed; neither while the cursor stands on an entry.
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    std::uint32_t recno() const { return current_.recno; }
    const std::string& key() const { return current_.key; }

  private:
    friend class CdxFile;
    // Where placeAt puts the cursor. The first four are in the tag's order; placeAt turns them
    // into the file's order, where PrefixLast and AtOrBefore serve a tag walked from the end.
    enum class Place : char { Prefix, AtOrAfter, After, Before, PrefixLast, AtOrBefore };
    CdxCursor(CdxFile* file, std::string tag) : file_(file), tag_(std::move(tag)) {}
    std::uint32_t enterTag(bool knownOnly = false);
    void toEdge(bool last);
    bool placeAt(std::string_view key, std::uint32_t recno, Place how, bool knownOnly = false);
    void adoptLeaf(std::uint32_t offset, std::string image, std::uint64_t writes);
    void adoptLeaf(const cdx::Node& n, std::string_view image, std::uint64_t writes);
    bool leafStillValid();
    bool stepRight();
    bool stepLeft();
    void standOn(std::size_t index);
    // Off the file's last entry (right) or before its first: eof or bof in the tag's order.
    void standOff(bool right);
    // One entry towards the file's end (right) or its start, within the leaf or into the next.
    void stepOn(bool right);

    CdxFile* file_;
    std::string tag_;
    CdxKeyEntry current_;
    bool eof_ = true;
    bool bof_ = true;
    // The leaf the cursor stands in, as last read, decoded: a step re-reads the leaf and trusts
    // the decoded entries only while its bytes are unchanged, otherwise it finds its place again
    // from the root (another process, or this one, changed the tag).
    std::uint32_t leaf_ = 0;
    std::uint32_t leafLeft_ = 0;
    std::uint32_t leafRight_ = 0;
    int keyLength_ = 0;
    char pad_ = ' ';
    // The tree's keys fall (a descending tag of the old layout); the tag is walked from the end
    // of the file (a descending tag as the published layout has it).
    bool descending_ = false;
    bool reversed_ = false;
    std::string leafImage_;
    std::string scratch_;  // the leaf as read again
    std::string leafKeys_;
    std::vector<std::uint32_t> leafRecnos_;
    std::size_t index_ = 0;
    // When the leaf's bytes were last read or compared with the file, and the count of this
    // process's index writes then (see kLeafTrust).
    std::chrono::steady_clock::time_point leafSeen_{};
    std::uint64_t leafWrites_ = 0;
};

class CdxFile {
  public:
    // Opens an existing file; raises lv::CorruptFileError when it is not a readable CDX.
    static std::unique_ptr<CdxFile> open(const std::string& path, bool writable);
    // Creates (or truncates to) an empty compound index with no tags.
    static std::unique_ptr<CdxFile> create(const std::string& path);
    ~CdxFile();

    const std::string& path() const;
    // The file was renamed (a new index written beside its place and renamed into it): it is
    // used on as it is, named by its new path.
    void renamed(const std::string& path);
    std::vector<CdxTagInfo> tags() const;
    bool hasTag(std::string_view name) const;

    // Creates or replaces a tag, built in one pass from the given entries (any order; for a
    // unique tag the lowest record number of each key is kept).
    void createTag(const CdxTagInfo& info, std::vector<CdxKeyEntry> entries);
    void deleteTag(std::string_view name);

    // Keeps a tag up to date with one record's change.
    void insertKey(std::string_view tag, std::string_view key, std::uint32_t recno);
    // False when the entry was not there.
    bool removeKey(std::string_view tag, std::string_view key, std::uint32_t recno);
    // Several changes as one operation on the file (one look at the file header, one count of
    // the change), in the order given.
    void changeKeys(const std::vector<CdxKeyChange>& changes);
    // New entries of one tag, sorted by key and then record number (std::string order), as one
    // operation: a leaf takes the run of entries that belong to it at once.
    void insertKeys(std::string_view tag, const std::vector<CdxKeyEntry>& sorted);

    CdxCursor cursor(std::string_view tag);
    // Every entry of a tag in order (for checks and reindexing).
    std::vector<CdxKeyEntry> entries(std::string_view tag);
    // How full a tag's leaves are: their number, the entries, and the share of the leaves' room
    // the entries take (1 when every leaf is full).
    struct LeafUse {
        std::uint64_t leaves = 0;
        std::uint64_t entries = 0;
        double fill = 0;
    };
    LeafUse leafUse(std::string_view tag);

    // ---- changes and their mark
    //
    // An index kept beside a table changes together with the table: the file is marked as being
    // changed before the table is written, and the mark is cleared once the index matches the
    // table again. A program dying in between leaves the mark, never an index that silently
    // disagrees with its table. The caller holds, from beginChange() to endChange(), the lock
    // that keeps other writers and the readers of the trees out. Every call that changes the
    // file marks it itself for its own duration; nested changes count.
    //
    // A file found marked while no change of this object is under way was left midway by a
    // writer that died (the caller's lock tells that nobody is changing it now): the calls that
    // use its trees raise lv::CorruptFileError until a rebuild replaces the file, and so does
    // beginChange(). The tag list stays readable, for that rebuild.
    void beginChange();
    // A change for bulk work (many rows appended to a table open exclusively): the mark is
    // written at once, the nodes changed meanwhile are kept in memory and written together
    // before endChange() clears the mark (or earlier, once they take 32 MB). Nested changes
    // within it join it.
    void beginBulkChange();
    bool inBulkChange() const;
    void endChange();
    // The change did not complete: the mark stays in the file. No file access.
    void abandonChange() noexcept;
    // True when the file is marked by a change that is not this object's (reads the header).
    bool changeInterrupted();

    // Rereads the header and tag directory (after another process changed the file).
    void reload();
    // The caller has just looked at the file (by its path, found to be this file) under the
    // lock that keeps writers out: the size and time it saw serve the next look this object
    // takes at the file instead of a call of its own. Any write of this object drops them.
    void noteFileState(std::uint64_t size, const struct timespec& modified);
    // The lock is released: what was noted is no longer the file's for sure.
    void forgetFileState();

    // The table's state recorded with the last change (reads the file header); nullopt when the
    // file carries none (made by another program, or by a version of this one before the stamp).
    std::optional<CdxTableStamp> tableStamp();
    // Records the table's state: inside a change it is saved with the change's end (the write
    // that clears the mark); otherwise in a change of its own.
    void setTableStamp(const CdxTableStamp& stamp);

    // The key type of a tag decides which trailing byte its leaves leave out (blanks for
    // character keys, zero bytes for the others). A tag built here records it in its header; for
    // a tag built by another program the caller, who compiles the tag's expression, tells it.
    // Without either a tag counts as character.
    void setKeyType(std::string_view tag, KeyType type);

  private:
    friend class CdxCursor;
    struct Impl;
    explicit CdxFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace lv::xbase
