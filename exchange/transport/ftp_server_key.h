#pragma once
// The server's public key remembered at the first session (when no certificate authority is
// configured), in the form libcurl checks during the handshake: "sha256//" + BASE64 of the
// SHA-256 of the certificate's SubjectPublicKeyInfo. The key file holds one line per server:
// "host:port sha256//...".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lv::exchange {

// The pin of a DER certificate; nullopt when the bytes are not a certificate.
std::optional<std::string> publicKeyPinOfDer(std::string_view der);
// The pin of the first certificate of a PEM text.
std::optional<std::string> publicKeyPinOfPem(std::string_view pem);

// The remembered pin of "host:port"; nullopt when there is none (or no file).
std::optional<std::string> readServerPin(const std::filesystem::path& file,
                                         const std::string& serverId);
// Remembers the pin of "host:port" (the file rewritten whole by rename); throws lv::Error.
void writeServerPin(const std::filesystem::path& file, const std::string& serverId,
                    const std::string& pin);

}  // namespace lv::exchange
