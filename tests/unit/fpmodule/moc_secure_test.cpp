/*
 * Tests the secure channel of FPAPI_WBFMOCSecureFPModule, with SecureHost playing the host that
 * verifies the module. A connect (0xD1) sends the host's random value and public key, and the
 * answer is cut into nonce, certificate, keys, signatures and MAC. Success marks the object as
 * connected, which reconnect, secure enrolment and identify require before they send anything. A
 * secure enrolment runs enroll_begin, an ordinary enrolment, then enroll_commit; a later match can
 * be confirmed with the committed identity. Canned answers cover lengths and limits, while the
 * emulated module covers the cryptographic round trips.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <functional>

#include "COSAPI/fpmodule/FPAPI_WBFMOCSecureFPModule.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"
#include "tests/unit/fpmodule/SecureHost.h"

namespace {

using fptest::Bytes;
using securetest::blobBytes;
using securetest::SecureHost;

constexpr uint8_t kOK = 0x00;
// Sizes of the fixed tail of a connect answer: two keys, hash, two signatures, MAC.
constexpr size_t kTail = 65 + 65 + 32 + 64 + 64 + 32;

// A connect answer with the given lengths whose every other byte tells its offset.
Bytes connectAnswer(uint8_t nonceLength, uint16_t certLength, size_t extra = 0) {
    // The 3 bytes are one for the nonce length and two for the certificate length, which stands
    // between nonce and certificate.
    Bytes answer(3 + nonceLength + certLength + kTail + extra);
    for (size_t i = 0; i < answer.size(); ++i) {
        // Since 7 is odd, the values repeat after 256 bytes and not sooner, so a field cut at a
        // slightly wrong offset shows up as a mismatch.
        answer[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // The lengths overwrite the pattern and so must be set after the loop.
    answer[0] = nonceLength;
    answer[1 + nonceLength] = static_cast<uint8_t>(certLength >> 8);
    answer[2 + nonceLength] = static_cast<uint8_t>(certLength);
    return answer;
}

Bytes secureSlice(const Bytes& bytes, size_t at, size_t length) {
    // The range must lie within the bytes; nothing is checked here.
    return Bytes(bytes.begin() + at, bytes.begin() + at + length);
}

// The firmware's keystream, written here from its definition with OpenSSL's SHA-256.
Bytes scrambled(Bytes answer) {
    Bytes state(std::begin(wbf_family::kCertProtectSeed), std::end(wbf_family::kCertProtectSeed));
    unsigned int length = 0;
    Bytes next(32);
    // The seed is hashed once before the loop and again for each block, so the first block is
    // combined with the second hash.
    EVP_Digest(state.data(), state.size(), next.data(), &length, EVP_sha256(), nullptr);
    state = next;
    // The strict comparison leaves a last whole block clear as well as a partial one. Of 857
    // bytes, 26 blocks = 832 are scrambled and 25 stay clear; of 384 bytes, 11 blocks = 352 are
    // scrambled and 32 stay clear.
    for (size_t at = 0; at + 32 < answer.size(); at += 32) {
        EVP_Digest(state.data(), state.size(), next.data(), &length, EVP_sha256(), nullptr);
        state = next;
        for (size_t i = 0; i < 32; ++i) {
            // XOR undoes itself, so the same keystream scrambles and restores.
            answer[at + i] ^= state[i];
        }
    }
    return answer;
}

// Owns the record that a connect hands out and frees it when the scope ends, also after a failed
// ASSERT. It must not be copied, or both copies would free the same record.
struct DeviceRecord {
    _COSAPI_SDCP_Handshake_Device* record = nullptr;
    ~DeviceRecord() {
        if (record != nullptr) {
            COSAPI_SDCP_Handshake_Device_Free(&record);
        }
    }
};

class MOCSecure : public fptest::MOCTest {
  protected:
    void SetUp() override {
        fptest::MOCTest::SetUp();
        hello = host.hello();
        // A fatal failure in SetUp keeps the test body from running with a null hello.
        ASSERT_NE(hello, nullptr);
    }
    void TearDown() override {
        COSAPI_SDCP_Handshake_Host_Free(&hello);
        fptest::MOCTest::TearDown();
    }
    COSAPI_RET connect(DeviceRecord& device) {
        // The parameter hides the fixture's device, so the latter needs this->.
        return api.connect_secure(this->device, &ctx, hello, &device.record);
    }
    // Connects to the module and checks its answer as the host.
    void connectChecked() {
        DeviceRecord answer;
        // A failed ASSERT leaves this helper but not the test that called it. Tests that compare
        // with host.mac() run it first.
        ASSERT_EQ(connect(answer), cosret::OK);
        ASSERT_EQ(host.check(*answer.record), "");
    }
    bool connected() {
        _COSAPI_DATA_BLOB* nonce = nullptr;
        // Asks through enroll_begin, which refuses with DEV_STATE_INVALID when there was no
        // connect. Any other result counts as connected, even a failure from the module, which
        // knows nothing of a canned connect. When connected, this does send the command.
        const COSAPI_RET ret = api.enroll_begin(device, &ctx, &nonce);
        if (nonce != nullptr) {
            COSAPI_DataBlob_Free(&nonce);
        }
        return ret != cosret::DEV_STATE_INVALID;
    }
    // Enrols `finger` into `slot` with one touch.
    void enrol(uint16_t slot, const std::string& finger) {
        _COSAPI_EnrollFPMessage message = fptest::enrollMessage(slot, 1);
        ASSERT_EQ(api.enrollFP(device, &ctx, &message), cosret::OK);
        fingers().touch(finger);
        _COSAPI_FPRecord record{};
        ASSERT_EQ(api.getEnrollFPState(device, &ctx, nullptr, &record), cosret::OK);
        // Lifted so that the next enrolment or match begins without a finger on the sensor.
        fingers().lift();
    }

    FPAPI_WBFMOCSecureFPModule api{&transport};
    SecureHost host;
    _COSAPI_SDCP_Handshake_Host* hello = nullptr;
};

TEST_F(MOCSecure, ConnectSendsHostValuesAndCutsTheAnswerFieldByField) {
    const Bytes reply = connectAnswer(32, 500);
    ASSERT_EQ(reply.size(), 857u);
    // The emulated module does not take part: this fixed answer makes each offset below
    // predictable.
    answer(0xD1, kOK, reply);
    watch(0xD1);
    DeviceRecord got;
    ASSERT_EQ(connect(got), cosret::OK);

    // The request is the random value directly followed by the public key, without length fields.
    Bytes payload = host.random;
    payload.insert(payload.end(), host.publicKey.begin(), host.publicKey.end());
    EXPECT_EQ(sent(0xD1), std::vector<Bytes>{payload});

    const _COSAPI_SDCP_Handshake_Device& d = *got.record;
    // The nonce follows its length byte at 1, bytes 33 and 34 hold the certificate length, and the
    // certificate starts at 35. The fixed tail begins at 35 + 500 = 535.
    EXPECT_EQ(blobBytes(d.deviceNonce), secureSlice(reply, 1, 32));
    EXPECT_EQ(blobBytes(d.modelCertificate), secureSlice(reply, 35, 500));
    // The two CA certificates are not part of the answer; they come from constants on the host
    // side.
    EXPECT_EQ(blobBytes(d.firstCACertificate), Bytes(std::begin(wbf_family::kSecureFirstCACert),
                                                     std::end(wbf_family::kSecureFirstCACert)));
    EXPECT_EQ(blobBytes(d.secondCACertificate), Bytes(std::begin(wbf_family::kSecureSecondCACert),
                                                      std::end(wbf_family::kSecureSecondCACert)));
    EXPECT_EQ(blobBytes(d.devicePublicKey), secureSlice(reply, 535, 65));
    EXPECT_EQ(blobBytes(d.firmwarePublicKey), secureSlice(reply, 600, 65));
    EXPECT_EQ(blobBytes(d.firmwareHash), secureSlice(reply, 665, 32));
    EXPECT_EQ(blobBytes(d.modelSignature), secureSlice(reply, 697, 64));
    EXPECT_EQ(blobBytes(d.deviceSignature), secureSlice(reply, 761, 64));
    // The last field, 825 + 32 = 857, ends exactly with the answer.
    EXPECT_EQ(blobBytes(d.mac), secureSlice(reply, 825, 32));
    EXPECT_EQ(d.firstCACertificate->length, 967u);
    EXPECT_EQ(d.secondCACertificate->length, 1114u);
    EXPECT_TRUE(connected());
}

TEST_F(MOCSecure, ConnectAnswerThatDoesNotHoldItsFieldsIsRefused) {
    const Bytes full = connectAnswer(32, 500);
    // Ends inside each field in turn, up to one byte short of the MAC's end.
    for (size_t length : {0, 1, 32, 33, 34, 35, 534, 599, 664, 696, 760, 824, 856}) {
        SCOPED_TRACE(length);
        // 0 lacks even the nonce length, 32 cuts the nonce by one byte, 34 splits the certificate
        // length, and 534 cuts the certificate by one byte. From 599 on, each length is one byte
        // short of the end of a tail field.
        answer(0xD1, kOK, secureSlice(full, 0, length));
        DeviceRecord got;
        EXPECT_EQ(connect(got), cosret::RECEIVE_DATA_INVALID);
        // A refused answer hands out no partly filled record.
        EXPECT_EQ(got.record, nullptr);
    }
    // None of the failed connects may leave the object in the connected state.
    EXPECT_FALSE(connected());
    // Bytes after the MAC are ignored.
    const Bytes longer = connectAnswer(32, 500, 40);
    answer(0xD1, kOK, longer);
    DeviceRecord got;
    ASSERT_EQ(connect(got), cosret::OK);
    EXPECT_EQ(blobBytes(got.record->mac), secureSlice(longer, 825, 32));
}

TEST_F(MOCSecure, EmptyNonceOrCertificateIsRefusedAndLeavesItUnconnected) {
    // Both answers are long enough for the lengths they state, so it is the empty field that is
    // refused, with ARGUMENTBAD instead of RECEIVE_DATA_INVALID.
    for (const Bytes& empty : {connectAnswer(0, 500), connectAnswer(32, 0)}) {
        answer(0xD1, kOK, empty);
        DeviceRecord got;
        EXPECT_EQ(connect(got), cosret::ARGUMENTBAD);
        EXPECT_EQ(got.record, nullptr);
    }
    EXPECT_FALSE(connected());
}

TEST_F(MOCSecure, ModuleFailureOfTheConnectIsReturned) {
    // The status byte 0xF2 reports a failure by the module; it becomes DEV_FP_COMMON_ERROR and no
    // answer is cut.
    answer(0xD1, 0xF2);
    DeviceRecord got;
    EXPECT_EQ(connect(got), cosret::DEV_FP_COMMON_ERROR);
    EXPECT_FALSE(connected());
}

TEST_F(MOCSecure, ModuleAnswerChainsUpToTheCarriedCA) {
    DeviceRecord got;
    ASSERT_EQ(connect(got), cosret::OK);
    // Here the module makes its own answer, so certificates, signatures and MAC are really
    // verified; an empty string means that nothing was refused.
    EXPECT_EQ(host.check(*got.record), "");
    EXPECT_EQ(got.record->deviceNonce->length, 32u);
}

TEST_F(MOCSecure, TamperedCertificateOrSignatureIsRefused) {
    DeviceRecord got;
    ASSERT_EQ(connect(got), cosret::OK);
    _COSAPI_SDCP_Handshake_Device& d = *got.record;
    // Each case names the check that has to fail first. The keys and the firmware hash are not
    // checked by themselves but through the signature over them: the device key by the model
    // signature, the firmware values by the device signature. The nonce is covered by the MAC.
    const struct {
        _COSAPI_DATA_BLOB* blob;
        const char* refused;
    } cases[] = {
        {d.firstCACertificate, "first CA certificate"},
        {d.modelCertificate, "model certificate"},
        {d.devicePublicKey, "model signature"},
        {d.modelSignature, "model signature"},
        {d.firmwareHash, "device signature"},
        {d.firmwarePublicKey, "device signature"},
        {d.deviceSignature, "device signature"},
        {d.deviceNonce, "MAC"},
        {d.mac, "MAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        // One flipped bit in the middle of the field is enough. The second XOR restores it, so
        // each case starts from a valid record.
        unsigned char& byte = c.blob->data[c.blob->length / 2];
        byte ^= 0x01;
        EXPECT_EQ(host.check(d), c.refused);
        byte ^= 0x01;
    }
    // Shows that the restoring worked and that the failures came from the flipped bits.
    EXPECT_EQ(host.check(d), "");
}

TEST_F(MOCSecure, ProtectedAnswerIsDescrambledBeforeItIsCut) {
    // A setting on the host side; it decides how the next connect reads the answer.
    api.set_cert_protect(device, &ctx, true);
    // 384 bytes end on a block (the last whole block stays clear), 385 one byte after.
    for (uint16_t certLength : {27, 28, 500}) {
        SCOPED_TRACE(certLength);
        const Bytes plain = connectAnswer(32, certLength);
        answer(0xD1, kOK, scrambled(plain));
        DeviceRecord got;
        ASSERT_EQ(connect(got), cosret::OK);
        const size_t keys = 35 + certLength;
        EXPECT_EQ(blobBytes(got.record->deviceNonce), secureSlice(plain, 1, 32));
        EXPECT_EQ(blobBytes(got.record->modelCertificate), secureSlice(plain, 35, certLength));
        EXPECT_EQ(blobBytes(got.record->devicePublicKey), secureSlice(plain, keys, 65));
        EXPECT_EQ(blobBytes(got.record->mac), secureSlice(plain, keys + kTail - 32, 32));
    }
    // A scrambled answer read as it is does not give the module's fields.
    api.set_cert_protect(device, &ctx, false);
    const Bytes plain = connectAnswer(32, 500);
    answer(0xD1, kOK, scrambled(plain));
    DeviceRecord got;
    const COSAPI_RET ret = connect(got);
    // The length bytes are scrambled too, so the outcome can be a refused answer or wrong fields;
    // either is accepted.
    EXPECT_TRUE(ret != cosret::OK ||
                blobBytes(got.record->deviceNonce) != secureSlice(plain, 1, 32));
}

TEST_F(MOCSecure, ProtectedConnectWithTheModuleRoundTrips) {
    // Both sides have to be switched: the module scrambles its answer and the host must expect it.
    ASSERT_EQ(module->commands().execute("cert-protect on"), "ok");
    ASSERT_EQ(api.set_cert_protect(device, &ctx, true), cosret::OK);
    connectChecked();
}

TEST_F(MOCSecure, ExchangesBeforeAConnectAreRefusedWithoutSending) {
    _COSAPI_SDCP_Reconnect_Host* again = nullptr;
    ASSERT_EQ(COSAPI_SDCP_Reconnect_Host_New(host.random.data(), 32, &again), cosret::OK);
    _COSAPI_SDCP_Reconnect_Device* back = nullptr;
    // The connected state is checked before sending; the counts at the end confirm that no command
    // went out.
    EXPECT_EQ(api.reconnect_secure(device, &ctx, again, &back), cosret::DEV_STATE_INVALID);
    COSAPI_SDCP_Reconnect_Host_Free(&again);

    // The blob passed in is given up even when the call fails at once.
    _COSAPI_DATA_BLOB* nonce = nullptr;
    ASSERT_EQ(COSAPI_DataBlob_New(&nonce), cosret::OK);
    EXPECT_EQ(api.enroll_begin(device, &ctx, &nonce), cosret::DEV_STATE_INVALID);
    // Freed and set to null by the call, so the test does not free it again.
    EXPECT_EQ(nonce, nullptr);

    _COSAPI_DATA_BLOB* blob = nullptr;
    ASSERT_EQ(COSAPI_DataBlob_New(&blob), cosret::OK);
    ASSERT_EQ(COSAPI_DataBlob_Set(blob, host.random.data(), 32), cosret::OK);
    EXPECT_EQ(api.enroll_commit(device, &ctx, blob), cosret::DEV_STATE_INVALID);
    _COSAPI_DATA_BLOB* id = nullptr;
    _COSAPI_DATA_BLOB* mac = nullptr;
    EXPECT_EQ(api.identify_confirm(device, &ctx, blob, &id, &mac), cosret::DEV_STATE_INVALID);
    // Unlike the nonce above, the blob given to enroll_commit and identify_confirm still belongs
    // to the caller.
    COSAPI_DataBlob_Free(&blob);
    for (uint8_t command : {0xD2, 0xD3, 0xD4, 0xD6}) {
        EXPECT_EQ(module->commandCount(command), 0u) << std::hex << int(command);
    }
}

TEST_F(MOCSecure, ShortAnswersAreRefused) {
    // Without the connect, the calls would fail on their state before they looked at an answer.
    connectChecked();
    _COSAPI_DATA_BLOB* blob = nullptr;
    ASSERT_EQ(COSAPI_DataBlob_New(&blob), cosret::OK);
    ASSERT_EQ(COSAPI_DataBlob_Set(blob, host.random.data(), 32), cosret::OK);
    _COSAPI_SDCP_Reconnect_Host* again = nullptr;
    // The request objects are shared by the cases, used for both the short and the long answer,
    // and freed once at the end.
    ASSERT_EQ(COSAPI_SDCP_Reconnect_Host_New(host.random.data(), 32, &again), cosret::OK);

    // Each call hands out the first `size` answer bytes it reads.
    using Call = std::function<COSAPI_RET(Bytes * out)>;
    const struct {
        uint8_t command;
        size_t size;
        Call call;
    } cases[] = {
        {0xD2, 32,
         [&](Bytes* out) {
             _COSAPI_SDCP_Reconnect_Device* back = nullptr;
             const COSAPI_RET ret = api.reconnect_secure(device, &ctx, again, &back);
             if (back != nullptr) {
                 *out = blobBytes(back->reconnectAnswer);
                 COSAPI_SDCP_Reconnect_Device_Free(&back);
             }
             return ret;
         }},
        {0xD3, 32,
         [&](Bytes* out) {
             _COSAPI_DATA_BLOB* nonce = nullptr;
             const COSAPI_RET ret = api.enroll_begin(device, &ctx, &nonce);
             if (ret != cosret::OK) {
                 // On failure the output must be null; blobBytes() then gives no bytes, which the
                 // loop checks through out.
                 EXPECT_EQ(nonce, nullptr);
             }
             *out = blobBytes(nonce);
             if (nonce != nullptr) {
                 COSAPI_DataBlob_Free(&nonce);
             }
             return ret;
         }},
        {0xD6, 64,
         [&](Bytes* out) {
             _COSAPI_DATA_BLOB* id = nullptr;
             _COSAPI_DATA_BLOB* mac = nullptr;
             const COSAPI_RET ret = api.identify_confirm(device, &ctx, blob, &id, &mac);
             *out = blobBytes(id);
             // The answer of 64 bytes is split into a 32-byte identity and a 32-byte MAC. Putting
             // them together again shows that neither the split nor the order is off.
             const Bytes second = blobBytes(mac);
             out->insert(out->end(), second.begin(), second.end());
             for (_COSAPI_DATA_BLOB** b : {&id, &mac}) {
                 if (*b != nullptr) {
                     COSAPI_DataBlob_Free(b);
                 }
             }
             return ret;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.command));
        // Five bytes more than needed, with rising values from 0x80, so that a wrong start or
        // length is visible.
        Bytes longer(c.size + 5);
        for (size_t i = 0; i < longer.size(); ++i) {
            longer[i] = static_cast<uint8_t>(0x80 + i);
        }
        Bytes out;
        // One byte short is refused and hands out nothing; the longer answer is cut to the
        // expected size and its rest ignored.
        answer(c.command, kOK, secureSlice(longer, 0, c.size - 1));
        EXPECT_EQ(c.call(&out), cosret::RECEIVE_DATA_INVALID);
        EXPECT_TRUE(out.empty());
        answer(c.command, kOK, longer);
        EXPECT_EQ(c.call(&out), cosret::OK);
        EXPECT_EQ(out, secureSlice(longer, 0, c.size));
    }
    COSAPI_SDCP_Reconnect_Host_Free(&again);
    COSAPI_DataBlob_Free(&blob);
}

TEST_F(MOCSecure, ReconnectAnswersTheMacOfTheHostValue) {
    connectChecked();
    watch(0xD2);
    _COSAPI_SDCP_Reconnect_Host* again = nullptr;
    const Bytes challenge(32, 0x5A);
    ASSERT_EQ(COSAPI_SDCP_Reconnect_Host_New(challenge.data(), 32, &again), cosret::OK);
    _COSAPI_SDCP_Reconnect_Device* back = nullptr;
    ASSERT_EQ(api.reconnect_secure(device, &ctx, again, &back), cosret::OK);
    EXPECT_EQ(sent(0xD2), std::vector<Bytes>{challenge});
    // The module proves that it still holds the secret of the connect: the answer is the MAC over
    // the label "reconnect" and the challenge just sent.
    EXPECT_EQ(blobBytes(back->reconnectAnswer), host.mac("reconnect", {challenge}));
    COSAPI_SDCP_Reconnect_Device_Free(&back);
    COSAPI_SDCP_Reconnect_Host_Free(&again);
}

TEST_F(MOCSecure, SecureEnrolmentIsNamedByTheMatchThatFindsIt) {
    connectChecked();
    _COSAPI_DATA_BLOB* nonce = nullptr;
    // Begin must come before the enrolment: its nonce is what the identity is computed from.
    ASSERT_EQ(api.enroll_begin(device, &ctx, &nonce), cosret::OK);
    enrol(3, "A");
    // The host works out the identity itself, as the MAC over the label "enroll" and the module's
    // nonce, and commits it after the touch.
    const Bytes id = host.mac("enroll", {blobBytes(nonce)});
    COSAPI_DataBlob_Free(&nonce);
    _COSAPI_DATA_BLOB* idBlob = nullptr;
    ASSERT_EQ(COSAPI_DataBlob_New(&idBlob), cosret::OK);
    ASSERT_EQ(COSAPI_DataBlob_Set(idBlob, id.data(), id.size()), cosret::OK);
    watch(0xD4);
    // The commit names no slot; the identity goes to the enrolment just finished, here slot 3.
    ASSERT_EQ(api.enroll_commit(device, &ctx, idBlob), cosret::OK);
    EXPECT_EQ(sent(0xD4), std::vector<Bytes>{id});
    COSAPI_DataBlob_Free(&idBlob);
    enrol(7, "B");  // without a secure enrolment

    _COSAPI_VerifyFPMessage match = fptest::rangeMessage(0, 10);
    ASSERT_EQ(api.verifyFP(device, &ctx, &match), cosret::OK);
    fingers().touch("A");
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 1;
    // The match has to be complete before it can be confirmed, as identify_confirm refers to the
    // last match.
    ASSERT_EQ(api.getVerifyFPState(device, &ctx, nullptr, &result, &count), cosret::OK);
    COSAPI_FreeVerifyFPResult(&result);

    const Bytes challenge(32, 0x11);
    _COSAPI_DATA_BLOB* challengeBlob = nullptr;
    ASSERT_EQ(COSAPI_DataBlob_New(&challengeBlob), cosret::OK);
    ASSERT_EQ(COSAPI_DataBlob_Set(challengeBlob, challenge.data(), 32), cosret::OK);
    _COSAPI_DATA_BLOB* matchedId = nullptr;
    _COSAPI_DATA_BLOB* mac = nullptr;
    ASSERT_EQ(api.identify_confirm(device, &ctx, challengeBlob, &matchedId, &mac), cosret::OK);
    // The module returns the identity committed for slot 3, although the match itself was an
    // ordinary one.
    EXPECT_EQ(blobBytes(matchedId), id);
    // The MAC covers the host's challenge and the identity, in that order, which ties this
    // confirmation to this request.
    EXPECT_EQ(blobBytes(mac), host.mac("identify", {challenge, id}));
    COSAPI_DataBlob_Free(&matchedId);
    COSAPI_DataBlob_Free(&mac);
    COSAPI_DataBlob_Free(&challengeBlob);

    // The committed slot is of the first kind, the plain one of the second.
    _COSAPI_FPRecord records[4] = {};
    for (auto kind : {SDCP_SECURE_FINGER_FIRST, SDCP_SECURE_FINGER_SECOND}) {
        // The count has to be set to the capacity each time, because the call replaces it with the
        // number found.
        count = 4;
        ASSERT_EQ(api.get_secure_fp_list(device, &ctx, kind, records, &count), cosret::OK);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(records[0].index, kind == SDCP_SECURE_FINGER_FIRST ? 3u : 7u);
    }
}

TEST_F(MOCSecure, ListTakesTheSlotsOfTheAskedKind) {
    // One byte per slot, the position being the slot number: slots 1 and 5 have the value 1, slots
    // 2 and 3 the value 2. Slots 6 and 7 carry 3 and 0xFF, which belong to neither kind and are
    // left out even when both are asked for.
    answer(0xD7, kOK, {0x00, 0x01, 0x02, 0x02, 0x00, 0x01, 0x03, 0xFF});
    const struct {
        _COSAPI_SDCP_SecureFingerType kind;
        std::vector<unsigned long> slots;
    } cases[] = {
        {SDCP_SECURE_FINGER_FIRST, {1, 5}},
        {SDCP_SECURE_FINGER_SECOND, {2, 3}},
        {SDCP_SECURE_FINGER_BOTH, {1, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        unsigned long count = 0;
        // With a null array the call just counts the slots of that kind.
        ASSERT_EQ(api.get_secure_fp_list(device, &ctx, c.kind, nullptr, &count), cosret::OK);
        EXPECT_EQ(count, c.slots.size());
        _COSAPI_FPRecord records[6] = {};
        count = 6;
        ASSERT_EQ(api.get_secure_fp_list(device, &ctx, c.kind, records, &count), cosret::OK);
        ASSERT_EQ(count, c.slots.size());
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(records[i].type, COSAPI_FPRECORD_INDEX);
            EXPECT_EQ(records[i].index, c.slots[i]);
        }
    }
    // Four slots are of either kind, so room for three is too little; the count then tells the
    // number needed.
    _COSAPI_FPRecord records[3] = {};
    unsigned long count = 3;
    EXPECT_EQ(api.get_secure_fp_list(device, &ctx, SDCP_SECURE_FINGER_BOTH, records, &count),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(api.get_secure_fp_list(device, &ctx, SDCP_SECURE_FINGER_BOTH, records, nullptr),
              cosret::BASEAPI_INVALID);
    // The values just below and above the valid kinds, which are 1 to 3.
    for (uint32_t kind : {0u, 4u}) {
        count = 3;
        EXPECT_EQ(
            api.get_secure_fp_list(device, &ctx, static_cast<_COSAPI_SDCP_SecureFingerType>(kind),
                                   records, &count),
            cosret::BASEAPI_INVALID);
    }
}

TEST_F(MOCSecure, ListInDataFormReadsTheIdentitiesOfTheSlots) {
    enrol(2, "A");
    enrol(9, "B");
    _COSAPI_FPRecord listed[3] = {};
    // A one-byte data record in the first place asks for the whole list in data form, here and for
    // the secure list below.
    COSAPI_InitFPRecord_Data(&listed[0], "x", 1);
    unsigned long count = 3;
    ASSERT_EQ(api.getFPList(device, &ctx, listed, &count), cosret::OK);
    ASSERT_EQ(count, 2u);

    _COSAPI_FPRecord secure[3] = {};
    COSAPI_InitFPRecord_Data(&secure[0], "x", 1);
    count = 3;
    // Both fingers were enrolled without begin and commit, so they are of the second kind.
    ASSERT_EQ(api.get_secure_fp_list(device, &ctx, SDCP_SECURE_FINGER_SECOND, secure, &count),
              cosret::OK);
    ASSERT_EQ(count, 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(secure[i].type, COSAPI_FPRECORD_DATA);
        // The secure list must name the same identities as the ordinary list, which means both
        // read them from the same place.
        EXPECT_EQ(Bytes(secure[i].data, secure[i].data + secure[i].length),
                  Bytes(listed[i].data, listed[i].data + listed[i].length));
        // In data form each record owns its bytes, so both lists are released entry by entry.
        COSAPI_FreeFPRecord(&secure[i]);
        COSAPI_FreeFPRecord(&listed[i]);
    }
}

TEST_F(MOCSecure, CallsThatDoNotReachTheModule) {
    auto stats = [this] { return usbemu::EmulatedBus::instance().stats(module->deviceId()); };
    // Taken before the calls and compared after them; an unchanged number of transfers proves that
    // none of them used the bus.
    const usbemu::DeviceStats before = stats();
    unsigned long sizes[3] = {};
    ASSERT_EQ(api.get_cert_sizes(device, &ctx, &sizes[0], &sizes[1], &sizes[2]), cosret::OK);
    EXPECT_EQ(sizes[0], 3072u);
    EXPECT_EQ(sizes[1], 3072u);
    EXPECT_EQ(sizes[2], 3072u);
    // Each of the three sizes is required; one null pointer is enough for a refusal.
    EXPECT_EQ(api.get_cert_sizes(device, &ctx, &sizes[0], nullptr, &sizes[2]), cosret::ARGUMENTBAD);
    EXPECT_EQ(api.enroll_discard(device, &ctx), cosret::OK);
    EXPECT_EQ(api.set_cert_protect(device, &ctx, true), cosret::OK);
    EXPECT_EQ(stats().transfers, before.transfers);

    // Without a transport, the calls that have nothing to send still succeed. The certificate
    // sizes do require one, although they cause no transfer either.
    FPAPI_WBFMOCSecureFPModule bare(nullptr);
    EXPECT_EQ(bare.enroll_discard(nullptr, nullptr), cosret::OK);
    EXPECT_EQ(bare.set_cert_protect(nullptr, nullptr, true), cosret::OK);
    EXPECT_EQ(bare.get_cert_sizes(nullptr, nullptr, &sizes[0], &sizes[1], &sizes[2]),
              cosret::BASEAPI_INVALID);
    DeviceRecord got;
    EXPECT_EQ(bare.connect_secure(nullptr, nullptr, hello, &got.record), cosret::BASEAPI_INVALID);
    _COSAPI_DATA_BLOB* nonce = nullptr;
    EXPECT_EQ(bare.enroll_begin(nullptr, nullptr, &nonce), cosret::BASEAPI_INVALID);
    // With a transport in place, a missing hello or output pointer is reported as a bad argument.
    EXPECT_EQ(api.connect_secure(device, &ctx, nullptr, &got.record), cosret::ARGUMENTBAD);
    EXPECT_EQ(api.connect_secure(device, &ctx, hello, nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
