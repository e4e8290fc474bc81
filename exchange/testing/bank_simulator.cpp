/*
 * Plays the bank for tests: it reads the client's transport files with the bank's keys, checks
 * them, and writes signed and encrypted answers. Each Check function decrypts through
 * ReadClientFile, validates the content, and returns a result with Accepted and Error instead of
 * throwing. The writer functions fill XML templates and pass the bytes to writeAnswer, which
 * signs, encrypts and wraps them as a transport file; AnswerOptions can swap the key set, sign
 * with a foreign key or change the spelling. RunSimulatorCommand sorts the incoming folder by
 * extension, handles each kind in a fixed order, and removes each input once its answers are
 * written.
 */
#include "exchange/testing/bank_simulator.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <ostream>

#include "exchange/keys/checksum_trailer.h"
#include "exchange/keys/greyfern_binding.h"
#include "exchange/packets/answer_parsers.h"
#include "exchange/packets/doc_key_block.h"
#include "exchange/packets/packet_fields.h"
#include "exchange/packets/payment_packet.h"
#include "exchange/packets/transport_file.h"
#include "exchange/packets/transport_fill.h"
#include "exchange/packets/xml_common.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/codepage.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/text.h"
#include "platform/xml/base64.h"
#include "platform/zip/zip_archive.h"

