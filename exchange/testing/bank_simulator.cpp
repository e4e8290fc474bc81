#include "exchange/testing/bank_simulator.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <ostream>

#include "exchange/answer_parsers.h"
#include "exchange/doc_key_block.h"
#include "exchange/greyfern_binding.h"
#include "exchange/packet_fields.h"
#include "exchange/payment_packet.h"
#include "exchange/testing/test_key_medium.h"
#include "exchange/transport_fill.h"
#include "exchange/xml_common.h"
#include "platform/base/error.h"
#include "platform/base/fileio.h"
#include "platform/base/text.h"
#include "platform/xml/base64.h"

namespace lv::exchange::testing {

namespace fs = std::filesystem;

namespace {

std::string keyText(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw Error("Нет ключа " + file.string());
    return trimmed(readFile(file), Blanks::Whitespace);
}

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

template <class Rec, class KeyBlockFn>
void checkDocuments(PacketCheck& result, const std::vector<Rec>& docs, const BankKeys& keys,
                    KeyBlockFn buildKeyBlock) {
    for (Rec d : docs) {
        d.ClientCode = result.Transport.From;
        DocumentCheck check;
        check.EDNo = d.EDNo;
        std::string block, err;
        if (!buildKeyBlock(d, block, err)) {
            check.Error = err;
        } else if (trimmed(d.Signs[0].SignKeyNumber).empty()) {
            check.Error = "нет подписи оператора";
        } else {
            for (const TDocSignRec& slot : d.Signs) {
                if (trimmed(slot.SignKeyNumber).empty()) continue;
                check.Error = checkSignature(keys, slot, block);
                if (!check.Error.empty()) break;
                ++check.SignaturesChecked;
            }
        }
        result.Checks.push_back(std::move(check));
    }
}

// The answer 'plain' signed and encrypted as a transport file at 'target'.
void writeAnswer(const std::string& plain, std::string_view bodyMaketType,
                 const AnswerHeader& header, const BankKeys& keys, const AnswerOptions& options,
                 const fs::path& target) {
    const BankKeys& k = options.OtherKeySet ? *options.OtherKeySet : keys;
    TCryptoRec crypto{k.CryptKeyHex, k.BankKeyType, k.BankKeyNumber, k.BankSecretHex, k.BankName};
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
    transport.To = header.ClientCode;
    transport.From = k.BankId;
    transport.AnswerToMaket = header.AnswerToMaket;
    transport.BodyOriginalName = target.filename().string();
    xml::Document doc = LoadTemplate("TRANSPORTXML");
    FillTransportFile(doc, transport, crypto, data, {bodyMaketType, k.BankName, true});
    doc.save(target, documentSaveOptions());
}

AnswerHeader answerTo(const PacketCheck& packet) {
    return {packet.Transport.From, packet.PacketType == "02" ? "EDKV13" : "EDK01"};
}

}  // namespace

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

PacketCheck CheckPacket(const fs::path& transportFile, const BankKeys& keys) {
    PacketCheck result;
    try {
        // The signer of the whole packet is named by the transport's BodySign.
        const xml::Document outer = LoadXMLFromFile(transportFile);
        const std::string signer = trimmed(
            outer.root().firstChild("Body").firstChild("BodySign").attributeOr("SignKeyNumber"));
        const auto key = keys.SignerPublicHex.find(signer);
        if (key == keys.SignerPublicHex.end())
            throw Error("Пакет подписан неизвестным ключом " + signer);
        result.Transport.SourceFile = transportFile.string();
        TCryptoRec crypto{keys.CryptKeyHex, "", "", key->second, ""};
        std::string plain, err;
        if (!ReadTransportFileToString(result.Transport, crypto, plain, err)) throw Error(err);

        const xml::Document packet = LoadXMLFromString(plain);
        const xml::Element root = packet.root();
        result.PacketType = root.attributeOr("EDPacketType");
        result.PacketNo = ReadStrictInt(root.attributeOr("EDPackNo"), "EDPackNo");
        result.PacketDate = ReadDateYMD(root.attributeOr("EDDate"), "EDDate");
        result.PacketSum = ReadKopecks(root.attributeOr("PacketSum"), "PacketSum");
        Money sum;
        std::size_t count = 0;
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
        if (sum != result.PacketSum)
            throw Error("Сумма пакета " + result.PacketSum.format() +
                        " не равна сумме документов " + sum.format());
        if (root.attributeOr("EDQuantity") != std::to_string(count))
            throw Error("Число документов пакета не равно " + std::to_string(count));
        result.Accepted = true;
        for (const auto& c : result.Checks)
            if (!c.Error.empty()) result.Accepted = false;
    } catch (const std::exception& e) {
        result.Accepted = false;
        result.Error = e.what();
    }
    return result;
}

void WriteConfirmation(const PacketCheck& packet, const BankKeys& keys, const fs::path& target,
                       const std::string& appendix, const AnswerOptions& options) {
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
    const xml::Document patternDoc = doc.clone();
    const xml::Element pattern = patternDoc.root().firstChild("EDK04");
    root.firstChild("EDK04").remove();
    Money sum;
    for (const Refusal& r : refused) {
        // The refused document as the bank saw it, from a ruble or a currency packet.
        TK01Rec d;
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
        sum += d.EDSum;
        xml::Element e = root.appendCopy(pattern);
        e.setAttribute("EDNo", std::to_string(d.EDNo));
        e.setAttribute("EDDate", DateToStrYMD(d.EDDate));
        e.setAttribute("EDSum", std::to_string(d.EDSum.kopecks()));
        e.setAttribute("PaytKind", d.PaytKind);
        e.setAttribute("TransKind", d.TransKind);
        e.setAttribute("AccDocDate", DateToStrYMD(d.AccDocDate));
        e.setAttribute("ErrorCode", r.ErrorCode);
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
    for (int n = 0; n < 10000; ++n) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", n);
        const fs::path candidate = dir / (clientCode + digits + ".k" + kind);
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;
    }
    throw Error("Нет свободного имени ответа в " + dir.string());
}

namespace command {

int usage(std::ostream& err) {
    err << "lv_bank_simulator <bank keys> <operator key number> <incoming> <answers> "
           "[--refuse EDNo:code:message]... [--wrong-signature] [--other-keys <dir>] "
           "[--specimen-spelling] [--program <dir>]\n";
    return 2;
}

bool isPacket(const fs::path& p) {
    const std::string ext = lv::upperAscii(p.extension().string());
    return ext == ".M01" || ext == ".M13";
}

}  // namespace command

int RunSimulatorCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& errOut) {
    const int argc = static_cast<int>(args.size());
    if (argc < 5) return command::usage(errOut);
    try {
        const fs::path bankDir = args[1], incoming = args[3], answers = args[4];
        const std::string operatorKey = args[2];
        std::vector<Refusal> refusals;
        AnswerOptions options;
        BankKeys other;
        for (int i = 5; i < argc; ++i) {
            const std::string a = args[i];
            if (a == "--refuse" && i + 1 < argc) {
                const auto parts = lv::split(args[++i], ':');
                if (parts.size() < 2) return command::usage(errOut);
                refusals.push_back({ReadStrictInt(parts[0], "--refuse"), std::string(parts[1]),
                                    parts.size() > 2 ? std::string(parts[2]) : std::string()});
            } else if (a == "--wrong-signature") {
                options.WrongSignature = true;
            } else if (a == "--other-keys" && i + 1 < argc) {
                other = LoadBankKeys(args[++i], operatorKey);
                options.OtherKeySet = &other;
            } else if (a == "--specimen-spelling") {
                options.SpecimenSpelling = true;
            } else if (a == "--program" && i + 1 < argc) {
                lv::exchange::TGreyfern::SetProgramFolder(args[++i]);
            } else {
                return command::usage(errOut);
            }
        }
        const BankKeys keys = LoadBankKeys(bankDir, operatorKey);
        fs::create_directories(answers);
        bool allAccepted = true;
        std::vector<fs::path> packets;
        for (const auto& entry : fs::directory_iterator(incoming))
            if (entry.is_regular_file() && command::isPacket(entry.path()))
                packets.push_back(entry.path());
        std::sort(packets.begin(), packets.end());
        for (const fs::path& file : packets) {
            const PacketCheck check = CheckPacket(file, keys);
            out << file.filename().string() << ": " << (check.Accepted ? "принят" : "не принят")
                << (check.Error.empty() ? "" : ": ") << check.Error << '\n';
            std::vector<Refusal> refused;
            for (const DocumentCheck& d : check.Checks) {
                out << "  документ " << d.EDNo << ": "
                    << (d.Error.empty()
                            ? "подписи верны (" + std::to_string(d.SignaturesChecked) + ")"
                            : d.Error)
                    << '\n';
                if (!d.Error.empty()) refused.push_back({d.EDNo, "001", d.Error});
            }
            for (const Refusal& r : refusals)
                for (const DocumentCheck& d : check.Checks)
                    if (d.EDNo == r.EDNo && d.Error.empty()) refused.push_back(r);
            allAccepted = allAccepted && check.Accepted;
            if (check.Error.empty()) {
                const std::string code = check.Transport.From;
                if (refused.empty())
                    WriteConfirmation(check, keys, AnswerName(answers, code, "03"), {}, options);
                else
                    WriteRefusal(check, refused, keys, AnswerName(answers, code, "04"), options);
            }
            fs::remove(file);
        }
        return allAccepted ? 0 : 1;
    } catch (const std::exception& e) {
        errOut << e.what() << '\n';
        return 2;
    }
}

}  // namespace lv::exchange::testing
