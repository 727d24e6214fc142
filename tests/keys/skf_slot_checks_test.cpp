/*
 * Covers what the SKF keys decide on the host, before or without talking to a device. The first
 * two tests run the type checks and the algorithm length tables over accepted and refused values.
 * deviceOperations then supplies one callable per device operation, and the next test runs them on
 * keys built with a null transport to show that this condition is reported ahead of bad arguments.
 * The last test derives a key with two overridden methods and shows that the larger operations
 * pick the overrides up.
 */
#include <functional>

#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

// Runs each check over values on both sides of its limits. The values stay unsigned int in the
// table, and each method converts them to its own parameter type at the call, which is why the
// refused values must still be refused after that conversion.
TEST_F(SKFKeyTest, TypeChecksAcceptExactlyTheirValues) {
    struct Case {
        const char* name;
        std::function<COSAPI_RET(SKFAPI&, unsigned int)> check;
        std::vector<unsigned int> accepted;
        std::vector<unsigned int> refused;
    };
    // The hash values 1, 2 and 4 look like bits but are separate identifiers: 3, which would be 1
    // and 2 combined, is refused. 0x401 is a valid cipher algorithm and still no hash.
    const std::vector<Case> cases = {
        {"sign",
         [](SKFAPI& k, unsigned int v) { return k.checkSignType(v); },
         {1, 2},
         {0, 3, 0xFF}},
        {"pin", [](SKFAPI& k, unsigned int v) { return k.checkPinType(v); }, {0, 1}, {2, 0xFF}},
        {"padding",
         [](SKFAPI& k, unsigned int v) { return k.checkPaddingType(v); },
         {0, 1},
         {2, 0xFF}},
        {"hash",
         [](SKFAPI& k, unsigned int v) { return k.checkHashAlg(v); },
         {1, 2, 4},
         {0, 3, 8, 0x401}},
    };
    for (const Case& c : cases) {
        for (unsigned int v : c.accepted) {
            // The name and value are streamed into the message because many checks share this one
            // line.
            EXPECT_EQ(c.check(key, v), cosret::OK) << c.name << " " << v;
        }
        for (unsigned int v : c.refused) {
            EXPECT_EQ(c.check(key, v), cosret::ARGUMENTBAD) << c.name << " " << v;
        }
    }
    // A byte argument: 0x101 reaches the check as 1.
    EXPECT_EQ(key.checkPinType(static_cast<unsigned char>(0x101)), cosret::OK);
}