namespace lv::exchange::testing {

namespace fs = std::filesystem;

namespace {

// A missing key file is an error naming the path. The content is trimmed of whitespace, so a
// trailing newline does not become part of the hex text.
std::string keyText(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw Error("Нет ключа " + file.string());
    return trimmed(readFile(file), Blanks::Whitespace);
}

// Upper-case hex, two digits per byte, high nibble first: byte 0x3A gives "3A".
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One signature of one document: empty when it holds, else why not.
std::string checkSignature(const BankKeys& keys, const TDocSignRec& slot,
                           const std::string& keyBlock) {
    // The signer is looked up by its trimmed key number. An unknown number, an unreadable public
    // key and a failed verification each give their own message, the last two with the negative
    // return code. Any return code of zero or more counts as success.
    const std::string number = trimmed(slot.SignKeyNumber);
    const auto key = keys.SignerPublicHex.find(number);
    if (key == keys.SignerPublicHex.end()) return "неизвестный ключ подписи " + number;
    std::string publicKey;
    if (const int rc = TGreyfern::HexToBytes(key->second, publicKey); rc < 0)
        return "(" + std::to_string(rc) + ") открытый ключ " + number + " не читается";
    if (const int rc =
            TGreyfern::VerifySignature(publicKey, slot.Signatura, kProgramPassword, keyBlock);
        rc < 0)
        return "(" + std::to_string(rc) + ") неверная подпись ключом " + number;
    return {};
}

// Each document is taken by value so that its ClientCode can be replaced by the transport file's
// sender before the key block is built. The block is therefore computed with the code of the
// file's sender, whatever the document carries.
template <class Rec, class KeyBlockFn>
void checkDocuments(PacketCheck& result, const std::vector<Rec>& docs, const BankKeys& keys,
                    KeyBlockFn buildKeyBlock) {
    for (Rec d : docs) {
        d.ClientCode = result.Transport.From;
        DocumentCheck check;
        check.EDNo = d.EDNo;
        std::string block, err;
        // A key block that cannot be built stops the document with the builder's error. A blank
        // operator slot (slot 0) is refused before any signature is verified.
        if (!buildKeyBlock(d, block, err)) {
            check.Error = err;
        } else if (trimmed(d.Signs[0].SignKeyNumber).empty()) {
            check.Error = "нет подписи оператора";
        } else {
            // Every non-blank slot is verified against the same block. The first failure is kept
            // and ends the loop, so SignaturesChecked counts only the slots that passed; two valid
            // signatures give 2.
            for (const TDocSignRec& slot : d.Signs) {
                if (trimmed(slot.SignKeyNumber).empty()) continue;
                check.Error = checkSignature(keys, slot, block);
                if (!check.Error.empty()) break;
                ++check.SignaturesChecked;
            }
        }
        // One check per document, in packet order, so Checks lines up with the documents read.
        result.Checks.push_back(std::move(check));
    }
}

// The answer 'plain' signed and encrypted as a transport file at 'target'.
void writeAnswer(const std::string& plain, std::string_view bodyMaketType,
                 const AnswerHeader& header, const BankKeys& keys, const AnswerOptions& options,
                 const fs::path& target) {
    // OtherKeySet replaces the whole key set: crypt key, signing key, bank id and name. The answer
    // then comes from a bank the client does not know.
    const BankKeys& k = options.OtherKeySet ? *options.OtherKeySet : keys;
    TCryptoRec crypto{k.CryptKeyHex, k.BankKeyType, k.BankKeyNumber, k.BankSecretHex, k.BankName};
    // WrongSignature keeps everything else but signs with a freshly generated secret key. The
    // matching public key is discarded.
    if (options.WrongSignature) {
        std::string secret, publicKey;
        if (const int rc = TGreyfern::GetSignatureKeys(secret, publicKey, kProgramPassword); rc < 0)
            throw Error("Не создан посторонний ключ (" + std::to_string(rc) + ")");
        crypto.SignKey = hex(secret);
    }
    TCryptoDataRec data;
    data.Data = plain;
    std::string err;
    if (!SignAndEncrypt(crypto, data, err)) throw Error(err);
    TTransportRec transport;
    // The answer is addressed to the client code and the layout taken from the header. Its body
    // name is the target's file name.
    transport.To = header.ClientCode;
    transport.From = k.BankId;
    transport.AnswerToMaket = header.AnswerToMaket;
    transport.BodyOriginalName = target.filename().string();
    xml::Document doc = LoadTemplate("TRANSPORTXML");
    FillTransportFile(doc, transport, crypto, data, {bodyMaketType, k.BankName, true});
    doc.save(target, documentSaveOptions());
}

// An explicit AnswerToMaket wins. Otherwise a packet of type "02" is answered as EDKV13, and every
// other packet as EDK01.
AnswerHeader answerTo(const PacketCheck& packet) {
    if (!packet.AnswerToMaket.empty()) return {packet.Transport.From, packet.AnswerToMaket};
    return {packet.Transport.From, packet.PacketType == "02" ? "EDKV13" : "EDK01"};
}

// A currency-control document as the packet of one document its answers are written for.
PacketCheck registerFilePacket(const RegisterFileCheck& file) {
    // The document becomes a one-document packet whose only TK01Rec carries the document number as
    // EDNo and the sending date. This lets WriteConfirmation and WriteRefusal find it by EDNo.
    // PacketSum stays at its default.
    PacketCheck p;
    p.Accepted = file.Accepted;
    p.Transport = file.Transport;
    p.PacketNo = file.DocNumber;
    p.PacketDate = file.SendingDate;
    p.AnswerToMaket = trimmed(file.Transport.BodyMaketType);
    TK01Rec d;
    d.EDNo = file.DocNumber;
    d.EDDate = file.SendingDate;
    d.AccDocDate = file.SendingDate;
    p.Documents.push_back(d);
    return p;
}

}  // namespace

// The three fixed key files are required. The client key file is registered under the operator key
// number given. Further signer keys come from files named CWriteP<number>.key, with the number
// between the 7-character prefix and ".key": CWriteP0042.key registers "0042". The length test
// keeps that number non-empty. A file for the operator's own number replaces the first entry,
// because the loop runs afterwards.
BankKeys LoadBankKeys(const fs::path& bankDir, const std::string& operatorKeyNumber) {
    BankKeys keys;
    keys.CryptKeyHex = keyText(bankDir / kCryptKeyFile);
    keys.BankSecretHex = keyText(bankDir / kBankSecretKeyFile);
    keys.SignerPublicHex[operatorKeyNumber] = keyText(bankDir / kClientPublicKeyFile);
    for (const auto& entry : fs::directory_iterator(bankDir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 11 && name.starts_with("CWriteP") && name.ends_with(".key"))
            keys.SignerPublicHex[name.substr(7, name.size() - 11)] = keyText(entry.path());
    }
    return keys;
}

std::string ReadClientFile(const fs::path& transportFile, const BankKeys& keys,
                           TTransportRec* header) {
    // The signer's key number is read from Body/BodySign before decryption, so that the matching
    // public key can be chosen; an unknown signer throws.
    const xml::Document outer = LoadXMLFromFile(transportFile);
    const std::string signer = trimmed(
        outer.root().firstChild("Body").firstChild("BodySign").attributeOr("SignKeyNumber"));
    const auto key = keys.SignerPublicHex.find(signer);
    if (key == keys.SignerPublicHex.end())
        throw Error("Пакет подписан неизвестным ключом " + signer);
    TTransportRec transport;
    transport.SourceFile = transportFile.string();
    // The signer's public key goes in the fourth position, the one writeAnswer fills with the
    // bank's secret key.
    TCryptoRec crypto{keys.CryptKeyHex, "", "", key->second, ""};
    std::string plain, err;
    if (!ReadTransportFileToString(transport, crypto, plain, err)) throw Error(err);
    if (header != nullptr) *header = transport;
    return plain;
}

// The outer file decrypts to a zip archive, and each entry is itself a transport file that is
// decrypted in turn and has to be EDK70. The bytes go through files in a temporary folder because
// the readers take paths. An empty archive is refused. Any exception becomes Error with Accepted
// left false, and lists read before the failure stay in Lists.
CardListFileCheck CheckCardListFile(const fs::path& transportFile, const BankKeys& keys) {
    CardListFileCheck check;
    try {
        TempDir work;
        writeFileAtomic(work / "lists.zip", ReadClientFile(transportFile, keys, &check.Transport));
        // Entry names are read as CP1251.
        ZipArchive zip(work / "lists.zip", ZipArchive::Mode::Read, ZipTextEncoding::Cp1251);
        for (const ZipEntry& e : zip.entries()) {
            // Every entry is written to the same list.xml, one after another.
            writeFileAtomic(work / "list.xml", zip.read(e.index));
            TTransportRec header;
            CardListEntryCheck list{
                e.name, e.comment, {}, ReadClientFile(work / "list.xml", keys, &header)};
            if (header.BodyMaketType != "EDK70")
                throw Error("Список " + e.name + ": документ " + header.BodyMaketType);
            list.OriginalName = header.BodyOriginalName;
            check.Lists.push_back(std::move(list));
        }
        if (check.Lists.empty()) throw Error("Архив списков пуст");
        check.Accepted = true;
    } catch (const std::exception& e) {
        check.Error = e.what();
    }
    return check;
}

namespace {

std::int32_t readSwitch(const xml::Element& body, std::string_view name) {
    // The attribute is parsed as an integer with the bounds 0 and 1.
    return static_cast<std::int32_t>(ReadStrictInt(body.attributeOr(name), name, 0, 1));
}

}  // namespace

PacketCheck CheckPacket(const fs::path& transportFile, const BankKeys& keys) {
    PacketCheck result;
    try {
        // A zipped packet (.Z01, .Z90) holds the transport file as its one entry.
        std::optional<TempDir> unzipped;
        fs::path transport = transportFile;
        const std::string ext = lv::upperAscii(transportFile.extension().string());
        if (ext == ".Z01" || ext == ".Z90") {
            ZipArchive zip(transportFile, ZipArchive::Mode::Read);
            const std::vector<ZipEntry> entries = zip.entries();
            if (entries.size() != 1)
                throw Error("В архиве пакета " + std::to_string(entries.size()) +
                            " файлов вместо одного");
            unzipped.emplace();
            transport = *unzipped / "packet";
            zip.extract(entries[0].index, transport);
        }
        const std::string plain = ReadClientFile(transport, keys, &result.Transport);
        const xml::Document packet = LoadXMLFromString(plain);
        const xml::Element root = packet.root();
        result.PacketType = root.attributeOr("EDPacketType");
        // The header values are read strictly; a malformed number or date throws and ends up in
        // Error.
        result.PacketNo = ReadStrictInt(root.attributeOr("EDPackNo"), "EDPackNo");
        result.PacketDate = ReadDateYMD(root.attributeOr("EDDate"), "EDDate");
        result.PacketSum = ReadKopecks(root.attributeOr("PacketSum"), "PacketSum");
        Money sum;
        std::size_t count = 0;
        // Type "01" is a ruble packet and "02" a currency packet. Each sums its amounts, counts
        // its documents, and checks signatures with its own key-block builder.
        if (result.PacketType == "01") {
            result.Documents = ReadPaymentDocuments(packet);
            for (const auto& d : result.Documents) sum += d.EDSum;
            count = result.Documents.size();
            checkDocuments(result, result.Documents, keys, BuildDocKeyBlock);
        } else if (result.PacketType == "02") {
            result.CurrencyDocuments = ReadCurrencyDocuments(packet);
            for (const auto& d : result.CurrencyDocuments) sum += d.SumDoc;
            count = result.CurrencyDocuments.size();
            checkDocuments(result, result.CurrencyDocuments, keys, BuildCurDocKeyBlock);
        } else {
            throw Error("Неизвестный тип пакета \"" + result.PacketType + "\"");
        }
        // The documents' total has to equal PacketSum exactly. The count is compared as text
        // against EDQuantity, so "03" does not match 3.
        if (sum != result.PacketSum)
            throw Error("Сумма пакета " + result.PacketSum.format() +
                        " не равна сумме документов " + sum.format());
        if (root.attributeOr("EDQuantity") != std::to_string(count))
            throw Error("Число документов пакета не равно " + std::to_string(count));
        // A signature error in any document rejects the packet but leaves Error empty. The command
        // uses that difference to answer such a packet with refusals instead of leaving it
        // unanswered.
        result.Accepted = true;
        for (const auto& c : result.Checks)
            if (!c.Error.empty()) result.Accepted = false;
    } catch (const std::exception& e) {
        // A thrown failure keeps whatever fields were already filled, with Accepted false and the
        // message in Error.
        result.Accepted = false;
        result.Error = e.what();
    }
    return result;
}

ArchiveRequestCheck CheckArchiveRequest(const fs::path& transportFile, const BankKeys& keys) {
    ArchiveRequestCheck result;
    try {
        const std::string plain = ReadClientFile(transportFile, keys, &result.Transport);
        const xml::Document doc = LoadXMLFromString(plain);
        // The root has to be EDK11 with a Body. Both dates are required; equal dates pass and
        // reversed ones are refused.
        if (doc.root().name() != "EDK11") throw Error("Это не запрос архива: " + doc.root().name());
        const xml::Element body = doc.root().firstChild("Body");
        if (!body) throw Error("В запросе архива нет Body");
        TArchiveRequest& r = result.Request;
        r.FromDate = ReadDateYMD(body.attributeOr("FromDate"), "FromDate");
        r.ToDate = ReadDateYMD(body.attributeOr("ToDate"), "ToDate");
        r.IsDocDtBank = readSwitch(body, "IsDocDtBank");
        r.IsDocCtBank = readSwitch(body, "IsDocCtBank");
        r.IsSprContragents = readSwitch(body, "IsSprContragents");
        if (r.FromDate.isNull() || r.ToDate.isNull()) throw Error("В запросе архива нет периода");
        if (r.FromDate > r.ToDate)
            throw Error("Период запроса архива перевернут: с " + r.FromDate.toDots() + " по " +
                        r.ToDate.toDots());
        result.Accepted = true;
    } catch (const std::exception& e) {
        result.Accepted = false;
        result.Error = e.what();
    }
    return result;
}

RegisterFileCheck CheckRegisterFile(const fs::path& transportFile, const BankKeys& keys) {
    RegisterFileCheck result;
    try {
        // Only the transport header is used; the decrypted body is dropped.
        ReadClientFile(transportFile, keys, &result.Transport);
        const TTransportRec& t = result.Transport;
        if (trimmed(t.BodyMaketType).empty()) throw Error("В заголовке нет кода документа");
        result.DocNumber = ReadStrictInt(trimmed(t.BodyDocNumber), "BodyDocNumber");
        const std::string day = trimmed(t.CreateDate);
        // CreateDate has to be exactly 8 characters, read as a 4-digit year, a 2-digit month and a
        // 2-digit day. Non-digits throw through ReadStrictInt, any other length gives nullopt, and
        // an impossible date such as month 13 also gives nullopt from fromYmd.
        const auto digits = [&day](std::size_t at, std::size_t n) {
            return static_cast<int>(ReadStrictInt(day.substr(at, n), "CreateDate"));
        };
        const std::optional<Date> sent =
            day.size() == 8 ? Date::fromYmd(digits(0, 4), digits(4, 2), digits(6, 2))
                            : std::nullopt;
        if (!sent) throw Error("Неверная дата отправки \"" + day + "\"");
        result.SendingDate = *sent;
        result.Accepted = true;
    } catch (const std::exception& e) {
        result.Accepted = false;
        result.Error = e.what();
    }
    return result;
}

void WriteRegisterConfirmation(const RegisterFileCheck& file, const BankKeys& keys,
                               const fs::path& target, const AnswerOptions& options) {
    WriteConfirmation(registerFilePacket(file), keys, target, {}, options);
}

void WriteRegisterRefusal(const RegisterFileCheck& file, const Refusal& refusal,
                          const BankKeys& keys, const fs::path& target,
                          const AnswerOptions& options) {
    Refusal r = refusal;
    // The refusal gets the document number as its EDNo, so that it matches the single document of
    // the one-document packet.
    r.EDNo = file.DocNumber;
    WriteRefusal(registerFilePacket(file), {r}, keys, target, options);
}

std::string ArchiveRequestLetterText(const TArchiveRequest& r) {
    std::string asked;
    // The requested parts are joined with ", ". When none is requested, a fixed word takes their
    // place. The letter uses CRLF line ends.
    auto add = [&asked](bool on, const char* what) {
        if (!on) return;
        if (!asked.empty()) asked += ", ";
        asked += what;
    };
    add(r.IsDocDtBank == 1, "документы в банк");
    add(r.IsDocCtBank == 1, "документы из банка");
    add(r.IsSprContragents == 1, "справочник клиентов");
    if (asked.empty()) asked = "ничего";
    return "Уважаемый клиент!\r\n\r\nБанк принял Ваш запрос архива документов за период с " +
           r.FromDate.toDots() + " по " + r.ToDate.toDots() + ".\r\nЗапрошено: " + asked +
           ".\r\n\r\nЭто письмо демонстрационного банка, работающего на Вашем компьютере.\r\n";
}

void WriteConfirmation(const PacketCheck& packet, const BankKeys& keys, const fs::path& target,
                       const std::string& appendix, const AnswerOptions& options) {
    // The EDK03 body carries the packet's number, date and sum in kopecks. The appendix is
    // base64-encoded and is empty when the appendix is empty.
    xml::Document doc = LoadTemplate("EDK03");
    xml::Element body = doc.root().ensureChild("Body");
    body.setAttribute("EDPackNo", std::to_string(packet.PacketNo));
    body.setAttribute("EDDate", DateToStrYMD(packet.PacketDate));
    body.setAttribute("EDSum", std::to_string(packet.PacketSum.kopecks()));
    body.ensureChild("Appendix").setText(xml::encodeBase64(appendix));
    writeAnswer(PacketBytes(doc), "EDK03", answerTo(packet), keys, options, target);
}

void WriteRefusal(const PacketCheck& packet, const std::vector<Refusal>& refused,
                  const BankKeys& keys, const fs::path& target, const AnswerOptions& options) {
    xml::Document doc = LoadTemplate("EDK04");
    xml::Element root = doc.root();
    // The template's EDK04 child serves as the pattern for each refused document. It is cloned
    // first so that the copy survives its removal from the live document, and one copy is appended
    // per refusal.
    const xml::Document patternDoc = doc.clone();
    const xml::Element pattern = patternDoc.root().firstChild("EDK04");
    root.firstChild("EDK04").remove();
    Money sum;
    for (const Refusal& r : refused) {
        // The refused document as the bank saw it, from a ruble or a currency packet.
        TK01Rec d;
        // Each refusal is looked up by EDNo among the ruble documents first, then the currency
        // ones. A currency document is copied into a TK01Rec with PaytKind and TransKind left
        // empty. An unknown EDNo throws before anything is written.
        const auto ruble = std::find_if(packet.Documents.begin(), packet.Documents.end(),
                                        [&](const TK01Rec& k) { return k.EDNo == r.EDNo; });
        const auto currency =
            std::find_if(packet.CurrencyDocuments.begin(), packet.CurrencyDocuments.end(),
                         [&](const TKV13Rec& k) { return k.EDNo == r.EDNo; });
        if (ruble != packet.Documents.end()) {
            d = *ruble;
        } else if (currency != packet.CurrencyDocuments.end()) {
            d.EDNo = currency->EDNo;
            d.EDDate = currency->EDDate;
            d.EDSum = currency->SumDoc;
            d.AccDocDate = currency->DocDate;
        } else {
            throw Error("В пакете нет документа " + std::to_string(r.EDNo));
        }
        // PacketSum and EDQuantity cover only the refused documents: refusing two documents of
        // 10000 and 25000 kopecks gives EDQuantity 2 and PacketSum 35000.
        sum += d.EDSum;
        xml::Element e = root.appendCopy(pattern);
        e.setAttribute("EDNo", std::to_string(d.EDNo));
        e.setAttribute("EDDate", DateToStrYMD(d.EDDate));
        e.setAttribute("EDSum", std::to_string(d.EDSum.kopecks()));
        e.setAttribute("PaytKind", d.PaytKind);
        e.setAttribute("TransKind", d.TransKind);
        e.setAttribute("AccDocDate", DateToStrYMD(d.AccDocDate));
        e.setAttribute("ErrorCode", r.ErrorCode);
        // With SpecimenSpelling the message is a child element. Otherwise the template's child is
        // removed and the message becomes an attribute.
        if (options.SpecimenSpelling) {
            e.ensureChild("ErrorMessage").setText(r.ErrorMessage);
        } else {
            e.firstChild("ErrorMessage").remove();
            e.setAttribute("ErrorMessage", r.ErrorMessage);
        }
    }
    root.setAttribute("EDPackNo", std::to_string(packet.PacketNo));
    root.setAttribute("EDDate", DateToStrYMD(packet.PacketDate));
    root.setAttribute("EDQuantity", std::to_string(refused.size()));
    root.setAttribute("PacketSum", std::to_string(sum.kopecks()));
    writeAnswer(PacketBytes(doc), "EDK04", answerTo(packet), keys, options, target);
}

void WriteRequisites(const TK90Rec& r, const BankKeys& keys, const AnswerHeader& header,
                     const fs::path& target, const AnswerOptions& options) {
    xml::Document doc = LoadTemplate("EDK90");
    xml::Element body = doc.root().ensureChild("Body");
    const bool specimen = options.SpecimenSpelling;
    // These three attributes are removed first so that only the chosen spelling appears.
    // SpecimenSpelling uses Sernom, NamePayerBank and CorrAccPayerBank and omits CityPayerBank;
    // otherwise SerNom, NameRayerBank, CorAccPayerBank and CityPayerBank are written.
    for (const char* name : {"Sernom", "NamePayerBank", "CorAccPayerBank"})
        body.removeAttribute(name);
    body.setAttribute("PayerCode", r.PayerCode);
    body.setAttribute("PayerINN", r.PayerINN);
    body.setAttribute("PayerKPP", r.PayerKPP);
    body.setAttribute("PayerName", r.PayerName);
    body.setAttribute("PayerAcc", r.PayerAcc);
    body.setAttribute(specimen ? "Sernom" : "SerNom", r.SerNom);
    body.setAttribute("SetAdr", r.SetAdr);
    body.setAttribute(specimen ? "NamePayerBank" : "NameRayerBank", r.NameRayerBank);
    body.setAttribute("BICPayerBank", r.BICPayerBank);
    body.setAttribute(specimen ? "CorrAccPayerBank" : "CorAccPayerBank", r.CorAccPayerBank);
    if (!specimen) body.setAttribute("CityPayerBank", r.CityPayerBank);
    body.setAttribute("RegionPayerBank", r.RegionPayerBank);
    body.setAttribute("PayerOkato", r.PayerOkato);
    body.setAttribute("FtpPsw", r.FtpPsw);
    body.setAttribute("FtpAdr", r.FtpAdr);
    body.setAttribute("FtpPort", r.FtpPort);
    writeAnswer(PacketBytes(doc), "EDK90", header, keys, options, target);
}

void WriteBankDocuments(TK01Array documents, const BankKeys& keys, const AnswerHeader& header,
                        const fs::path& target, const AnswerOptions& options) {
    // The documents are taken by value. Each one gets the client's code, and a document with a
    // blank operator slot gets the bank's key in slot 0. PaymentPacketText calls the signer for
    // each key block, and the signer signs with the bank's secret key.
    for (TK01Rec& d : documents) {
        d.ClientCode = header.ClientCode;
        if (trimmed(d.Signs[0].SignKeyNumber).empty()) {
            d.Signs[0].SignKeyType = keys.BankKeyType;
            d.Signs[0].SignKeyNumber = keys.BankKeyNumber;
            d.Signs[0].SignKeyOwner = keys.BankName;
        }
    }
    std::string text, err;
    const DocSigner signer = [&keys](const std::string& block, std::string& sign, std::string& e) {
        return SignBlock(keys.BankSecretHex, block, sign, e);
    };
    if (!PaymentPacketText(documents, signer, text, err)) throw Error(err);
    writeAnswer(text, "EDK01", header, keys, options, target);
}

fs::path AnswerName(const fs::path& dir, const std::string& clientCode, const std::string& kind) {
    // Returns the first free name <client><4 digits>.k<kind>, counting from 0000 to 9999. For
    // client "A1" and kind "03", with A10000.k03 taken, it gives A10001.k03. An error while
    // checking counts as free.
    for (int n = 0; n < 10000; ++n) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", n);
        const fs::path candidate = dir / (clientCode + digits + ".k" + kind);
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;
    }
    throw Error("Нет свободного имени ответа в " + dir.string());
}

