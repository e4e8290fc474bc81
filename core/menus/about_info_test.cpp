/*
 * Tests the about texts and the log reading against files built in a TempDir. They cover counting
 * whole years across month ends and 29 February, the founding day read from the ini with its
 * default, and the fixed lines. ReadAboutTexts is checked against a real BANK table and the
 * running test program's own file, and the version block of the build is checked as well. The
 * tests then cover line splitting for the log view, the log paths, and loading a CP1251 log or
 * failing on a missing one.
 */
#include "core/menus/about_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/text/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/file_version_info.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/xbase/dbf_table.h"

namespace lv::core {
namespace {

namespace fs = std::filesystem;

// Dereferenced unchecked: every day written in these tests must be a valid dd.mm.yyyy.
Date aboutDay(const char* dots) {
    return *Date::parseDots(dots);
}

TEST(AboutInfo, BankAgeInWholeYears) {
    // The cases hit the anniversary itself and the days around it, a year's end, the founding day,
    // a day before the founding, and 29 February in years with and without that day.
    const struct {
        const char* founded;
        const char* today;
        int years;
    } cases[] = {
        {"15.06.1990", "15.06.2026", 36},  // the anniversary itself
        {"15.06.1990", "14.06.2026", 35},  // the day before
        {"15.06.1990", "16.06.2026", 36},
        {"15.06.1990", "31.12.2025", 35},
        {"15.06.1990", "15.06.1990", 0},
        {"15.06.1990", "01.01.1990", 0},  // before the founding
        // Founded on 29 February: in a year without one the anniversary is 28 February.
        {"29.02.1992", "27.02.2026", 33},
        {"29.02.1992", "28.02.2026", 34},
        {"29.02.1992", "01.03.2026", 34},
        {"29.02.1992", "28.02.2028", 35},
        {"29.02.1992", "29.02.2028", 36},
        {"31.12.1990", "30.12.2026", 35},
        {"31.12.1990", "31.12.2026", 36},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WholeYearsSince(aboutDay(c.founded), aboutDay(c.today)), c.years)
            << c.founded << " " << c.today;
    }
    // A null founding day counts as no years.
    EXPECT_EQ(WholeYearsSince(Date(), aboutDay("01.01.2026")), 0);
}

TEST(AboutInfo, FoundingDayComesFromTheSettingsWithADefault) {
    TempDir dir;
    const fs::path ini = dir.path() / "LVMain.ini";
    // No ini has been written yet, so this is the missing-file case.
    EXPECT_EQ(BankFoundedDay(ini), aboutDay(kBankFoundedDefault));  // no file
    // Each case overwrites the same ini. A padded value still parses; an empty value, an
    // impossible 31.02 and a key in another section all give the default.
    const std::pair<const char*, const char*> cases[] = {
        {"[Config]\r\nBankFounded=03.04.1989\r\n", "03.04.1989"},
        {"[Config]\r\nBankFounded= 3.4.1989 \r\n", "03.04.1989"},
        {"[Config]\r\nBankFounded=\r\n", kBankFoundedDefault},
        {"[Config]\r\nBankFounded=31.02.1989\r\n", kBankFoundedDefault},
        {"[Other]\r\nBankFounded=03.04.1989\r\n", kBankFoundedDefault},
    };
    for (const auto& [text, day] : cases) {
        writeFileAtomic(ini, text);
        EXPECT_EQ(BankFoundedDay(ini), aboutDay(day)) << text;
    }
}

TEST(AboutInfo, TheLinesOfTheBox) {
    EXPECT_EQ(AboutVersionLine(" 0.1.0.0\t"), "(Клиентская часть)    Версия 0.1.0.0");
    EXPECT_EQ(AboutVersionLine("n/a"), "(Клиентская часть)    Версия n/a");
    // Two blanks before the number: the caption ends in a blank and AboutBankDirectoryLine adds
    // one more.
    EXPECT_EQ(AboutBankDirectoryLine(345), "Справочник банков последнее изменение №  345");
    const std::string blanks(30, ' ');
    EXPECT_EQ(AboutGreeting(36), "САНТРЕКСУ 36 ЛЕТ!" + blanks +
                                     "ПОЗДРАВЛЯЕМ НАШИХ АКЦИОНЕРОВ, КЛИЕНТОВ И ПАРТНЕРОВ!" +
                                     blanks + "НАДЕЕМСЯ НА УКРЕПЛЕНИЕ СОТРУДНИЧЕСТВА!");
    const auto lines = AboutDescriptionLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Система автоматизированного защищенного ");
    EXPECT_EQ(lines[1], "электронного документооборота между ");
    EXPECT_EQ(lines[2], "\"Сантрексом\" и клиентом");
    EXPECT_EQ(lines[4], "(Клиентская часть.) ");
}

// The version shown is the one of the program file, read from the file; the test program is
// built with the same block as LV.
TEST(AboutInfo, TextsReadTheProgramFileTheBankDirectoryAndTheSettings) {
    TempDir dir;
    const std::string bankPath = (dir.path() / "BANK.DBF").string();
    // The expected 345 below is the largest of the three numbers, neither the first nor the last
    // appended.
    xbase::DbfTable::create(bankPath, std::vector<std::string>{"MFOPL;C;9;0", "NOIZM;N;15;0"});
    xbase::DbfTable bank(bankPath);
    bank.open();
    for (int n : {12, 345, 7}) {
        bank.append();
        bank.setInteger("NOIZM", n);
        bank.post();
    }
    bank.close();
    writeFileAtomic(dir.path() / "LVMain.ini", "[Config]\r\nBankFounded=10.10.2000\r\n");

    // /proc/self/exe is the link to the running test program, so its own version block is read.
    const AboutTexts texts = ReadAboutTexts(fs::read_symlink("/proc/self/exe"), bank,
                                            dir.path() / "LVMain.ini", aboutDay("10.10.2025"));
    EXPECT_EQ(texts.versionLine, "(Клиентская часть)    Версия " + GetProgramVersion());
    EXPECT_EQ(texts.bankDirectoryLine, "Справочник банков последнее изменение №  345");
    // Founded 10.10.2000 and asked on 10.10.2025, the anniversary day itself, so the age is 25.
    EXPECT_TRUE(texts.greeting.starts_with("САНТРЕКСУ 25 ЛЕТ!")) << texts.greeting;

    // A program file without the block, and none at all: the version reads "n/a".
    writeFileAtomic(dir.path() / "plain", "no block here");
    // A file without the block and a missing file both keep the version "n/a".
    for (const fs::path& program : {dir.path() / "plain", dir.path() / "missing"}) {
        EXPECT_EQ(ReadAboutTexts(program, bank, dir.path() / "LVMain.ini", aboutDay("10.10.2025"))
                      .versionLine,
                  "(Клиентская часть)    Версия n/a");
    }
}

// The program's version comes from the build, once: the text sent to the bank and the program
// file's block agree, in the test program and in LV.
TEST(AboutInfo, TheProgramFilesCarryTheVersionOfTheBuild) {
    const std::string version = GetProgramVersion();
    // FourPartVersion returns the text unchanged, so the build's version already has four parts.
    ASSERT_EQ(FourPartVersion(version), version);
    ASSERT_FALSE(version.empty());
    std::vector<std::string> programs = {fs::read_symlink("/proc/self/exe").string()};
#ifdef LV_PROGRAM_FILE
    programs.push_back(LV_PROGRAM_FILE);
#endif
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        TgsFileVersionInfo info;
        // Unlike in ReadAboutTexts, read problems are raised here, so a bad block fails this test
        // instead of showing as "n/a".
        info.RaiseException = true;
        info.setFilename(program);
        EXPECT_EQ(info.FileVersion(), version);
        EXPECT_EQ(info.ProductVersion(), version);
        EXPECT_EQ(info.GetBuildOnly(), version.substr(version.rfind('.') + 1));
        EXPECT_EQ(info.LanguageInfo(), "041904E3");
        EXPECT_EQ(info.ProductName(), "Ларвит");
    }
}

