#pragma once
// The rules of the FTP exchange with the bank that need no connection: the protocol log's lines
// (with every password masked), the translation of the server's English replies, the PASV
// reply, the choice of the checksum command from FEAT, the login commands of each proxy kind,
// the names accepted from the server and the bundle of files for the client.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"

namespace lv::exchange {

// ---- the protocol log (Log/SantFTPClient.log)

enum class FtpLogKind { Send, Recv, Note, Err };

// One line of the log, ending in "\r\n": "SEND "/"RECV " + time + " " + text with every line
// break of the text turned into "<EOL>"; "NOTE "/"ERR  " + time + " " + text + "<EOL>". A sent
// command holding "PASS " is written as "PASS ***** <EOL>", a received text holding it as
// "PASS *****". `secrets` (the passwords of the session: the server's and the proxy's) are
// replaced by "*****" wherever else they would appear.
std::string ftpLogLine(FtpLogKind kind, const DateTime& time, std::string_view text,
                       const std::vector<std::string>& secrets = {});

// The shortest secret masked wherever it stands in a text: a shorter one would be found by
// chance in reply codes, sizes and names, and the masks would spell it out by where they stand.
// Such a password is still masked where it is sent (the credential lines below).
inline constexpr std::size_t kMaskedSecretMinLength = 6;

// `text` with every credential masked as "*****": the value of each line that carries one by its
// form ("PASS ", "ACCT ", "Authorization:", "Proxy-Authorization:", any letter case), and each
// secret of at least kMaskedSecretMinLength bytes wherever it stands, as itself or in base64
// (alone or inside a longer base64 text).
std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets);

// The reply with the server's English phrases put into Russian, phrase by phrase in a fixed
// order (case-sensitive; an earlier phrase's replacement is seen by the later ones).
std::string translateReply(std::string_view reply);

// ---- passive mode

struct PasvAddress {
    std::string host;  // "h1.h2.h3.h4"
    int port = 0;      // p1 * 256 + p2
    bool operator==(const PasvAddress&) const = default;
};

// The six numbers of a 227 reply: between the parentheses, or without them after the last
// blank. nullopt when they are not six numbers of 0..255.
std::optional<PasvAddress> parsePasvReply(std::string_view reply);

// ---- file verification

// The checksum commands in the order of preference; None when the server offers none.
enum class FtpChecksum { None, Xsha512, Xsha256, Xsha1, Xmd5, Xcrc };

// The best checksum command the server lists in its FEAT reply (one feature a line).
FtpChecksum chooseChecksum(std::string_view featReply);
// "XSHA512", ... ; "" for None.
std::string checksumCommand(FtpChecksum c);
// The server's digest taken from a "250 <hex>" reply (the last word of the text, upper-cased);
// nullopt when the reply is not a 2xx answer with a hexadecimal word.
std::optional<std::string> checksumFromReply(int code, std::string_view text);

// Whether the FEAT reply lists `feature` (the first word of a feature line, letter case ignored).
bool ftpFeatureOffered(std::string_view featReply, std::string_view feature);
// The size of a "213 <n>" reply to SIZE; nullopt for anything else.
std::optional<long long> sizeFromReply(int code, std::string_view text);

// ---- listings

// One entry of the server's folder. A name listing (NLST) says nothing but the name: every entry
// is then taken for a file of unknown size. A machine listing (MLSD) says what it is.
struct FtpListEntry {
    enum class Kind { File, Folder, Other };
    std::string name;
    Kind kind = Kind::File;
    std::optional<long long> size;
    bool operator==(const FtpListEntry&) const = default;
};

// One line of a listing (MLSD or NLST) without its line end ("\r\n" or "\n"): a name's own
// blanks, leading or trailing, are part of the name and stay.
std::string_view listingLine(std::string_view line);
// One line of an MLSD listing: "fact=value;...; name" (facts without blanks, then one blank and
// the name as it is, a trailing blank included). nullopt for the listed folder itself and its
// parent (type=cdir, pdir) and for an empty line. A type other than file and dir (a link, a device)
// is Other.
std::optional<FtpListEntry> parseMlsdLine(std::string_view line);

// ---- proxies

// [Config] ProxyType: the FTP proxy kinds; any other value counts as None.
enum class FtpProxyKind {
    None = 0,
    UserSite = 1,
    Site = 2,
    Open = 3,
    UserPass = 4,
    Transparent = 5,
    UserHostFireWallID = 6,
    NovellBorder = 7,
    HttpProxyWithFtp = 8,
    CustomProxy = 9,
};
FtpProxyKind proxyKindFromSetting(int value);
// "UserSite", "HttpProxyWithFtp", ...
std::string proxyKindName(FtpProxyKind kind);

struct FtpProxy {
    FtpProxyKind kind = FtpProxyKind::None;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
};

// How the session logs in through a proxy kind: the control connection goes to `connectHost`
// (the proxy or the bank's server) and logs in with one USER/PASS pair, or the kind needs
// commands the engine cannot send (a command before USER, a second login).
struct FtpLoginPlan {
    bool supported = false;
    std::string connectHost;
    int connectPort = 0;
    std::string user;         // what USER sends
    std::string password;     // what PASS sends
    bool httpTunnel = false;  // HttpProxyWithFtp: an HTTP CONNECT tunnel through the proxy
    // Every command the kind sends to log in, in order ("USER ...", "PASS ...", "SITE ...").
    std::vector<std::string> script;
};
FtpLoginPlan proxyLoginPlan(const FtpProxy& proxy, const std::string& host, int port,
                            const std::string& user, const std::string& password);

// ---- names

// A name from the server or from a bundle that may become a file of a local folder as it is:
// not empty, not "." or "..", no '/', '\' or ':' (a drive letter), no control character.
bool isPlainFileName(std::string_view name);

// Whether the name is the bundle of files for the client, "<KODB>data.zip" (letter case
// ignored).
bool isBundleName(std::string_view kodb, std::string_view name);
// The mask of the zip files removed from Priem after a bundle is unpacked: "<KODB>????.zip".
std::string bundleLeftoversMask(std::string_view kodb);

// ---- times

// "yyyymmddhhnnss" of a UTC time in seconds since 1970, for MFMT and MDTM.
std::string ftpTimeValue(long long unixSeconds);
// The UTC time of an MDTM reply's "yyyymmddhhnnss[.fff]"; nullopt when it is not one.
std::optional<long long> parseFtpTimeValue(std::string_view text);

// ---- Russian texts of the session

inline constexpr std::string_view kNoConnectionPrefix = "Отсутствует соединение с ";
// "Сеанc" ends in a Latin c, as the operators have always seen it.
std::string sessionEndMessage(int errorCount);

}  // namespace lv::exchange