void WriteTextDocument(const std::string& text, const std::string& kind, const BankKeys& keys,
                       const AnswerHeader& header, const fs::path& target) {
    // The text is written to a temporary file and the checksum trailer is added to it in place;
    // any result other than 1 is a failure. The whole file is then the body. Default options are
    // used, so this answer never uses a foreign key or signature.
    TempDir tmp;
    const fs::path plain = tmp / "text.txt";
    writeFileAtomic(plain, text);
    std::string digest;
    if (AddChecksumTrailer(plain, true, digest) != 1)
        throw Error("Не добавлена контрольная сумма текста " + target.filename().string());
    writeAnswer(readFile(plain), "EDK" + kind, header, keys, {}, target);
}

void WriteCurrencyNotice(std::int64_t number, std::int64_t sum, Date day, const BankKeys& keys,
                         const std::string& clientCode, const fs::path& target) {
    xml::Document packet = LoadTemplate("EDBV02");
    // The notice has one ROW. LastDate is the day plus 15 days.
    xml::Element row = packet.root().firstChild("ROWDATA").appendChild("ROW");
    row.setAttribute("EDNo", std::to_string(number));
    row.setAttribute("EDDate", DateToStrYMD(day));
    row.setAttribute("Name", "Общество \"Демо\"");
    row.setAttribute("ZachDate", DateToStrYMD(day));
    row.setAttribute("AccCur", "40702840900000000042");
    char amount[32];
    // The kopecks are printed as units and hundredths: 12345 gives "123.45".
    std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(sum / 100),
                  static_cast<long long>(sum % 100));
    row.setAttribute("Summa", amount);
    row.setAttribute("LastDate", DateToStrYMD(day.addDays(15)));
    xml::SaveOptions save;
    save.standalone = true;
    TempDir tmp;
    // Unlike writeAnswer, this builds the transport file from a body file through
    // BuildTransportFile, and it always uses the main key set.
    writeFileAtomic(tmp / "body", packet.toBytes(save));
    TCryptoRec crypto{keys.CryptKeyHex, keys.BankKeyType, keys.BankKeyNumber, keys.BankSecretHex,
                      keys.BankName};
    TTransportRec t;
    t.To = clientCode;
    t.From = keys.BankId;
    t.BodyMaketType = "EDBV02";
    t.BodyNote = "Уведомление о поступлении средств";
    t.BodyOriginalName = "EDBV02_" + std::to_string(number) + ".xml";
    t.BodyDocNumber = std::to_string(number);
    t.CreateDate = DateToStrYMD(day);
    t.SourceFile = (tmp / "body").string();
    t.TargetFile = target.string();
    std::string err;
    if (!BuildTransportFile(t, crypto, err)) throw Error(err);
}

