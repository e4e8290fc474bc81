// An exchange session killed anywhere in its transfer never loses an order and never sends one
// twice. A child process (lv_session_child) runs a whole session of a demo workspace in crypto
// mode 2 over the real FTP exchange to a real FTPS server on 127.0.0.1 with the bank simulator
// behind it, and dies by SIGKILL at a named point: during each upload, right after each
// delivery was recorded (the server's 200 to SITE COPY_POST), after each local delete, during
// each download, and at the session's own points; or at a random moment. Then the program starts
// for real (ProgramBlock) and a second session runs to its end in a child. The server keeps a copy
// of everything the bank took; each order of the workspace must be in exactly one taken packet.
//
// LV_KILL_ROUNDS sets how many random-moment kills run (default 3).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "app/program_block.h"
#include "app/startup_seams.h"
#include "core/settings/password_scramble.h"
#include "core/startup/demo_workspace.h"
#include "exchange/keys/checksum_trailer.h"
#include "exchange/keys/crypto_test_util.h"
#include "exchange/session/session_files.h"
#include "exchange/testing/bank_simulator.h"
#include "exchange/testing/demo_orders.h"
#include "exchange/testing/ftps_test_server.h"
#include "platform/base/codepage.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"
#include "platform/base/text.h"
#include "platform/xbase/dbf_table.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;
using lv::test::FtpsTestServer;

const Date kDay = *Date::fromYmd(2026, 12, 14);
constexpr const char* kLetter = "0001ab12.m07";

class StartingWindow : public MainWindowHost {
  public:
    explicit StartingWindow(Date day) : day_(day) {}
    std::optional<core::LoginCredentials> askLogin(const std::string&) override {
        return core::LoginCredentials{"Admin", "demo"};
    }
    void restorePlacement(const fs::path&, const std::string&) override {}
    void setCaption(const std::string&) override {}
    void setHelpFile(const std::optional<fs::path>&) override {}
    void showTitle() override {}
    void hideTitle() override {}
    std::optional<Date> askWorkDate() override { return day_; }
    void setupMenus() override {}
    void startupFinished(core::Startup&) override {}
    void showMain() override {}
    void bringToFront() override {}

  private:
    Date day_;
};

// A real program start on the workspace, headless.
void startProgram(const fs::path& programDir, const fs::path& dataRoot, Date day = kDay) {
    QTemporaryDir runtime;
    ScriptedPrompt prompt;
    ProgramEnvironment env;
    env.programDir = programDir;
    env.arguments = {dataRoot.string()};
    env.runtimeDir = runtime.path();
    env.prompt = &prompt;
    env.makeMainWindow = [day](core::TDM&, Prompt&) -> std::unique_ptr<MainWindowHost> {
        return std::make_unique<StartingWindow>(day);
    };
    env.makeSeams = [](core::TDM& dm, Prompt& p, MainWindowHost&) {
        core::StartupSeams s = makeStartupSeams(dm, p);
        s.pause = [](std::chrono::milliseconds) {};
        s.checkKeyDiskette = nullptr;
        return s;
    };
    EXPECT_EQ(ProgramBlock(env), 0);
    EXPECT_EQ(prompt.problems(), "");
    for (const auto& m : prompt.messages()) ADD_FAILURE() << m.caption << ": " << m.text;
}

struct OrderRow {
    std::string soob1, pometka;
};
using Orders = std::map<std::string, OrderRow>;  // "R<NPPFOR>" / "C<NPPFOR>"

Orders readOrders(const fs::path& bases) {
    Orders out;
    for (const auto& [table, kind] : {std::pair{"DOK.DBF", "R"}, std::pair{"CURDOC.DBF", "C"}}) {
        xbase::DbfTable t(findExisting(bases, table)->string());
        data::OpenForScope open(t);
        for (t.first(); !t.eof(); t.next()) {
            out[kind + std::to_string(t.integer("NPPFOR"))] = {t.text("SOOB1"),
                                                               trimmed(t.text("POMETKA"))};
        }
    }
    return out;
}

// What happens after the first kill of a round.
struct Then {
    // A session that starts by finishing the killed one, killed in turn at this point of the
    // recovery (its `recoveryArrival`-th arrival), before the program start.
    std::string recoveryPoint;
    int recoveryArrival = 1;
    // The program start and the next session this many working days later.
    int daysLater = 0;
    // One more marked order formed before the next session.
    bool newOrder = false;
};

Then recoveryKilledAt(std::string point, int arrival = 1) {
    Then t;
    t.recoveryPoint = std::move(point);
    t.recoveryArrival = arrival;
    return t;
}

Then nextWorkingDay(bool newOrder) {
    Then t;
    t.daysLater = 1;
    t.newOrder = newOrder;
    return t;
}

