/*
 * Checks the container and certificate commands of an SKF key: the exact bytes sent, how replies
 * are turned into handles, fields and buffers, and which calls are refused before anything is
 * sent. Answers come from the fixture's script, which also records the requests. Commands share
 * one form: four header bytes, a zero, a two-byte length, the data, and for some an expected reply
 * length. Failing calls are checked for leaving the caller's variables as they were, mostly by
 * filling these with marker values first.
 */
#include <cstring>

#include "tests/keys/SKFTestSupport.h"

namespace {

using namespace skftest;

// Handles travel as two bytes, high byte first: 00 01 for the application and 00 02 for the
// container.
constexpr unsigned short kContainerApp = 0x0001;
constexpr unsigned short kCont = 0x0002;
const Bytes kContainerName = bytesOf("con");

// One three-byte reply serves all five calls. Create and open take the first two bytes as the
// handle and ignore the 56, while the list call reports all 3 bytes as its size.
TEST_F(SKFKeyTest, ContainerCommandsAsSent) {
    script().setDefault(KeyAnswer::reply({0x12, 0x34, 0x56}));
    unsigned short handle = 0;
    unsigned long length = 0;
    EXPECT_EQ(key.createContainer(device, &ctx, kContainerApp, kContainerName.data(), 3, &handle),
              cosret::OK);
    EXPECT_EQ(handle, 0x1234);
    // Cleared so that the second check depends on what open writes and not on the value left by
    // create.
    handle = 0;
    EXPECT_EQ(key.openContainer(device, &ctx, kContainerApp, kContainerName.data(), 3, &handle),
              cosret::OK);
    EXPECT_EQ(handle, 0x1234);
    EXPECT_EQ(key.closeContainer(device, &ctx, kContainerApp, kCont), cosret::OK);
    EXPECT_EQ(key.enumContainer(device, &ctx, kContainerApp, nullptr, &length), cosret::OK);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(key.deleteContainer(device, &ctx, kContainerApp, kContainerName.data(), 3),
              cosret::OK);
    // The data length 05 is the two-byte application handle plus the three-byte name. The 00 02 at
    // the end of create and open is the expected reply length; in the close command the same two
    // bytes are the container handle.
    const std::vector<std::string> expected{
        "80 40 00 00 00 00 05 00 01 63 6F 6E 00 02", "80 42 00 00 00 00 05 00 01 63 6F 6E 00 02",
        "80 44 00 00 00 00 04 00 01 00 02",          "80 46 00 00 00 00 02 00 01",
        "80 48 00 00 00 00 05 00 01 63 6F 6E",
    };
    EXPECT_EQ(sent(), expected);
}

TEST_F(SKFKeyTest, ContainerNamesOfOneTo64Bytes) {
    const Bytes longest(64, 'c');
    const Bytes tooLong(65, 'c');
    // A marker that a refused call must not overwrite; it is checked once after all the refusals.
    unsigned short handle = 0x7777;
    _COSAPI_SKF_ContainerInfo info{};
    const COSAPI_RET bad = cosret::ARGUMENTBAD;
    EXPECT_EQ(key.createContainer(device, &ctx, kContainerApp, tooLong.data(), 65, &handle), bad);
    EXPECT_EQ(key.createContainer(device, &ctx, kContainerApp, longest.data(), 0, &handle), bad);
    EXPECT_EQ(key.createContainer(device, &ctx, kContainerApp, nullptr, 3, &handle), bad);
    EXPECT_EQ(key.createContainer(device, &ctx, kContainerApp, longest.data(), 3, nullptr), bad);
    EXPECT_EQ(key.openContainer(device, &ctx, kContainerApp, tooLong.data(), 65, &handle), bad);
    EXPECT_EQ(key.openContainer(device, &ctx, kContainerApp, longest.data(), 3, nullptr), bad);
    EXPECT_EQ(key.deleteContainer(device, &ctx, kContainerApp, tooLong.data(), 65), bad);
    EXPECT_EQ(key.deleteContainer(device, &ctx, kContainerApp, nullptr, 3), bad);
    EXPECT_EQ(key.getContainerInfo(device, &ctx, kContainerApp, longest.data(), 0, &info), bad);
    EXPECT_EQ(key.getContainerInfo(device, &ctx, kContainerApp, longest.data(), 3, nullptr), bad);
    EXPECT_EQ(key.enumContainer(device, &ctx, kContainerApp, nullptr, nullptr), bad);
    EXPECT_EQ(key.importCertificate(device, &ctx, kContainerApp, kCont, 1, longest.data(), 0), bad);
    EXPECT_EQ(key.importCertificate(device, &ctx, kContainerApp, kCont, 1, nullptr, 5), bad);
    EXPECT_EQ(key.exportCertificate(device, &ctx, kContainerApp, kCont, 1, nullptr, nullptr), bad);
    EXPECT_EQ(handle, 0x7777);
    // One check for all calls above: bad arguments are caught before any command goes out.
    EXPECT_EQ(script().requestCount(), 0u);
    script().push(KeyAnswer::reply({0xAB, 0xCD}));
    ASSERT_EQ(key.createContainer(device, &ctx, kContainerApp, longest.data(), 64, &handle),
              cosret::OK);
    EXPECT_EQ(handle, 0xABCD);
    // The longest name gives a data length of 0x42: 2 bytes of handle plus 64 of name.
    EXPECT_EQ(
        apdus().at(0),
        concat({{0x80, 0x40, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x01}, longest, {0x00, 0x02}}));
}

TEST_F(SKFKeyTest, ShortHandleReplyLeavesTheHandle) {
    // Create and open have to treat a one-byte reply alike: half a handle is an error and must not
    // reach the caller.
    for (bool open : {false, true}) {
        script().reset();
        script().push(KeyAnswer::reply({0x12}));
        unsigned short handle = 0x7777;
        const COSAPI_RET ret =
            open ? key.openContainer(device, &ctx, kContainerApp, kContainerName.data(), 3, &handle)
                 : key.createContainer(device, &ctx, kContainerApp, kContainerName.data(), 3,
                                       &handle);
        EXPECT_EQ(ret, cosret::RECEIVE_DATA_INVALID);
        EXPECT_EQ(handle, 0x7777);
    }
    script().reset();
    // The same must hold when the device answers with an error status and not with short data.
    script().push(KeyAnswer::status(0x6A89));
    unsigned short handle = 0x7777;
    EXPECT_NE(key.createContainer(device, &ctx, kContainerApp, kContainerName.data(), 3, &handle),
              cosret::OK);
    EXPECT_EQ(handle, 0x7777);
}

// The fields take 1 + 4 + 4 + 1 + 1 = 11 bytes, which is also the 00 0B at the end of the command.
// The reply has a twelfth byte, FF, that must be ignored.
TEST_F(SKFKeyTest, ContainerInfoFromElevenBigEndianBytes) {
    script().push(
        KeyAnswer::reply({0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0xFF}));
    _COSAPI_SKF_ContainerInfo info{};
    ASSERT_EQ(key.getContainerInfo(device, &ctx, kContainerApp, kContainerName.data(), 3, &info),
              cosret::OK);
    EXPECT_EQ(info.field1, 1);
    // The braces make a copy, so the macro binds to a temporary and not to the structure's field.
    // The bytes 00 00 08 00 read high byte first give 0x800.
    EXPECT_EQ(uint32_t{info.field2}, 0x800u);
    EXPECT_EQ(uint32_t{info.field3}, 0x400u);
    EXPECT_EQ(info.field4, 1);
    EXPECT_EQ(info.field5, 0);
    EXPECT_EQ(sent().at(0), "80 4A 00 00 00 00 05 00 01 63 6F 6E 00 0B");
    // Ten bytes are one short of the structure. The marker in field2 shows that no partly parsed
    // values are handed out.
    script().push(KeyAnswer::reply(counting(10, 1)));
    _COSAPI_SKF_ContainerInfo kept{};
    kept.field2 = 0xDEADBEEF;
    EXPECT_EQ(key.getContainerInfo(device, &ctx, kContainerApp, kContainerName.data(), 3, &kept),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(uint32_t{kept.field2}, 0xDEADBEEFu);
}

TEST_F(SKFKeyTest, ContainerListIsNeverEmpty) {
    // Each name ends with a zero and one more zero ends the list, so two one-letter names take 5
    // bytes.
    const Bytes list{'A', 0, 'B', 0, 0};
    // A reply without any bytes is an error even when only the size is asked for, since a list has
    // at least its closing zero. With room for 4 the call fails and leaves the length at 4, so the
    // caller learns the 5 from the size query.
    const HandOutCase cases[] = {
        {"empty, size query", {}, false, 9, cosret::RECEIVE_DATA_INVALID, 9, 0xEE},
        {"empty", {}, true, 9, cosret::RECEIVE_DATA_INVALID, 9, 0xEE},
        {"size query", list, false, 0, cosret::OK, 5, 0xEE},
        {"one byte short", list, true, 4, cosret::BUFFER_TOO_SMALL, 4, 0xEE},
        {"copied", list, true, 5, cosret::OK, 5, 'A'},
    };
    for (const HandOutCase& c : cases) {
        expectHandOut(c, [this](unsigned char* out, unsigned long* length) {
            return key.enumContainer(device, &ctx, kContainerApp, out, length);
        });
    }
}

TEST_F(SKFKeyTest, CertificateImportBytes) {
    const Bytes cert = counting(1000, 7);
    script().push(KeyAnswer::reply());
    ASSERT_EQ(
        key.importCertificate(device, &ctx, kContainerApp, kCont, 1, cert.data(), cert.size()),
        cosret::OK);
    // Lc 1009: handles, kind, the length 0x3E8, the certificate; no Le.
    const Bytes expected = concat({{0x80, 0x4C, 0x00, 0x00, 0x00, 0x03, 0xF1},
                                   {0x00, 0x01, 0x00, 0x02, 0x01, 0x00, 0x00, 0x03, 0xE8},
                                   cert});
    // Both sides are compared as hex text, which makes a differing byte readable in the failure
    // message.
    EXPECT_EQ(hexOf(apdus().at(0)), hexOf(expected));
}

TEST_F(SKFKeyTest, CertificateTooLongForLcIsRefusedUnsent) {
    // The data part adds 9 bytes to the certificate: 65527 + 9 = 65536, one more than the two-byte
    // length field can hold. One byte less, as sent below, gives exactly 65535.
    const Bytes cert(65527, 1);
    EXPECT_EQ(
        key.importCertificate(device, &ctx, kContainerApp, kCont, 1, cert.data(), cert.size()),
        cosret::DATA_LEN_ERROR);
    EXPECT_EQ(script().requestCount(), 0u);
    script().push(KeyAnswer::reply());
    EXPECT_EQ(key.importCertificate(device, &ctx, kContainerApp, kCont, 1, cert.data(), 65526),
              cosret::OK);
    // The 7 bytes are the header and the length field in front of the data.
    EXPECT_EQ(apdus().at(0).size(), 7u + 65535u);
}

TEST_F(SKFKeyTest, CertificateExport) {
    // The reply starts with a four-byte length, high byte first. It says 3, so C1 C2 C3 is the
    // certificate and the FF after it is not part of it.
    const Bytes withThree{0x00, 0x00, 0x00, 0x03, 0xC1, 0xC2, 0xC3, 0xFF};
    // The length prefix must be checked against the bytes that really follow. For the huge prefix
    // a 32-bit sum would mislead: 4 + 0xFFFFFFFF wraps to 3, which is less than the 5 bytes
    // received. A prefix of 0 is accepted as an empty certificate, unlike an empty container list.
    const HandOutCase cases[] = {
        {"size query", withThree, false, 0, cosret::OK, 3, 0xEE},
        {"one byte short", withThree, true, 2, cosret::BUFFER_TOO_SMALL, 2, 0xEE},
        {"copied, tail ignored", withThree, true, 8, cosret::OK, 3, 0xC1},
        {"no prefix", {0x00, 0x00, 0x03}, false, 9, cosret::RECEIVE_DATA_INVALID, 9, 0xEE},
        {"nothing", {}, true, 9, cosret::RECEIVE_DATA_INVALID, 9, 0xEE},
        {"prefix past data",
         {0x00, 0x00, 0x00, 0x04, 1, 2, 3},
         false,
         9,
         cosret::RECEIVE_DATA_INVALID,
         9,
         0xEE},
        {"huge prefix",
         {0xFF, 0xFF, 0xFF, 0xFF, 1},
         true,
         8,
         cosret::RECEIVE_DATA_INVALID,
         8,
         0xEE},
        {"empty certificate", {0, 0, 0, 0}, true, 8, cosret::OK, 0, 0xEE},
    };
    for (const HandOutCase& c : cases) {
        expectHandOut(c, [this](unsigned char* out, unsigned long* length) {
            return key.exportCertificate(device, &ctx, kContainerApp, kCont, 2, out, length);
        });
        // Kind 2 as P1, the two handles, Le 00 00.
        EXPECT_EQ(sent().at(0), "80 4E 02 00 00 00 04 00 01 00 02 00 00") << c.what;
    }
}

TEST_F(SKFKeyTest, ContainerDeviceStatusesPassThrough) {
    script().setDefault(KeyAnswer::status(0x6A88));
    unsigned long length = 5;
    Bytes out(5, 0xEE);
    // The expected code comes from the parser's own translation of 0x6A88, so this checks that the
    // status is passed on and not which code it maps to.
    EXPECT_EQ(key.closeContainer(device, &ctx, kContainerApp, kCont),
              RecvParser_SKF::receiveData2COSRet(0x6A88));
    EXPECT_NE(key.exportCertificate(device, &ctx, kContainerApp, kCont, 1, out.data(), &length),
              cosret::OK);
    // After an error status neither the length nor the buffer may change.
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(out[0], 0xEE);
}

TEST_F(SKFKeyTest, ContainerOperationsOnEveryKeyClass) {
    SKFAPI_SKFKey hidKey{&hid};
    SKFAPI_SKFSPIKey spiKey{&spi};
    // The list type is spelled out because the three pointers have different types, from which
    // none could be deduced. Calling through the base pointer checks that each class reaches the
    // same export.
    for (SKFAPI* k : std::initializer_list<SKFAPI*>{&hidKey, &spiKey, &key}) {
        script().reset();
        // The prefix says 1 and one byte follows, which just fits the capacity of 1 passed in.
        script().push(KeyAnswer::reply({0x00, 0x00, 0x00, 0x01, 0x5A}));
        unsigned char cert = 0;
        unsigned long length = 1;
        ASSERT_EQ(k->exportCertificate(device, &ctx, kContainerApp, kCont, 1, &cert, &length),
                  cosret::OK);
        EXPECT_EQ(cert, 0x5A);
        EXPECT_EQ(length, 1u);
        EXPECT_EQ(script().requestCount(), 1u);
    }
}

}  // namespace
