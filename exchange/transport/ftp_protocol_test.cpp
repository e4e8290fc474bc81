/*
 * Tests the FTP rules that need no connection: the log lines and their password masking, reply
 * translation, the PASV reply, the checksum choice from FEAT, MLSD lines, SIZE replies and
 * features, the login script of each proxy kind, names from the server, times and the closing
 * messages. Most tests run a table of cases through one function and compare each result with the
 * expected value. On failure the input is streamed after the assertion so the failing case can be
 * identified.
 */
#include "exchange/transport/ftp_protocol.h"

#include <gtest/gtest.h>

#include "platform/xml/base64.h"

namespace lv::exchange {
namespace {

const DateTime kTime(*Date::fromYmd(2026, 12, 13), 9, 5, 7);

TEST(FtpProtocolTest, LogLinesMaskEveryPassword) {
    // Both secrets reach kMaskedSecretMinLength ("s3cret" is exactly 6 bytes, "proxyPw" 7), so
    // they are masked wherever they stand, not only in PASS lines.
    const std::vector<std::string> secrets = {"s3cret", "proxyPw"};
    struct Case {
        FtpLogKind kind;
        std::string text;
        std::string line;
    };
    // The received line holding "PASS " loses everything else, reply code and line end included,
    // and ends without "<EOL>". The sent PASS line keeps a blank before "<EOL>". The proxy
    // password after '@' in the USER line is masked as a secret. "ERR" is padded to four
    // characters like the other kinds.
    const Case cases[] = {
        {FtpLogKind::Send, "PASS s3cret\r\n", "SEND 13.12.2026 09:05:07 PASS ***** <EOL>\r\n"},
        {FtpLogKind::Send, "USER 0042\r\n", "SEND 13.12.2026 09:05:07 USER 0042<EOL>\r\n"},
        {FtpLogKind::Recv, "331 PASS s3cret\r\n", "RECV 13.12.2026 09:05:07 PASS *****\r\n"},
        {FtpLogKind::Recv, "211-Features:\r\n MFMT\r\n",
         "RECV 13.12.2026 09:05:07 211-Features:<EOL> MFMT<EOL>\r\n"},
        {FtpLogKind::Send, "USER 0042@proxyPw\r\n",
         "SEND 13.12.2026 09:05:07 USER 0042@*****<EOL>\r\n"},
        {FtpLogKind::Note, "Передаем файл: a",
         "NOTE 13.12.2026 09:05:07 Передаем файл: a<EOL>\r\n"},
        {FtpLogKind::Err, "Ошибка s3cret", "ERR  13.12.2026 09:05:07 Ошибка *****<EOL>\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ftpLogLine(c.kind, kTime, c.text, secrets), c.line) << c.text;
    }
}

// Every form in which a password may reach the log: none shows; a short password is masked only
// where it is sent, so that the masks do not spell it out across the log.
TEST(FtpProtocolTest, NoFormOfAPasswordReachesTheLog) {
    // The server and proxy passwords (13 and 12 bytes) are long enough to be searched for
    // anywhere; "21" (2 bytes) is below the minimum and must be masked only where it is sent.
    const std::string server = "Srv-Pa55word!";
    const std::string proxy = "pr0xy:Secret";
    const std::string shortOne = "21";
    const std::vector<std::string> secrets = {server, proxy, shortOne};
    // Built like an HTTP Basic credential, user name, ':' and password in base64, so the header
    // form and the base64 search are both exercised.
    const std::string basicProxy = xml::encodeBase64("clerk:" + proxy);
    const std::string basicServer = xml::encodeBase64("0042:" + server);
    struct Case {
        FtpLogKind kind;
        std::string text;
        // When empty, only the absence checks in the loop below run for that case.
        std::string line;  // empty: only that no form of a secret is in it
    };
    // Covers the HTTP CONNECT block, where only the header value is replaced and the other lines
    // stay; header names in any letter case and with leading blanks; the raw password; its base64
    // alone or inside a longer base64; and the ACCT line.
    const Case cases[] = {
        // The HTTP proxy's CONNECT, as libcurl hands it to the log in one piece.
        {FtpLogKind::Send,
         "CONNECT 10.0.0.1:21 HTTP/1.1\r\nHost: 10.0.0.1:21\r\nProxy-Authorization: Basic " +
             basicProxy + "\r\nUser-Agent: libcurl\r\n\r\n",
         "SEND 13.12.2026 09:05:07 CONNECT 10.0.0.1:21 HTTP/1.1<EOL>Host: 10.0.0.1:21<EOL>"
         "Proxy-Authorization: *****<EOL>User-Agent: libcurl<EOL><EOL>\r\n"},
        {FtpLogKind::Send, "authorization: Basic " + basicServer + "\r\n",
         "SEND 13.12.2026 09:05:07 authorization: *****<EOL>\r\n"},
        {FtpLogKind::Send, "  AUTHORIZATION: Bearer x\r\n", ""},
        // The password and its base64 in any other text, whole or inside a longer base64.
        {FtpLogKind::Recv, "530 bad " + server + "\r\n",
         "RECV 13.12.2026 09:05:07 530 bad *****<EOL>\r\n"},
        {FtpLogKind::Note, "token " + xml::encodeBase64(server),
         "NOTE 13.12.2026 09:05:07 token *****<EOL>\r\n"},
        {FtpLogKind::Err, "seen " + basicServer, ""},
        {FtpLogKind::Err, "seen " + xml::encodeBase64("x" + server + "y"), ""},
        {FtpLogKind::Err, "seen " + xml::encodeBase64("xy" + proxy), ""},
        {FtpLogKind::Send, "ACCT " + proxy + "\r\n",
         "SEND 13.12.2026 09:05:07 ACCT *****<EOL>\r\n"},
        // A short password is not hunted for in ordinary text: reply codes stay readable.
        {FtpLogKind::Recv, "221 Goodbye, 21 files\r\n",
         "RECV 13.12.2026 09:05:07 221 Goodbye, 21 files<EOL>\r\n"},
        {FtpLogKind::Send, "PASS 21\r\n", "SEND 13.12.2026 09:05:07 PASS ***** <EOL>\r\n"},
    };
    for (const auto& c : cases) {
        const std::string line = ftpLogLine(c.kind, kTime, c.text, secrets);
        if (!c.line.empty()) {
            EXPECT_EQ(line, c.line) << c.text;
        }
        // Only the two long passwords are checked here; "21" would be found in ordinary text such
        // as reply codes.
        for (const std::string& secret : {server, proxy}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
            EXPECT_EQ(line.find(xml::encodeBase64(secret)), std::string::npos) << line;
            // No run of base64 as long as half the secret's own survives from a credential.
            for (const std::string& b64 : {basicProxy, basicServer}) {
                // An 8-character window starting 6 characters into each Basic credential's base64.
                // For "0042:" plus the password it covers roughly bytes 4.5 to 10.5 of the encoded
                // text, which fall inside the password. A partial leak of an encoded credential
                // therefore fails too.
                EXPECT_EQ(line.find(b64.substr(6, 8)), std::string::npos) << line;
            }
        }
    }
}

// Each reply goes through the fixed phrase order. Longer phrases must come before the shorter ones
// they contain, and matching is case-sensitive, as the last case shows.
TEST(FtpProtocolTest, RepliesAreTranslatedInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"331 Password required for 0042.", "331 Пароль требуется для  0042."},
        {"230 User 0042 logged in.", "230 Пользователь 0042 подключен."},
        // "transfer starting for" is taken before the shorter phrase.
        {"150 Binary transfer starting for a.txt", "150 Binary начата передача для a.txt"},
        {"226 Transfer ok", "226 Передача завершена"},
        // "File received ok" goes whole; a bare "File" after it.
        {"226 File received ok; File kept", "226 Файл получен успешно; Файл kept"},
        {"250 File deleted", "250 Файл удален"},
        {"530 Not logged in, access denied", "530 Не подключен, Доступ запрещен"},
        {"227 Entering Passive Mode (1,2,3,4,5,6)", "227 Установлен пассивный режим (1,2,3,4,5,6)"},
        {"550 no such file or directory", "550 Нет такой директории или файла"},
        {"421 Too many users connected", "421 Слишком много подключенных пользователей"},
        {"250 file removed", "250 file removed"},  // case-sensitive
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(translateReply(in), out);
}

// The port is p1 * 256 + p2: 19 * 256 + 137 = 5001, and 4 * 256 + 1 = 1025. Blanks around the
// numbers inside the parentheses are accepted. The bad cases are five numbers, a value of 256,
// letters, no numbers at all, and a negative number.
TEST(FtpProtocolTest, PasvReplies) {
    EXPECT_EQ(parsePasvReply("227 Entering Passive Mode (192,168,1,10,19,137)."),
              (PasvAddress{"192.168.1.10", 19 * 256 + 137}));
    EXPECT_EQ(parsePasvReply("227 Entering Passive Mode 10,0,0,1,4,1\r\n"),
              (PasvAddress{"10.0.0.1", 1025}));
    EXPECT_EQ(parsePasvReply("227 ok ( 10, 0, 0, 1, 0, 21 )"), (PasvAddress{"10.0.0.1", 21}));
    for (const char* bad : {"227 Entering Passive Mode (1,2,3,4,5)", "227 (1,2,3,4,5,256)",
                            "227 (a,b,c,d,e,f)", "227 ", "227 (1,2,3,4,5,-6)"}) {
        EXPECT_FALSE(parsePasvReply(bad)) << bad;
    }
}

TEST(FtpProtocolTest, ChecksumCommandChosenFromFeat) {
    const auto feat = [](const std::string& lines) {
        return "211-Features supported:\r\n" + lines + "211 End FEAT.\r\n";
    };
    // The choice follows the preference order, not the order in which the server lists the
    // commands. A feature is recognised by its first word even when arguments follow, and in any
    // letter case. "XSHA" and "XSHA1024" are not exact command names and give None.
    EXPECT_EQ(chooseChecksum(feat(" XCRC\r\n XMD5\r\n XSHA1\r\n XSHA256\r\n XSHA512\r\n")),
              FtpChecksum::Xsha512);
    EXPECT_EQ(chooseChecksum(feat(" XCRC\r\n XSHA256\r\n XMD5\r\n")), FtpChecksum::Xsha256);
    EXPECT_EQ(chooseChecksum(feat(" XMD5\r\n XCRC \"filename\" SP EP\r\n")), FtpChecksum::Xmd5);
    EXPECT_EQ(chooseChecksum(feat(" xcrc\r\n MFMT\r\n")), FtpChecksum::Xcrc);
    EXPECT_EQ(chooseChecksum(feat(" MDTM\r\n XSHA\r\n XSHA1024\r\n")), FtpChecksum::None);
    // The digest is upper-cased. A non-2xx code or a last word that is not hexadecimal gives
    // nullopt.
    EXPECT_EQ(checksumFromReply(250, "250 a1b2C3\r\n"), "A1B2C3");
    EXPECT_FALSE(checksumFromReply(550, "550 No such file."));
    EXPECT_FALSE(checksumFromReply(250, "250 not-hex"));
}

TEST(FtpProtocolTest, MachineListingLinesSizesAndFeatures) {
    using Kind = FtpListEntry::Kind;
    struct Case {
        const char* line;
        std::optional<FtpListEntry> entry;
    };
    // Fact names and values are matched in any letter case. A type other than file or dir gives
    // Other, and a line with no type fact is a File. A negative size gives no size. Two blanks
    // before the name leave the second one in the name.
    const Case cases[] = {
        {"type=file;size=300000;modify=20231114221320; 0042abc.f01\r",
         FtpListEntry{"0042abc.f01", Kind::File, 300000}},
        // The name is everything after the first blank, blanks and semicolons included.
        {"Type=File;Size=0;UNIX.mode=0644; a b; c.txt", FtpListEntry{"a b; c.txt", Kind::File, 0}},
        {"type=dir;modify=20231114221320; archive", FtpListEntry{"archive", Kind::Folder, {}}},
        {"type=OS.unix=symlink;size=9; link", FtpListEntry{"link", Kind::Other, 9}},
        {"size=12; plain", FtpListEntry{"plain", Kind::File, 12}},
        // A name ending in a blank keeps it; only the line end goes.
        {"type=file;size=5; 0042tail.txt \r\n", FtpListEntry{"0042tail.txt ", Kind::File, 5}},
        {"type=file;size=5;  lead.txt", FtpListEntry{" lead.txt", Kind::File, 5}},
        {"type=file;size=-1; odd", FtpListEntry{"odd", Kind::File, {}}},
        {"type=cdir; .", std::nullopt},
        {"type=pdir; ..", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMlsdLine(c.line), c.entry) << c.line;

    EXPECT_EQ(sizeFromReply(213, "213 300000\r\n"), 300000);
    // A trailing non-digit spoils the whole size; a 550 refusal gives nullopt as well.
    EXPECT_EQ(sizeFromReply(213, "213 12x"), std::nullopt);
    EXPECT_EQ(sizeFromReply(550, "550 SIZE not allowed in ASCII mode"), std::nullopt);

    const std::string feat =
        "211-Features:\r\n MFMT\r\n MLST modify*;size*;type*;\r\n XCRC\r\n211 End";
    // MLST is found even though its facts follow on the same line. The feature name is compared in
    // any letter case.
    EXPECT_TRUE(ftpFeatureOffered(feat, "MLST"));
    EXPECT_TRUE(ftpFeatureOffered(feat, "mfmt"));
    EXPECT_FALSE(ftpFeatureOffered(feat, "MDTM"));
}

TEST(FtpProtocolTest, ProxyLoginScriptsPerKind) {
    // The proxy's host, port, user and password ("pu", "pp") are fixed; only its kind changes per
    // case, so each script shows where each credential lands.
    FtpProxy proxy{FtpProxyKind::None, "proxy.local", 2121, "pu", "pp"};
    struct Case {
        FtpProxyKind kind;
        bool supported;
        std::vector<std::string> script;
    };
    // The script is built even for unsupported kinds. A kind is supported here only when it logs
    // in with one USER/PASS pair, or for the HTTP tunnel whose CONNECT comes before that pair.
    // Kinds needing SITE, OPEN, ACCT or a second login are unsupported.
    const Case cases[] = {
        {FtpProxyKind::None, true, {"USER 0042", "PASS pw"}},
        {FtpProxyKind::UserSite, true, {"USER 0042@bank.ru", "PASS pw"}},
        {FtpProxyKind::Site, false, {"USER pu", "PASS pp", "SITE bank.ru", "USER 0042", "PASS pw"}},
        {FtpProxyKind::Open, false, {"USER pu", "PASS pp", "OPEN bank.ru", "USER 0042", "PASS pw"}},
        {FtpProxyKind::UserPass, true, {"USER 0042@pu@bank.ru", "PASS pw@pp"}},
        {FtpProxyKind::Transparent, false, {"USER pu", "PASS pp", "USER 0042", "PASS pw"}},
        {FtpProxyKind::UserHostFireWallID, false, {"USER 0042@bank.ru pu", "PASS pw", "ACCT pp"}},
        {FtpProxyKind::NovellBorder, false, {"USER pu$0042$bank.ru", "PASS pp$pw"}},
        {FtpProxyKind::HttpProxyWithFtp, true, {"CONNECT bank.ru:21", "USER 0042", "PASS pw"}},
        {FtpProxyKind::CustomProxy,
         false,
         {"USER 0042@bank.ru:21", "PASS pw", "USER 0042", "PASS pw"}},
    };
    for (const auto& c : cases) {
        proxy.kind = c.kind;
        const FtpLoginPlan p = proxyLoginPlan(proxy, "bank.ru", 21, "0042", "pw");
        EXPECT_EQ(p.supported, c.supported) << proxyKindName(c.kind);
        EXPECT_EQ(p.script, c.script) << proxyKindName(c.kind);
    }
    // Through a UserSite proxy the control connection goes to the proxy's own host and port, not
    // to the bank's server.
    proxy.kind = FtpProxyKind::UserSite;
    const FtpLoginPlan viaProxy = proxyLoginPlan(proxy, "bank.ru", 21, "0042", "pw");
    EXPECT_EQ(viaProxy.connectHost, "proxy.local");
    EXPECT_EQ(viaProxy.connectPort, 2121);
    // Values outside 0..9, above or below, count as None.
    EXPECT_EQ(proxyKindFromSetting(12), FtpProxyKind::None);
    EXPECT_EQ(proxyKindFromSetting(-1), FtpProxyKind::None);
    EXPECT_EQ(proxyKindFromSetting(8), FtpProxyKind::HttpProxyWithFtp);
}

TEST(FtpProtocolTest, NamesFromOutside) {
    // "..a" passes because only the exact names "." and ".." are refused. Cyrillic letters and
    // blanks are allowed.
    for (const char* good : {"0042abc.f01", "00420001.M01", "a b.txt", "файл.txt", "..a"}) {
        EXPECT_TRUE(isPlainFileName(good)) << good;
    }
    // The bad names cover path separators of both kinds, a drive colon even without a separator,
    // and control characters such as a line feed or tab.
    for (const char* bad :
         {"", ".", "..", "../x", "a/b", "..\\x", "C:x", "c:\\x", "/etc/passwd", "a\nb", "a\tb"}) {
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
    }
    // The KODB prefix must match exactly; the rest is compared in any letter case and nothing may
    // follow ".zip".
    EXPECT_TRUE(isBundleName("0042", "0042data.zip"));
    EXPECT_TRUE(isBundleName("0042", "0042DATA.ZIP"));
    EXPECT_FALSE(isBundleName("0042", "0043data.zip"));
    EXPECT_FALSE(isBundleName("0042", "0042data.zip.txt"));
    EXPECT_EQ(bundleLeftoversMask("0042"), "0042????.zip");
}

TEST(FtpProtocolTest, TimesAndClosingMessages) {
    // 1700000000 seconds since 1970 is 2023-11-14 22:13:20 UTC, and the conversion round-trips.
    EXPECT_EQ(ftpTimeValue(1700000000), "20231114221320");
    EXPECT_EQ(parseFtpTimeValue("20231114221320"), 1700000000);
    // A fractional part and a line end after the fourteen digits are ignored. Month 13 and a value
    // with only thirteen digits are refused.
    EXPECT_EQ(parseFtpTimeValue("20231114221320.123\r\n"), 1700000000);
    EXPECT_FALSE(parseFtpTimeValue("20231314221320"));
    EXPECT_FALSE(parseFtpTimeValue("2023111422132"));
    EXPECT_EQ(sessionEndMessage(0), "Сеанc связи завершен успешно");
    EXPECT_EQ(sessionEndMessage(3), "Сеанc связи завершен. Ошибок - 3. Смотри протокол!");
    // The closing messages keep their Latin c.
    EXPECT_EQ(sessionEndMessage(0).substr(8, 1), "c");
}

}  // namespace
}  // namespace lv::exchange
