#pragma once
// The DOS (866) and Windows (1251) code pages as 256-entry tables both ways. One byte per
// character: a character the code page lacks gets a best-fit byte (Ukrainian І -> I, « -> ",
// anything else -> '?'), so conversions keep the number of characters.

#include <string>
#include <string_view>

namespace lv {

enum class CodePage { Cp866, Cp1251 };

// Bytes in the code page -> UTF-8.
std::string toUtf8(std::string_view bytes, CodePage cp);
// UTF-8 -> bytes in the code page; invalid UTF-8 sequences become '?'.
std::string fromUtf8(std::string_view utf8, CodePage cp);

// No byte of `bytes` is above 0x7F: the text reads the same in either code page and in UTF-8.
bool allAscii(std::string_view bytes);

// Direct byte conversions (length-preserving).
std::string cp866ToCp1251(std::string_view bytes);
std::string cp1251ToCp866(std::string_view bytes);
// cp866ToCp1251 appended to `out`, without a string of its own: for recoding many short texts
// (the fields of a table) into one buffer.
void appendCp866AsCp1251(std::string& out, std::string_view bytes);
// The same into room the caller has made (bytes.size() of it); returns the end of what was
// written.
char* writeCp866AsCp1251(std::string_view bytes, char* out);

// The characters of `utf8` the code page lacks, each once, in the order they first come, at most
// `limit` of them (what fromUtf8 would turn into a best-fit byte or '?'); an invalid UTF-8
// sequence counts as U+FFFD. Empty when the text keeps every character in the code page.
std::u32string charsOutside(std::string_view utf8, CodePage cp, std::size_t limit = 8);
// The same as UTF-8 text for a message: the characters separated by blanks, "" when none.
std::string charsOutsideText(std::string_view utf8, CodePage cp);

// The Unicode character of one byte.
char32_t charOf(unsigned char byte, CodePage cp);
// The byte of one character, best fit when the code page lacks it.
unsigned char byteOf(char32_t ch, CodePage cp);

}  // namespace lv
