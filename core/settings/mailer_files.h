#pragma once
// The two files through which the modem mail program is driven, in its folder Bink/:
//   client.cfg   its configuration: the COM port, the client's point address in the bank's mail
//                network, the outgoing folder, the bank's telephone, the modem speed;
//   extmail.bat  what it runs after a reception: unpacks the mailbox's zipped bundle in Priem/.
// Both are written byte for byte as the mail program reads them: CP1251, every line ended by
// CR LF, Windows path separators; readable by their owner only (0600).
//
// The values come from the bank's requisites (KODB, BINK) and the settings (TELBANK); none may
// break the line structure: the mailbox code must be four letters or digits (it becomes a piece of
// file names in extmail.bat), and no value may hold a line break or another control character.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/data/dataset.h"

namespace lv::core {

// The name of the bank's mail network after "@" in the address line, unless LVMain.ini [Config]
// MailNetwork gives another (a deployment value).
inline constexpr const char* kDefaultMailNetwork = "larvitnet";
inline constexpr const char* kMailNetworkKey = "MailNetwork";
std::string MailNetwork(const std::filesystem::path& mainIni);

struct MailerValues {
    std::int64_t port = 0;  // SPRMAIN.PORT, 1 to 4
    std::string kodb;       // SPRMAIN.KODB
    std::string telBank;    // SPRMAIN.TELBANK (trimmed when written)
    std::string bink;       // SPRMAIN.BINK
    std::int64_t baud = 0;  // SPRMAIN.BAUD
    std::string network = kDefaultMailNetwork;
};
// The values of the SPRMAIN row the dataset stands on.
MailerValues mailerValuesOf(const data::Dataset& sprMain, std::string network);

// Throws lv::Error when the value holds a line break or another control character.
void checkOneLine(std::string_view value, std::string_view what);

// Throws lv::Error naming the value that cannot go into the files.
void checkMailerValues(const MailerValues& v);

// The files' bytes (after checkMailerValues).
std::string clientCfgBytes(const MailerValues& v);
std::string extmailBatBytes(std::string_view kodb);

// Rewrites Bink/client.cfg (the start-up's step): throws lv::Error for refused values or a file
// that cannot be written. A workspace without Bink/ has no mail program: nothing is written.
void writeClientCfg(const std::filesystem::path& binkDir, const MailerValues& v);

}  // namespace lv::core
