// A payment packet of 1,000 orders: building and signing it (one signature per order over its
// key block, then the packet signed and encrypted as a whole), and the bank simulator's check of
// it (decryption, every key block rebuilt and its signature checked), beside 1,000 bare
// signatures made the same way (the binding's GetSignature, loading the library per call) and
// 1,000 calls of the library's GetSign export directly. The packet should cost at most 1.2
// times its signatures: the XML and BASE64 work must not show.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "cryptolib/greyfern.h"
#include "exchange/keys/greyfern_binding.h"
#include "exchange/packets/doc_key_block.h"
#include "exchange/packets/payment_packet.h"
#include "exchange/testing/bank_simulator.h"
#include "exchange/testing/test_key_medium.h"
#include "platform/base/fileio.h"
#include "platform/base/tempfile.h"
#include "platform/base/testing/build_paths.h"

namespace {

using namespace lv;
using namespace lv::exchange;
namespace fs = std::filesystem;

constexpr int kOrders = 1000;

struct Setup {
    TempDir dir;
    testing::TestKeyMedium keys;
    Setup() {
        copyFile(lv::test::greyfernLibraryPath(), dir.path() / kGreyfernLibrary);
        copyFile(lv::test::gostcryptLibraryPath(), dir.path() / kVendorLibrary);
        TGreyfern::SetProgramFolder(dir.path());
        testing::TestKeyMediumRequest request;
        request.mediumDir = dir.path() / "medium";
        request.bankDir = dir.path() / "bank";
        request.mailboxCode = "0042";
        request.keyNumber = 7;
        keys = testing::makeTestKeyMedium(request);
    }
    TCryptoRec clientSends() const {
        return {keys.cryptKeyHex, "2", "7", keys.clientSecretHex, "Иванов Иван Иванович"};
    }
    testing::BankKeys bankKeys() const {
        testing::BankKeys k;
        k.CryptKeyHex = keys.cryptKeyHex;
        k.BankSecretHex = keys.bankSecretHex;
        k.SignerPublicHex = {{"7", keys.clientPublicHex}};
        return k;
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

TK01Array orders() {
    TK01Array docs;
    for (int i = 1; i <= kOrders; ++i) {
        TK01Rec d;
        d.ClientCode = "0042";
        d.PacketNo = 1;
        d.EDNo = i;
        d.EDDate = *Date::fromYmd(2026, 12, 13);
        d.AccDocNo = i;
        d.AccDocDate = d.EDDate;
        d.EDSum = Money::fromKopecks(100 * i + 29);
        d.PaytKind = "01";
        d.PayerAcc = "40702810900000000042";
        d.PayerINN = "7707083893";
        d.PayerName = "ООО «Ромашка»";
        d.PayeeAcc = "40702810300000000077";
        d.PayeeName = "ООО «Вега»";
        d.Purpose = "Оплата по счёту № " + std::to_string(i) + ", в т.ч. НДС";
        d.Signs[0] = {"2", "7", "Иванов Иван Иванович", ""};
        docs.push_back(std::move(d));
    }
    return docs;
}

void BM_BuildAndSignPacket(benchmark::State& state) {
    Setup& s = setup();
    const TK01Array source = orders();
    TTransportRec t;
    t.From = "0042";
    t.TargetFile = (s.dir.path() / "packet.m01").string();
    for (auto _ : state) {
        TK01Array docs = source;
        std::string err;
        if (!BuildPaymentPacket(t, s.clientSends(), docs, err)) state.SkipWithError(err.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_BuildAndSignPacket)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SimulatorCheck(benchmark::State& state) {
    Setup& s = setup();
    TK01Array docs = orders();
    TTransportRec t;
    t.From = "0042";
    t.TargetFile = (s.dir.path() / "checked.m01").string();
    std::string err;
    if (!BuildPaymentPacket(t, s.clientSends(), docs, err)) state.SkipWithError(err.c_str());
    const testing::BankKeys keys = s.bankKeys();
    for (auto _ : state) {
        const testing::PacketCheck check = testing::CheckPacket(t.TargetFile, keys);
        if (!check.Accepted) state.SkipWithError(check.Error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_SimulatorCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

// The signatures alone, through the binding as the packet makes them.
void BM_BareGetSignature(benchmark::State& state) {
    Setup& s = setup();
    std::string key;
    TGreyfern::HexToBytes(s.keys.clientSecretHex, key);
    std::string block, err, sign;
    BuildDocKeyBlock(orders()[0], block, err);
    for (auto _ : state) {
        for (int i = 0; i < kOrders; ++i)
            if (TGreyfern::GetSignature(key, sign, kProgramPassword, block) < 0)
                state.SkipWithError("GetSignature");
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_BareGetSignature)->Unit(benchmark::kMillisecond)->Iterations(3);

// The library's export called directly, without loading it per call.
void BM_BareGetSignExport(benchmark::State& state) {
    Setup& s = setup();
    std::string key;
    TGreyfern::HexToBytes(s.keys.clientSecretHex, key);
    std::string block, err;
    BuildDocKeyBlock(orders()[0], block, err);
    const std::string password = kProgramPassword;
    std::uint8_t sign[128];
    for (auto _ : state) {
        for (int i = 0; i < kOrders; ++i)
            if (GetSign(reinterpret_cast<const std::uint8_t*>(key.data()), sign,
                        reinterpret_cast<const std::uint8_t*>(block.data()),
                        static_cast<std::int32_t>(block.size()),
                        reinterpret_cast<const std::uint8_t*>(password.data()),
                        static_cast<std::int32_t>(password.size())) != 0)
                state.SkipWithError("GetSign");
    }
    state.SetItemsProcessed(state.iterations() * kOrders);
}
BENCHMARK(BM_BareGetSignExport)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
