/*
 * Exercises ExternalCoder with a test coder program whose behaviour is steered by environment
 * variables. LV_TEST_CODER_ARGV names a file where the coder records its arguments one per line,
 * and LV_TEST_CODER_MODE selects how a run goes wrong. The fixture writes a small binary source
 * file and configures type "3" with the same quoted command for coding and decoding. The tests
 * cover the copy and byte-map types, names containing shell characters, the template parser and
 * each way a coder run can fail.
 */
#include "exchange/keys/external_coder.h"
#include "platform/base/testing/build_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets an environment variable of the test coder for the scope.
class CoderEnv {
  public:
    // Overwrites any existing value. The destructor unsets the variable instead of restoring an
    // earlier value, and name_ keeps only the pointer, so the name must outlive the object.
    CoderEnv(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~CoderEnv() { ::unsetenv(name_); }
    CoderEnv(const CoderEnv&) = delete;
    CoderEnv& operator=(const CoderEnv&) = delete;

  private:
    const char* name_;
};

class Coder : public ::testing::Test {
  protected:
    Coder() {
        // The explicit length 11 keeps the leading zero byte. The bytes cover both ends of the
        // byte range and part of a UTF-8 word.
        writeFileAtomic(source, std::string("\x00\x01\x7F\x80\xFFпривет", 11));
        settings.codeType = "3";
        // The program path is quoted so that a path with spaces stays one argument.
        settings.codeCommand = std::string("\"") + lv::test::testCoderPath() + "\" %s %s";
        settings.deCodeCommand = settings.codeCommand;
        settings.logFile = dir / "coder.log";
        settings.timeLimit = 60s;  // a loaded machine may be slow to start the coder
    }
    std::vector<std::string> argvSeen() {
        if (!fs::exists(argvLog)) return {};
        std::vector<std::string> lines;
        const std::string text = readFile(argvLog);
        for (const auto line : split(text, '\n')) lines.emplace_back(line);
        // Drops the empty piece that the trailing newline leaves.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }

    // Members are initialised in declaration order. dir must exist before source and argvLog are
    // built from it, and argvLog must exist before argvEnv reads it.
    TempDir dir;
    fs::path source = dir / "0042data.m01";
    fs::path argvLog = dir / "argv.txt";
    CoderEnv argvEnv{"LV_TEST_CODER_ARGV", argvLog.string()};
    CoderSettings settings;
};

TEST_F(Coder, CopyModeAndTheByteMap) {
    settings.codeType = "1";
    ExternalCoder(settings, source, dir / "copy", false);
    EXPECT_EQ(readFile(dir / "copy"), readFile(source));

    for (unsigned b = 0; b < 256; ++b) {
        // Applying the map twice gives the byte back and applying it once never does, since adding
        // 128 modulo 256 always changes a byte.
        EXPECT_EQ(mapByte(mapByte(static_cast<unsigned char>(b))), b);
        EXPECT_NE(mapByte(static_cast<unsigned char>(b)), b);
    }
    // Every type other than "1" and "3", the empty one included, falls through to the byte map.
    for (const std::string type : {"2", "", "7"}) {
        settings.codeType = type;
        ExternalCoder(settings, source, dir / "coded", false);
        EXPECT_NE(readFile(dir / "coded"), readFile(source));
        ExternalCoder(settings, dir / "coded", dir / "back", true);
        EXPECT_EQ(readFile(dir / "back"), readFile(source)) << type;
    }
    // No argument log exists, because none of these types starts a program.
    EXPECT_TRUE(argvSeen().empty());  // no program was run
}

TEST_F(Coder, HostileNamesReachTheCoderAsOneArgument) {
    // Each name contains characters a shell would act on. The coder must receive it unchanged as a
    // single argument.
    for (const std::string name : {"1234`id`.k01", "a b;rm -rf x.k01", "$(touch pwned).k01"}) {
        fs::remove(argvLog);
        const fs::path received = dir / name;
        copyFile(source, received);
        const fs::path target = dir / (name + ".dec");
        ExternalCoder(settings, received, target, true);
        EXPECT_EQ(argvSeen(), (std::vector<std::string>{received.string(), target.string()}));
        std::string expected = readFile(source);
        // The test coder outputs every byte complemented, so the expected target is derived from
        // the source the same way.
        for (char& c : expected) c = static_cast<char>(~static_cast<unsigned char>(c));
        EXPECT_EQ(readFile(target), expected);
    }
    // The pieces of the names never became files of their own, while the name containing ';'
    // exists whole.
    EXPECT_FALSE(fs::exists(dir / "x.k01"));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_TRUE(fs::exists(dir / "a b;rm -rf x.k01"));
}

TEST_F(Coder, CommandTemplates) {
    const fs::path s = "/in/a b.k01";
    const fs::path t = "/out/a.dec";
    struct Case {
        std::string templ;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"coder %s %s", {"coder", "/in/a b.k01", "/out/a.dec"}},
        {"coder -i:%s -o:%s -p 100%%", {"coder", "-i:/in/a b.k01", "-o:/out/a.dec", "-p", "100%"}},
        {"\"/opt/bank coder/c\" /d %s", {"/opt/bank coder/c", "/d", "/in/a b.k01"}},
        {"coder --all", {"coder", "--all"}},  // no placeholder: run unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(coderArguments(c.templ, s, t), c.args) << c.templ;
    // Empty and blank templates give no words, a third "%s" exceeds the two names, and an unclosed
    // quote fails splitting.
    for (const std::string bad : {"", "   ", "c %s %s %s", "\"c %s %s"}) {
        EXPECT_THROW(coderArguments(bad, s, t), Error) << bad;
    }
}

TEST_F(Coder, FailuresOfTheCoderFailTheStep) {
    const fs::path target = dir / "out.dec";
    // Returns the error text, or "no error" when ExternalCoder did not throw, so each case
    // compares a single string.
    const auto failure = [&](bool decode) -> std::string {
        try {
            ExternalCoder(settings, source, target, decode);
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    };
    {
        CoderEnv mode("LV_TEST_CODER_MODE", "fail");
        // A stale target is written first, and the failed run must leave no target behind.
        writeFileAtomic(target, "left from before");
        EXPECT_EQ(failure(false),
                  "Ошибка внешней шифрации: Программа lv_test_coder завершилась с кодом 1");
        EXPECT_FALSE(fs::exists(target));
    }
    {
        CoderEnv mode("LV_TEST_CODER_MODE", "nothing");
        // In this mode the coder writes nothing. The stale target was removed before the run, so
        // the missing file is reported.
        writeFileAtomic(target, "left from before");
        EXPECT_NE(failure(false).find("не создала файл " + target.string()), std::string::npos);
    }
    {
        CoderEnv mode("LV_TEST_CODER_MODE", "sleep");
        // A one-second limit against a sleeping coder must end in a time-out, well within ten
        // seconds of wall time.
        settings.timeLimit = 1s;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(failure(true).find("не завершилась за 1 с и была остановлена"),
                  std::string::npos);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
    settings.timeLimit = 60s;
    // A program that cannot be started is reported by its path.
    settings.deCodeCommand = "/nonexistent/coder %s %s";
    EXPECT_NE(failure(true).find("Не удалось запустить программу /nonexistent/coder"),
              std::string::npos);
    // A blank coding template splits into no words; decode false makes it the template in use.
    settings.codeCommand = "  ";
    EXPECT_NE(failure(false).find("не задана"), std::string::npos);
    // The log file set in the fixture received output naming the test coder from the runs above.
    EXPECT_NE(readFile(settings.logFile).find("lv_test_coder"), std::string::npos);
}

}  // namespace
}  // namespace lv::exchange
