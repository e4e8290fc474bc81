/*
 * Derives the key pin libcurl checks ("sha256//" plus base64 of the SHA-256 of the
 * SubjectPublicKeyInfo) by walking the certificate's DER with a minimal element reader.
 * serverKeyOfPem turns a PEM certificate into that pin plus a colon-separated hex fingerprint of
 * the whole certificate. askToTrustServerKey puts both to the operator, and writeServerPin stores
 * the pin in the key file. Later sessions read it back with readServerPin, and serverKeyMatches
 * compares a key with a pin or fingerprint from the settings.
 */
#include "exchange/transport/ftp_server_key.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/hash.h"
#include "platform/base/text.h"
#include "platform/xml/base64.h"

namespace lv::exchange {

namespace {

// One DER element at `pos`: its tag, where its content starts and how long it is.
struct Tlv {
    unsigned char tag = 0;
    std::size_t contentStart = 0;
    std::size_t contentLength = 0;
    std::size_t end() const { return contentStart + contentLength; }
};

// Reads the tag byte and the length, in short form (first byte below 0x80) or long form with 1 to
// 4 big-endian length bytes. For example, 0x82 0x01 0x2C gives n = 2 and length 0x012C = 300. An
// indefinite length (0x80) or a length field over four bytes is refused, as is content running
// past `limit`.
std::optional<Tlv> readTlv(std::string_view der, std::size_t pos, std::size_t limit) {
    // A tag byte and at least one length byte must lie before the limit.
    if (pos + 2 > limit) return std::nullopt;
    Tlv t;
    t.tag = static_cast<unsigned char>(der[pos]);
    std::size_t p = pos + 1;
    const auto first = static_cast<unsigned char>(der[p++]);
    std::size_t length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        const std::size_t n = first & 0x7F;
        if (n == 0 || n > 4 || p + n > limit) return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) {
            length = (length << 8) | static_cast<unsigned char>(der[p++]);
        }
    }
    // Compared as limit - p so that a huge length cannot overflow p + length. p never exceeds
    // limit at this point, given the checks above.
    if (length > limit - p) return std::nullopt;
    t.contentStart = p;
    t.contentLength = length;
    return t;
}

}  // namespace

std::optional<std::string> publicKeyPinOfDer(std::string_view der) {
    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber,
    // signature, issuer, validity, subject, subjectPublicKeyInfo, ... }, ... }
    const auto cert = readTlv(der, 0, der.size());
    if (!cert || cert->tag != 0x30) return std::nullopt;
    const auto tbs = readTlv(der, cert->contentStart, cert->end());
    if (!tbs || tbs->tag != 0x30) return std::nullopt;
    std::size_t pos = tbs->contentStart;
    // Each element is read only within the tbsCertificate's content, so a bad length cannot reach
    // past it.
    auto next = [&]() { return readTlv(der, pos, tbs->end()); };
    auto el = next();
    // The version field, an explicit [0] tag (0xA0), is optional; a version 1 certificate starts
    // directly with the serial number.
    if (el && el->tag == 0xA0) {
        pos = el->end();
        el = next();
    }
    // serialNumber, signature, issuer, validity, subject
    for (int i = 0; i < 5; ++i) {
        if (!el) return std::nullopt;
        pos = el->end();
        el = next();
    }
    if (!el || el->tag != 0x30) return std::nullopt;
    // Starts at the element's own tag, not its content, so the hash covers the whole DER encoding
    // of the SubjectPublicKeyInfo, header included.
    const std::string_view spki = der.substr(pos, el->end() - pos);
    return "sha256//" + xml::encodeBase64(sha256Bytes(spki));
}

