/*
 * Pure helpers for the FTP exchange, with no shared state between calls. They build protocol log
 * lines with credentials masked, turn known English reply phrases into Russian, and parse PASV,
 * FEAT, checksum, SIZE, MLSD and time-value replies. They also build the login command script for
 * each proxy kind and check names and masks of exchanged files. ftpLogLine runs every text through
 * maskSecrets, and chooseChecksum compares FEAT words with the names from checksumCommand.
 */
#include "exchange/transport/ftp_protocol.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>
#include <utility>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/xml/base64.h"

namespace lv::exchange {

namespace {

// Each search resumes after the inserted text, so a replacement that contains `what` is not
// expanded again and the loop ends. An empty `what` would match everywhere, so it does nothing.
void replaceEvery(std::string& s, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    std::size_t pos = 0;
    while ((pos = s.find(what, pos)) != std::string::npos) {
        s.replace(pos, what.size(), with);
        pos += with.size();
    }
}

// A CR LF pair becomes one "<EOL>", and a lone CR or LF each becomes one. For example, "A\r\nB\n"
// gives "A<EOL>B<EOL>", so a log entry stays on one line.
std::string withEol(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "<EOL>";
            ++i;
        } else if (text[i] == '\r' || text[i] == '\n') {
            out += "<EOL>";
        } else {
            out += text[i];
        }
    }
    return out;
}

// The order matters: "transfer starting for" before "transfer starting", "User" before
// "logged in", and the generic "File" after the phrases that hold it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> kReplyTranslations{{
    {"Password required for", "Пароль требуется для "},
    {"command successful", "команда выполнена успешно"},
    {"is current directory", "текущая директория"},
    {"User", "Пользователь"},
    {"Not logged in", "Не подключен"},
    {"access denied", "Доступ запрещен"},
    {"logged in", "подключен"},
    {"AUTH command ok; starting SSL connection", "AUTH выполнена; запущено SSL соединение"},
    {"Extensions supported", "Поддерживаемые расширения"},
    {"Type set to", "Установлен тип передачи"},
    {"Mode Z ok", "Режим сжатия Z включен"},
    {"Entering Passive Mode", "Установлен пассивный режим"},
    {"Data connection accepted from", "Канал данных открыт из"},
    {"File received ok", "Файл получен успешно"},
    {"File sent ok", "Файл передан успешно"},
    {"Compression", "Сжатие"},
    {"transfer starting for", "начата передача для"},
    {"transfer starting", "начата передача"},
    {"Transfer ok", "Передача завершена"},
    {"Try again later", "Попробуйте подключиться позднее"},
    {"Too many users connected", "Слишком много подключенных пользователей"},
    {"File", "Файл"},
    {"deleted", "удален"},
    {"Connection timed out", "Истекло время ожидания. Сервер не отвечает."},
    {"Login or Password incorrect", "Некорректное имя пользователя или пароль"},
    {"no such file or directory", "Нет такой директории или файла"},
    {"Opening data connection for", "Открыт канал данных для"},
}};

// An empty word is not hex, so a reply with nothing after its last blank gives no checksum.
bool isHex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

}  // namespace

namespace {

constexpr std::string_view kMask = "*****";

// ASCII-only case folding; a text shorter than the prefix never matches.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// A line that carries a credential by its form, whatever the credential: the header or command
// stays, its value becomes the mask.
constexpr std::string_view kCredentialLines[] = {"Proxy-Authorization:", "Authorization:", "PASS ",
                                                 "ACCT "};

// Walks the text line by line, skipping leading blanks and tabs before matching a credential name,
// and keeps the line ending. For example, "  pass x\r\n" becomes "  pass *****\r\n", because the
// name is copied from the text with its own case. "Authorization: Basic y" becomes "Authorization:
// *****", because a header name ending in ':' gets a blank before the mask.
void maskCredentialLines(std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
        std::size_t p = start;
        while (p < lineEnd && (text[p] == ' ' || text[p] == '\t')) ++p;
        const std::string_view line(text.data() + p, lineEnd - p);
        for (std::string_view name : kCredentialLines) {
            if (!startsWithNoCase(line, name)) continue;
            std::string masked = std::string(line.substr(0, name.size()));
            if (name.back() == ':') masked += ' ';
            masked += kMask;
            text.replace(p, lineEnd - p, masked);
            // Moves `end` to where the '\n' now stands after the replace; (end - lineEnd) is 1
            // when a CR was kept before it and 0 otherwise.
            end = p + masked.size() + (end - lineEnd);
            break;
        }
        // On the last line `end` equals the size, so `start` passes it and the loop ends.
        start = end + 1;
    }
}

