// lv_session_child: one whole exchange session on a workspace, for the kill tests (never a piece of
// the program). The operator's answer is "Связаться с банком"; the transport is the real FTP
// exchange without a window (the server's address and password are in SPRMAIN); the keys are
// the test key medium's (crypto mode 2).
//
//   lv_session_child <program folder> <data root> <key medium> <crypto library folder>
//                    <key number> <working date yyyymmdd> [<point> <arrival>]
//
// With a point the process kills itself (SIGKILL) on its <arrival>-th arrival there: a point of
// the FTP exchange ("upload", "taken", "delivered", "uploaded", "download") or of the session
// ("prepared", "transferred", "verdicts", "row", "rows", "journal", "journaled", "file", "updated",
// ...; the first arrivals of the result step's points are those of a recovery when the session
// starts by finishing an interrupted one). Without one it runs to
// the end. Exit code 0 when the session ran (its outcome on stdout: "errors" or "ok"), 2 on a
// usage error, 3 when the session raised.

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "core/settings/init_paths.h"
#include "core/storage/data_module.h"
#include "exchange/keys/greyfern_binding.h"
#include "exchange/session/session.h"
#include "exchange/transport/ftp_session_transport.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"

namespace {

namespace fs = std::filesystem;
using namespace lv;

// The operator confirms; nothing else is asked.
class ConfirmingSummary : public exchange::SessionSummary {
  public:
    void fillToSend(const std::vector<std::string>&) override {}
    void beginReceivedList(int) override {}
    int addItem(exchange::SummaryPanel, int index, exchange::SummaryColour, std::string_view,
                exchange::SummaryGlyph) override {
        return index;
    }
    void setItemState(exchange::SummaryPanel, int, std::string_view, exchange::SummaryAction,
                      exchange::SummaryColour, std::string_view, std::string_view,
                      exchange::SummaryGlyph) override {}
    void setStatus(std::string_view) override {}
    void setGauge(int) override {}
    void setSentCounter(std::string_view) override {}
    void setReceivedCounter(std::string_view) override {}
    void showLabel(exchange::SummaryLabel) override {}
    bool askToConnect(std::string_view, bool, bool& request) override {
        request = false;
        return true;
    }
};

// Messages are printed, every question answered with its default.
class PrintingPrompt : public Prompt {
  public:
    PromptButton message(const PromptMessage& m) override {
        std::cout << "message: " << m.caption << ": " << m.text << '\n';
        return m.defaultButton == PromptButton::None ? PromptButton::Ok : m.defaultButton;
    }
    void beep() override {}
    void progressBegin(const std::string&, const std::string&) override {}
    void progressPercent(int) override {}
    void progressLabel(const std::string&) override {}
    void progressEnd() override {}
};

std::string hexOf(const fs::path& file) {
    return trimmed(readFile(file));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7 && argc != 9) {
        std::cerr << "lv_session_child <program folder> <data root> <key medium> <crypto folder> "
                     "<key number> <yyyymmdd> [<point> <arrival>]\n";
        return 2;
    }
    const fs::path programDir = argv[1];
    const fs::path dataRoot = argv[2];
    const fs::path medium = argv[3];
    const std::string killPoint = argc == 9 ? argv[7] : "";
    const int killArrival = argc == 9 ? std::stoi(argv[8]) : 0;
    std::map<std::string, int> arrivals;
    auto at = [&](std::string_view point) {
        if (killPoint.empty() || point != killPoint) return;
        if (++arrivals[std::string(point)] == killArrival) ::kill(::getpid(), SIGKILL);
    };
    try {
        exchange::TGreyfern::SetProgramFolder(argv[4]);
        const auto workDate = Date::parseCompact(argv[6]);
        if (!workDate) return 2;
        const core::DirectoryLayout layout =
            core::InitPaths({programDir, "LV", {dataRoot.string()}});
        PrintingPrompt prompt;
        core::TDM dm(prompt);
        dm.AssignTablePaths(layout);

        exchange::KeyGlobals keys;
        keys.CryptoMode = core::CryptoMode::Gost;
        keys.KeyDir = medium.string() + "/";
        keys.CryptKeyHex = hexOf(medium / "CCryptoP.key");
        keys.SignKeyHex = hexOf(medium / "CWriteS.key");
        keys.BankKeyHex = hexOf(medium / "BWriteP.key");
        keys.KeyNumber = std::stoi(argv[5]);
        keys.KeyType = 2;
        keys.KeyOwner = "Иванов Иван Иванович";
        keys.KeyMinSum = 0;
        keys.KeyMaxSum = 999999999;

        std::vector<std::string> files;
        bool errors = false;
        exchange::SessionContext ctx{
            layout, exchange::sessionTablesOf(dm), prompt, keys, *workDate, files, errors, {}};
        exchange::SessionServices& s = ctx.services;
        s.createSummary = [] { return std::make_unique<ConfirmingSummary>(); };
        s.createTransport = [&](core::Transport) -> std::unique_ptr<exchange::SessionTransport> {
            auto t = std::make_unique<exchange::FtpSessionTransport>(layout, dm.DSprMain, prompt);
            t->adjustSettings = [&](exchange::FtpSessionSettings& settings) {
                settings.checkpoint = [&](std::string_view point, const std::string&) {
                    at(point);
                };
            };
            return t;
        };
        s.checkpoint = at;
        s.programDate = [] { return *Date::fromYmd(2026, 11, 30); };
        s.clientVersion = "0.1.0";
        // "journal": the journal's new content written beside it, not yet renamed into place.
        struct JournalPoint : FileOps {
            std::function<void(std::string_view)> at;
            int rename(const char* from, const char* to) override {
                if (fs::path(to).filename() == "Log.sec") at("journal");
                return FileOps::rename(from, to);
            }
        } journalPoint;
        journalPoint.at = at;
        FileOpsOverride journalScope(journalPoint);
        exchange::LinkBankMItemClick(ctx);
        std::cout << (errors ? "errors" : "ok") << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "session failed: " << e.what() << '\n';
        return 3;
    }
}