namespace {

// "sha256//" and the base64 of 32 bytes.
bool wellFormedPin(std::string_view pin) {
    constexpr std::string_view kPrefix = "sha256//";
    if (!pin.starts_with(kPrefix)) return false;
    const auto bytes = xml::decodeBase64(pin.substr(kPrefix.size()));
    return bytes && bytes->size() == 32;
}

// Drops colons, blanks and tabs and upper-cases the rest. Any other non-hex character empties the
// result, so the 64-digit length check in serverKeyMatches then fails.
std::string hexOnly(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == ':' || c == ' ' || c == '\t') continue;
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return {};
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

// The first line whose first word equals serverId decides; later lines of the same server are
// never looked at.
std::optional<std::string> readServerPin(const std::filesystem::path& file,
                                         const std::string& serverId) {
    std::error_code ec;
    // The error_code overload keeps a failing check from throwing; the file then counts as
    // missing.
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    const std::string text = readFile(file);
    for (std::string_view line : split(text, '\n')) {
        line = trim(line, Blanks::Whitespace);
        const auto blank = line.find_first_of(" \t");
        // Without a blank the whole line is compared with the server id, and a match leaves an
        // empty pin.
        if (line.substr(0, blank) != serverId) continue;
        const std::string_view pin = blank == std::string_view::npos
                                         ? std::string_view()
                                         : trim(line.substr(blank + 1), Blanks::Whitespace);
        // A line of the server with a missing or malformed pin gives an empty text, not nullopt.
        return wellFormedPin(pin) ? std::string(pin) : std::string();
    }
    return std::nullopt;
}

// Only the first BEGIN/END pair is used; the END marker is searched for after the BEGIN marker.
std::optional<FtpServerKey> serverKeyOfPem(const std::string& serverId, std::string_view pem) {
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    const auto b = pem.find(kBegin);
    if (b == std::string_view::npos) return std::nullopt;
    const auto e = pem.find(kEnd, b);
    if (e == std::string_view::npos) return std::nullopt;
    const auto der = xml::decodeBase64(pem.substr(b + kBegin.size(), e - b - kBegin.size()));
    if (!der) return std::nullopt;
    auto pin = publicKeyPinOfDer(*der);
    if (!pin) return std::nullopt;
    FtpServerKey key;
    key.serverId = serverId;
    key.pin = std::move(*pin);
    // Two upper-case hex digits per byte, joined by colons. The 32 bytes of SHA-256 give 95
    // characters.
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : sha256Bytes(*der)) {
        if (!key.fingerprint.empty()) key.fingerprint += ':';
        key.fingerprint += kHex[c >> 4];
        key.fingerprint += kHex[c & 15];
    }
    return key;
}

// A "sha256//" value must be well formed and equal the pin exactly. Any other value is read as
// hex: colons and blanks are dropped and letters upper-cased, so "ab:cd:..." and "ABCD..." both
// match when they hold the 64 digits of the fingerprint.
bool serverKeyMatches(const FtpServerKey& key, std::string_view expected) {
    expected = trim(expected, Blanks::Whitespace);
    if (expected.starts_with("sha256//")) return wellFormedPin(expected) && expected == key.pin;
    const std::string hex = hexOnly(expected);
    return hex.size() == 64 && hex == hexOnly(key.fingerprint);
}

bool askToTrustServerKey(Prompt& prompt, const FtpServerKey& key) {
    const std::string text =
        "Программа еще не знает ключ FTP сервера банка " + key.serverId +
        ".\n\nОтпечаток сертификата сервера (SHA-256):\n" + key.fingerprint +
        "\n\nКлюч сервера: " + key.pin +
        "\n\nСверьте отпечаток с тем, который банк сообщил вместе с параметрами подключения. "
        "Совпадает - нажмите \"Да\": ключ будет запомнен, и серверу будет передан пароль. Не "
        "совпадает или сверить не с чем - нажмите \"Нет\": пароль передан не будет.";
    // No is the default button, so only an explicit Yes trusts the key.
    return prompt.ask(PromptIcon::Warning, "Ключ сервера банка", text,
                      PromptButton::Yes | PromptButton::No, PromptButton::No) == PromptButton::Yes;
}

// Keeps every other non-empty line, trimmed, and drops the earlier lines of this server. The new
// line is appended last, parent folders are created when needed, and the whole file is written
// atomically.
void writeServerPin(const std::filesystem::path& file, const std::string& serverId,
                    const std::string& pin) {
    std::string out;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        const std::string old = readFile(file);
        for (std::string_view line : split(old, '\n')) {
            line = trim(line, Blanks::Whitespace);
            if (line.empty()) continue;
            const auto blank = line.find(' ');
            if (blank != std::string_view::npos && line.substr(0, blank) == serverId) continue;
            out.append(line);
            out += '\n';
        }
    }
    out += serverId + ' ' + pin + '\n';
    if (!file.parent_path().empty()) createFolders(file.parent_path());
    writeFileAtomic(file, out);
}

std::optional<std::string> publicKeyPinOfPem(std::string_view pem) {
    // The key's server id is left empty; only its pin is used.
    auto key = serverKeyOfPem({}, pem);
    if (!key) return std::nullopt;
    return std::move(key->pin);
}

}  // namespace lv::exchange