TEST_F(SKFKeyTest, AlgorithmLengthTables) {
    struct Case {
        // One algorithm with the expected answers of both tables. block counts only when blockRet
        // is OK; the refused rows carry 0 as a filler that is not compared.
        unsigned int alg;
        COSAPI_RET blockRet;
        unsigned long block;
        COSAPI_RET keyRet;
    };
    // 1, 2 and 4, the values checkHashAlg accepts, have a block length but no key length. The
    // refused rows are near misses of the cipher numbers: 0x400 has a family and no mode, 0x403
    // sets two mode bits, 0x420 uses the bit after the last mode, 0x501 joins two families, and
    // 0x801 lies in a family beyond the three known ones.
    std::vector<Case> cases = {
        {1, cosret::OK, 32, cosret::ARGUMENTBAD},
        {2, cosret::OK, 20, cosret::ARGUMENTBAD},
        {4, cosret::OK, 32, cosret::ARGUMENTBAD},
        {3, cosret::ARGUMENTBAD, 0, cosret::ARGUMENTBAD},
        {0x400, cosret::ARGUMENTBAD, 0, cosret::ARGUMENTBAD},
        {0x403, cosret::ARGUMENTBAD, 0, cosret::ARGUMENTBAD},
        {0x420, cosret::ARGUMENTBAD, 0, cosret::ARGUMENTBAD},
        {0x501, cosret::ARGUMENTBAD, 0, cosret::ARGUMENTBAD},
        {0x801, cosret::ARGUMENTBAD, 0, cosret::ARGUMENTBAD},
    };
    // Three families times five modes add 15 rows, for example 0x400 | 0x01 = 0x401. Each has a
    // block of 16 bytes and a key of 16 bytes.
    for (unsigned int family : {0x100u, 0x200u, 0x400u}) {
        for (unsigned int mode : {0x01u, 0x02u, 0x04u, 0x08u, 0x10u}) {
            cases.push_back({family | mode, cosret::OK, 16, cosret::OK});
        }
    }
    for (const Case& c : cases) {
        // 99 is no length in either table, so finding it after the call proves that a refusal
        // wrote nothing.
        unsigned long block = 99;
        unsigned long keyLength = 99;
        EXPECT_EQ(key.getAlgBlockLen(c.alg, &block), c.blockRet) << std::hex << c.alg;
        // The marker is 99u and the table entry an unsigned long, so the comparison works on the
        // wider type for either outcome.
        EXPECT_EQ(block, c.blockRet == cosret::OK ? c.block : 99u) << std::hex << c.alg;
        EXPECT_EQ(key.getAlgKeyLen(c.alg, &keyLength), c.keyRet) << std::hex << c.alg;
        EXPECT_EQ(keyLength, c.keyRet == cosret::OK ? 16u : 99u) << std::hex << c.alg;
    }
    // 0x401 is valid in both tables, which leaves the null output as the only reason to refuse.
    EXPECT_EQ(key.getAlgBlockLen(0x401, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.getAlgKeyLen(0x401, nullptr), cosret::ARGUMENTBAD);
}

// Every device operation, with arguments that would otherwise be refused.
std::vector<std::function<COSAPI_RET(SKFAPI&)>> deviceOperations() {
    using F = std::function<COSAPI_RET(SKFAPI&)>;
    // Captured by value in each lambda below, because the lambdas outlive this function once the
    // vector is returned.
    void* d = nullptr;
    // The list is kept by hand: an operation added to SKFAPI is covered by the transport test only
    // after it gets a row here. The pointers are null throughout, so an operation that used its
    // arguments before looking at the transport would fail visibly or crash.
    return {
        F([d](SKFAPI& k) {
            return k.doCmdMAC(d, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) { return k.setLabel(d, nullptr, nullptr, 99); }),
        F([d](SKFAPI& k) { return k.getDevInfo(d, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.devAuth(d, nullptr, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.changeDevAuthKey(d, nullptr, 0, nullptr, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.changeDevAuthKey_Plain(d, nullptr, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.genRandom(d, nullptr, nullptr, 8); }),
        F([d](SKFAPI& k) { return k.verifyPin(d, nullptr, 9, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.changePin(d, nullptr, 9, 0, nullptr, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.unlockPin(d, nullptr, 0, nullptr, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.getPinInfo(d, nullptr, 9, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.clearSecureState(d, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.createApplication(d, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.enumApplication(d, nullptr, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.deleteApplication(d, nullptr, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.openApplication(d, nullptr, nullptr, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.closeApplication(d, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.createFile(d, nullptr, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.deleteFile(d, nullptr, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.enumFiles(d, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.getFileInfo(d, nullptr, 0, nullptr, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.readFile(d, nullptr, 0, 0, 1, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.writeFile(d, nullptr, 0, 0, nullptr, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.createContainer(d, nullptr, 0, nullptr, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.openContainer(d, nullptr, 0, nullptr, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.closeContainer(d, nullptr, 0, 0); }),
        F([d](SKFAPI& k) { return k.enumContainer(d, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.deleteContainer(d, nullptr, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.getContainerInfo(d, nullptr, 0, nullptr, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.importCertificate(d, nullptr, 0, 0, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.exportCertificate(d, nullptr, 0, 0, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.genECCKeyPair(d, nullptr, 0, 0, 256, nullptr, nullptr); }),
        F([d](SKFAPI& k) {
            return k.importECCKeyPair(d, nullptr, 0, 0, 0, 0, 256, nullptr, 0, 256, nullptr, 0,
                                      nullptr, 0);
        }),
        F([d](SKFAPI& k) {
            return k.eccSignData(d, nullptr, 0, 0, 9, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                 nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.eccVerify(d, nullptr, 256, nullptr, 0, nullptr, 0, nullptr, 0);
        }),
        F([d](SKFAPI& k) {
            return k.exportPublicKey(d, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.eccExportSessionKey(d, nullptr, 0, 0, 256, nullptr, 0, 0, nullptr, nullptr,
                                         nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.eccExportSessionKeyEx(d, nullptr, 0, 0, 0, 256, nullptr, 0, nullptr, nullptr,
                                           nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.extECCEncrypt(d, nullptr, 256, nullptr, 0, nullptr, 0, nullptr, nullptr,
                                   nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.extECCDecrypt(d, nullptr, 256, nullptr, 0, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.extECCSign(d, nullptr, 256, nullptr, 0, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.generateAgreementDataWithECC(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr,
                                                  nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.generateAgreementDataAndKeyWithECC(d, nullptr, 0, 0, 0, 256, nullptr, 0, 256,
                                                        nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                                        nullptr, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.generateKeyWithECC(d, nullptr, 0, 0, 0, 256, nullptr, 0, 256, nullptr, 0,
                                        nullptr, 0, nullptr);
        }),
        // Session keys, ciphers, hashes and MACs.
        F([d](SKFAPI& k) {
            // With a transport, a null wrapped key of length 0 is answered with ARGUMENTBAD, so
            // this row tells the two checks apart by their codes.
            return k.importSessionKey(d, nullptr, 0, 0, 0x401, 0, 256, nullptr, 0, nullptr);
        }),
        F([d](SKFAPI& k) { return k.importSymmKey(d, nullptr, 0, 0, 0x401, nullptr, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.setSymmKey(d, nullptr, 0, 0, 0x401, nullptr, 0, nullptr); }),
        F([d](SKFAPI& k) { return k.encryptInit(d, nullptr, 0, 0, 0, 0x401, nullptr, 16, 0, 0); }),
        F([d](SKFAPI& k) { return k.encrypt(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) {
            // Null input and a null length pointer are both refused by an update step that has a
            // transport.
            return k.encryptUpdate(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            // A final step may go without input, so here the null length pointer is the argument
            // that a working key would refuse.
            return k.encryptFinal(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) { return k.decryptInit(d, nullptr, 0, 0, 0, 0x401, nullptr, 16, 0, 0); }),
        F([d](SKFAPI& k) { return k.decrypt(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) {
            return k.decryptUpdate(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.decryptFinal(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) { return k.digestInit(d, nullptr, 3, 0, nullptr, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.digest(d, nullptr, 8, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.digestUpdate(d, nullptr, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.digestFinal(d, nullptr, 8, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.macInit(d, nullptr, 0, 0, 0, 0x401, nullptr, 16, 0, 0); }),
        F([d](SKFAPI& k) { return k.mac(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.macUpdate(d, nullptr, 0, 0, 0, nullptr, 0); }),
        F([d](SKFAPI& k) { return k.macFinal(d, nullptr, 0, 0, 0, nullptr, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) { return k.destroySessionKey(d, nullptr, 0, 0, 0); }),
        F([d](SKFAPI& k) { return k.genExtRSAKey(d, nullptr, 4096, nullptr); }),
        F([d](SKFAPI& k) { return k.genRSAKeyPair(d, nullptr, 0, 0, 0, nullptr, nullptr); }),
        F([d](SKFAPI& k) {
            return k.importRSAKeyPair(d, nullptr, 0, 0, 0, nullptr, 0, 0, nullptr, 0);
        }),
        F([d](SKFAPI& k) {
            return k.RSASignData(d, nullptr, 0, 0, 0, 3, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.RSAVerify(d, nullptr, 0, 3, 2048, nullptr, 0, nullptr, 0, nullptr, 1);
        }),
        F([d](SKFAPI& k) {
            return k.RSAExportSessionKey(d, nullptr, 0, 0, 0, 1024, nullptr, 0, nullptr, nullptr,
                                         nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.RSAExportSessionKeyEx(d, nullptr, 0, 0, 0, 1024, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) {
            // The null key and null input give ARGUMENTBAD on a key with a transport.
            return k.extRSAPubKeyOperation(d, nullptr, 1024, nullptr, 0, nullptr, 0, nullptr,
                                           nullptr);
        }),
        F([d](SKFAPI& k) {
            return k.extRSAPriKeyOperation(d, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        }),
        F([d](SKFAPI& k) { return k.sendCommand(d, nullptr, nullptr, 0, nullptr, nullptr); }),
    };
}

// The transport check has to be the first thing a device operation does. If an argument check ran
// earlier, the unusable arguments in the list would bring back ARGUMENTBAD, and the exact
// comparison with BASEAPI_INVALID would fail.
TEST_F(SKFKeyTest, WithoutTransportEveryDeviceOperationRefusesFirst) {
    // Held through the base class, so the same callables run on the three key classes.
    std::vector<std::unique_ptr<SKFAPI>> keys;
    keys.push_back(std::make_unique<SKFAPI_SKFKey>(nullptr));
    keys.push_back(std::make_unique<SKFAPI_SKFSPIKey>(nullptr));
    keys.push_back(std::make_unique<SKFAPI_SKFUKey>(nullptr));
    for (auto& bare : keys) {
        for (const auto& operation : deviceOperations()) {
            EXPECT_EQ(operation(*bare), cosret::BASEAPI_INVALID);
        }
        // The type checks and length tables answer from the host alone and must go on working on a
        // key that cannot reach a device.
        EXPECT_EQ(bare->checkPinType(1), cosret::OK);
        unsigned long length = 0;
        EXPECT_EQ(bare->getAlgBlockLen(0x401, &length), cosret::OK);
        // The host cipher needs no transport.
        EXPECT_EQ(bare->encryptCmd(nullptr, nullptr, 0x401, nullptr, 0, nullptr, 0, nullptr, 8,
                                   nullptr, &length, 0),
                  cosret::OK);
        EXPECT_EQ(length, 16u);
    }
    // The script belongs to the fixture's own transports, which the bare keys were never given; a
    // request here would mean a call had found its way to one of them.
    EXPECT_EQ(script().requestCount(), 0u);
}

// A key whose PIN types include 2 and whose random bytes come from the host.
class WiderKey : public SKFAPI_SKFUKey {
  public:
    using SKFAPI_SKFUKey::SKFAPI_SKFUKey;
    // The inherited check stops at 1. Type 2 is the one value on which this class and the plain
    // key differ.
    COSAPI_RET checkPinType(unsigned char type) override {
        return type <= 2 ? cosret::OK : cosret::ARGUMENTBAD;
    }
    // Writes 70, 71, 72 and so on without sending a command, so the test can work out the
    // encrypted PIN data in advance. The caller's buffer must have room for count bytes.
    COSAPI_RET genRandom(void*, Ctx, Buffer out, unsigned long count) override {
        for (unsigned long i = 0; i < count; ++i) {
            out[i] = static_cast<unsigned char>(0x70 + i);
        }
        return cosret::OK;
    }
};

TEST_F(SKFKeyTest, OverridingAnOperationChangesTheOperationsBuiltOnIt) {
    // Built on the same transport as the fixture's key, so the commands of both end up in one
    // record and can be counted together.
    WiderKey wider(&wbf);
    _COSAPI_SKF_PinInfo info{};
    script().push(KeyAnswer::reply({1, 2, 3}));
    // PIN type 2 gets through because getPinInfo asks the overridden checkPinType. The plain key
    // on the next line refuses the same arguments, and does so without using up a scripted answer.
    EXPECT_EQ(wider.getPinInfo(device, &ctx, 2, 0x0102, &info), cosret::OK);
    EXPECT_EQ(key.getPinInfo(device, &ctx, 2, 0x0102, &info), cosret::ARGUMENTBAD);
    // The padding check is the original body, not the widened PIN check.
    EXPECT_EQ(wider.checkPaddingType(2), cosret::ARGUMENTBAD);

    // verifyPin takes its random bytes from the override: one exchange, not two.
    script().push(KeyAnswer::reply());
    // One queued reply is enough, since the random bytes no longer come from the key. PIN type 2
    // passes the widened check here as well.
    EXPECT_EQ(wider.verifyPin(device, &ctx, 2, 7, u8(bytesOf("1234")), 4), cosret::OK);
    // The plaintext is 2 + 8 + 6 = 16 bytes, exactly one SM4 block. In the middle are the
    // override's bytes 70 to 77, and the tail is a single 80 followed by zeros.
    const Bytes plain = concat({{8, 0}, counting(8, 0x70), {0x80, 0, 0, 0, 0, 0}});
    // The PIN type 2 is the fourth header byte. Lc is 0x12 = 18: the two bytes 00 07 for the
    // application handle and the 16 encrypted bytes. The PIN itself is not sent; it enters only
    // through the key that pinKeyOf derives from it.
    const Bytes expected = concat({{0x80, 0x18, 0x00, 0x02, 0x00, 0x00, 0x12, 0x00, 0x07},
                                   sm4("SM4-ECB", pinKeyOf("1234"), {}, plain)});
    // The two commands are those of getPinInfo and verifyPin. A third would mean that the refused
    // getPinInfo or a request for random bytes had gone out. ASSERT also protects the access to
    // the second entry below.
    ASSERT_EQ(apdus().size(), 2u);
    EXPECT_EQ(hexOf(apdus()[1]), hexOf(expected));
}

}  // namespace
