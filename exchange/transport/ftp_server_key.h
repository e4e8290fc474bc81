#pragma once
// The server's public key remembered at the first session (when no certificate authority is
// configured), in the form libcurl checks during the handshake: "sha256//" + BASE64 of the
// SHA-256 of the certificate's SubjectPublicKeyInfo. The key file holds one line per server:
// "host:port sha256//...".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/prompt.h"

namespace lv::exchange {

// The pin of a DER certificate; nullopt when the bytes are not a certificate.
std::optional<std::string> publicKeyPinOfDer(std::string_view der);
// The pin of the first certificate of a PEM text.
std::optional<std::string> publicKeyPinOfPem(std::string_view pem);

// The remembered pin of "host:port": nullopt when the file has no line of the server (or there is
// no file); an empty text when it has one that holds no well-formed pin, which the session takes
// for a changed key, never for a server to trust anew.
std::optional<std::string> readServerPin(const std::filesystem::path& file,
                                         const std::string& serverId);

// A server key seen for the first time, as the operator compares it with what the bank gave.
struct FtpServerKey {
    std::string serverId;     // "host:port"
    std::string pin;          // "sha256//" + base64: the form remembered and checked
    std::string fingerprint;  // SHA-256 of the whole certificate, "AB:CD:...", as openssl shows it
};

// The key of the first certificate of a PEM text; nullopt when it holds none.
std::optional<FtpServerKey> serverKeyOfPem(const std::string& serverId, std::string_view pem);

// Whether `expected` (a settings value: the pin "sha256//...", or the certificate's SHA-256 in
// hexadecimal with or without colons and blanks, any letter case) names this key. An empty or
// malformed value names none.
bool serverKeyMatches(const FtpServerKey& key, std::string_view expected);

// The operator's question before the password goes to a server whose key is not known yet: true
// when he confirmed the fingerprint (the default answer is No).
bool askToTrustServerKey(Prompt& prompt, const FtpServerKey& key);
// Remembers the pin of "host:port" (the file rewritten whole by rename); throws lv::Error.
void writeServerPin(const std::filesystem::path& file, const std::string& serverId,
                    const std::string& pin);

}  // namespace lv::exchange