// The forms of a secret that may stand in a text: the secret itself, its base64, and the runs of
// base64 characters that it makes wherever it starts inside a longer base64 text (three ways,
// one per position of its first byte in a group of three), as in "user:password" of a Basic
// credential. Longest first, so that a longer form is masked whole.
std::vector<std::string> secretForms(const std::string& secret) {
    // Secrets shorter than kMaskedSecretMinLength give no forms and are left as they are in the
    // text.
    std::vector<std::string> forms;
    if (secret.size() < kMaskedSecretMinLength) return forms;
    forms.push_back(secret);
    forms.push_back(xml::encodeBase64(secret));
    for (std::size_t shift = 0; shift < 3; ++shift) {
        // Prefixing `shift` zero bytes places the secret's first byte at position `shift` of a
        // three-byte group, as it would sit inside a longer encoded text.
        const std::string encoded = xml::encodeBase64(std::string(shift, '\0') + secret);
        // The characters whose six bits all come from the secret's bytes.
        const std::size_t first = (8 * shift + 5) / 6;
        const std::size_t last = 8 * (shift + secret.size()) / 6;
        if (last > first) forms.push_back(encoded.substr(first, last - first));
    }
    // Longest first, so that a short form such as a prefix of the full base64 is not replaced
    // first and leave the rest of the longer form visible.
    std::sort(forms.begin(), forms.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return forms;
}

}  // namespace

// Credential lines are masked first by their form, then every form of every secret, each replaced
// everywhere with the same mask.
std::string maskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out(text);
    maskCredentialLines(out);
    for (const auto& s : secrets) {
        for (const std::string& form : secretForms(s)) replaceEvery(out, form, kMask);
    }
    return out;
}

