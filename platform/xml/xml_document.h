#pragma once
// A small DOM over libxml2: documents parsed from bytes or files, elements with ordered
// attributes, and serialization back to bytes in a chosen encoding with an exact declaration.
//
// Parsing is hardened for files that come from outside: no network access, no DTD (a document
// with a DOCTYPE is refused before any declaration in it is read, so no entity can expand and
// no external file is fetched), and upper limits on the input size and on the nesting depth. The
// tree holds UTF-8 whatever the document's encoding (windows-1251 for every file of this program,
// converted with our code-page table both ways, never with iconv); our std::string texts are UTF-8
// too.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace lv::xml {

// The encoding of every XML file the program writes.
inline constexpr const char* kWindows1251 = "WINDOWS-1251";

// The largest document the parser reads by default.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{512} << 20;
// The deepest nesting of elements the parser reads by default: the program's own documents go
// a dozen levels deep, and libxml2 refuses more than 256 itself unless told otherwise.
inline constexpr std::size_t kMaxDocumentDepth = 256;

struct ParseOptions {
    // Larger inputs are refused (they would only be damaged or hostile files).
    std::size_t maxBytes = kMaxDocumentBytes;
    // Deeper nesting is refused as it is read, so that no deeper tree is ever built: walking,
    // copying and freeing a tree recurse once per level, and a deep one would end the program.
    std::size_t maxDepth = kMaxDocumentDepth;
    // The encoding of the bytes whatever the declaration says; empty: as declared (UTF-8 when
    // nothing is declared). Windows-1251 ("windows-1251" or "cp1251", any letter case) is read
    // with the program's code-page table, so every byte of it loads; other encodings are
    // libxml2's.
    std::string encoding;
};

struct SaveOptions {
    std::string encoding = kWindows1251;
    // standalone="yes" / "no" in the declaration; none when empty.
    std::optional<bool> standalone;
    // Written between the declaration and the root element, and after the root element.
    std::string afterDeclaration = "\r\n";
    std::string trailer;
    // Indent nested elements (libxml2's formatting); off writes the tree as it stands.
    bool indent = false;
};

// A handle to one element of a Document; it is valid while the element is in its document.
// A default-constructed (null) handle answers empty to every query.
class Element {
  public:
    Element() = default;
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const Element& o) const { return node_ == o.node_; }

    std::string name() const;
    // The line of the element's start tag in the parsed text (1-based); 0 when unknown.
    int line() const;

    // ---- attributes, in document order
    bool hasAttribute(std::string_view name) const;
    std::optional<std::string> attribute(std::string_view name) const;
    // The value, or 'fallback' when there is no such attribute.
    std::string attributeOr(std::string_view name, std::string_view fallback = {}) const;
    // Changes the value in place, or adds the attribute at the end of the list. Characters XML
    // cannot carry (control characters other than tab and line breaks, invalid UTF-8) become '?'.
    void setAttribute(std::string_view name, std::string_view value);
    void removeAttribute(std::string_view name);
    std::vector<std::pair<std::string, std::string>> attributes() const;

    // ---- child elements (text and comments are skipped); an empty name matches any
    Element firstChild(std::string_view name = {}) const;
    Element nextSibling(std::string_view name = {}) const;
    std::vector<Element> children(std::string_view name = {}) const;
    Element parent() const;
    // The first child of that name, created empty at the end when there is none.
    Element ensureChild(std::string_view name);
    Element appendChild(std::string_view name);
    // A deep copy of 'source' (of any document) added at the end of the children.
    Element appendCopy(const Element& source);
    // Removes every child node (elements, text, comments).
    void removeChildren();
    // Removes this element from its document; the handle becomes null.
    void remove();

    // ---- text
    // The text of the element and its descendants.
    std::string text() const;
    // Replaces the children by one text node (an element given "" is written <a></a>). Characters
    // XML cannot carry become '?', as for attributes.
    void setText(std::string_view text);

  private:
    friend class Document;
    explicit Element(_xmlNode* n) : node_(n) {}
    _xmlNode* node_ = nullptr;
};

class Document {
  public:
    Document() = default;
    ~Document();
    Document(Document&& o) noexcept;
    Document& operator=(Document&& o) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Damaged or refused input raises lv::CorruptFileError naming 'source' (a file name or a
    // description) with the line and the parser's reason.
    static Document parse(std::string_view bytes, std::string_view source = {},
                          const ParseOptions& options = {});
    // A missing or unreadable file raises lv::Error; a damaged one lv::CorruptFileError.
    static Document load(const std::filesystem::path& path, const ParseOptions& options = {});
    // A new document holding only the root element.
    static Document create(std::string_view rootName);

    bool isNull() const { return doc_ == nullptr; }
    Element root() const;
    // The encoding the parsed document declared ("" when none, or for a created document).
    std::string declaredEncoding() const;
    // An independent deep copy.
    Document clone() const;

    // The bytes of the document: the declaration <?xml version="1.0" encoding="..."
    // [standalone="..."]?>, options.afterDeclaration, the root element, options.trailer.
    // Characters the encoding lacks are written as character references (&#NNNN;), so nothing
    // is lost. Windows-1251 is written with the program's code-page table (a character it
    // lacks in an element or attribute name raises lv::Error); an encoding libxml2 does not
    // know raises lv::Error.
    std::string toBytes(const SaveOptions& options = {}) const;
    // Writes toBytes() to the file, replacing it atomically.
    void save(const std::filesystem::path& path, const SaveOptions& options = {}) const;

  private:
    explicit Document(_xmlDoc* d) : doc_(d) {}
    _xmlDoc* doc_ = nullptr;
};

// The text with every character that XML 1.0 cannot carry (and every invalid UTF-8 sequence)
// replaced by '?'.
std::string xmlSafeText(std::string_view utf8);

}  // namespace lv::xml
