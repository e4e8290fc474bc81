/*
 * Tests for the modem mail program and the dial-up commands, run against shell scripts written
 * into a fresh temporary data root. The fixture builds the folder layout that RunModemMailer
 * expects, and script() supplies Bink/run.sh. The mailer tests check the working folder, the time
 * limit and a missing Bink/ or run.sh. The dial-up tests check how arguments and the password
 * reach the connect command, the exit code texts, failed starts, time-outs and commands left
 * empty.
 */
#include "exchange/transport/modem_mailer.h"

#include <gtest/gtest.h>

#include "core/settings/password_scramble.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

class Mailer : public ::testing::Test {
  protected:
    // Each test gets its own temporary tree, so files left by one test never reach another;
    // LVMain.ini is only named here, and a test that needs settings writes it itself.
    Mailer() {
        layout.dataRoot = dir.path();
        layout.mainIni = dir / "LVMain.ini";
        layout.binkDir = dir / "Bink";
        layout.peredDir = dir / "Pered";
        layout.priemDir = dir / "Priem";
        layout.logDir = dir / "Log";
        for (const fs::path& p :
             {layout.binkDir, layout.peredDir, layout.priemDir, layout.logDir}) {
            fs::create_directories(p);
        }
    }
    // Written without an execute bit, which works because the mailer is started through /bin/sh.
    void script(const std::string& body) { writeFileAtomic(layout.binkDir / "run.sh", body); }

    TempDir dir;
    core::DirectoryLayout layout;
};

TEST_F(Mailer, RunsRunShInBinkAndWaits) {
    // A stand-in that "sends" Pered/ and "receives" into Priem/, named relative to Bink/.
    script(
        "for f in ../Pered/*; do rm \"$f\"; done\necho got > ../Priem/0042data.zip\n"
        "echo session done\nexit 3\n");
    writeFileAtomic(layout.peredDir / "0042.m01", "x");
    // The script ends with exit 3, yet no error is expected, because the exit code is only logged.
    RunModemMailer(layout);
    EXPECT_FALSE(fs::exists(layout.peredDir / "0042.m01"));
    EXPECT_TRUE(fs::exists(layout.priemDir / "0042data.zip"));
    // The script's own output lands in Log/run.log, not in the test's output.
    EXPECT_NE(readFile(layout.logDir / kMailerLog).find("session done"), std::string::npos);
}

TEST_F(Mailer, AHangingMailerIsEndedAndReported) {
    IniFile ini;
    // A one-second limit makes the thirty-second sleep below overrun it.
    ini.writeString("Config", "MailerTimeLimit", "1");
    ini.save(layout.mainIni);
    script("sleep 30\n");
    const auto start = std::chrono::steady_clock::now();
    try {
        RunModemMailer(layout);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "Почтовая программа не завершила сеанс связи за 1 с и была остановлена.");
    }
    // Ending well under ten seconds shows the sleeping script was stopped, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // The first throw comes from a missing run.sh, the second from a missing Bink/ folder.
    fs::remove(layout.binkDir / "run.sh");
    EXPECT_THROW(RunModemMailer(layout), Error);
    fs::remove_all(layout.binkDir);
    EXPECT_THROW(RunModemMailer(layout), Error);
}

TEST(DialUp, ExitCodeTexts) {
    EXPECT_EQ(dialUpErrorText(0), "");
    EXPECT_EQ(dialUpErrorText(1), "Соединение прервано пользователем (1)");
    // Codes above 255 are reached here by calling the table directly, since a real exit status
    // cannot carry them.
    EXPECT_EQ(dialUpErrorText(676), "Телефонная линия занята (676)");
    EXPECT_EQ(dialUpErrorText(691),
              "В доступе отказано, так как указаны недействительные имя пользователя и/или "
              "пароль (691)");
    EXPECT_EQ(dialUpErrorText(718),
              "Ошибка соединения (718)\r\nПроверерьте работоспособность модема и правильность "
              "заполнения учетных данных");
}

