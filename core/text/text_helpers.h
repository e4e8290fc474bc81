#pragma once
// Small helpers shared by several units of the program: recognising and converting DOS (866)
// text, rounding to a decimal scale, replacing and padding text, showing a grid column by its
// field, and four accessors (the last bank-directory change, the signature-type setting, the
// program's version).

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/data/dataset.h"

namespace lv::core {

// ---- DOS text

// Byte counts of a text: as it is (raw) and after its translation from the DOS code page to the
// Windows one. Only the capitals О, Т and Е decide: a text holds more of them read as DOS text
// than read as Windows text when it is DOS text.
class CharFrequencies {
  public:
    // Resets both tables and counts the bytes of `bytes` into them.
    void count(std::string_view bytes);
    // After count(): true when the text is in the DOS code page. Equal counts (a text without
    // those letters, Latin text) give false.
    bool isDosText() const;

    int raw(unsigned char byte) const { return raw_[byte]; }
    int translated(unsigned char byte) const { return translated_[byte]; }

  private:
    std::array<int, 256> raw_{};
    std::array<int, 256> translated_{};
};

// count() and isDosText() in one step.
bool IsDosText(std::string_view bytes);

// Converts bytes between the Windows code page (1251) and the DOS code page (866), one byte per
// byte. Towards DOS the Windows letters І (0xB2) and і (0xB3), which the DOS code page lacks,
// become the Latin I and i.
std::string ConvertOemAnsi(std::string_view src, bool toOem);

// ---- numbers

// The value rounded to a multiple of 1/scale (100, 10000), halves away from zero:
// RoundToScale(100, 2.125) = 2.13, RoundToScale(100, -2.125) = -2.13.
double RoundToScale(int scale, double value);

// ---- text (UTF-8; lengths count characters)

// Every occurrence of `find` replaced by `repl`; the search goes on after each inserted `repl`,
// so it is never searched again. An empty `find` leaves the text unchanged.
std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view repl);
// `count` copies of the character; empty for 0 or less.
std::string RepeatChar(char32_t ch, int count);
// `s` followed by copies of `ch` up to `len` characters; `s` whole when it is not shorter.
std::string PadRightWith(char32_t ch, std::string_view s, int len);
std::string PadRight(std::string_view s, int len);

// ---- grid columns

// The columns of a data grid, as SetColumnVisible sees them.
class GridColumns {
  public:
    virtual ~GridColumns() = default;
    virtual int columnCount() const = 0;
    // The name of the field the column shows; empty for a column without a field.
    virtual std::string columnFieldName(int column) const = 0;
    virtual void setColumnVisible(int column, bool visible) = 0;
};

// Every column bound to the field (name compared without regard to letter case) gets the
// visibility; columns without a field are skipped.
void SetColumnVisible(GridColumns& grid, std::string_view fieldName, bool visible);

// ---- accessors

// The largest NOIZM of the bank directory (the number of the last applied change); 0 for an
// empty table and on any error (missing, locked or damaged table). The table is closed again
// when it was closed on entry.
int GetLastBankUpdateNumber(data::Dataset& bank);

// LVMain.ini [Config] "TypeKey", default 0 (1: operator and controller signatures).
int GetTypeKey(const std::filesystem::path& mainIni);

// The application's title: the tray icon's hint and the sender written into the exchange file
// for the accounting program.
inline constexpr const char* kApplicationTitle = "Ларвит. Сантрекс. Велигорск";

// The program's version as four numbers separated by points ("0.1.0.0"): the project's version
// of the build (CMakeLists.txt), the same text the program file's version block holds as its
// FileVersion (core/text/program_version.cpp).
std::string GetProgramVersion();
// A version text trimmed and completed to four numbers: " 1.2 " gives "1.2.0.0"; empty when it
// does not start with a number.
std::string FourPartVersion(std::string_view text);

}  // namespace lv::core
