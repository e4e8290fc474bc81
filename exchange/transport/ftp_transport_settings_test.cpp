// The FTP session's settings as the exchange session fills them from SPRMAIN and LVMain.ini.
#include "exchange/transport/ftp_transport_settings.h"

#include <gtest/gtest.h>

#include "core/settings/password_scramble.h"
#include "core/startup/workspace_test_util.h"

namespace lv::exchange {
namespace {

namespace fs = std::filesystem;

// A workspace under `root` with the folders the settings use. mainIni stays unset because neither
// function called with this layout reads it.
core::DirectoryLayout layoutAt(const fs::path& root) {
    core::DirectoryLayout l;
    l.programDir = root / "prog";
    l.basesDir = root / "data" / "Bases";
    l.peredDir = root / "data" / "Pered";
    l.priemDir = root / "data" / "Priem";
    l.logDir = root / "data" / "Log";
    return l;
}

// A complete connection with the proxy already filled in, so each case only has to change
// UseProxy, the proxy kind and passive mode. The proxy values are given in the order the
// assertions read them back: host, user, password, port.
core::FtpSettings connection() {
    core::FtpSettings f;
    f.host = "ftp.bank.example";
    f.port = 1021;
    f.user = "0042";
    f.password = "ftp-пароль";
    f.proxy = {"proxy.local", "pu", "pp", 3128, 0};
    return f;
}

TEST(FtpTransportSettings, ConnectionProxyAndFolders) {
    struct Case {
        const char* what;
        bool useProxy;
        int proxyType;
        bool passive;
        FtpProxyKind kind;
    };
    // With the proxy on, kinds 0, 12 and -1 must all come out as None. The first case sets kind 4
    // with the proxy off to show that the kind is then ignored.
    const Case cases[] = {
        {"no proxy: the proxy keys are ignored", false, 4, true, FtpProxyKind::None},
        {"UserSite", true, 1, true, FtpProxyKind::UserSite},
        {"HTTP proxy", true, 8, true, FtpProxyKind::HttpProxyWithFtp},
        {"custom proxy, active mode asked", true, 9, false, FtpProxyKind::CustomProxy},
        {"proxy on with kind 0", true, 0, true, FtpProxyKind::None},
        {"unknown kind counts as none", true, 12, true, FtpProxyKind::None},
        {"negative kind counts as none", true, -1, true, FtpProxyKind::None},
    };
    const auto layout = layoutAt("/w");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core::FtpSettings f = connection();
        f.useProxy = c.useProxy;
        f.proxy.type = c.proxyType;
        f.passive = c.passive;
        std::string error;
        // requestBankDirectory is passed the same value as useProxy, which is why its check below
        // compares with c.useProxy.
        const auto s = ftpSessionSettings(f, FtpTls{}, layout, c.useProxy, error);
        ASSERT_TRUE(s.has_value()) << error;
        EXPECT_EQ(s->host, "ftp.bank.example");
        EXPECT_EQ(s->port, 1021);
        EXPECT_EQ(s->user, "0042");
        EXPECT_EQ(s->password, "ftp-пароль");
        EXPECT_EQ(s->passive, c.passive);
        EXPECT_EQ(s->useExternalAddress, c.useProxy);
        EXPECT_EQ(s->proxy.kind, c.kind);
        if (c.useProxy) {
            EXPECT_EQ(s->proxy.host, "proxy.local");
            EXPECT_EQ(s->proxy.port, 3128);
            EXPECT_EQ(s->proxy.user, "pu");
            EXPECT_EQ(s->proxy.password, "pp");
        } else {
            // With the proxy off, host and password stay empty even though connection() filled
            // them.
            EXPECT_EQ(s->proxy.host, "");
            EXPECT_EQ(s->proxy.password, "");
        }
        EXPECT_EQ(s->requestBankDirectory, c.useProxy);
        EXPECT_EQ(s->peredDir, layout.peredDir);
        EXPECT_EQ(s->priemDir, layout.priemDir);
        // The log name comes from core::kFtpLogName and is checked here as the full path under
        // Log/.
        EXPECT_EQ(s->logFile, fs::path("/w/data/Log/SantFTPClient.log"));
        EXPECT_EQ(s->readTimeoutSeconds, 60);
    }