TEST_F(Mailer, DialUpCommandsGetNameAndUserAsArguments_PasswordOffTheCommandLine) {
    // The environment the script sees is written out whole: the password must not be in it.
    writeFileAtomic(dir / "dial.sh",
                    "read -r p\necho \"args=[$1][$2] stdin=$p\"\nenv > \"$0.env\"\n"
                    "exit \"$3\"\n");
    core::DialUpSettings s;
    // A "; " in the name and "$(id)" in the user must arrive unchanged as single arguments, which
    // shows that no shell reinterprets them.
    s.element = "Банк; связь";
    s.user = "user $(id)";
    s.password = "секрет 1";
    s.timeLimit = std::chrono::seconds(60);
    std::string err;
    s.connectCommand = "/bin/sh \"" + (dir / "dial.sh").string() + "\" %n %u 0";
    EXPECT_TRUE(DialUpConnect(s, layout.logDir, err));
    EXPECT_EQ(err, "");
    const std::string log = readFile(layout.logDir / kDialLog);
    EXPECT_NE(log.find("args=[Банк; связь][user $(id)] stdin=секрет 1"), std::string::npos) << log;
    // "stdin=" is six bytes long, so the first "секрет" in the log must be the one the script
    // echoed, meaning the caller logs no copy of its own.
    EXPECT_EQ(log.find("секрет"), log.find("stdin=секрет") + 6);  // only what the script said
    EXPECT_EQ(readFile(dir / "dial.sh.env").find("секрет"), std::string::npos);
    fs::remove(dir / "dial.sh.env");

    // "%p": a file of the owner's alone, holding the password, gone once the command ended.
    writeFileAtomic(dir / "dialp.sh",
                    "stat -c %a \"$1\" > \"$0.out\"\ncat \"$1\" >> \"$0.out\"\n"
                    "echo \"$1\" > \"$0.name\"\nenv > \"$0.env\"\n");
    s.connectCommand = "/bin/sh \"" + (dir / "dialp.sh").string() + "\" %p";
    EXPECT_TRUE(DialUpConnect(s, layout.logDir, err)) << err;
    // The file has mode 0600 and holds the password alone, with no newline after it.
    EXPECT_EQ(readFile(dir / "dialp.sh.out"), "600\nсекрет 1");
    const std::string passwordFile(trimmed(readFile(dir / "dialp.sh.name")));
    EXPECT_FALSE(passwordFile.empty());
    // The file named in place of "%p" is gone once the command has ended.
    EXPECT_FALSE(fs::exists(passwordFile)) << passwordFile;
    EXPECT_EQ(readFile(dir / "dialp.sh.env").find("секрет"), std::string::npos);

    s.connectCommand = "/bin/sh \"" + (dir / "dial.sh").string() + "\" %n %u 1";
    EXPECT_FALSE(DialUpConnect(s, layout.logDir, err));
    EXPECT_EQ(err, "Соединение прервано пользователем (1)");
    s.connectCommand = "/bin/sh \"" + (dir / "dial.sh").string() + "\" %n %u 42";
    EXPECT_FALSE(DialUpConnect(s, layout.logDir, err));
    EXPECT_EQ(err, dialUpErrorText(42));

    // A command that cannot be started fails with a text that names the connection.
    s.connectCommand = "/nonexistent/dial %n";
    EXPECT_FALSE(DialUpConnect(s, layout.logDir, err));
    EXPECT_NE(err.find("Не удалось запустить команду подключения к Банк; связь"),
              std::string::npos);

    s.connectCommand = "/bin/sleep 30";
    s.timeLimit = std::chrono::seconds(1);
    EXPECT_FALSE(DialUpConnect(s, layout.logDir, err));
    EXPECT_NE(err.find("была остановлена"), std::string::npos);

    s.timeLimit = std::chrono::seconds(60);
    // An empty command means there is nothing to do, which counts as success.
    s.connectCommand = "";
    EXPECT_TRUE(DialUpConnect(s, layout.logDir, err));

    // DialUpDisconnect does not wait, so only a failed start such as the missing program below
    // gives false.
    EXPECT_TRUE(DialUpDisconnect(s, layout.logDir));  // none set
    s.disconnectCommand = "/bin/true %n";
    EXPECT_TRUE(DialUpDisconnect(s, layout.logDir));
    s.disconnectCommand = "/nonexistent/hangup";
    EXPECT_FALSE(DialUpDisconnect(s, layout.logDir));
}

}  // namespace
}  // namespace lv::exchange
