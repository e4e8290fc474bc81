// The whole exchange as the program runs it: marked orders on a demo workspace in mode 2, the
// session over the FTP window to a real FTPS server on 127.0.0.1 with the bank simulator behind
// it, and the reception of the bank's confirmation that the session fetched in the same run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/ftps_session_test_util.h"
#include "core/settings/settings.h"
#include "core/storage/data_module.h"
#include "exchange/testing/demo_orders.h"
#include "platform/base/prompt.h"
#include "platform/data/dataset.h"

namespace lv::app {
namespace {

namespace fs = std::filesystem;

TEST(ExchangeOverFtps, MarkedOrdersAreSentFetchedBackConfirmedAndNotSentTwice) {
    FtpsSessionRig rig;
    core::TDM& dm = rig.dm;
    const core::DirectoryLayout& layout = rig.layout;
    const Date day = *Date::fromYmd(2026, 12, 14);
    {
        auto& t = dm.DDok;
        data::OpenForScope open(t);
        for (int n = 1; n <= 3; ++n) test::appendDemoOrder(t, {100 + n, n, 10'000 * n + 55}, day);
    }

    const RecordingSessionSummary first = rig.runSession(day);
    EXPECT_FALSE(rig.errors) << rig.prompt.problems();
    EXPECT_EQ(first.label, exchange::SummaryLabel::Success);
    EXPECT_EQ(first.sentCounter, "Передано файлов: 2 (из 2)");
    EXPECT_FALSE(first.received.empty());
    EXPECT_TRUE(first.bad.empty()) << first.bad.front();

    auto states = [&] {
        std::map<std::int64_t, std::string> out;
        data::OpenForScope open(dm.DDok);
        for (dm.DDok.first(); !dm.DDok.eof(); dm.DDok.next()) {
            out[dm.DDok.integer("NPPFOR")] = dm.DDok.text("SOOB1") + "/" + dm.DDok.text("POMETKA") +
                                             "/" + std::to_string(dm.DDok.integer("NPACH"));
        }
        return out;
    };
    // Confirmed by the bank: state "3", no longer marked, packet 1.
    const std::map<std::int64_t, std::string> confirmed{
        {101, "3//1"}, {102, "3//1"}, {103, "3//1"}};
    EXPECT_EQ(states(), confirmed);
    EXPECT_NE(rig.server->bankLog().find(": принят"), std::string::npos) << rig.server->bankLog();
    EXPECT_TRUE(fs::is_empty(layout.peredDir));
    EXPECT_FALSE(fs::exists(layout.dataRoot / "ErrorFiles") &&
                 !fs::is_empty(layout.dataRoot / "ErrorFiles"));

    // A second session sends the identification file only: nothing is paid twice.
    const RecordingSessionSummary second = rig.runSession(day);
    EXPECT_EQ(second.sentCounter, "Передано файлов: 1 (из 1)");
    EXPECT_EQ(states(), confirmed);
    int packets = 0;
    for (const auto& e : fs::directory_iterator(rig.server->dir("POST"))) {
        if (e.path().extension() == ".m01") ++packets;
    }
    EXPECT_EQ(packets, 1);
}

}  // namespace
}  // namespace lv::app
