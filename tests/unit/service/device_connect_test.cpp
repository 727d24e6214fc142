/*
 * Drives connect, disconnect and try_connect against a fake library that logs its calls by name,
 * counts open handles and hands out queued results. A test queues failures in connectResults or
 * infoResults; once a queue is used up, the calls succeed again. What the device did is then read
 * from the call log, the handle count and the connection data in m_state. Handles must balance:
 * one while connected, none after a failure or a disconnect.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/service/ServiceDeviceFixture.h"

namespace {

using svctest::FakeDeviceLibrary;
using svctest::usbEntry;

class DeviceConnectTest : public svctest::ServiceDeviceTest {
  protected:
    void SetUp() override {
        useConfig(svctest::configText(usbEntry(svctest::kDataTR560), 1, 1));
        m_library.devices = {FakeDeviceLibrary::element(svctest::kDataTR560, "usb-1")};
        _COSAPI_DevInfo& info = m_library.info;
        // A recognizable fill, looked for later in the serial number that connect stores.
        std::memset(info.pbChipID, 0xC1, sizeof(info.pbChipID));
        // Start 1 and end 100 lead to a record count of 100 - 1 = 99 in the features.
        info.dwFPStartIndex = 1;
        info.dwFPIndexEnd = 100;
        // Matters for the product filter: a later test configures a list without 4 and expects the
        // module to be refused.
        info.dwProductID = 4;
    }
};

TEST_F(DeviceConnectTest, ConnectsReadsTheModuleAndSyncsOncePerRun) {
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    const BioDevs& devs = m_state->m_bioDevs;
    EXPECT_TRUE(devs.connected);
    EXPECT_NE(m_state->m_context, nullptr);
    EXPECT_EQ(m_library.infoFlags, (std::vector<unsigned int>{0x261810}));
    EXPECT_EQ(devs.devInfos[0].pbSerialNumber[0], 0xC1);  // the chip id stands for the serial
    EXPECT_EQ(devs.features[0].start_enroll_id, 1u);
    EXPECT_EQ(devs.features[0].max_total_record_count, 99u);
    EXPECT_EQ(m_library.count("calibrate"), 1u);
    EXPECT_EQ(m_library.count("list"), 1u);  // the synchronisation
    // The cleared flag is what keeps the next connect from listing again, so the count of "list"
    // stays at one.
    EXPECT_FALSE(m_state->m_need_sync);

    // Passing true opens the module anew even though the link works. One open handle afterwards
    // shows that the earlier one was closed.
    ASSERT_EQ(m_device->connect(true), cosret::OK);
    EXPECT_EQ(m_library.count("list"), 1u);
    EXPECT_EQ(m_library.openHandles, 1);
    EXPECT_EQ(m_device->disconnect(), cosret::OK);
    EXPECT_EQ(m_library.openHandles, 0);
    EXPECT_EQ(m_state->m_context, nullptr);
}

TEST_F(DeviceConnectTest, WorkingConnectionIsCheckedWithOneCommand) {
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    // The log and the flags are emptied so that only what the second connect sends is compared.
    m_library.calls.clear();
    m_library.infoFlags.clear();
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    EXPECT_EQ(m_library.calls, (std::vector<std::string>{"info"}));
    // The check asks with the small flag value 0x10, not with the full request used after opening.
    EXPECT_EQ(m_library.infoFlags, (std::vector<unsigned int>{0x10}));

    // A link that fails its check is opened again from the enumeration on.
    m_library.calls.clear();
    // This single failure is used up by the link check, so the read after reopening succeeds.
    m_library.infoResults = {cosret::COMMUNICATE_FAIL};
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    EXPECT_EQ(m_library.count("disconnect"), 1u);
    EXPECT_EQ(m_library.count("enum"), 1u);
    EXPECT_EQ(m_library.openHandles, 1);
}

TEST_F(DeviceConnectTest, TransientFailuresAreRetriedUpToFiveAttempts) {
    // Two failures and then success make three attempts, and each attempt enumerates afresh before
    // it connects.
    m_library.connectResults = {cosret::COMMUNICATE_FAIL, cosret::DEV_TIMEOUT};
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    EXPECT_EQ(m_library.count("enum"), 3u);
    EXPECT_EQ(m_library.count("connect"), 3u);

    m_library.calls.clear();
    // Exactly as many failures as there are attempts. When the connection itself keeps failing,
    // the caller gets CONNECT_FAIL and not the library's own code.
    m_library.connectResults.assign(5, cosret::COMMUNICATE_FAIL);
    EXPECT_EQ(m_device->connect(true), cosret::CONNECT_FAIL);
    EXPECT_EQ(m_library.count("connect"), 5u);
    EXPECT_EQ(m_state->m_bioDevs.devCount, 0u);
    EXPECT_FALSE(m_state->m_bioDevs.connected);
    EXPECT_EQ(m_library.openHandles, 0);

    // A failure after the connection closes what the attempt opened.
    m_library.calls.clear();
    // Nothing is connected at this point, so no link check takes this result; it hits the read in
    // the first attempt. That handle is closed, and the second attempt leaves the only open one.
    m_library.infoResults = {cosret::RECEIVE_DATA_INVALID};
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    EXPECT_EQ(m_library.count("connect"), 2u);
    EXPECT_EQ(m_library.openHandles, 1);
}

// A worker's connection asks before its link check and before each attempt whether to go
// on; a stop there abandons the connection, open or closed as it then is.
TEST_F(DeviceConnectTest, AGateThatSaysStopAbandonsTheConnection) {
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    m_library.calls.clear();
    int asked = 0;
    // The gate answers false the first time it is asked, before the link check. No command goes
    // out, and the connection that was open stays open.
    EXPECT_EQ(m_device->connect(false, [&] { return ++asked > 1; }), cosret::DEV_OP_CANCEL);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_library.calls.empty());
    EXPECT_TRUE(m_state->m_bioDevs.connected);

    // The first result fails the link check and the second fails the first attempt. The gate
    // agrees twice and stops at the third question, so the log ends with the failed "connect".
    // Nothing was opened there, hence no second "disconnect".
    m_library.infoResults = {cosret::DEV_TIMEOUT};
    m_library.connectResults = {cosret::DEV_TIMEOUT};
    asked = 0;
    EXPECT_EQ(m_device->connect(false, [&] { return ++asked < 3; }), cosret::DEV_OP_CANCEL);
    EXPECT_EQ(asked, 3);  // the link check, the attempt that failed, the next one
    EXPECT_EQ(m_library.calls, (std::vector<std::string>{"info", "disconnect", "enum", "connect"}));
    EXPECT_FALSE(m_state->m_bioDevs.connected);
    EXPECT_EQ(m_library.openHandles, 0);

    asked = 0;
    // This gate always agrees. It is asked twice although no link is open: once at the start and
    // once before the one attempt, which succeeds.
    EXPECT_EQ(m_device->connect(true, [&] { return ++asked > 0; }), cosret::OK);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(m_state->m_bioDevs.connected);
}

// An attempt that fails reading the module leaves the information of the module last
// connected, by which a list goes while a worker reconnects.
TEST_F(DeviceConnectTest, AFailedReadKeepsTheLastModulesInformation) {
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    // With true there is no link check, so the five timeouts meet the reads of the five attempts.
    // Unlike a failed connection, a failed read passes its own code, DEV_TIMEOUT, to the caller.
    m_library.infoResults.assign(5, cosret::DEV_TIMEOUT);
    EXPECT_EQ(m_device->connect(true), cosret::DEV_TIMEOUT);
    EXPECT_EQ(m_state->m_bioDevs.devInfos[0].pbSerialNumber[0], 0xC1);
    EXPECT_EQ(m_state->m_bioDevs.devInfos[0].dwFPIndexEnd, 100u);
}

TEST_F(DeviceConnectTest, OtherFailuresEndAtOnce) {
    // An empty enumeration is final: one "enum" and no further attempts.
    m_library.devices.clear();
    EXPECT_EQ(m_device->connect(false), cosret::ENUM_FAIL);
    EXPECT_EQ(m_library.count("enum"), 1u);

    // Only product 7 is admitted, while the module reports 4. That is known only after opening and
    // reading it, so there is one "connect", the handle is closed again and no retry follows.
    useConfig(
        svctest::configText("{\"cos_type\": 194, \"hw_type\": \"usb\", \"sn_binding\": 0, "
                            "\"support_pids\": [7]}"));
    m_library.devices = {FakeDeviceLibrary::element(svctest::kDataTR560, "usb-1")};
    m_library.calls.clear();
    EXPECT_EQ(m_device->connect(false), cosret::NOT_SUPPORTED);
    EXPECT_EQ(m_library.count("connect"), 1u);
    EXPECT_EQ(m_library.openHandles, 0);
    EXPECT_EQ(m_state->m_bioDevs.devCount, 0u);
}

TEST_F(DeviceConnectTest, ReducedDeviceInformationWhenTheFullRequestIsRefused) {
    m_library.infoResults = {cosret::NOT_SUPPORTED};
    ASSERT_EQ(m_device->connect(false), cosret::OK);
    // The second request is the first without the bits 0x1800, and it is sent within the same
    // attempt.
    EXPECT_EQ(m_library.infoFlags, (std::vector<unsigned int>{0x261810, 0x260010}));

    m_library.infoFlags.clear();
    m_library.infoResults = {cosret::NOT_SUPPORTED, cosret::NOT_SUPPORTED};
    EXPECT_EQ(m_device->connect(true), cosret::NOT_SUPPORTED);
    // Two entries and no more: a refusal of both requests is not retried. The absence of 0x10
    // shows that a forced connect skips the link check.
    EXPECT_EQ(m_library.infoFlags, (std::vector<unsigned int>{0x261810, 0x260010}));
    EXPECT_EQ(m_state->m_bioDevs.devCount, 0u);
    EXPECT_EQ(m_library.openHandles, 0);
}

TEST_F(DeviceConnectTest, CommunicationTestOnlyWhenConfigured) {
    // try_connect works on the element already in the state, so the test puts one there instead of
    // running an enumeration.
    m_state->m_bioDevs.enumElements[0] = m_library.devices[0];
    EXPECT_EQ(m_device->try_connect(static_cast<_COSAPI_COSTYPE>(svctest::kDataTR560)), cosret::OK);
    // Without communicate_test_when_enum the result is OK and the module is not touched.
    EXPECT_TRUE(m_library.calls.empty());

    useConfig(
        svctest::configText(usbEntry(svctest::kDataTR560, "\"communicate_test_when_enum\": 1")));
    // Unlike a timeout, this state error is not tried again: a single "info", then the handle is
    // closed.
    m_library.infoResults = {cosret::DEV_STATE_INVALID};
    EXPECT_EQ(m_device->try_connect(static_cast<_COSAPI_COSTYPE>(svctest::kDataTR560)),
              cosret::DEV_STATE_INVALID);
    EXPECT_EQ(m_library.calls, (std::vector<std::string>{"connect", "info", "disconnect"}));
    // No configuration entry has type 0x99, so it is refused.
    EXPECT_EQ(m_device->try_connect(static_cast<_COSAPI_COSTYPE>(0x99)), cosret::NOT_SUPPORTED);
    EXPECT_EQ(m_library.openHandles, 0);
}

// One reply lost or late fails one attempt of the test, not the module: the test makes three;
// a module that keeps failing still fails the test.
TEST_F(DeviceConnectTest, CommunicationTestTriesThreeTimes) {
    struct Case {
        const char* name;
        // Failures queued for the connection and for the read; calls is the exact sequence they
        // must lead to.
        std::deque<COSAPI_RET> connects;
        std::deque<COSAPI_RET> infos;
        COSAPI_RET result;
        std::vector<std::string> calls;
    };
    // A failed read repeats only the read on the open handle, while a failed connection repeats
    // the connection. The handle is closed once at the end either way. In the last case the third
    // and last failure, COMMUNICATE_FAIL, is the one reported, not the timeouts before it.
    const Case cases[] = {
        {"reply lost at the read",
         {},
         {cosret::DEV_TIMEOUT},
         cosret::OK,
         {"connect", "info", "info", "disconnect"}},
        {"reply lost at the connection",
         {cosret::DEV_TIMEOUT},
         {},
         cosret::OK,
         {"connect", "connect", "info", "disconnect"}},
        {"replies late past two attempts",
         {},
         {cosret::DEV_TIMEOUT, cosret::DEV_TIMEOUT},
         cosret::OK,
         {"connect", "info", "info", "info", "disconnect"}},
        {"module that keeps failing",
         {},
         {cosret::DEV_TIMEOUT, cosret::DEV_TIMEOUT, cosret::COMMUNICATE_FAIL},
         cosret::COMMUNICATE_FAIL,
         {"connect", "info", "info", "info", "disconnect"}},
    };
    useConfig(
        svctest::configText(usbEntry(svctest::kDataTR560, "\"communicate_test_when_enum\": 1")));
    m_state->m_bioDevs.enumElements[0] = m_library.devices[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device and the fake are shared by all cases, so the log and both queues are set
        // afresh for each.
        m_library.calls.clear();
        m_library.connectResults = c.connects;
        m_library.infoResults = c.infos;
        EXPECT_EQ(m_device->try_connect(static_cast<_COSAPI_COSTYPE>(svctest::kDataTR560)),
                  c.result);
        EXPECT_EQ(m_library.calls, c.calls);
        EXPECT_EQ(m_library.openHandles, 0);
    }
}

}  // namespace
