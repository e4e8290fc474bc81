#pragma once
// The bank's end of the exchange, for tests and for trying the program: it reads the client's
// transport files the way the bank does and writes the bank's answers, signed and encrypted with
// the bank-side keys of a test key medium (exchange/testing/test_key_medium.h).
//
// Checking a payment packet (CheckPacket): the transport file is decrypted with the shared
// encryption key and its signature checked with the public key of the signer it names; then
// every order's key block is rebuilt from the packet (with the sender's mailbox code) and each of
// its signatures checked with the public key of the key number the Sign element carries. The
// controller's signature (slot 1) is a BASE64 text of the signature blob.
//
// Answers (Write*): each is a transport file whose body is the answer document, signed with the
// bank's secret key and encrypted with the shared key; AnswerOptions can make it wrong on
// purpose (a signature by another key) or make it for another key set.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "exchange/packets/packet_records.h"
#include "exchange/packets/transport_file.h"

namespace lv::exchange::testing {

// The bank's keys for one client (hex texts as the key files hold them).
struct BankKeys {
    std::string CryptKeyHex;    // the shared encryption key
    std::string BankSecretHex;  // the bank's secret signing key
    // The public keys of the client's signers by key number (operator, controller).
    std::map<std::string, std::string> SignerPublicHex;
    std::string BankKeyType = "2";
    std::string BankKeyNumber = "1";
    std::string BankName = "Тестовый банк";
    std::string BankId = "044525000";  // the To of the client's files, the From of answers
};

// The bank folder of the key generator: CCryptoP.key, BWriteS.key, and CWriteP.key as the
// public key of 'operatorKeyNumber'. Further signers: files CWriteP<number>.key of the folder.
BankKeys LoadBankKeys(const std::filesystem::path& bankDir, const std::string& operatorKeyNumber);

// The verdict on one order of a packet.
struct DocumentCheck {
    std::int64_t EDNo = 0;
    std::size_t SignaturesChecked = 0;
    std::string Error;  // empty when every signature holds
};

struct PacketCheck {
    bool Accepted = false;  // transport and every document good
    std::string Error;      // why the transport or the packet failed; empty when it did not
    exchange::TTransportRec Transport;
    std::string PacketType;  // "01" ruble, "02" currency
    std::int64_t PacketNo = 0;
    Date PacketDate;
    Money PacketSum;
    exchange::TK01Array Documents;           // ruble packets
    exchange::TKV13Array CurrencyDocuments;  // currency packets
    std::vector<DocumentCheck> Checks;       // one per document, in packet order
    // The answered type the answers name; empty: "EDK01" or "EDKV13" by the packet type.
    std::string AnswerToMaket;
};

// A zipped packet (.Z01, .Z90) is read from its one entry.
PacketCheck CheckPacket(const std::filesystem::path& transportFile, const BankKeys& keys);

// Checking an archive request (.m11, EDK11): the transport file decrypted with the shared key,
// its signature checked with the public key of the signer its BodySign names, and the request
// read from the body (a period whose first day is after its last is not accepted).
struct ArchiveRequestCheck {
    bool Accepted = false;
    std::string Error;  // why not; empty when accepted
    exchange::TTransportRec Transport;
    exchange::TArchiveRequest Request;
};
ArchiveRequestCheck CheckArchiveRequest(const std::filesystem::path& transportFile,
                                        const BankKeys& keys);
// Checking a register's document, currency-control (.m91) or free-form (.m81): one document per
// file, the transport decrypted and its signature checked. The bank answers it as a packet of its
// own: the number is the document's (BodyDocNumber, the register row's NPPFOR), the date the day it
// was sent (CreateDate), and the answers name the document's code (BodyMaketType) as the answered
// type.
struct RegisterFileCheck {
    bool Accepted = false;
    std::string Error;  // why not; empty when accepted
    exchange::TTransportRec Transport;
    std::int64_t DocNumber = 0;
    Date SendingDate;
};
RegisterFileCheck CheckRegisterFile(const std::filesystem::path& transportFile,
                                    const BankKeys& keys);

// The letter (a text document "07") by which the bank confirms an accepted archive request.
std::string ArchiveRequestLetterText(const exchange::TArchiveRequest& request);
// The body of any other file the client sends (a letter, a card list), as the bank reads it: the
// transport file decrypted and its signature checked with the public key of the signer it names.
// Throws lv::Error when it cannot be read or the signature does not hold.
std::string ReadClientFile(const std::filesystem::path& transportFile, const BankKeys& keys,
                           exchange::TTransportRec* header = nullptr);

// Checking a card-list file (.m70): the transport read as ReadClientFile reads it; its body is the
// zip archive of the lists the client prepared, names and comments in code page 1251, each entry
// a list wrapped as an EDK70 document that is read the same way. Accepted when every entry is.
struct CardListEntryCheck {
    std::string Name;          // the entry's name
    std::string Comment;       // its comment (UTF-8)
    std::string OriginalName;  // BodyOriginalName of the EDK70 document
    std::string List;          // the list's bytes
};
struct CardListFileCheck {
    bool Accepted = false;
    std::string Error;  // why not; empty when accepted
    exchange::TTransportRec Transport;
    std::vector<CardListEntryCheck> Lists;
};
CardListFileCheck CheckCardListFile(const std::filesystem::path& transportFile,
                                    const BankKeys& keys);

// How an answer is to be spoiled on purpose.
struct AnswerOptions {
    bool WrongSignature = false;            // signed with a key the client does not know
    const BankKeys* OtherKeySet = nullptr;  // encrypted and signed for another key set
    // Requisites and refusals in the spellings of the carried specimens (NamePayerBank,
    // Sernom, CorrAccPayerBank; ErrorMessage as an element) instead of the first ones.
    bool SpecimenSpelling = false;
};

struct Refusal {
    std::int64_t EDNo = 0;
    std::string ErrorCode;
    std::string ErrorMessage;
};

// The header fields of an answer: To = the client's mailbox code, From = the bank's id.
struct AnswerHeader {
    std::string ClientCode;
    std::string AnswerToMaket;  // "EDK01"
};

// Confirmation (EDK03) of the packet checked.
void WriteConfirmation(const PacketCheck& packet, const BankKeys& keys,
                       const std::filesystem::path& target, const std::string& appendix = {},
                       const AnswerOptions& options = {});
// Refusal (EDK04) of chosen documents of the packet; each refusal names an EDNo of the packet.
void WriteRefusal(const PacketCheck& packet, const std::vector<Refusal>& refused,
                  const BankKeys& keys, const std::filesystem::path& target,
                  const AnswerOptions& options = {});
// The confirmation (EDK03) and the refusal (EDK04) of a checked register document.
void WriteRegisterConfirmation(const RegisterFileCheck& file, const BankKeys& keys,
                               const std::filesystem::path& target,
                               const AnswerOptions& options = {});
void WriteRegisterRefusal(const RegisterFileCheck& file, const Refusal& refusal,
                          const BankKeys& keys, const std::filesystem::path& target,
                          const AnswerOptions& options = {});
// The client's requisites (EDK90).
void WriteRequisites(const exchange::TK90Rec& requisites, const BankKeys& keys,
                     const AnswerHeader& header, const std::filesystem::path& target,
                     const AnswerOptions& options = {});
// Documents from the bank (a PacketED of EDK01, each signed by the bank over its key block).
void WriteBankDocuments(exchange::TK01Array documents, const BankKeys& keys,
                        const AnswerHeader& header, const std::filesystem::path& target,
                        const AnswerOptions& options = {});

// The next free answer name in 'dir': <mailbox code><4 digits>.k<kind>, kind "03", "04", "01",
// "90".
std::filesystem::path AnswerName(const std::filesystem::path& dir, const std::string& clientCode,
                                 const std::string& kind);

// The bank's notice of funds credited to a currency account (EDBV02, a data packet of one row)
// as a currency document from the bank (.k93): document number `number`, dated `day`, for the
// client `clientCode`; `sum` in kopecks.
void WriteCurrencyNotice(std::int64_t number, std::int64_t sum, Date day, const BankKeys& keys,
                         const std::string& clientCode, const std::filesystem::path& target);

// A text document of the bank (a statement "06", a letter "07", a receipt "16"): 'text' in
// Windows-1251 with its checksum trailer, signed and encrypted like the answers.
void WriteTextDocument(const std::string& text, const std::string& kind, const BankKeys& keys,
                       const AnswerHeader& header, const std::filesystem::path& target);
// The next free name of a text document: <mailbox code><day of 'date', 2 digits><2 digits>.k<kind>
// (the reception dates a text document by the day in its name).
std::filesystem::path TextDocumentName(const std::filesystem::path& dir,
                                       const std::string& clientCode, Date date,
                                       const std::string& kind);
// The statement of the client's account for the documents the bank executed from a packet, as
// the text the bank sends (UTF-8; the writer converts it).
std::string StatementText(const exchange::TK01Array& executed, Date day);

// The command line of lv_bank_simulator (args[0] is the program's name; see
// tools/bank_simulator_main.cpp): the verdicts go to 'out', usage and key errors to 'err'. Returns
// the exit code.
int RunSimulatorCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lv::exchange::testing
