/*
 * Exercises the COSAPI data blob and the SDCP handshake and reconnect records that are built out
 * of blobs. A blob is created through an out pointer, set, replaced, cleared and freed, and Free
 * takes the address of the pointer so that it can null it. The record tests fill a record from
 * pointer and length pairs, read its blobs back as strings and free the record through the same
 * kind of address. Refused calls are checked for the state they leave behind as well as for their
 * return code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/COSAPI_Records.h"

namespace {

// Takes the byte count from the blob and does not look for a NUL, since the tests store strings
// without their terminator, such as "second" with length 6.
std::string text(const _COSAPI_DATA_BLOB* blob) {
    return std::string(reinterpret_cast<const char*>(blob->data), blob->length);
}

TEST(DataBlob, SetReplacesAndRefusesEmptyInputKeepingTheOld) {
    _COSAPI_DATA_BLOB* blob = nullptr;
    ASSERT_EQ(COSAPI_DataBlob_New(&blob), cosret::OK);
    EXPECT_EQ(blob->data, nullptr);
    EXPECT_EQ(blob->length, 0u);

    ASSERT_EQ(COSAPI_DataBlob_Set(blob, "first", 5), cosret::OK);
    ASSERT_EQ(COSAPI_DataBlob_Set(blob, "second", 6), cosret::OK);
    // Each of these three calls lacks one thing: a length, a source, a blob. The text check after
    // them shows that a refused Set keeps the old value.
    EXPECT_EQ(COSAPI_DataBlob_Set(blob, "x", 0), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_DataBlob_Set(blob, nullptr, 3), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_DataBlob_Set(nullptr, "x", 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(text(blob), "second");

    // A new value taken from the blob's own bytes.
    ASSERT_EQ(COSAPI_DataBlob_Set(blob, blob->data + 3, 3), cosret::OK);
    // Offset 3 in "second" leaves "ond". Set has to copy the source before it lets go of the old
    // buffer, or it would read freed memory here.
    EXPECT_EQ(text(blob), "ond");

    // Clear empties the blob but does not end its life: the Set that follows works on the same
    // pointer, and it is Free that nulls it.
    ASSERT_EQ(COSAPI_DataBlob_Clear(blob), cosret::OK);
    EXPECT_EQ(blob->data, nullptr);
    EXPECT_EQ(blob->length, 0u);
    ASSERT_EQ(COSAPI_DataBlob_Set(blob, "again", 5), cosret::OK);
    ASSERT_EQ(COSAPI_DataBlob_Free(&blob), cosret::OK);
    EXPECT_EQ(blob, nullptr);
}

TEST(DataBlob, NullArgumentsAreRefused) {
    _COSAPI_DATA_BLOB* none = nullptr;
    EXPECT_EQ(COSAPI_DataBlob_New(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_DataBlob_Free(nullptr), cosret::ARGUMENTBAD);
    // Here the address is valid but the pointer behind it is null, which is refused just like a
    // null address.
    EXPECT_EQ(COSAPI_DataBlob_Free(&none), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_DataBlob_Clear(nullptr), cosret::ARGUMENTBAD);
}

// The ten byte strings of a device handshake, in member order.
struct DeviceParts {
    std::vector<std::string> values{"nonce", "model",  "ca1",  "ca2",  "devkey",
                                    "fwkey", "fwhash", "msig", "dsig", "mac"};
    // Held apart from the strings so that a test can set one length to 0 while its pointer stays
    // valid.
    std::vector<unsigned long> lengths;
    DeviceParts() {
        for (const std::string& v : values) {
            lengths.push_back(v.size());
        }
    }
    // Hands out on untouched, so a test can pass null for it and see how New answers.
    COSAPI_RET build(_COSAPI_SDCP_Handshake_Device** out) const {
        const auto p = [this](int i) { return values[i].data(); };
        return COSAPI_SDCP_Handshake_Device_New(
            p(0), lengths[0], p(1), lengths[1], p(2), lengths[2], p(3), lengths[3], p(4),
            lengths[4], p(5), lengths[5], p(6), lengths[6], p(7), lengths[7], p(8), lengths[8],
            p(9), lengths[9], out);
    }
};

TEST(SDCPRecords, DeviceHandshakeHoldsTheTenStringsInOrder) {
    DeviceParts parts;
    _COSAPI_SDCP_Handshake_Device* device = nullptr;
    ASSERT_EQ(parts.build(&device), cosret::OK);
    // Listed in the order of DeviceParts::values, so that index i means the same string on both
    // sides. A swapped pair of fields in New would show up as a mismatch at both indexes.
    const _COSAPI_DATA_BLOB* blobs[] = {device->deviceNonce,        device->modelCertificate,
                                        device->firstCACertificate, device->secondCACertificate,
                                        device->devicePublicKey,    device->firmwarePublicKey,
                                        device->firmwareHash,       device->modelSignature,
                                        device->deviceSignature,    device->mac};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(text(blobs[i]), parts.values[i]);
    }
    ASSERT_EQ(COSAPI_SDCP_Handshake_Device_Free(&device), cosret::OK);
    EXPECT_EQ(device, nullptr);
}

TEST(SDCPRecords, AnyEmptyDeviceStringIsRefusedAndNothingIsWritten) {
    for (int i = 0; i < 10; ++i) {
        DeviceParts parts;
        parts.lengths[i] = 0;
        // An address that is only compared and not dereferenced. Finding it unchanged proves that
        // a refused New does not even write null to the out pointer.
        auto* sentinel = reinterpret_cast<_COSAPI_SDCP_Handshake_Device*>(0x10);
        _COSAPI_SDCP_Handshake_Device* out = sentinel;
        EXPECT_EQ(parts.build(&out), cosret::ARGUMENTBAD) << "string " << i;
        EXPECT_EQ(out, sentinel);
    }
    DeviceParts parts;
    EXPECT_EQ(parts.build(nullptr), cosret::ARGUMENTBAD);
}

TEST(SDCPRecords, HostAndReconnectRecords) {
    _COSAPI_SDCP_Handshake_Host* host = nullptr;
    // Host random and key are checked separately: first an empty key beside a good random, then a
    // null random beside a good key.
    EXPECT_EQ(COSAPI_SDCP_Handshake_Host_New("r", 1, "k", 0, &host), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_SDCP_Handshake_Host_New(nullptr, 1, "k", 1, &host), cosret::ARGUMENTBAD);
    EXPECT_EQ(host, nullptr);
    ASSERT_EQ(COSAPI_SDCP_Handshake_Host_New("rand", 4, "key", 3, &host), cosret::OK);
    EXPECT_EQ(text(host->hostRandom), "rand");
    EXPECT_EQ(text(host->hostPublicKey), "key");
    ASSERT_EQ(COSAPI_SDCP_Handshake_Host_Free(&host), cosret::OK);
    EXPECT_EQ(host, nullptr);

    _COSAPI_SDCP_Reconnect_Host* rhost = nullptr;
    _COSAPI_SDCP_Reconnect_Device* rdev = nullptr;
    EXPECT_EQ(COSAPI_SDCP_Reconnect_Host_New("a", 0, &rhost), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_SDCP_Reconnect_Device_New("a", 1, nullptr), cosret::ARGUMENTBAD);
    ASSERT_EQ(COSAPI_SDCP_Reconnect_Host_New("ask", 3, &rhost), cosret::OK);
    ASSERT_EQ(COSAPI_SDCP_Reconnect_Device_New("answer", 6, &rdev), cosret::OK);
    EXPECT_EQ(text(rhost->reconnectData), "ask");
    EXPECT_EQ(text(rdev->reconnectAnswer), "answer");
    EXPECT_EQ(COSAPI_SDCP_Reconnect_Host_Free(&rhost), cosret::OK);
    EXPECT_EQ(COSAPI_SDCP_Reconnect_Device_Free(&rdev), cosret::OK);
    EXPECT_EQ(rhost, nullptr);
    EXPECT_EQ(rdev, nullptr);
}

TEST(SDCPRecords, FreeStopsAtAMissingBlobAndKeepsTheRecord) {
    _COSAPI_SDCP_Handshake_Host* host = nullptr;
    ASSERT_EQ(COSAPI_SDCP_Handshake_Host_New("rand", 4, "key", 3, &host), cosret::OK);
    _COSAPI_SDCP_Handshake_Host* held = host;
    // Freeing the blob through its field leaves that field null, so the record now has a gap where
    // its first blob was.
    COSAPI_DataBlob_Free(&host->hostRandom);
    EXPECT_EQ(COSAPI_SDCP_Handshake_Host_Free(&host), cosret::ARGUMENTBAD);
    // The refusal keeps the caller's pointer and the second blob, so what is left can still be
    // reached and released.
    EXPECT_EQ(host, held);
    EXPECT_EQ(text(host->hostPublicKey), "key");
    // Host_Free has refused the record, so the test releases the remaining blob and then the
    // record itself, in that order, because the blob pointer lives inside the record.
    COSAPI_DataBlob_Free(&host->hostPublicKey);
    delete host;

    _COSAPI_SDCP_Handshake_Host* none = nullptr;
    EXPECT_EQ(COSAPI_SDCP_Handshake_Host_Free(&none), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_SDCP_Handshake_Device_Free(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_SDCP_Reconnect_Host_Free(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(COSAPI_SDCP_Reconnect_Device_Free(nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