// Each entry is a four-character kind, the formatted time, the masked text and CR LF.
std::string ftpLogLine(FtpLogKind kind, const DateTime& time, std::string_view text,
                       const std::vector<std::string>& secrets) {
    const std::string stamp = time.format();
    std::string body;
    switch (kind) {
        case FtpLogKind::Send:
            // Any sent or received text holding "PASS " is logged as a fixed masked PASS line
            // whatever the secrets are. Only these two kinds also get their line breaks turned
            // into "<EOL>".
            body = text.find("PASS ") != std::string_view::npos
                       ? std::string("PASS ***** <EOL>")
                       : withEol(maskSecrets(text, secrets));
            return "SEND " + stamp + ' ' + body + "\r\n";
        case FtpLogKind::Recv:
            body = text.find("PASS ") != std::string_view::npos
                       ? std::string("PASS *****")
                       : withEol(maskSecrets(text, secrets));
            return "RECV " + stamp + ' ' + body + "\r\n";
        case FtpLogKind::Note:
            // Note and error texts keep their own line breaks, and one "<EOL>" is appended after
            // them.
            return "NOTE " + stamp + ' ' + maskSecrets(text, secrets) + "<EOL>\r\n";
        case FtpLogKind::Err:
            return "ERR  " + stamp + ' ' + maskSecrets(text, secrets) + "<EOL>\r\n";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::string translateReply(std::string_view reply) {
    std::string out(reply);
    // Phrases are replaced case-sensitively, in table order, over the text as already translated.
    for (const auto& [phrase, russian] : kReplyTranslations) replaceEvery(out, phrase, russian);
    return out;
}

std::optional<PasvAddress> parsePasvReply(std::string_view reply) {
    std::string_view numbers;
    const auto open = reply.find('(');
    const auto close = open == std::string_view::npos ? open : reply.find(')', open);
    if (open != std::string_view::npos && close != std::string_view::npos) {
        numbers = reply.substr(open + 1, close - open - 1);
    } else {
        const std::string_view t = trimRight(reply, Blanks::Whitespace);
        const auto blank = t.rfind(' ');
        numbers = blank == std::string_view::npos ? t : t.substr(blank + 1);
    }
    const auto fragments = split(numbers, ',');
    if (fragments.size() != 6) return std::nullopt;
    std::array<int, 6> v{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string_view p = trim(fragments[i], Blanks::Whitespace);
        const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v[i]);
        // Each field, trimmed of blanks, must be a whole decimal from 0 to 255; a negative number
        // parses but is refused here.
        if (ec != std::errc() || end != p.data() + p.size() || p.empty() || v[i] < 0 ||
            v[i] > 255) {
            return std::nullopt;
        }
    }
    PasvAddress a;
    a.host = std::to_string(v[0]) + '.' + std::to_string(v[1]) + '.' + std::to_string(v[2]) + '.' +
             std::to_string(v[3]);
    a.port = v[4] * 256 + v[5];
    return a;
}

// Picks the strongest checksum whose command is the first word of a FEAT line. For example, a FEAT
// listing XMD5 and XSHA1 gives Xsha1; with none listed, None.
FtpChecksum chooseChecksum(std::string_view featReply) {
    constexpr std::array kOrder{FtpChecksum::Xsha512, FtpChecksum::Xsha256, FtpChecksum::Xsha1,
                                FtpChecksum::Xmd5, FtpChecksum::Xcrc};
    std::vector<std::string> features;
    for (std::string_view line : split(featReply, '\n')) {
        line = trim(line, Blanks::Whitespace);
        // A feature line is indented; the first word is the feature ("211-..." lines are not).
        const auto blank = line.find(' ');
        // Words are uppercased, so "xsha256" also matches. Header lines such as "211-Extensions"
        // give words that match no command.
        features.push_back(upperAscii(line.substr(0, blank)));
    }
    for (FtpChecksum c : kOrder) {
        for (const auto& f : features) {
            if (f == checksumCommand(c)) return c;
        }
    }
    return FtpChecksum::None;
}

std::string checksumCommand(FtpChecksum c) {
    switch (c) {
        case FtpChecksum::Xsha512:
            return "XSHA512";
        case FtpChecksum::Xsha256:
            return "XSHA256";
        case FtpChecksum::Xsha1:
            return "XSHA1";
        case FtpChecksum::Xmd5:
            return "XMD5";
        case FtpChecksum::Xcrc:
            return "XCRC";
        case FtpChecksum::None:
            break;
    }
    return {};
}

// Only a 2xx reply counts; the digest is its last blank-separated word, uppercased. For example,
// code 250 with "250 1a2b" gives "1A2B".
std::optional<std::string> checksumFromReply(int code, std::string_view text) {
    if (code < 200 || code > 299) return std::nullopt;
    const std::string_view t = trim(text, Blanks::Whitespace);
    const auto blank = t.rfind(' ');
    const std::string_view word = blank == std::string_view::npos ? t : t.substr(blank + 1);
    if (!isHex(word)) return std::nullopt;
    return upperAscii(word);
}

// Same first-word rule as chooseChecksum, with both sides uppercased, so "mlst" matches a line "
// MLST type*;size*;".
bool ftpFeatureOffered(std::string_view featReply, std::string_view feature) {
    const std::string wanted = upperAscii(feature);
    for (std::string_view line : split(featReply, '\n')) {
        line = trim(line, Blanks::Whitespace);
        if (upperAscii(line.substr(0, line.find(' '))) == wanted) return true;
    }
    return false;
}

namespace {

// The whole text must be digits. An overflowing value fails in from_chars, and a leading minus
// parses but is refused, so both give nullopt.
std::optional<long long> decimal(std::string_view s) {
    long long v = 0;
    if (s.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

}  // namespace

// Both the code and the text must show 213, the text starting with "213 ". For example, "213
// 1048576\r\n" gives 1048576.
std::optional<long long> sizeFromReply(int code, std::string_view text) {
    if (code != 213) return std::nullopt;
    std::string_view t = trim(text, Blanks::Whitespace);
    if (t.size() < 4 || t.substr(0, 4) != "213 ") return std::nullopt;
    return decimal(trim(t.substr(4), Blanks::Whitespace));
}

// Drops one trailing LF and then one CR, so "name\r\n" and "name\n" both give "name".
std::string_view listingLine(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The facts end at the first blank and the name is all that follows, so names with blanks stay
// whole. For example, "type=file;size=120; a b.zip" gives name "a b.zip" and size 120.
std::optional<FtpListEntry> parseMlsdLine(std::string_view line) {
    line = listingLine(line);
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= line.size()) return std::nullopt;
    FtpListEntry e;
    e.name = std::string(line.substr(blank + 1));
    std::string type;
    // Fact keys are case-insensitive; a fact without '=' (such as the empty one after the last
    // ';') is skipped, and a size that is not a plain decimal is left empty.
    for (std::string_view fact : split(line.substr(0, blank), ';')) {
        const auto eq = fact.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = lowerAscii(fact.substr(0, eq));
        const std::string_view value = fact.substr(eq + 1);
        if (key == "type") type = lowerAscii(value);
        if (key == "size") e.size = decimal(value);
    }
    // The listed folder itself and its parent are not entries.
    if (type == "cdir" || type == "pdir") return std::nullopt;
    if (type == "dir") {
        e.kind = FtpListEntry::Kind::Folder;
    } else if (type != "file" && !type.empty()) {
        e.kind = FtpListEntry::Kind::Other;
    }
    return e;
}

FtpProxyKind proxyKindFromSetting(int value) {
    // The setting becomes the enumerator with the same number; values outside 0 to 9 give None.
    return value >= 0 && value <= 9 ? static_cast<FtpProxyKind>(value) : FtpProxyKind::None;
}

std::string proxyKindName(FtpProxyKind kind) {
    switch (kind) {
        case FtpProxyKind::None:
            return "None";
        case FtpProxyKind::UserSite:
            return "UserSite";
        case FtpProxyKind::Site:
            return "Site";
        case FtpProxyKind::Open:
            return "Open";
        case FtpProxyKind::UserPass:
            return "UserPass";
        case FtpProxyKind::Transparent:
            return "Transparent";
        case FtpProxyKind::UserHostFireWallID:
            return "UserHostFireWallID";
        case FtpProxyKind::NovellBorder:
            return "NovellBorder";
        case FtpProxyKind::HttpProxyWithFtp:
            return "HttpProxyWithFtp";
        case FtpProxyKind::CustomProxy:
            return "CustomProxy";
    }
    return "None";
}

// Only None, UserSite, UserPass and HttpProxyWithFtp set `supported` and fill the connect target
// and credentials. The other kinds fill only the script, and the rest of the plan keeps its
// defaults.
FtpLoginPlan proxyLoginPlan(const FtpProxy& proxy, const std::string& host, int port,
                            const std::string& user, const std::string& password) {
    FtpLoginPlan p;
    const std::string hostPort = host + ':' + std::to_string(port);
    auto viaProxy = [&](std::string u, std::string pw) {
        p.supported = true;
        p.connectHost = proxy.host;
        p.connectPort = proxy.port;
        p.user = std::move(u);
        p.password = std::move(pw);
        p.script = {"USER " + p.user, "PASS " + p.password};
    };
    switch (proxy.kind) {
        case FtpProxyKind::None:
            p.supported = true;
            p.connectHost = host;
            p.connectPort = port;
            p.user = user;
            p.password = password;
            p.script = {"USER " + user, "PASS " + password};
            break;
        case FtpProxyKind::UserSite:
            // For example, user "u" at host "bank" logs in to the proxy as "u@bank" with the
            // user's own password.
            viaProxy(user + '@' + host, password);
            break;
        case FtpProxyKind::UserPass:
            // For example, user "u", proxy user "pu", host "bank": USER "u@pu@bank", and PASS the
            // password joined to the proxy password by '@'.
            viaProxy(user + '@' + proxy.user + '@' + host, password + '@' + proxy.password);
            break;
        case FtpProxyKind::Site:
            p.script = {"USER " + proxy.user, "PASS " + proxy.password, "SITE " + host,
                        "USER " + user, "PASS " + password};
            break;
        case FtpProxyKind::Open:
            p.script = {"USER " + proxy.user, "PASS " + proxy.password, "OPEN " + host,
                        "USER " + user, "PASS " + password};
            break;
        case FtpProxyKind::Transparent:
            p.script = {"USER " + proxy.user, "PASS " + proxy.password, "USER " + user,
                        "PASS " + password};
            break;
        case FtpProxyKind::UserHostFireWallID:
            p.script = {"USER " + user + '@' + host + ' ' + proxy.user, "PASS " + password,
                        "ACCT " + proxy.password};
            break;
        case FtpProxyKind::NovellBorder:
            p.script = {"USER " + proxy.user + '$' + user + '$' + host,
                        "PASS " + proxy.password + '$' + password};
            break;
        // The connection goes to the bank's host and port with httpTunnel set, and the script
        // begins with CONNECT host:port.
        case FtpProxyKind::HttpProxyWithFtp:
            p.supported = true;
            p.httpTunnel = true;
            p.connectHost = host;
            p.connectPort = port;
            p.user = user;
            p.password = password;
            p.script = {"CONNECT " + hostPort, "USER " + user, "PASS " + password};
            break;
        case FtpProxyKind::CustomProxy:
            p.script = {"USER " + user + '@' + hostPort, "PASS " + password, "USER " + user,
                        "PASS " + password};
            break;
    }
    return p;
}

// Accepts a single name component: it refuses empty, "." and "..", slashes, backslashes, ':' and
// control characters including DEL.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

bool isBundleName(std::string_view kodb, std::string_view name) {
    // For example, kodb "0123" gives the mask "0123data.zip", matched through matchMask.
    return matchMask(std::string(kodb) + "data.zip", name);
}

std::string bundleLeftoversMask(std::string_view kodb) {
    return std::string(kodb) + "????.zip";
}

// Formats the time in UTC as fourteen digits: year, month, day, hour, minute and second.
std::string ftpTimeValue(long long unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Reads the first fourteen characters as fixed-width fields; anything after must start with '.',
// and that fraction is ignored.
std::optional<long long> parseFtpTimeValue(std::string_view text) {
    text = trim(text, Blanks::Whitespace);
    if (text.size() < 14) return std::nullopt;
    int f[6];
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        const auto [end, ec] =
            std::from_chars(text.data() + pos, text.data() + pos + widths[i], f[i]);
        if (ec != std::errc() || end != text.data() + pos + widths[i]) return std::nullopt;
        pos += static_cast<std::size_t>(widths[i]);
    }
    if (text.size() > 14 && text[14] != '.') return std::nullopt;
    // The date is checked by Date::fromYmd, and a second of 60 is allowed. timegm reads the fields
    // as UTC, the inverse of ftpTimeValue.
    if (!Date::fromYmd(f[0], f[1], f[2]) || f[3] > 23 || f[4] > 59 || f[5] > 60) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = f[0] - 1900;
    tm.tm_mon = f[1] - 1;
    tm.tm_mday = f[2];
    tm.tm_hour = f[3];
    tm.tm_min = f[4];
    tm.tm_sec = f[5];
    return static_cast<long long>(timegm(&tm));
}

// Any positive error count gives the message with the count and a pointer to the log; zero or less
// gives the success message.
std::string sessionEndMessage(int errorCount) {
    if (errorCount > 0) {
        return "Сеанc связи завершен. Ошибок - " + std::to_string(errorCount) +
               ". Смотри протокол!";
    }
    return "Сеанc связи завершен успешно";
}

}  // namespace lv::exchange
