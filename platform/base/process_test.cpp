/*
 * Tests runProcess, startProcess, describeFailure and splitCommandLine by running small /bin/sh
 * scripts in temporary directories. Each test builds a ProcessRequest, usually through shell(),
 * runs it, and checks the ProcessResult together with what ended up on disk: the log's contents
 * and mode, and files a script would create or must not create.
 */
#include "platform/base/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"

namespace lv {
namespace {

using namespace std::chrono_literals;

// The word after the script becomes the shell's $0, so arguments pushed later are $1, $2 and so
// on; tests that need a path overwrite arguments[2], the $0 slot.
ProcessRequest shell(const std::string& script) {
    ProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", script, "sh"};
    return request;
}

TEST(Process, ArgumentsArriveWhole_OutputLogged_WorkingDirUsed) {
    TempDir dir;
    ProcessRequest request = shell("pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo err >&2");
    // Each argument holds shell syntax, and the script prints it in brackets, so the expected log
    // shows it arrived as one word and was never run.
    request.arguments.push_back("a b;rm -rf x.k01");
    request.arguments.push_back("1234`id`.k01");
    request.arguments.push_back("$(touch hacked)");
    request.workingDir = dir.path();
    request.logFile = dir / "run.log";
    const ProcessResult r = runProcess(request);
    ASSERT_TRUE(r.succeeded()) << r.error;
    const std::string log = readFile(request.logFile);
    // pwd prints the working directory, then each argument follows, then the stderr line, so both
    // streams land in the one log.
    EXPECT_NE(log.find(dir.path().string() + "\n[a b;rm -rf x.k01]\n[1234`id`.k01]\n"
                                             "[$(touch hacked)]\nerr\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(std::filesystem::exists(dir / "hacked"));
    struct stat st {};
    ASSERT_EQ(::stat(request.logFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second run appends.
    ASSERT_TRUE(runProcess(request).succeeded());
    // A log overwritten by the second run would be about as long as the first; appending adds more
    // than 10 bytes.
    EXPECT_GT(readFile(request.logFile).size(), log.size() + 10);
}

TEST(Process, ExitCodesSignalsAndStartFailures) {
    ProcessResult r = runProcess(shell("exit 3"));
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.succeeded());
    // The message names the program by the last part of its path, so /bin/sh becomes sh.
    EXPECT_EQ(describeFailure(shell(""), r), "Программа sh завершилась с кодом 3");

    // $$ is the shell itself, so it ends by SIGTERM and reports signal 15 rather than an exit
    // code.
    r = runProcess(shell("kill -TERM $$"));
    EXPECT_EQ(r.signal, 15);
    EXPECT_FALSE(r.succeeded());

    ProcessRequest missing;
    missing.program = "/nonexistent/coder";
    r = runProcess(missing);
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("Не удалось запустить программу /nonexistent/coder"), std::string::npos);

    ProcessRequest inPath;
    inPath.program = "true";
    EXPECT_TRUE(runProcess(inPath).succeeded());

    TempDir dir;
    ProcessRequest badLog = shell("true");
    // The log's directory does not exist, so the run fails before the program starts.
    badLog.logFile = dir / "no" / "such.log";
    EXPECT_FALSE(runProcess(badLog).started);
}

TEST(Process, TimeLimitEndsTheProgramAndWhatItStarted) {
    TempDir dir;
    // The child shell starts a grandchild that would write a file after the limit.
    ProcessRequest request = shell("(sleep 2; touch \"$0\") & sleep 30");
    // The grandchild touches $0 after two seconds while the child sleeps thirty; the limit has to
    // end both.
    request.arguments[2] = (dir / "late").string();
    request.timeLimit = 300ms;
    request.logFile = dir / "run.log";
    int ticks = 0;
    // Called repeatedly while waiting: more than 3 calls are expected within the 300 ms limit.
    request.whileWaiting = [&ticks] { ++ticks; };
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = runProcess(request);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.succeeded());
    EXPECT_GT(ticks, 3);
    // The limit is logged in whole seconds, so 300 ms shows as 0.
    EXPECT_NE(readFile(request.logFile).find("не завершилась за 0 с и была остановлена"),
              std::string::npos);
    // Waiting past the grandchild's two-second delay shows that it was ended too.
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(std::filesystem::exists(dir / "late"));
}

TEST(Process, SecretsGoThroughInputAndEnvironmentOnly) {
    TempDir dir;
    ProcessRequest request =
        shell("read -r p; echo \"in=$p env=$LV_SECRET\"; cat /proc/$$/cmdline");
    request.standardInput = "пароль 1\n";
    request.environment = {{"LV_SECRET", "тайна"}, {"HOME", "/nowhere"}};
    request.logFile = dir / "run.log";
    ASSERT_TRUE(runProcess(request).succeeded());
    const std::string log = readFile(request.logFile);
    EXPECT_NE(log.find("in=пароль 1 env=тайна"), std::string::npos) << log;
    // Neither the logged command line nor the program's own holds the secrets.
    EXPECT_EQ(log.find("пароль"), log.rfind("пароль"));
    EXPECT_EQ(log.find("тайна"), log.rfind("тайна"));
    EXPECT_EQ(std::getenv("LV_SECRET"), nullptr);

    // A program that never reads a large input still ends, and so do we.
    ProcessRequest deaf = shell("exit 0");
    // A 1 MiB input that the shell never reads; runProcess must still return and not block on the
    // write.
    deaf.standardInput = std::string(1 << 20, 'x');
    EXPECT_TRUE(runProcess(deaf).succeeded());
}

TEST(Process, StartWithoutWaiting) {
    TempDir dir;
    ProcessRequest request = shell("echo started > \"$0\"");
    request.arguments[2] = (dir / "mark").string();
    ASSERT_TRUE(startProcess(request));
    // startProcess returns at once, so the test polls up to 200 times 10 ms, two seconds in all.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir / "mark"); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "mark"));
    std::string error;
    ProcessRequest missing;
    missing.program = "/nonexistent/rasdial";
    EXPECT_FALSE(startProcess(missing, &error));
    EXPECT_FALSE(error.empty());
}

TEST(Process, SplitCommandLine) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    // Blanks split words, and quotes keep blanks inside one word and join it to adjacent text ("a
    // b"c gives a bc). An empty pair gives an empty word, and shell characters stay literal.
    const Case cases[] = {
        {"", {}},
        {"  coder  -e %s   %s ", {"coder", "-e", "%s", "%s"}},
        {"\"/opt/my coder/run\" \"a b\"c \"\"", {"/opt/my coder/run", "a bc", ""}},
        {"a;b|c $(x) `y`", {"a;b|c", "$(x)", "`y`"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
    EXPECT_THROW(splitCommandLine("coder \"open"), Error);
}

}  // namespace
}  // namespace lv