fs::path TextDocumentName(const fs::path& dir, const std::string& clientCode, Date date,
                          const std::string& kind) {
    // The name holds the day of the month and then a 2-digit counter: day 5, counter 3 gives
    // "0503". That allows 100 names per client, day and kind.
    for (int n = 0; n < 100; ++n) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%02d%02d", date.day(), n);
        const fs::path candidate = dir / (clientCode + digits + ".k" + kind);
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;
    }
    throw Error("Нет свободного имени документа в " + dir.string());
}

std::string StatementText(const TK01Array& executed, Date day) {
    // The account is taken from the first executed document; with no documents it is empty. Each
    // line shows the number, the date, the amount right-aligned in 15 characters and the payee,
    // and the total is the debit turnover.
    std::string account = executed.empty() ? std::string() : executed.front().PayerAcc;
    std::string text = "ВЫПИСКА ПО СЧЕТУ " + account + "\r\nза " + day.toDots() +
                       "\r\n\r\n  Номер   Дата        Сумма            Получатель\r\n";
    Money total;
    for (const TK01Rec& d : executed) {
        char line[64];
        std::snprintf(line, sizeof line, "%7lld   %s  %15s  ", static_cast<long long>(d.AccDocNo),
                      d.AccDocDate.toDots().c_str(), d.EDSum.format().c_str());
        text += line + d.PayeeName + "\r\n";
        total += d.EDSum;
    }
    text += "\r\nОбороты по дебету: " + total.format() +
            "\r\nДокументов: " + std::to_string(executed.size()) + "\r\n";
    return text;
}