TEST(AboutInfo, LogLinesForShowing) {
    // Each pair is raw log text and the text shown: breaks of every kind, empty lines turned into
    // one blank, and no line for a trailing break.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"one", "one"},
        {"one\r\n", "one"},  // a break at the end makes no line
        {"one\r\ntwo", "one\ntwo"},
        {"one\r\n\r\ntwo\r\n", "one\n \ntwo"},
        {"one\n\ntwo", "one\n \ntwo"},
        {"one\r\rtwo", "one\n \ntwo"},
        {"\r\n", " "},
        {"\r\n\r\n", " \n "},
        {"one\r\n\r\n", "one\n "},
        {"\n\r", " \n "},          // LF then a lone CR: two breaks
        {"  \r\n\tx", "  \n\tx"},  // lines of blanks stay as they are
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(FixLogLines(text), shown) << '"' << text << '"';
    }
}

TEST(AboutInfo, LogsAreReadByTheirFullPathInTheirCodePage) {
    TempDir dir;
    DirectoryLayout layout;
    layout.dataRoot = dir.path();
    layout.logDir = dir.path() / "Log";
    layout.binkDir = dir.path() / "Bink";
    EXPECT_EQ(FtpLogFile(layout), dir.path() / "Log" / "SantFTPClient.log");
    EXPECT_EQ(ModemLogFile(layout), dir.path() / "Log" / "files.log");
    // Found in any letter case, as every existing file.
    createFolders(layout.logDir);
    writeFileAtomic(layout.logDir / "FILES.LOG",
                    fromUtf8("Приём\r\n\r\nготово\r\n", CodePage::Cp1251));
    // The lookup finds the existing file whatever its letter case, so the upper-case name is
    // returned.
    EXPECT_EQ(ModemLogFile(layout), dir.path() / "Log" / "FILES.LOG");
    // The working directory is recorded to show that loading the log does not change it.
    const fs::path here = fs::current_path();
    EXPECT_EQ(LoadLogForShowing(ModemLogFile(layout)), "Приём\n \nготово");
    EXPECT_EQ(fs::current_path(), here);

    // The FTP log was never written, and the other path's folder does not exist. Both give the
    // same not-found message with the full path.
    for (const fs::path& missing : {FtpLogFile(layout), dir.path() / "Нет" / "files.log"}) {
        try {
            LoadLogForShowing(missing);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Файл протокола не найден:\n" + missing.string());
        }
    }
}

}  // namespace
}  // namespace lv::core
