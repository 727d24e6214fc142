/*
 * Checks the RSA operations and the raw command call of the SKF keys against a scripted transport.
 * A test queues an answer or sets a default one, makes the call, then compares the returned code,
 * the caller's outputs and the hex of the command that went out. The request count tells a refusal
 * made on the host, where nothing is sent, from one that came back as an answer. Outputs start
 * with marker values such as 0xEE or 0x7777, so a write on a failing path shows.
 */
#include <cstring>
#include <functional>

#include "tests/keys/SKFRsaTestSupport.h"

namespace {

using namespace skftest;
using namespace skfrsa;

// The reply is a two-byte handle, high byte first, followed by the wrapped key. The handle is
// stored before the buffer size is judged, so a caller that gets BUFFER_TOO_SMALL still receives
// 0x0A0B. The length stays at the 127 passed in: the error does not report the size needed.
TEST_F(SKFKeyTest, RSAExportSessionKeyHandsOutTheHandleEvenWhenTheBufferIsShort) {
    const Bytes publicKey = counting(132, 0x80);
    const Bytes wrapped = counting(128, 0x10);
    script().setDefault(KeyAnswer::reply(concat({{0x0A, 0x0B}, wrapped})));
    unsigned short session = 0;
    Bytes out(127, 0xEE);
    unsigned long length = out.size();
    EXPECT_EQ(key.RSAExportSessionKey(device, &ctx, kApp, kCon, 0x401, 1024, publicKey.data(),
                                      publicKey.size(), out.data(), &length, &session),
              cosret::BUFFER_TOO_SMALL);
    EXPECT_EQ(session, 0x0A0B);
    EXPECT_EQ(length, 127u);
    EXPECT_EQ(out, Bytes(127, 0xEE));

    // A null buffer turns the call into a size query. The length goes in as 0 and comes back as
    // 128, which is the 130-byte reply less the two handle bytes.
    session = 0;
    length = 0;
    EXPECT_EQ(key.RSAExportSessionKey(device, &ctx, kApp, kCon, 0x401, 1024, publicKey.data(),
                                      publicKey.size(), nullptr, &length, &session),
              cosret::OK);
    EXPECT_EQ(session, 0x0A0B);
    EXPECT_EQ(length, 128u);

    // length still holds the 128 from the query and now serves as the capacity, exactly enough for
    // the wrapped key.
    out.resize(128);
    EXPECT_EQ(key.RSAExportSessionKey(device, &ctx, kApp, kCon, 0x401, 1024, publicKey.data(),
                                      publicKey.size(), out.data(), &length, &session),
              cosret::OK);
    EXPECT_EQ(out, wrapped);
    // Algorithm and bit length go out as four bytes each, and the public key follows without a
    // length field of its own.
    const Bytes data = concat({kHandles, be32(0x401), be32(1024), publicKey});
    EXPECT_EQ(sent().at(0), hexOf(rsaCommand(0x5A, 0, 0, data)));
}

// A reply shorter than the two handle bytes is RECEIVE_DATA_INVALID, and neither the handle nor
// the length is written, even though the null buffer makes this a size query.
TEST_F(SKFKeyTest, RSAExportSessionKeyWithoutAHandleInTheReply) {
    const Bytes publicKey = counting(132, 0x80);
    for (const Bytes& reply : {Bytes{}, Bytes{0x0A}}) {
        script().push(KeyAnswer::reply(reply));
        unsigned short session = 0x7777;
        unsigned long length = 9;
        EXPECT_EQ(key.RSAExportSessionKey(device, &ctx, kApp, kCon, 0x401, 1024, publicKey.data(),
                                          publicKey.size(), nullptr, &length, &session),
                  cosret::RECEIVE_DATA_INVALID);
        EXPECT_EQ(session, 0x7777);
        EXPECT_EQ(length, 9u);
    }
    // Only the handle: an empty wrapped key.
    script().push(KeyAnswer::reply({0x00, 0x05}));
    // Two bytes are the least that is accepted: 00 05 reads as handle 5 and leaves 2 - 2 = 0 bytes
    // of key, so the query replaces the 9 with 0.
    unsigned short session = 0;
    unsigned long length = 9;
    EXPECT_EQ(key.RSAExportSessionKey(device, &ctx, kApp, kCon, 0x401, 1024, publicKey.data(),
                                      publicKey.size(), nullptr, &length, &session),
              cosret::OK);
    EXPECT_EQ(session, 5);
    EXPECT_EQ(length, 0u);
}

// This variant hands out no handle, so the whole reply is the wrapped key. The algorithm takes two
// bytes here, 01 02, where RSAExportSessionKey sends four. The closing 01 00 is the expected reply
// length: 2048 / 8 = 256 = 0x0100.
TEST_F(SKFKeyTest, RSAExportSessionKeyExAsksForTheModulusLength) {
    const Bytes publicKey = counting(260, 0x80);
    script().push(KeyAnswer::reply(counting(256, 3)));
    Bytes out(256);
    unsigned long length = out.size();
    ASSERT_EQ(key.RSAExportSessionKeyEx(device, &ctx, kApp, kCon, 0x0102, 2048, publicKey.data(),
                                        publicKey.size(), out.data(), &length),
              cosret::OK);
    EXPECT_EQ(out, counting(256, 3));
    const Bytes data = concat({kHandles, {0x01, 0x02}, be32(2048), publicKey});
    EXPECT_EQ(sent().at(0), hexOf(rsaCommand(0x5C, 0, 0, data, {0x01, 0x00})));
}

TEST_F(SKFKeyTest, ExtRSAPubKeyOperationSendsKeyThenCountedInput) {
    const Bytes publicKey = counting(132, 0x80);
    const Bytes input = counting(128, 0x01);
    script().push(KeyAnswer::reply(counting(128, 0x50)));
    Bytes out(128);
    unsigned long length = out.size();
    ASSERT_EQ(key.extRSAPubKeyOperation(device, &ctx, 1024, publicKey.data(), publicKey.size(),
                                        input.data(), input.size(), out.data(), &length),
              cosret::OK);
    EXPECT_EQ(out, counting(128, 0x50));
    // The input is preceded by its own four-byte length, while the key before it has none, so the
    // key's extent has to follow from the bit length in front. No container handles are sent,
    // because the caller supplies the key.
    const Bytes data = concat({be32(1024), publicKey, be32(128), input});
    EXPECT_EQ(sent().at(0), hexOf(rsaCommand(0x60, 0, 0, data)));
    // A null key or null input is refused on the host even with a count of 0. The request count
    // below stays at the 1 from the good call.
    EXPECT_EQ(key.extRSAPubKeyOperation(device, &ctx, 1024, nullptr, 0, input.data(), input.size(),
                                        out.data(), &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(key.extRSAPubKeyOperation(device, &ctx, 1024, publicKey.data(), publicKey.size(),
                                        nullptr, 0, out.data(), &length),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 1u);
}

// Lengths a command cannot carry are refused before a byte of the data is read, so a
// wrong length does not run over the caller's buffer.
TEST_F(SKFKeyTest, RSALengthsBeyondTheCommandAreRefusedUnread) {
    const Bytes small(8, 1);
    // 2^40 bytes are claimed for an array of eight. The refusal has to come from the number alone,
    // since copying that much would run far past the array.
    const unsigned long huge = 1ul << 40;
    _COSAPI_SKF_RSAPRIVATEKEYBLOB blob{};
    blob.bitLength = 1024;
    unsigned short session = 0;
    unsigned long length = 8;
    const unsigned char* p = small.data();
    EXPECT_EQ(key.RSASignData(device, &ctx, kApp, kCon, 0, 1, p, huge, nullptr, &length),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.RSAVerify(device, &ctx, 0, 1, 64, p, huge, p, 8, p, 8), cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.RSAExportSessionKey(device, &ctx, kApp, kCon, 1, 1024, p, huge, nullptr, &length,
                                      &session),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(
        key.RSAExportSessionKeyEx(device, &ctx, kApp, kCon, 1, 1024, p, huge, nullptr, &length),
        cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.extRSAPubKeyOperation(device, &ctx, 1024, p, 8, p, huge, nullptr, &length),
              cosret::DATA_LEN_ERROR);
    EXPECT_EQ(key.extRSAPriKeyOperation(device, &ctx, &blob, p, huge, nullptr, &length),
              cosret::DATA_LEN_ERROR);
    // 0x10000 is 65536, one more than the 65535 that a two-byte extended length field can express.
    EXPECT_EQ(key.importRSAKeyPair(device, &ctx, kApp, kCon, 1, p, 0x10000, 1024, p, 8),
              cosret::DATA_LEN_ERROR);
    // Each part fits, the whole does not.
    const Bytes big(40000, 2);
    // Each 40000-byte part is below 65535, but 4 + 40000 + 4 + 40000 = 80008 is not. The limit
    // therefore has to be applied to the sum as well as to the single lengths.
    EXPECT_EQ(key.extRSAPubKeyOperation(device, &ctx, 1024, big.data(), big.size(), big.data(),
                                        big.size(), nullptr, &length),
              cosret::DATA_LEN_ERROR);
    // No refusal above reached the transport, and the size queries among them did not touch the
    // length either.
    EXPECT_EQ(script().requestCount(), 0u);
    EXPECT_EQ(length, 8u);
}

// Every operation that hands something out, against a failing transport and a refusing key.
TEST_F(SKFKeyTest, RSAFailuresLeaveEveryOutputAsItWas) {
    const Bytes k = counting(132, 0x80);
    const unsigned char* p = k.data();
    for (const KeyAnswer& answer :
         {KeyAnswer::fail(cosret::COMMUNICATE_FAIL), KeyAnswer::status(0x6A82)}) {
        script().reset();
        script().setDefault(answer);
        _COSAPI_SKF_RSAPRIVATEKEYBLOB blob;
        // memset fills the entire blob, so a write to whichever field shows up in the memcmp after
        // the calls.
        std::memset(&blob, 0xEE, sizeof(blob));
        // The blob is the output of genExtRSAKey and also the input key of extRSAPriKeyOperation,
        // so it needs a bit length that the second call accepts.
        blob.bitLength = 1024;
        _COSAPI_SKF_RSAPRIVATEKEYBLOB before = blob;
        Bytes out(8, 0xEE);
        unsigned long length = 8;
        unsigned short session = 0x7777;
        // A transport error is passed on unchanged, while a refusing status word is first
        // translated by receiveData2COSRet.
        const COSAPI_RET expected = answer.kind == KeyAnswer::Kind::Failure
                                        ? cosret::COMMUNICATE_FAIL
                                        : RecvParser_SKF::receiveData2COSRet(0x6A82);
        // The lambdas capture by reference and share blob, out, length and session. One comparison
        // after the loop therefore covers the seven calls, and a call that wrote something would
        // also disturb the ones after it.
        const std::function<COSAPI_RET()> calls[] = {
            [&] { return key.genExtRSAKey(device, &ctx, 1024, &blob); },
            [&] { return key.genRSAKeyPair(device, &ctx, kApp, kCon, 1024, out.data(), &length); },
            [&] {
                return key.RSASignData(device, &ctx, kApp, kCon, 0, 1, p, 8, out.data(), &length);
            },
            [&] {
                return key.RSAExportSessionKey(device, &ctx, kApp, kCon, 1, 1024, p, 132,
                                               out.data(), &length, &session);
            },
            [&] {
                return key.RSAExportSessionKeyEx(device, &ctx, kApp, kCon, 1, 1024, p, 132,
                                                 out.data(), &length);
            },
            [&] {
                return key.extRSAPubKeyOperation(device, &ctx, 1024, p, 132, p, 8, out.data(),
                                                 &length);
            },
            [&] {
                return key.extRSAPriKeyOperation(device, &ctx, &blob, p, 8, out.data(), &length);
            },
        };
        for (size_t i = 0; i < std::size(calls); ++i) {
            EXPECT_EQ(calls[i](), expected) << i;
        }
        // One request per call shows that the errors came from the scripted answer and not from an
        // argument check on the host.
        EXPECT_EQ(script().requestCount(), std::size(calls));
        EXPECT_EQ(std::memcmp(&blob, &before, sizeof(blob)), 0);
        EXPECT_EQ(out, Bytes(8, 0xEE));
        EXPECT_EQ(length, 8u);
        EXPECT_EQ(session, 0x7777);
    }
    // Guards the second round: if 0x6A82 translated to OK, the loop would expect success and prove
    // nothing about refusals.
    EXPECT_NE(RecvParser_SKF::receiveData2COSRet(0x6A82), cosret::OK);
}

// sendCommand does not interpret the reply. 6A 82 makes the RSA operations fail, but here it comes
// back as two data bytes with OK, so the caller has to read the status word itself.
TEST_F(SKFKeyTest, RawCommandsComeBackWholeOnEveryKeyClass) {
    SKFAPI_SKFKey hidKey(&hid);
    SKFAPI_SKFSPIKey spiKey(&spi);
    const Bytes command{0x80, 0x50, 0x00, 0x00, 0x00};
    // A refusing status word is reply data like any other.
    const Bytes answer{0x6A, 0x82};
    script().setDefault(KeyAnswer::raw(answer));
    for (SKFAPI* api : std::initializer_list<SKFAPI*>{&hidKey, &spiKey, &key}) {
        unsigned char out[4] = {};
        unsigned long length = sizeof(out);
        ASSERT_EQ(api->sendCommand(device, &ctx, command.data(), command.size(), out, &length),
                  cosret::OK);
        EXPECT_EQ(Bytes(out, out + length), answer);
        // With a null buffer the call still goes to the key and reports the two bytes needed. The
        // short buffer below gets an error instead and keeps its length of 1.
        unsigned long needed = 0;
        EXPECT_EQ(api->sendCommand(device, &ctx, command.data(), command.size(), nullptr, &needed),
                  cosret::OK);
        EXPECT_EQ(needed, 2u);
        unsigned long shortLength = 1;
        EXPECT_EQ(api->sendCommand(device, &ctx, command.data(), command.size(), out, &shortLength),
                  cosret::BUFFER_TOO_SMALL);
        EXPECT_EQ(shortLength, 1u);
    }
    const std::vector<KeyRequest> requests = script().requests();
    // Three keys times three calls. ASSERT stops the test here on another count, because kinds[i /
    // 3] is valid for indexes 0 to 8 only: 0 to 2 are hid, 3 to 5 spi, 6 to 8 wbf.
    ASSERT_EQ(requests.size(), 9u);
    const char* kinds[] = {"hid", "spi", "wbf"};
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].apdu, command);
        EXPECT_EQ(requests[i].cmdSet, "CMDSET_BINSTREAM");
        EXPECT_EQ(requests[i].crypt, nullptr);
        EXPECT_EQ(requests[i].framing.kind, kinds[i / 3]);
        expectSKFKeyFraming(requests[i].framing);
    }
}

TEST_F(SKFKeyTest, RawCommandRefusalsAndTransportFailure) {
    const Bytes command{0x80, 0x50, 0x00, 0x00, 0x00};
    unsigned char out[4] = {1, 2, 3, 4};
    unsigned long length = sizeof(out);
    // A null command is refused whether its count is 0 or 5, and a null length pointer is refused
    // too. None of the three takes an answer from the script.
    EXPECT_EQ(key.sendCommand(device, &ctx, nullptr, 0, out, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.sendCommand(device, &ctx, nullptr, 5, out, &length), cosret::ARGUMENTBAD);
    EXPECT_EQ(key.sendCommand(device, &ctx, command.data(), command.size(), out, nullptr),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(script().requestCount(), 0u);
    // Queued after the refusals, so the next call is the one that consumes it. The transport's
    // code comes through as it is, with length and buffer unchanged.
    script().push(KeyAnswer::fail(cosret::DEV_TIMEOUT));
    EXPECT_EQ(key.sendCommand(device, &ctx, command.data(), command.size(), out, &length),
              cosret::DEV_TIMEOUT);
    EXPECT_EQ(length, sizeof(out));
    EXPECT_EQ(out[0], 1);
}

}  // namespace
