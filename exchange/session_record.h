#pragma once
// The sending record of an exchange session: what left, written before the transfer starts, so
// that a session interrupted anywhere after it (the program killed, the machine off) is finished
// by the next one instead of being sent again.
//
// Why: a transport removes from the outgoing folder every file it delivered, and the documents
// of a delivered packet are marked as sent only afterwards. A crash between the two would leave
// them marked in state "1", and the next session would send them a second time. The record lists
// every prepared file and, for each payment packet, its number and its orders (NPPFOR, NPP, sum,
// DATFOR: what the bank sees of them). The next session start reads it and makes the updates of
// every file that went, then removes what did not go.
//
// Verdicts: until the result step has decided, a listed file that is gone from the outgoing
// folder went to the bank. The result step first writes its verdict for every file into the
// record, and only then deletes the files that did not go, so a file deleted as not sent is
// never taken for a sent one. The updates are idempotent (a row is changed only while it is
// still in state "1"; SPRMAIN.NPACH only grows to the packet's number), so finishing twice
// changes nothing more.
//
// The record is written whole and renamed into place (fsync), and removed when the result step
// has made every update.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/date.h"
#include "platform/base/money.h"

namespace lv::exchange {

inline constexpr const char* kSessionRecordFile = "SessionSent.lst";

// One order of a payment packet, as its row is found again.
struct SentOrder {
    std::int64_t nppfor = 0;
    std::int64_t npp = 0;
    Money sum;
    Date datfor;
    bool operator==(const SentOrder&) const = default;
};

struct SentFile {
    std::string name;               // full name as listed
    int packetNumber = 0;           // payment packets only
    std::vector<SentOrder> orders;  // payment packets only
    // The result step's verdict; nullopt until it decided.
    std::optional<bool> sent;
    bool operator==(const SentFile&) const = default;
};

struct SessionRecord {
    std::vector<SentFile> files;
    bool operator==(const SessionRecord&) const = default;
};

std::string encodeSessionRecord(const SessionRecord& record);
// Throws lv::Error for a record that cannot be read.
SessionRecord decodeSessionRecord(std::string_view text);

// Writes the record atomically (synced); throws lv::Error on failure.
void writeSessionRecord(const std::filesystem::path& file, const SessionRecord& record);
// nullopt when there is no record. Throws lv::Error for a damaged one.
std::optional<SessionRecord> readSessionRecord(const std::filesystem::path& file);
void removeSessionRecord(const std::filesystem::path& file);

}  // namespace lv::exchange
