#pragma once
// Windows-1251 XML documents through our own code-page table rather than libxml2's converters
// (iconv refuses bytes such as 0x98 that the table maps, and its mapping is not ours). Reading
// turns the bytes into UTF-8 and relabels the declaration; writing turns libxml2's UTF-8
// serialization into windows-1251, with character references for what the code page lacks.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lv::xml {

// True for the names windows-1251 goes by: "windows-1251" and "cp1251", in any letter case.
bool isWindows1251(std::string_view encodingName);

// Where the value of encoding="..." sits in the XML declaration at the very start of the bytes;
// nullopt when there is no declaration or it names no encoding.
struct EncodingDecl {
    std::size_t offset = 0;
    std::size_t length = 0;
};
std::optional<EncodingDecl> findEncodingDecl(std::string_view bytes);

// Windows-1251 bytes as a UTF-8 document: every byte converted by the table, and a declared
// encoding replaced by "UTF-8" so that the parser reads the text as it now is. Lines and the
// declaration's place stay where they were.
std::string windows1251DocumentToUtf8(std::string_view bytes);

// Serialized UTF-8 markup (well-formed, as libxml2 writes it) as windows-1251 bytes. A
// character the code page lacks, and U+0098 (the table's stand-in for the unassigned byte 0x98,
// which other readers refuse), becomes a character reference (&#937;) in text and attribute
// values, the same reference between two CDATA sections inside CDATA, and '?' in a comment;
// in a name or a processing instruction it cannot be written at all and raises lv::Error.
std::string utf8MarkupToWindows1251(std::string_view utf8);

}  // namespace lv::xml
