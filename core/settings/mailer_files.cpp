/*
 * Builds the modem mailer's files from a sprMain record and the main settings. MailNetwork reads
 * the network name, mailerValuesOf takes the mailer fields from the record, and checkMailerValues
 * checks them. clientCfgBytes and extmailBatBytes render the text of client.cfg and of a batch
 * script, each line ending in CRLF, converted to code page 1251. writeClientCfg checks the values
 * first and then writes, so a refused value throws before anything is written.
 */
#include "core/settings/mailer_files.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace lv::core {

namespace {

constexpr const char* kCrLf = "\r\n";

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// Bytes below 0x20 and DEL are refused, while bytes from 0x80 up (UTF-8 letters) pass. Each
// checked value ends up inside one line of client.cfg, where a line break would start a line of
// its own.
void checkOneLine(std::string_view value, std::string_view what) {
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            throw Error("Значение \"" + std::string(what) +
                        "\" содержит перевод строки или управляющий символ.");
        }
    }
}

// An unreadable file and a blank or empty key both give kDefaultMailNetwork; spaces around a name
// are dropped.
std::string MailNetwork(const std::filesystem::path& mainIni) {
    IniFile ini;
    try {
        ini.load(mainIni);
    } catch (const Error&) {
        return kDefaultMailNetwork;
    }
    const std::string name = trimmed(ini.readString("Config", kMailNetworkKey));
    return name.empty() ? std::string(kDefaultMailNetwork) : name;
}

MailerValues mailerValuesOf(const data::Dataset& sprMain, std::string network) {
    MailerValues v;
    // A null PORT or BAUD becomes 0, and that 0 is then written into client.cfg as it is.
    v.port = sprMain.isNull("PORT") ? 0 : sprMain.integer("PORT");
    v.kodb = sprMain.text("KODB");
    v.telBank = sprMain.text("TELBANK");
    v.bink = sprMain.text("BINK");
    v.baud = sprMain.isNull("BAUD") ? 0 : sprMain.integer("BAUD");
    v.network = std::move(network);
    return v;
}

void checkMailerValues(const MailerValues& v) {
    const std::string_view kodb = trim(v.kodb);
    // Spaces are trimmed before the check, so " AB12 " passes as AB12, while "AB1" or "AB-1"
    // throws.
    if (kodb.size() != 4 || !std::all_of(kodb.begin(), kodb.end(), isAsciiAlnum)) {
        throw Error("Код абонента \"" + std::string(kodb) +
                    "\" должен состоять из четырёх латинских букв или цифр.");
    }
    checkOneLine(v.telBank, "Телефон банка");
    checkOneLine(v.bink, "BINK");
    checkOneLine(v.network, kMailNetworkKey);
}

std::string clientCfgBytes(const MailerValues& v) {
    std::string text;
    text += "%Port=% Define Port " + std::to_string(v.port) + kCrLf;
    text += "Address 738:1/1." + std::string(trim(v.kodb)) + '@' + v.network + kCrLf;
    text += std::string("Filebox 738:1/1.0 ..\\PERED\\ d") + kCrLf;
    // The bank telephone is trimmed on both sides, but BINK only on the right.
    text += "Override 738:1/1.0 " + trimmed(v.telBank) + ' ' + trimmedRight(v.bink) + kCrLf;
    text += "%baud=%  Define Baud  " + std::to_string(v.baud) + kCrLf;
    return fromUtf8(text, CodePage::Cp1251);
}

std::string extmailBatBytes(std::string_view kodbValue) {
    const std::string kodb(trim(kodbValue));
    std::string text;
    for (const std::string& line : {
             std::string("echo off"),
             "if exist ..\\priem\\" + kodb + "data.zip goto UNPACK",
             std::string("goto END"),
             std::string(":UNPACK"),
             "pkunzip ..\\priem\\" + kodb + "data.zip ..\\priem\\",
             "del ..\\priem\\" + kodb + "????.zip ",
             std::string("goto END"),
             std::string(":END"),
         }) {
        text += line;
        text += kCrLf;
    }
    return fromUtf8(text, CodePage::Cp1251);
}

void writeClientCfg(const std::filesystem::path& binkDir, const MailerValues& v) {
    std::error_code ec;
    // A missing or unset Bink folder is not an error: nothing is checked and nothing is written.
    // Otherwise client.cfg is replaced through writeFileAtomic with mode 0600.
    if (binkDir.empty() || !std::filesystem::is_directory(binkDir, ec)) return;
    checkMailerValues(v);
    writeFileAtomic(resolvePath(binkDir, "client.cfg"), clientCfgBytes(v), 0600);
}

}  // namespace lv::core