Then newOrderFormed() {
    Then t;
    t.newOrder = true;
    return t;
}

// The workspace every round starts from: the program started once on the day, marked ruble and
// currency orders, a letter, FTP as the transport.
struct Rig {
    exchange::testing::ProgramFolder crypto;
    TempDir tmp;
    exchange::testing::TestKeyMediumRequest req;
    exchange::testing::BankKeys bankKeys;
    fs::path templ;
    int rounds = 0;
    std::chrono::milliseconds sessionTime{0};

    Rig() {
        req.mediumDir = tmp / "medium";
        req.bankDir = tmp / "bank";
        req.mailboxCode = "0001";
        req.keyNumber = 7;
        exchange::testing::makeTestKeyMedium(req);
        bankKeys = exchange::testing::LoadBankKeys(req.bankDir, "7");
        bankKeys.BankId = core::kDemoBankBik;
        lv::test::makeTestCertificate(tmp / "cert");

        templ = tmp / "template";
        core::makeDemoWorkspace(templ / "data", "demo");
        fs::create_directories(templ / "prog");
        startProgram(templ / "prog", templ / "data");
        IniFile ini(templ / "prog" / "LVMain.ini");
        ini.writeString("Config", "ShowKeys", "0");
        ini.writeString("Config", "UseBink", "0");
        ini.writeString("Config", "UseFTP", "1");
        ini.writeString("Config", "FtpServerKey", lv::test::testServerKey(tmp / "cert"));
        ini.save();
        const fs::path bases = templ / "data" / "Bases";
        {
            xbase::DbfTable t(findExisting(bases, "DOK.DBF")->string());
            data::OpenForScope open(t);
            for (int n = 1; n <= 4; ++n) {
                test::appendDemoOrder(t, {100 + n, n, 10'000 * n + 55, n != 4}, kDay);
            }
        }
        {
            xbase::DbfTable c(findExisting(bases, "CURDOC.DBF")->string());
            data::OpenForScope open(c);
            for (int n = 1; n <= 2; ++n) {
                c.append();
                c.setInteger("NPP", n);
                c.setInteger("NPPFOR", 200 + n);
                c.setDate("DATFOR", kDay);
                c.setMoney("SUMDOK", Money::fromKopecks(5'000 * n));
                c.setText("CURLAT", "USD");
                c.setText("NSCHPL", "40702840000000000001");
                c.setText("NAMEPOL", "ACME");
                c.setText("INFO1", "invoice " + std::to_string(n));
                c.setText("SOOB1", "1");
                c.setText("POMETKA", "1");
                c.post();
            }
        }
        writeFileAtomic(templ / "data" / "Doc" / kLetter, "Письмо в банк");
    }

    struct Outcome {
        int taken = 0;  // packets and letters the bank took
    };

    // One round: a session killed at `point` (its `arrival`-th time there) or, with an empty
    // point, after `delay`; a program start; a session to the end; the count at the bank.
    void round(const std::string& point, int arrival, std::chrono::milliseconds delay = {},
               const Then& then = Then()) {
        SCOPED_TRACE(point.empty() ? "after " + std::to_string(delay.count()) + " ms"
                                   : point + " " + std::to_string(arrival) +
                                         (then.recoveryPoint.empty()
                                              ? std::string()
                                              : ", recovery killed at " + then.recoveryPoint + " " +
                                                    std::to_string(then.recoveryArrival)) +
                                         (then.daysLater > 0 ? ", next working day" : "") +
                                         (then.newOrder ? ", a new order" : ""));
        const fs::path dir = tmp / ("round" + std::to_string(++rounds));
        fs::copy(templ, dir, fs::copy_options::recursive);
        const fs::path data = dir / "data";
        const fs::path prog = dir / "prog";
        FtpsTestServer::Options options;
        options.user = "0001";
        options.bank =
            lv::test::FtpsTestBank{lv::test::bankSimulatorPath(), req.bankDir, "7", crypto.path()};
        FtpsTestServer server(dir / "server", tmp / "cert", options);
        // Files waiting for the client besides the bank's answers.
        writeFileAtomic(server.dir("PERED") / "0001note1.txt", std::string(40'000, 'a'));
        writeFileAtomic(server.dir("PERED") / "0001note2.txt", std::string(40'000, 'b'));
        {
            xbase::DbfTable spr(findExisting(data / "Bases", "SprMain.dbf")->string());
            data::OpenForScope open(spr);
            spr.first();
            spr.edit();
            spr.setText("FTPADR", "127.0.0.1");
            spr.setInteger("FTPPORT", server.port());
            spr.setText("FTPPSW", core::ScramblePassword(FtpsTestServer::kPassword));
            spr.post();
        }
        Orders before = readOrders(data / "Bases");

        const auto started = std::chrono::steady_clock::now();
        const int first = runChild(dir, point, arrival, delay, "first.log");
        if (!point.empty()) {
            ASSERT_EQ(first, -SIGKILL) << "the session never reached " << point << "\n"
                                       << readFile(dir / "first.log");
        }
        if (point.empty() && delay.count() == 0) {
            sessionTime = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
        }
        if (!then.recoveryPoint.empty()) {
            ASSERT_EQ(runChild(dir, then.recoveryPoint, then.recoveryArrival, {}, "recovery.log"),
                      -SIGKILL)
                << "the recovery never reached " << then.recoveryPoint << "\n"
                << readFile(dir / "recovery.log");
        }
        const Date next = kDay.addDays(then.daysLater);
        startProgram(prog, data, next);
        EXPECT_FALSE(fs::exists(data / "SessionSent.lst"));
        for (const auto& e : fs::directory_iterator(data)) {
            EXPECT_FALSE(isAtomicWriteTempName(e.path().filename().string())) << e.path();
        }
        if (then.newOrder) {
            xbase::DbfTable t(findExisting(data / "Bases", "DOK.DBF")->string());
            data::OpenForScope open(t);
            test::appendDemoOrder(t, {105, 5, 77'777, true}, next);
            before["R105"] = {"1", "1"};
        }
        ASSERT_EQ(runChild(dir, "", 0, {}, "second.log", next), 0) << readFile(dir / "second.log");
        EXPECT_FALSE(fs::exists(data / "SessionSent.lst"));

        // What the bank took: each packet decoded, each order counted once per packet name (a
        // repeat of a name is the bank's to recognise: only the lost-answer window makes one).
        std::map<std::string, int> taken;
        std::map<std::string, int> names;
        std::map<std::string, std::string> bytes;
        for (const auto& e : fs::directory_iterator(server.dir("TAKEN"))) {
            const std::string file = e.path().filename().string();
            const std::string name = file.substr(file.find('_') + 1);
            const bool repeat = names[name]++ > 0;
            const std::string ext = exchange::upperExtension(name);
            // A name the bank gets again carries the same bytes: a repeat it can recognise.
            if (repeat) {
                if (ext != ".MSN") {
                    EXPECT_TRUE(readFile(e.path()) == bytes[name])
                        << name << " taken again with other bytes";
                }
                continue;
            }
            bytes[name] = readFile(e.path());
            if (ext == ".M07") ++taken["L"];
            if (ext != ".M01" && ext != ".M90") continue;
            const auto check = exchange::testing::CheckPacket(e.path(), bankKeys);
            EXPECT_TRUE(check.Error.empty()) << name << ": " << check.Error;
            for (const auto& d : check.Documents) ++taken["R" + std::to_string(d.EDNo)];
            for (const auto& d : check.CurrencyDocuments) ++taken["C" + std::to_string(d.EDNo)];
        }
        for (const auto& [name, count] : names) {
            if (exchange::upperExtension(name) == ".MSN") continue;
            // At a named point the client always knows what the bank took, but in the window
            // between the server's 200 and the record of it.
            if (!point.empty() && point != "taken") {
                EXPECT_EQ(count, 1) << name << " taken more than once";
            }
        }
        const Orders after = readOrders(data / "Bases");
        for (const auto& [id, row] : before) {
            SCOPED_TRACE(id);
            const bool marked = row.pometka == "1";
            const OrderRow& now = after.at(id);
            if (!marked) {
                EXPECT_EQ(taken.count(id), 0u);
                continue;
            }
            // Every order went exactly once (the second session sent what the first did not),
            // and is recorded as sent.
            EXPECT_EQ(taken[id], 1);
            EXPECT_EQ(now.soob1, "2");
            EXPECT_EQ(now.pometka, "");
        }
        EXPECT_EQ(taken["L"], 1);
        EXPECT_FALSE(fs::exists(data / "Doc" / kLetter));
        EXPECT_TRUE(fs::is_empty(data / "Pered"));
        // Nothing is kept waiting once every packet went.
        EXPECT_FALSE(fs::exists(data / "SessionPacket.pin"));
        checkJournal(data / "Arhiv" / "Log.sec", before);
    }

    // The journal's seal holds and every sent order has one line: "# dd.mm.yyyy # <NN><NPP>..."
    // under the header of its kind.
    static void checkJournal(const fs::path& journal, const Orders& before) {
        std::string digest;
        ASSERT_EQ(exchange::VerifyChecksumTrailer(journal, false, digest), 1) << journal;
        const std::string text = toUtf8(readFile(journal), CodePage::Cp1251);
        EXPECT_EQ(text.find("Неверная контрольная сумма"), std::string::npos) << text;
        std::map<std::string, int> lines;
        std::string kind = "?";
        for (std::string_view line : split(text, '\n')) {
            if (line.starts_with("------ Сеанс связи с банком (валюта)")) {
                kind = "C";
            } else if (line.starts_with("------ Сеанс связи с банком")) {
                kind = "R";
            } else if (line.starts_with("# ")) {
                // The rig numbers its orders NPPFOR = 100 + NPP (ruble), 200 + NPP (currency).
                const auto numbers = line.find("><");
                ASSERT_NE(numbers, std::string_view::npos) << line;
                const int npp = std::stoi(std::string(line.substr(numbers + 2, 6)));
                lines[kind + std::to_string((kind == "C" ? 200 : 100) + npp)]++;
            }
        }
        for (const auto& [id, row] : before) {
            EXPECT_EQ(lines[id], row.pometka == "1" ? 1 : 0) << id << " in the journal\n" << text;
        }
    }

    // Runs lv_session_child on the round's workspace; its exit code, or minus the signal that
    // ended it. With a delay the child is killed after it unless it ended before.
    int runChild(const fs::path& dir, const std::string& point, int arrival,
                 std::chrono::milliseconds delay, const char* log, Date day = kDay) {
        std::vector<std::string> args = {lv::test::sessionChildPath(),
                                         (dir / "prog").string(),
                                         (dir / "data").string(),
                                         req.mediumDir.string(),
                                         crypto.path().string(),
                                         "7",
                                         day.toCompact()};
        if (!point.empty()) {
            args.push_back(point);
            args.push_back(std::to_string(arrival));
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string logFile = (dir / log).string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return -1000;
        int status = 0;
        if (delay.count() > 0) {
            const auto until = std::chrono::steady_clock::now() + delay;
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= until) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } else {
            ::waitpid(pid, &status, 0);
        }
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    }
};

// Each round starts from a copy of the rig's template, so the three groups run as separate
// suites, side by side.
TEST(SessionKillUpload, EveryPointOfTheUploadNeitherLosesNorRepeatsAnOrder) {
    Rig rig;
    // Four files go up: the identification file, the ruble and currency packets, the letter.
    for (const char* point : {"upload", "delivered", "uploaded"}) {
        for (int n = 1; n <= 4; ++n) rig.round(point, n);
    }
}

TEST(SessionKillAnswers, EveryPointOfTheDownloadAndTheAnswersNeitherLosesNorRepeatsAnOrder) {
    Rig rig;
    // Down come the two waiting files and the bank's answer to the ruble packet.
    for (int n = 1; n <= 3; ++n) rig.round("download", n);
    for (const char* point : {"prepared", "transferred", "verdicts", "row", "file", "updated"}) {
        rig.round(point, 1);
    }
}

// The window no client can close: the server took a packet and answered 200, and the session died
// before it recorded that. The packet goes again only under its first name with its first bytes,
// also when the working day has changed since and when more orders were marked meanwhile (they go
// in a packet of their own).
TEST(SessionKillLostAnswer, APacketOfUnknownDeliveryGoesAgainOnlyAsItWasFirstSent) {
    Rig rig;
    // The ruble packet is the second upload, the currency packet the third.
    for (int arrival : {2, 3}) {
        rig.round("taken", arrival);
        rig.round("taken", arrival, {}, nextWorkingDay(false));
        rig.round("taken", arrival, {}, nextWorkingDay(true));
    }
    rig.round("taken", 2, {}, newOrderFormed());
}

// The journal: a kill inside its append and between a row's update and its line; and the
// recovery killed in turn while it writes them.
TEST(SessionKillJournal, EverySentOrderHasOneJournalLineAndTheSealHolds) {
    Rig rig;
    rig.round("journal", 1);
    rig.round("journal", 2);
    rig.round("journaled", 1);
    rig.round("rows", 2);
    for (const char* point : {"row", "journal", "journaled"}) {
        rig.round("transferred", 1, {}, recoveryKilledAt(point));
    }
    rig.round("delivered", 3, {}, recoveryKilledAt("row", 2));
    rig.round("taken", 2, {}, recoveryKilledAt("kept"));
}

TEST(SessionKillRandom, RandomMomentsNeitherLoseNorRepeatAnOrder) {
    Rig rig;
    // A whole session first: it sets the pace of the random kills.
    rig.round("", 0);
    const char* env = std::getenv("LV_KILL_ROUNDS");
    const int randomRounds = env != nullptr ? std::atoi(env) : 3;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<long> moment(1, std::max<long>(rig.sessionTime.count(), 2));
    for (int i = 0; i < randomRounds; ++i) {
        rig.round("", 0, std::chrono::milliseconds(moment(random)));
    }
}

}  // namespace
}  // namespace lv::app
