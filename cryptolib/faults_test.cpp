// Step codes of every export, driven by the GOST library's fault seam in the library's test
// variant: for every library call k of an export, the export is run once with call k failing
// with a code and once with call k raising a fault. The expected codes are built from the step
// tables of each export and routine below, in their order of calls.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "cryptolib/gost/fault_seam.h"
#include "cryptolib/greyfern_test_util.h"
#include "cryptolib/routines.h"

namespace lv::greyfern::test {
namespace {

constexpr int kInjected = 3;

// The test variant of the library: its exports and its seam.
struct SeamVariant {
    Exports exports;
    void* handle = nullptr;
    CrypCTestInjectFaultFn injectFault = nullptr;
    CrypCTestCallCountFn callCount = nullptr;
};

const SeamVariant& seamVariant() {
    static const SeamVariant variant = [] {
        SeamVariant v;
        v.exports = loadGreyfern(lv::test::greyfernSeamLibraryPath(), &v.handle);
        if (v.handle != nullptr) {
            v.injectFault =
                reinterpret_cast<CrypCTestInjectFaultFn>(dlsym(v.handle, CRYPC_TEST_INJECT_FAULT));
            v.callCount =
                reinterpret_cast<CrypCTestCallCountFn>(dlsym(v.handle, CRYPC_TEST_CALL_COUNT));
        }
        return v;
    }();
    return variant;
}

TEST(GostFaultSeam, TheKthCallFailsOrThrowsOnce) {
    const SeamVariant& v = seamVariant();
    ASSERT_NE(v.injectFault, nullptr);
    ASSERT_NE(v.callCount, nullptr);
    // The variant's own GOST functions, not those of the library the test program links.
    auto clear = reinterpret_cast<decltype(&CrypC_R34_11_1994_clear)>(
        dlsym(v.handle, "CrypC_R34_11_1994_clear"));
    ASSERT_NE(clear, nullptr);
    ASSERT_NE(reinterpret_cast<void*>(clear), reinterpret_cast<void*>(&CrypC_R34_11_1994_clear));
    CrypC_R34_11_1994_ctx ctx{};
    const unsigned long before = v.callCount();
    v.injectFault(2, 9);
    EXPECT_EQ(clear(&ctx), 0);
    EXPECT_EQ(clear(&ctx), 9);
    EXPECT_EQ(clear(&ctx), 0);
    EXPECT_EQ(v.callCount() - before, 3u);
    v.injectFault(1, CRYPC_TEST_THROW);
    EXPECT_ANY_THROW(clear(&ctx));
    EXPECT_EQ(clear(&ctx), 0);
}

// The export's result when one library call fails with kInjected, and when it faults.
struct Expect {
    int failed;
    int thrown;
};
using Calls = std::vector<Expect>;

// One library call at step code `step` of a routine whose fault code is `fault`.
Calls call(int step, int fault) {
    return {{stepCode(step, kInjected), fault}};
}

Calls seq(std::initializer_list<Calls> fragments) {
    Calls out;
    for (const Calls& p : fragments) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The calls of a routine run as step `step` of its caller.
Calls within(int step, Calls inner) {
    for (Expect& e : inner) {
        e.failed = stepCode(step, e.failed);
        e.thrown = stepCode(step, e.thrown);
    }
    return inner;
}

Calls digest() {
    return seq({call(-18, -17), call(-34, -17), call(-50, -17), call(-66, -17), call(-82, -17)});
}
Calls internalKey() {
    return seq({call(-700, -700), call(-700, -700)});
}
Calls internalKeyPair() {
    Calls out = call(-733, -717);  // seeding the generator
    for (int step : {-717, -733, -749, -765, -781, -797, -813, -829, -845})
        out = seq({out, call(step, -717)});
    return out;
}
Calls passwordKey() {
    return seq({within(-150, digest()), call(-248, -149), call(-248, -149)});
}
Calls randomKey() {
    return call(-1366, -1366);
}
Calls seamGamma() {
    return seq({call(-100, -99), call(-116, -99), call(-132, -99)});
}
Calls passwordWrap() {
    return seq({within(-267, passwordKey()), within(-531, seamGamma())});
}
Calls seamSignData() {
    return seq({call(-863, -862), within(-879, digest()), call(-977, -862), call(-993, -862),
                call(-1009, -862), call(-1025, -862), call(-1041, -862)});
}
Calls seamVerifyData() {
    return seq({within(-1187, digest()), call(-1285, -1187), call(-1301, -1187), call(-1317, -1187),
                call(-1333, -1187), call(-1349, -1187)});
}
Calls rawKeyPair() {
    Calls out;
    for (int step : {-1058, -1074, -1090, -1106, -1122, -1138, -1154, -1170})
        out = seq({out, call(step, -1058)});
    return out;
}

struct SeamScenario {
    const char* name;
    Calls calls;
    std::function<int()> run;
};

class GreyfernStepCodes : public ::testing::Test {
  protected:
    const SeamVariant& seam = seamVariant();
    const Exports& g = seam.exports;
    const Bytes pw = bytes("password");
    const Bytes data = bytes("document");
    Bytes cryptKey = Bytes(96), signSecret = Bytes(96), signPublic = Bytes(160),
          signature = Bytes(128), cipher;

    void SetUp() override {
        ASSERT_NE(g.decrypt, nullptr);
        ASSERT_NE(seam.injectFault, nullptr);
        ASSERT_NE(seam.callCount, nullptr);
        ASSERT_EQ(g.getCryptKey(cryptKey.data(), pw.data(), size32(pw)), 0);
        ASSERT_EQ(g.getSignKeys(signSecret.data(), signPublic.data(), pw.data(), size32(pw)), 0);
        ASSERT_EQ(g.getSign(signSecret.data(), signature.data(), data.data(), size32(data),
                            pw.data(), size32(pw)),
                  0);
        cipher.resize(data.size() + 64);
        ASSERT_EQ(g.encrypt(cryptKey.data(), data.data(), cipher.data(), size32(data), pw.data(),
                            size32(pw)),
                  0);
    }

    void check(const SeamScenario& s) {
        SCOPED_TRACE(s.name);
        // A clean run makes exactly the calls of the table.
        const unsigned long before = seam.callCount();
        ASSERT_EQ(s.run(), 0);
        ASSERT_EQ(seam.callCount() - before, s.calls.size());
        for (std::size_t k = 1; k <= s.calls.size(); ++k) {
            SCOPED_TRACE(k);
            seam.injectFault(k, kInjected);
            EXPECT_EQ(s.run(), s.calls[k - 1].failed);
            // A fault is caught by the innermost routine: one try per routine run is enough.
            if (k > 1 && s.calls[k - 1].thrown == s.calls[k - 2].thrown) continue;
            seam.injectFault(k, CRYPC_TEST_THROW);
            EXPECT_EQ(s.run(), s.calls[k - 1].thrown);
        }
        seam.injectFault(0, 0);
    }
};

TEST_F(GreyfernStepCodes, GetHashAndRawKeyPair) {
    Bytes out(32), secret(32), publicKey(96);
    check({"GetHash", digest(), [&] { return g.getHash(out.data(), data.data(), size32(data)); }});
    check({"_GetSignKeys", rawKeyPair(),
           [&] { return g.rawSignKeys(secret.data(), publicKey.data()); }});
}

TEST_F(GreyfernStepCodes, GetCryptKey) {
    Bytes out(96);
    check({"GetCryptKey",
           seq({within(-1200000, randomKey()), within(-1300000, passwordWrap()),
                within(-1400000, internalKey()), within(-1500000, internalKeyPair()),
                within(-1600000, seamGamma()), within(-1700000, seamSignData()),
                within(-1800000, seamVerifyData())}),
           [&] { return g.getCryptKey(out.data(), pw.data(), size32(pw)); }});
}

TEST_F(GreyfernStepCodes, GetSignKeys) {
    Bytes secret(96), publicKey(160);
    check({"GetSignKeys",
           seq({within(-2100000, rawKeyPair()), within(-2200000, passwordWrap()),
                within(-2300000, passwordWrap()), within(-2400000, internalKey()),
                within(-2500000, internalKeyPair()), within(-2600000, seamGamma()),
                within(-2700000, seamGamma()), within(-2800000, seamSignData()),
                within(-3000000, seamSignData())}),
           [&] { return g.getSignKeys(secret.data(), publicKey.data(), pw.data(), size32(pw)); }});
}

TEST_F(GreyfernStepCodes, GetSignAndVerifySign) {
    Bytes out(128);
    check({"GetSign",
           seq({within(-3400000, internalKey()), within(-3500000, internalKeyPair()),
                within(-3600000, seamVerifyData()), within(-3700000, seamGamma()),
                within(-3800000, passwordWrap()), within(-3900000, seamSignData()),
                within(-4000000, seamGamma()), within(-4100000, seamSignData())}),
           [&] {
               return g.getSign(signSecret.data(), out.data(), data.data(), size32(data), pw.data(),
                                size32(pw));
           }});
    check({"VerifySign",
           seq({within(-6600000, internalKey()), within(-6700000, internalKeyPair()),
                within(-6800000, seamVerifyData()), within(-6900000, seamGamma()),
                within(-7000000, passwordWrap()), within(-7100000, seamVerifyData()),
                within(-7200000, seamGamma()), within(-7300000, seamVerifyData())}),
           [&] {
               return g.verifySign(signPublic.data(), signature.data(), data.data(), size32(data),
                                   pw.data(), size32(pw));
           }});
}

TEST_F(GreyfernStepCodes, EncryptAndDecrypt) {
    Bytes out(data.size() + 64), plain(data.size());
    check({"Encrypt",
           seq({within(-4600000, internalKey()), within(-4700000, internalKeyPair()),
                within(-4800000, seamVerifyData()), within(-4900000, seamGamma()),
                within(-5000000, passwordWrap()), within(-5100000, seamGamma()),
                within(-5200000, seamSignData()), within(-5300000, seamVerifyData())}),
           [&] {
               return g.encrypt(cryptKey.data(), data.data(), out.data(), size32(data), pw.data(),
                                size32(pw));
           }});
    check({"Decrypt",
           seq({within(-5700000, internalKey()), within(-5800000, internalKeyPair()),
                within(-5900000, seamVerifyData()), within(-6000000, seamVerifyData()),
                within(-6100000, seamGamma()), within(-6200000, passwordWrap()),
                within(-6300000, seamGamma())}),
           [&] {
               Bytes copy = cipher;  // changed in place by every call
               return g.decrypt(cryptKey.data(), copy.data(), plain.data(), size32(plain),
                                pw.data(), size32(pw));
           }});
}

}  // namespace
}  // namespace lv::greyfern::test
