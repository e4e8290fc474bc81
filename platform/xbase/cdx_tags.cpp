/*
 * Reads a compound index's tag directory and tag headers through the pager and caches what it
 * read: dir_ holds the decoded directory and refs_ the resolved tags, keyed by upper-case name.
 * Each cached read calls sync first, which drops both caches once the pager's forgets() counter
 * differs from seen_. resolve tries refs_, then the directory, then builds a TagRef from the tag
 * header it points at. refreshTags rebuilds the public tag list from every directory entry, and
 * freeTag returns a tag's nodes and header to the pager.
 */
#include "platform/xbase/cdx_tags.h"

#include "platform/base/error.h"
#include "platform/base/text.h"

namespace lv::xbase::cdx {

namespace {

// A tag name as the directory holds it: trailing blanks (or zero bytes) are padding.
std::string nameOfKey(std::string_view key) {
    // Stored names may be padded with blanks or zero bytes, so both are stripped.
    return upperAscii(trimRight(key, Blanks::SpaceNul));
}

}  // namespace

std::string directoryKey(std::string_view name) {
    std::string key = upperAscii(name);
    // resize pads short names with blanks and cuts longer ones to kTagNameLength.
    key.resize(kTagNameLength, ' ');
    return key;
}

void TagDirectory::sync() {
    // An unchanged counter keeps both caches; any change drops them together, so no cached tag
    // outlives the directory it came from.
    if (seen_ == p_.forgets()) return;
    seen_ = p_.forgets();
    dirKnown_ = false;
    dir_.clear();
    refs_.clear();
}

const TagRef* TagDirectory::knownRef(const std::string& name) {
    sync();
    const auto it = refs_.find(name);
    return it == refs_.end() ? nullptr : &it->second;
}

std::vector<DirEntry> TagDirectory::readDirectory() {
    std::vector<DirEntry> out;
    trees_.walkLeaves(directory(), [&](const Node& n) {
        for (std::size_t i = 0; i < n.count(); ++i) {
            const std::string_view key = n.key(i, kTagNameLength);
            out.push_back({std::string(key), nameOfKey(key), n.recnos[i]});
        }
    });
    return out;
}

const DirEntry* TagDirectory::findEntry(const std::vector<DirEntry>& dir, std::string_view name) {
    const std::string wanted = upperAscii(name);
    for (const DirEntry& e : dir) {
        if (e.name == wanted) return &e;
    }
    return nullptr;
}

IndexHeader TagDirectory::readTagHeader(std::uint32_t offset) {
    // The header must be node-aligned, lie past the file header and fit wholly inside the file;
    // widening to 64 bits keeps offset + kHeaderSize from wrapping.
    if (offset % kNodeSize != 0 || offset < kHeaderSize ||
        std::uint64_t{offset} + kHeaderSize > p_.fileSize()) {
        throw Corrupt{"tag header offset"};
    }
    char image[kHeaderSize];
    p_.readAt(offset, image, kHeaderSize);
    IndexHeader h = decodeHeader(image);
    if (h.keyLength < 1 || h.keyLength > kMaxKeyLength || !(h.options & kOptionCompact)) {
        throw Corrupt{"tag header"};
    }
    p_.checkNode(h.root);
    return h;
}

KeyType TagDirectory::typeOf(const std::string& name, const IndexHeader& h) const {
    // A key type recorded in the header wins, then one given through setKeyType, then Character.
    if (h.keyType != 0) return static_cast<KeyType>(h.keyType);
    const auto it = keyTypes_.find(name);
    return it == keyTypes_.end() ? KeyType::Character : it->second;
}

TagRef TagDirectory::makeRef(const DirEntry& e) {
    TagRef t;
    t.name = e.name;
    t.header = e.header;
    t.head = readTagHeader(e.header);
    t.type = typeOf(e.name, t.head);
    // The pad byte follows the type: blanks for Character keys, zero bytes for the others.
    t.tree = Tree{t.head.root, KeyFormat{t.head.keyLength, padFor(t.type)}, t.head.fallingLayout()};
    return t;
}

const std::vector<DirEntry>& TagDirectory::knownDirectory() {
    sync();
    if (!dirKnown_) {
        dir_ = readDirectory();
        dirKnown_ = true;
    }
    return dir_;
}

const TagRef& TagDirectory::resolve(std::string_view name) {
    if (p_.interruptedByOther()) throw Corrupt{"a change was cut short"};
    sync();
    std::string wanted = upperAscii(name);
    const auto it = refs_.find(wanted);
    if (it != refs_.end()) return it->second;
    const DirEntry* e = findEntry(knownDirectory(), wanted);
    if (e == nullptr) throw Error("В индексном файле " + p_.name() + " нет тега " + wanted);
    TagRef t = makeRef(*e);
    // std::map keeps this reference valid until sync clears refs_.
    return refs_.emplace(std::move(wanted), std::move(t)).first->second;
}

void TagDirectory::refreshTags() {
    p_.beginRead();
    std::vector<CdxTagInfo> tags;
    for (const DirEntry& e : knownDirectory()) {
        const TagRef t = makeRef(e);
        CdxTagInfo info{t.name, t.head.keyExpression, t.type, t.head.keyLength, e.header};
        info.descending = t.head.descending;
        info.unique = (t.head.options & kOptionUnique) != 0;
        info.forExpression = t.head.forExpression;
        // A tag with a recorded key type but a zero case rule is marked as using the old case
        // rule.
        info.oldCaseRule = t.head.keyType != 0 && t.head.caseRule == 0;
        info.fallingLayout = t.head.fallingLayout();
        tags.push_back(std::move(info));
    }
    tags_ = std::move(tags);
}

void TagDirectory::freeTag(std::uint32_t header) {
    std::vector<std::uint32_t> nodes;
    try {
        const IndexHeader h = readTagHeader(header);
        nodes = trees_.collectNodes(Tree{h.root, KeyFormat{h.keyLength, ' '}});
    } catch (const Corrupt&) {
        return;  // a damaged tree is left where it lies rather than freed wrongly
    }
    for (const std::uint32_t n : nodes) p_.release(n);
    p_.release(header);
    // The header spans two nodes, so both are released after the tree's nodes.
    p_.release(header + kNodeSize);
}

}  // namespace lv::xbase::cdx