    std::string error;
    core::FtpSettings f = connection();
    // A cleared password alone is enough to refuse the settings and to fill `error` with the
    // operator's text.
    f.password.clear();
    EXPECT_FALSE(ftpSessionSettings(f, FtpTls{}, layout, false, error).has_value());
    EXPECT_EQ(error, "Не найден пароль для подключения к FTP серверу");
}

TEST(FtpTransportSettings, ServerVerificationFromTheSettings) {
    TempDir dir;
    const auto layout = layoutAt(dir.path());
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> keys;
        FtpTls want;
    };
    // Every case expects the same key file, because the pin file never depends on [Config].
    const fs::path pins = layout.basesDir / "ftpkeys.txt";
    // The values carry surrounding spaces to check trimming. A bare FtpCaFile name must land under
    // programDir, while a full name stays as is.
    const Case cases[] = {
        {"nothing set: the key is pinned", {}, {false, false, {}, pins, {}}},
        {"the key the bank gave",
         {{"FtpServerKey", " sha256//abc= "}},
         {false, false, {}, pins, "sha256//abc="}},
        {"certificate file beside the program",
         {{"FtpCaFile", " bank-ca.pem "}},
         {false, false, layout.programDir / "bank-ca.pem", pins, {}}},
        {"certificate file by its full name",
         {{"FtpCaFile", "/etc/bank/ca.pem"}},
         {false, false, "/etc/bank/ca.pem", pins, {}}},
        {"system authorities, old TLS allowed",
         {{"FtpSystemCa", "1"}, {"FtpOldTls", "1"}},
         {true, true, {}, pins, {}}},
        {"only 1 switches on",
         {{"FtpSystemCa", "2"}, {"FtpOldTls", "yes"}},
         {false, false, {}, pins, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds a new ConfigFile and never saves it, so one case's keys cannot reach
        // the next.
        core::ConfigFile ini(dir / "LVMain.ini");
        for (const auto& [k, v] : c.keys) ini.setText(core::cfg::TextKey{k}, v);
        const FtpTls tls = readFtpTls(ini, layout);
        EXPECT_EQ(tls.allowTls10, c.want.allowTls10);
        EXPECT_EQ(tls.useSystemCa, c.want.useSystemCa);
        EXPECT_EQ(tls.caFile, c.want.caFile);
        EXPECT_EQ(tls.pinFile, c.want.pinFile);
        EXPECT_EQ(tls.expectedKey, c.want.expectedKey);
    }
}

TEST(FtpTransportSettings, ReadFromTheWorkspace) {
    // The Workspace supplies the layout, SprMain.dbf and LVMain.ini. The user 0042 expected below
    // comes from that workspace's table, not from this test.
    core::testing::Workspace w;
    xbase::DbfTable spr((w.layout.basesDir / "SprMain.dbf").string());
    {
        data::OpenForScope open(spr);
        spr.first();
        spr.edit();
        spr.setText("FTPADR", " 10.1.2.3 ");
        spr.setInteger("FTPPORT", 2121);
        // The password is stored scrambled, as the table keeps it; the settings must return it as
        // plain text.
        spr.setText("FTPPSW", core::ScramblePassword("Пароль 7"));
        spr.post();
    }
    core::ConfigFile ini(w.layout.mainIni);
    ini.setFlag(core::cfg::Passive, false);
    ini.setFlag(core::cfg::UseProxy, true);
    // ProxyType 4 is expected to become FtpProxyKind::UserPass.
    ini.setInteger(core::cfg::ProxyType, 4);
    ini.setText(core::cfg::ProxyHost, "gate");
    ini.save();

    std::string error;
    // spr is passed closed, and the call must leave it closed again.
    const auto s = readFtpSessionSettings(w.layout, spr, true, error);
    ASSERT_TRUE(s.has_value()) << error;
    EXPECT_FALSE(spr.isOpen());
    EXPECT_EQ(s->host, "10.1.2.3");
    EXPECT_EQ(s->port, 2121);
    EXPECT_EQ(s->user, "0042");
    EXPECT_EQ(s->password, "Пароль 7");
    EXPECT_FALSE(s->passive);
    EXPECT_TRUE(s->useExternalAddress);
    EXPECT_EQ(s->proxy.kind, FtpProxyKind::UserPass);
    EXPECT_EQ(s->proxy.host, "gate");
    EXPECT_TRUE(s->requestBankDirectory);
    EXPECT_EQ(s->tls.pinFile, w.layout.basesDir / "ftpkeys.txt");

    // The stored port is the one connected to; the FTP default when none is stored.
    struct PortCase {
        data::Value stored;
        int want;
    };
    // A stored 21 stays 21 even though the dialog shows it as 1021. 0 and 70000 are out of range
    // and give 21, and an empty Value gives 21 too.
    for (const PortCase& c :
         {PortCase{data::Value::integer(21), 21}, PortCase{data::Value::integer(1021), 1021},
          PortCase{{}, 21}, PortCase{data::Value::integer(0), 21},
          PortCase{data::Value::integer(70000), 21}}) {
        SCOPED_TRACE(c.stored.asText());
        EXPECT_EQ(connectionPort(c.stored), c.want);
    }

    // A blank stored password: the session does not start.
    {
        data::OpenForScope open(spr);
        spr.first();
        spr.edit();
        // Only spaces in FTPPSW must count as no password, so the session is refused.
        spr.setText("FTPPSW", "   ");
        spr.post();
    }
    EXPECT_FALSE(readFtpSessionSettings(w.layout, spr, false, error).has_value());
    EXPECT_EQ(error, "Не найден пароль для подключения к FTP серверу");
}

}  // namespace
}  // namespace lv::exchange
