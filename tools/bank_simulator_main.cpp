// lv_bank_simulator: the bank's end of the exchange on folders.
//
//   lv_bank_simulator <bank keys> <operator key number> <incoming> <answers> [options]
//
// Every payment packet in <incoming> (extension .m01 or .m13, any letter case) is checked as
// the bank checks it and removed; the verdict goes to the standard output, one line per packet
// and per document, and the answer to <answers> as <mailbox code><4 digits>.k03 (confirmation)
// or .k04 (refusal of the documents whose signatures fail, and of those named by --refuse).
// A packet whose transport does not open gets no answer. The exit code is 0 when every packet
// was accepted whole, 1 otherwise, 2 on a usage or key error.
//
// Options:
//   --refuse <EDNo>:<code>:<message>   refuse that document of every packet (repeatable)
//   --wrong-signature                  sign the answers with a key the client does not know
//   --other-keys <bank keys>           make the answers for another key set
//   --specimen-spelling                refusal messages as elements, as the carried specimen
//   --program <folder>                 where libGreyfern.so and libgostcrypt.so lie (default:
//                                      beside this program)

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "exchange/greyfern_binding.h"
#include "platform/base/text.h"
#include "tools/bank_simulator.h"

namespace fs = std::filesystem;
using namespace lv::tools;

namespace {

int usage() {
    std::cerr << "lv_bank_simulator <bank keys> <operator key number> <incoming> <answers> "
                 "[--refuse EDNo:code:message]... [--wrong-signature] [--other-keys <dir>] "
                 "[--specimen-spelling] [--program <dir>]\n";
    return 2;
}

bool isPacket(const fs::path& p) {
    const std::string ext = lv::upperAscii(p.extension().string());
    return ext == ".M01" || ext == ".M13";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    try {
        const fs::path bankDir = argv[1], incoming = argv[3], answers = argv[4];
        const std::string operatorKey = argv[2];
        std::vector<Refusal> refusals;
        AnswerOptions options;
        BankKeys other;
        for (int i = 5; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--refuse" && i + 1 < argc) {
                const auto parts = lv::split(argv[++i], ':');
                if (parts.size() < 2) return usage();
                refusals.push_back({std::stoll(std::string(parts[0])), std::string(parts[1]),
                                    parts.size() > 2 ? std::string(parts[2]) : std::string()});
            } else if (a == "--wrong-signature") {
                options.WrongSignature = true;
            } else if (a == "--other-keys" && i + 1 < argc) {
                other = LoadBankKeys(argv[++i], operatorKey);
                options.OtherKeySet = &other;
            } else if (a == "--specimen-spelling") {
                options.SpecimenSpelling = true;
            } else if (a == "--program" && i + 1 < argc) {
                lv::exchange::TGreyfern::SetProgramFolder(argv[++i]);
            } else {
                return usage();
            }
        }
        const BankKeys keys = LoadBankKeys(bankDir, operatorKey);
        fs::create_directories(answers);
        bool allAccepted = true;
        std::vector<fs::path> packets;
        for (const auto& entry : fs::directory_iterator(incoming))
            if (entry.is_regular_file() && isPacket(entry.path())) packets.push_back(entry.path());
        std::sort(packets.begin(), packets.end());
        for (const fs::path& file : packets) {
            const PacketCheck check = CheckPacket(file, keys);
            std::cout << file.filename().string() << ": "
                      << (check.Accepted ? "принят" : "не принят")
                      << (check.Error.empty() ? "" : ": ") << check.Error << '\n';
            std::vector<Refusal> refused;
            for (const DocumentCheck& d : check.Checks) {
                std::cout << "  документ " << d.EDNo << ": "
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
        std::cerr << e.what() << '\n';
        return 2;
    }
}
