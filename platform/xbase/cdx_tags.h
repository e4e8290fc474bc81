#pragma once
// The tag directory of a compound index file: the tree in the file header whose keys are the
// tag names and whose record numbers are the offsets of the tag headers, and the tag headers
// themselves. It finds a tag by name (keeping what it read while the pager keeps the file's
// state, see Pager::forgets), lists the tags, and frees a tag's nodes once the directory no
// longer points at it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/cdx.h"
#include "platform/xbase/cdx_node.h"
#include "platform/xbase/cdx_pager.h"
#include "platform/xbase/cdx_tree.h"

namespace lv::xbase::cdx {

inline constexpr KeyFormat kDirectoryFormat{kTagNameLength, ' '};

// The byte a tag's leaves leave out at the end of a key.
inline char padFor(KeyType t) {
    return t == KeyType::Character ? ' ' : '\0';
}

// A tag name as the directory's key: upper-case, padded with blanks.
std::string directoryKey(std::string_view name);

struct DirEntry {
    std::string key;   // as stored, padded
    std::string name;  // upper-case, without padding
    std::uint32_t header = 0;
};

struct TagRef {
    std::string name;
    std::uint32_t header = 0;
    IndexHeader head;
    Tree tree;
    KeyType type = KeyType::Character;
};

class TagDirectory {
  public:
    TagDirectory(Pager& pager, Trees& trees) : p_(pager), trees_(trees) {}
    TagDirectory(const TagDirectory&) = delete;
    TagDirectory& operator=(const TagDirectory&) = delete;

    Tree directory() const { return Tree{p_.directoryRoot(), kDirectoryFormat}; }

    // The directory read from the file now (after beginRead or beginWrite).
    std::vector<DirEntry> readDirectory();

    static const DirEntry* findEntry(const std::vector<DirEntry>& dir, std::string_view name);

    // The named tag as the file holds it now (after beginRead or beginWrite).
    const TagRef& resolve(std::string_view name);

    // The named tag as known (upper-case name), or nullptr: nothing is read.
    const TagRef* knownRef(const std::string& name);

    // Reads the tag list again (tags()).
    void refreshTags();

    // Frees the nodes of the tag whose header lies at `header`, and the header.
    void freeTag(std::uint32_t header);

    // The tags as refreshTags last read them.
    const std::vector<CdxTagInfo>& tags() const { return tags_; }

    // The key type of a tag whose header does not record it (see CdxFile::setKeyType).
    void setKeyType(const std::string& name, KeyType type) { keyTypes_[name] = type; }

  private:
    // Drops the directory and tag headers read when the pager has forgotten the file since.
    void sync();

    IndexHeader readTagHeader(std::uint32_t offset);
    KeyType typeOf(const std::string& name, const IndexHeader& h) const;
    TagRef makeRef(const DirEntry& e);
    // The directory as the file holds it now (after beginRead or beginWrite).
    const std::vector<DirEntry>& knownDirectory();

    Pager& p_;
    Trees& trees_;
    std::vector<CdxTagInfo> tags_;
    std::map<std::string, KeyType> keyTypes_;
    std::uint64_t seen_ = 0;  // Pager::forgets() when dir_ and refs_ were last good
    bool dirKnown_ = false;
    std::vector<DirEntry> dir_;
    std::map<std::string, TagRef, std::less<>> refs_;
};

}  // namespace lv::xbase::cdx
