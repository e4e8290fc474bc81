#include "platform/base/ini.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv {
namespace {

std::string cp1251(std::string_view utf8) {
    return fromUtf8(utf8, CodePage::Cp1251);
}

// A file as users and older programs leave them: comments, blanks, odd spacing, garbage,
// keys before any section, a duplicate key, CP1251 text.
const std::string kMessy = cp1251(
    "; настройки\r\n"
    "orphan=1\r\n"
    "\r\n"
    "[Config]\r\n"
    "  Import = 1  \r\n"
    "Name=ООО \"Ромашка\" ; не комментарий\r\n"
    "garbage line without equals\r\n"
    "Import=2\r\n"
    "\r\n"
    "[C:\\Bank\\Work]\r\n"
    "Path=C:\\Bank\\Work\\\r\n"
    "[Окно/Главное]\r\n"
    "Left=-5\r\n");

TEST(IniFileTest, LoadSaveRoundTripIsByteExact) {
    TempDir dir;
    writeFileAtomic(dir / "a.ini", kMessy);
    IniFile ini(dir / "a.ini");
    ini.save();
    EXPECT_EQ(readFile(dir / "a.ini"), kMessy);

    // LF-only files are read the same and written back with CRLF.
    std::string lf = kMessy;
    for (std::size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.erase(p, 1);
    IniFile fromLf;
    fromLf.parse(lf);
    EXPECT_EQ(fromLf.serialize(), kMessy);
}

TEST(IniFileTest, LookupIgnoresCaseAndBlanks) {
    IniFile ini;
    ini.parse(kMessy);
    EXPECT_EQ(ini.readString("config", "IMPORT"), "1");  // first of duplicates
    EXPECT_EQ(ini.readString("CONFIG", "name"), "ООО \"Ромашка\" ; не комментарий");
    EXPECT_EQ(ini.readString("c:\\bank\\WORK", "path"), "C:\\Bank\\Work\\");
    EXPECT_EQ(ini.readInteger("ОКНО/главное", "LEFT", 0), -5);
    EXPECT_EQ(ini.readString("Config", "garbage line without equals", "def"), "def");
    EXPECT_EQ(ini.readString("", "orphan", "none"), "none");
    EXPECT_EQ(ini.readString("Config", "missing", "dflt"), "dflt");
    EXPECT_TRUE(ini.sectionExists("c:\\BANK\\work"));
    EXPECT_FALSE(ini.sectionExists("Bank"));
    EXPECT_TRUE(ini.valueExists("config", "name"));
    EXPECT_FALSE(ini.valueExists("config", "orphan"));
    EXPECT_EQ(ini.sections(),
              (std::vector<std::string>{"Config", "C:\\Bank\\Work", "Окно/Главное"}));
    EXPECT_EQ(ini.keys("CONFIG"), (std::vector<std::string>{"Import", "Name"}));
}

TEST(IniFileTest, WritesKeepPlacesAndAppendAtTheEnds) {
    IniFile ini;
    ini.parse(kMessy);
    ini.writeString("CONFIG", "import", "7");  // changed in place, original spelling kept
    ini.writeString("Config", "Name", ini.readString("Config", "Name"));  // unchanged: untouched
    ini.writeInteger("Config", "NewKey", 42);  // after the last key, before the blank line
    ini.writeBool("Новая", "Флаг", true);      // new section at the end
    ini.deleteKey("Окно/Главное", "left");
    ini.eraseSection("c:\\bank\\work");
    EXPECT_EQ(ini.serialize(), cp1251("; настройки\r\n"
                                      "orphan=1\r\n"
                                      "\r\n"
                                      "[Config]\r\n"
                                      "Import=7\r\n"
                                      "Name=ООО \"Ромашка\" ; не комментарий\r\n"
                                      "garbage line without equals\r\n"
                                      "Import=2\r\n"
                                      "NewKey=42\r\n"
                                      "\r\n"
                                      "[Окно/Главное]\r\n"
                                      "[Новая]\r\n"
                                      "Флаг=1\r\n"));
    EXPECT_TRUE(ini.readBool("НОВАЯ", "флаг", false));
    EXPECT_EQ(ini.readInteger("config", "newkey", 0), 42);
}

TEST(IniFileTest, MissingFileIsEmptyAndSaveCreatesIt) {
    TempDir dir;
    IniFile ini(dir / "LVMain.ini");
    EXPECT_TRUE(ini.sections().empty());
    ini.writeString("Config", "Город", "Москва");
    ini.writeString("Config", "Multi", "line1\nline2");  // cannot break the file
    ini.save();
    EXPECT_EQ(readFile(dir / "LVMain.ini"),
              cp1251("[Config]\r\nГород=Москва\r\nMulti=line1 line2\r\n"));
    IniFile again(dir / "LVMAIN.INI");  // found regardless of case, saved under its own name
    EXPECT_EQ(again.path(), dir / "LVMain.ini");
    EXPECT_EQ(again.readString("config", "город"), "Москва");
}

TEST(IniFileTest, IntegersAndBoolsFollowDelphi) {
    IniFile ini;
    ini.parse(
        "[S]\r\na=12\r\nb= -7\r\nc=12x\r\nd=\r\ne=$1F\r\nf=0x10\r\ng=2147483648\r\n"
        "h=-2147483648\r\ni=$FFFFFFFF\r\nj=2\r\nk=yes\r\n");
    EXPECT_EQ(ini.readInteger("S", "a", 0), 12);
    EXPECT_EQ(ini.readInteger("S", "b", 0), -7);
    EXPECT_EQ(ini.readInteger("S", "c", 99), 99);
    EXPECT_EQ(ini.readInteger("S", "d", 99), 99);
    EXPECT_EQ(ini.readInteger("S", "e", 0), 31);
    EXPECT_EQ(ini.readInteger("S", "f", 0), 16);
    EXPECT_EQ(ini.readInteger("S", "g", 99), 99);
    EXPECT_EQ(ini.readInteger("S", "h", 0), -2147483647 - 1);
    EXPECT_EQ(ini.readInteger("S", "i", 0), -1);
    EXPECT_TRUE(ini.readBool("S", "j", false));  // any non-zero number
    EXPECT_TRUE(ini.readBool("S", "k", true));   // not a number: the default
    EXPECT_FALSE(ini.readBool("S", "k", false));
    EXPECT_EQ(parseDelphiInteger(" 5"), 5);
    EXPECT_FALSE(parseDelphiInteger("5 "));
    EXPECT_FALSE(parseDelphiInteger("-"));
}

}  // namespace
}  // namespace lv