namespace command {

int usage(std::ostream& err) {
    err << "lv_bank_simulator <bank keys> <operator key number> <incoming> <answers> "
           "[--refuse EDNo:code:message]... [--refuse-orders <file>] [--statement] "
           "[--take-all <folder>] [--wrong-signature] [--other-keys <dir>] "
           "[--specimen-spelling] [--program <dir>] [--notice <mailbox>:<number>]...\n";
    // Returns 2, the same status as a failure during the run.
    return 2;
}

bool isPacket(const fs::path& p) {
    // Extensions are compared in upper case, so .m01 and .M01 are treated alike.
    const std::string ext = lv::upperAscii(p.extension().string());
    return ext == ".M01" || ext == ".M13" || ext == ".M90" || ext == ".Z01" || ext == ".Z90";
}

bool isArchiveRequest(const fs::path& p) {
    return lv::upperAscii(p.extension().string()) == ".M11";
}

// One document of a register: a currency-control document (.m91) or a free-form one (.m81).
bool isRegisterFile(const fs::path& p) {
    const std::string ext = lv::upperAscii(p.extension().string());
    return ext == ".M91" || ext == ".M81";
}

bool isCardListFile(const fs::path& p) {
    return lv::upperAscii(p.extension().string()) == ".M70";
}

// Refusals by the order's own number: lines "<number>:<code>:<message>"; blank lines and lines
// beginning with '#' are skipped. A missing file refuses nothing.
std::map<std::int64_t, Refusal> refusalsByOrderNumber(const fs::path& file) {
    // Refusals are keyed by the order's own number (AccDocNo), not by EDNo. A later line for the
    // same number replaces an earlier one. EDNo is left 0 here and is filled in when a document
    // matches. An empty path or a missing file gives an empty map.
    std::map<std::int64_t, Refusal> out;
    std::error_code ec;
    if (file.empty() || !fs::is_regular_file(file, ec)) return out;
    const std::string text = readFile(file);
    for (const std::string_view piece : lv::split(text, '\n')) {
        const std::string line = trimmed(piece, Blanks::Whitespace);
        if (line.empty() || line[0] == '#') continue;
        const auto fragments = lv::split(line, ':');
        if (fragments.size() < 2) throw Error("Строка отказа без кода: " + line);
        const std::int64_t number = ReadStrictInt(trimmed(fragments[0]), "номер документа");
        out[number] = {0, trimmed(fragments[1]),
                       fragments.size() > 2 ? trimmed(fragments[2]) : std::string()};
    }
    return out;
}

// The letter the demo bank adds to its answers of one run.
std::string letterText(int packets, Date day) {
    return "Уважаемый клиент!\r\n\r\nБанк получил " + std::to_string(packets) +
           " пакет(ов) платежных документов " + day.toDots() +
           ". Исполненные документы вошли в выписку по Вашему счету.\r\n\r\n"
           "Это письмо демонстрационного банка, работающего на Вашем компьютере.\r\n";
}

}  // namespace command

int RunSimulatorCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& errOut) {
    const int argc = static_cast<int>(args.size());
    // args[0] is not read. The bank key folder, operator key number, incoming folder and answers
    // folder are required.
    if (argc < 5) return command::usage(errOut);
    try {
        // Relative paths are taken from the current folder, whatever changes it later.
        const fs::path bankDir = fs::absolute(args[1]), incoming = fs::absolute(args[3]),
                       answers = fs::absolute(args[4]);
        const std::string operatorKey = args[2];
        std::vector<Refusal> refusals;
        fs::path refusalFile, takeAll;
        bool statement = false;
        std::vector<std::pair<std::string, std::int64_t>> notices;  // mailbox, number
        AnswerOptions options;
        BankKeys other;
        // An option that needs a value matches only when a value follows it; otherwise it falls
        // through to usage. "--refuse 3:015:text" refuses EDNo 3 with code "015" and message
        // "text".
        for (int i = 5; i < argc; ++i) {
            const std::string a = args[i];
            if (a == "--refuse" && i + 1 < argc) {
                const auto fragments = lv::split(args[++i], ':');
                if (fragments.size() < 2) return command::usage(errOut);
                refusals.push_back(
                    {ReadStrictInt(fragments[0], "--refuse"), std::string(fragments[1]),
                     fragments.size() > 2 ? std::string(fragments[2]) : std::string()});
            } else if (a == "--refuse-orders" && i + 1 < argc) {
                refusalFile = fs::absolute(args[++i]);
            } else if (a == "--statement") {
                statement = true;
            } else if (a == "--notice" && i + 1 < argc) {
                const auto fragments = lv::split(args[++i], ':');
                if (fragments.size() != 2) return command::usage(errOut);
                notices.emplace_back(std::string(fragments[0]),
                                     ReadStrictInt(fragments[1], "--notice"));
            } else if (a == "--take-all" && i + 1 < argc) {
                takeAll = fs::absolute(args[++i]);
            } else if (a == "--wrong-signature") {
                options.WrongSignature = true;
            } else if (a == "--other-keys" && i + 1 < argc) {
                // The other key set is loaded at once with the operator key given. options keeps a
                // pointer to `other`, which lives until the function returns.
                other = LoadBankKeys(fs::absolute(args[++i]), operatorKey);
                options.OtherKeySet = &other;
            } else if (a == "--specimen-spelling") {
                options.SpecimenSpelling = true;
            } else if (a == "--program" && i + 1 < argc) {
                lv::exchange::TGreyfern::SetProgramFolder(fs::absolute(args[++i]));
            } else {
                return command::usage(errOut);
            }
        }
        // The main keys and the refusal file are loaded only after every option has been read, so
        // a bad option returns before any file is touched.
        const BankKeys keys = LoadBankKeys(bankDir, operatorKey);
        const auto byOrderNumber = command::refusalsByOrderNumber(refusalFile);
        fs::create_directories(answers);
        bool allAccepted = true;
        std::vector<fs::path> packets, requests, registerFiles, others, cardLists;
        // Files are classified by extension. Packets, requests and register files are sorted, so
        // the answers are numbered in file-name order; card lists are sorted later, and the other
        // files not at all.
        for (const auto& entry : fs::directory_iterator(incoming)) {
            if (!entry.is_regular_file()) continue;
            const fs::path& p = entry.path();
            (command::isPacket(p)           ? packets
             : command::isArchiveRequest(p) ? requests
             : command::isRegisterFile(p)   ? registerFiles
             : command::isCardListFile(p)   ? cardLists
                                            : others)
                .push_back(p);
        }
        std::sort(packets.begin(), packets.end());
        std::sort(requests.begin(), requests.end());
        std::sort(registerFiles.begin(), registerFiles.end());
        int answered = 0;
        std::string client;
        // The file's line of the log; false, the file left where it is, when it is not taken.
        const auto taken = [&](const fs::path& file, bool accepted, const std::string& error) {
            out << file.filename().string() << ": " << (accepted ? "принят" : "не принят")
                << (error.empty() ? "" : ": ") << error << '\n';
            if (accepted) return true;
            allAccepted = false;
            out << "  оставлен в " << incoming.string() << '\n';
            return false;
        };
        // Unlike the kinds handled through `taken`, a packet whose only fault is a signature error
        // is still answered, with refusals.
        for (const fs::path& file : packets) {
            const PacketCheck check = CheckPacket(file, keys);
            out << file.filename().string() << ": " << (check.Accepted ? "принят" : "не принят")
                << (check.Error.empty() ? "" : ": ") << check.Error << '\n';
            allAccepted = allAccepted && check.Accepted;
            if (!check.Error.empty()) {
                // Not read: no answer can name it, so it stays for whoever looks at it.
                out << "  оставлен в " << incoming.string() << '\n';
                continue;
            }
            std::vector<Refusal> refused;
            for (const DocumentCheck& d : check.Checks) {
                out << "  документ " << d.EDNo << ": "
                    << (d.Error.empty()
                            ? "подписи верны (" + std::to_string(d.SignaturesChecked) + ")"
                            : d.Error)
                    << '\n';
                // Each signature failure is refused with code "001" and the check's message.
                if (!d.Error.empty()) refused.push_back({d.EDNo, "001", d.Error});
            }
            auto alreadyRefused = [&](std::int64_t edNo) {
                return std::any_of(refused.begin(), refused.end(),
                                   [&](const Refusal& r) { return r.EDNo == edNo; });
            };
            // Command-line refusals apply only to EDNos present in this packet and not already
            // refused, so repeating an EDNo adds only its first refusal.
            for (const Refusal& r : refusals)
                for (const DocumentCheck& d : check.Checks)
                    if (d.EDNo == r.EDNo && !alreadyRefused(d.EDNo)) refused.push_back(r);
            // Refusals from the list file apply only to ruble documents, matched by AccDocNo.
            for (const TK01Rec& d : check.Documents) {
                const auto r = byOrderNumber.find(d.AccDocNo);
                if (r != byOrderNumber.end() && !alreadyRefused(d.EDNo)) {
                    refused.push_back({d.EDNo, r->second.ErrorCode, r->second.ErrorMessage});
                    out << "  документ " << d.EDNo << " (№ " << d.AccDocNo
                        << "): отказ по списку отказов\n";
                }
            }
            // The sender is kept for the final letter, which therefore goes to the sender of the
            // last packet answered.
            client = check.Transport.From;
            // Each packet gets one answer: a confirmation when nothing is refused, otherwise one
            // refusal listing every refused document.
            if (refused.empty())
                WriteConfirmation(check, keys, AnswerName(answers, client, "03"), {}, options);
            else
                WriteRefusal(check, refused, keys, AnswerName(answers, client, "04"), options);
            // The executed documents are the packet's ruble documents that were not refused. Their
            // signatures are cleared so that WriteBankDocuments signs them with the bank key, and
            // the charge-off date is the packet date. The statement text is converted to CP1251
            // before it is written.
            if (statement && check.PacketType == "01") {
                TK01Array executed;
                for (TK01Rec d : check.Documents) {
                    if (alreadyRefused(d.EDNo)) continue;
                    d.Signs = {};
                    d.ChargeOffDate = check.PacketDate;
                    executed.push_back(d);
                }
                if (!executed.empty()) {
                    const AnswerHeader header{client, "EDK01"};
                    WriteBankDocuments(executed, keys, header, AnswerName(answers, client, "01"));
                    WriteTextDocument(
                        fromUtf8(StatementText(executed, check.PacketDate), CodePage::Cp1251), "06",
                        keys, {client, ""},
                        TextDocumentName(answers, client, check.PacketDate, "06"));
                }
            }
            // The input is removed only after its answers are written. An exception while writing
            // ends the run with status 2 and leaves the file in place.
            ++answered;
            fs::remove(file);
        }
        for (const fs::path& file : requests) {
            const ArchiveRequestCheck check = CheckArchiveRequest(file, keys);
            if (!taken(file, check.Accepted, check.Error)) continue;
            const TArchiveRequest& r = check.Request;
            out << "  запрос архива с " << r.FromDate.toDots() << " по " << r.ToDate.toDots()
                << ": в банк " << r.IsDocDtBank << ", из банка " << r.IsDocCtBank << ", справочник "
                << r.IsSprContragents << '\n';
            const std::string to = check.Transport.From;
            // An accepted archive request is answered only by a letter dated today.
            WriteTextDocument(fromUtf8(ArchiveRequestLetterText(r), CodePage::Cp1251), "07", keys,
                              {to, ""}, TextDocumentName(answers, to, Date::today(), "07"));
            fs::remove(file);
        }
        for (const fs::path& file : registerFiles) {
            const RegisterFileCheck check = CheckRegisterFile(file, keys);
            if (!taken(file, check.Accepted, check.Error)) continue;
            const std::string to = check.Transport.From;
            // Register files are refused only through --refuse, matched by document number; the
            // list file is not used for them.
            const auto refusal =
                std::find_if(refusals.begin(), refusals.end(),
                             [&check](const Refusal& r) { return r.EDNo == check.DocNumber; });
            if (refusal == refusals.end()) {
                WriteRegisterConfirmation(check, keys, AnswerName(answers, to, "03"), options);
            } else {
                out << "  документ " << check.DocNumber << ": отказ " << refusal->ErrorCode << '\n';
                WriteRegisterRefusal(check, *refusal, keys, AnswerName(answers, to, "04"), options);
            }
            fs::remove(file);
        }
        std::sort(cardLists.begin(), cardLists.end());
        // Card lists get no answer; their entries are logged and the file is removed.
        for (const fs::path& file : cardLists) {
            const CardListFileCheck check = CheckCardListFile(file, keys);
            if (!taken(file, check.Accepted, check.Error)) continue;
            for (const CardListEntryCheck& list : check.Lists) {
                out << "  список " << list.Name << ": " << list.OriginalName << ", "
                    << list.List.size() << " байт\n";
            }
            fs::remove(file);
        }
        // The letter reports the number of packets answered and goes to `client`, the last
        // packet's sender.
        if (statement && answered > 0) {
            const Date today = Date::today();
            WriteTextDocument(fromUtf8(command::letterText(answered, today), CodePage::Cp1251),
                              "07", keys, {client, ""},
                              TextDocumentName(answers, client, today, "07"));
        }
        for (const auto& [mailbox, number] : notices) {
            // Each notice uses the same fixed sum and today's date and is named with kind "93".
            WriteCurrencyNotice(number, 150025, Date::today(), keys, mailbox,
                                AnswerName(answers, mailbox, "93"));
            out << "уведомление EDBV02 " << number << " для " << mailbox << '\n';
        }
        // Everything else the client sent is received as it is, the way a mail program delivers
        // it.
        if (!takeAll.empty()) {
            fs::create_directories(takeAll);
            for (const fs::path& file : others) {
                fs::path target = takeAll / file.filename();
                // On a name clash ".1", ".2" and so on are appended: with a.txt and a.txt.1
                // already present, the file arrives as a.txt.2. Without --take-all these files
                // stay in the incoming folder.
                for (int n = 1; fs::exists(target); ++n)
                    target = takeAll / (file.filename().string() + '.' + std::to_string(n));
                moveFile(file, target);
                out << file.filename().string() << ": получен\n";
            }
        }
        // The exit status is 0 when every file was accepted, 1 when any was not, and 2 for usage
        // errors or a thrown failure.
        return allAccepted ? 0 : 1;
    } catch (const std::exception& e) {
        errOut << e.what() << '\n';
        return 2;
    }
}

}  // namespace lv::exchange::testing
