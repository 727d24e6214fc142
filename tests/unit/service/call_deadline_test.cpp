#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "service/CallDeadline.h"
#include "tests/unit/service/ServiceDeviceFixture.h"

namespace {

using svctest::FakeDeviceLibrary;
using svctest::usbEntry;
using Clock = CallDeadline::Clock;
using std::chrono::milliseconds;

milliseconds bound(ModuleStep step) {
    return milliseconds(stepBound(step));
}

// A step starts only when the longest it may take ends by the deadline: one that would end
// just at it starts.
TEST(CallDeadline, AStepStartsWhenItEndsByTheDeadline) {
    const Clock::time_point now = Clock::now();
    const milliseconds step(4000);
    const milliseconds tick(1);
    struct Case {
        Clock::duration left;
        bool starts;
    };
    const Case cases[] = {{step + tick, true},
                          {step, true},
                          {step - tick, false},
                          {Clock::duration::zero(), false},
                          {-tick, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(CallDeadline(now + c.left).allows(step, now), c.starts)
            << std::chrono::duration_cast<milliseconds>(c.left).count() << " ms left";
    }
}

// A step that may start leaves the step that must follow it room, at the latest moment it
// may start: a slot delete that gives up at its limit has the reads that settle it.
TEST(CallDeadline, ASlotDeleteLeavesItsSettlingReadsTheirTime) {
    const Clock::time_point now = Clock::now();
    const CallDeadline deadline(now + bound(ModuleStep::SlotDelete));
    ASSERT_TRUE(deadline.allows(bound(ModuleStep::SlotDelete), now));
    const Clock::time_point gaveUp = now + milliseconds(exchangeLimit(ModuleExchange::Delete));
    EXPECT_TRUE(deadline.allows(bound(ModuleStep::SettlingReads), gaveUp));
    // A pair of reads holds two reads of the list.
    EXPECT_GE(bound(ModuleStep::SettlingReads),
              2 * milliseconds(exchangeLimit(ModuleExchange::SlotTable)));
}

// The module side under a call's deadline, the module connected and holding slot 55, which
// alice's finger names.
class DeviceDeadlineTest : public svctest::ServiceDeviceTest {
  protected:
    void SetUp() override {
        useConfig(svctest::configText(usbEntry(svctest::kDataTR560), 1, 0));
        m_library.devices = {FakeDeviceLibrary::element(svctest::kDataTR560, "usb-1")};
        std::memset(m_library.info.pbChipID, 0xC1, sizeof(m_library.info.pbChipID));
        m_library.info.dwFPStartIndex = 1;
        m_library.info.dwFPIndexEnd = 100;
        m_library.records = {{55, {}}};
        m_state->m_id = "alice";
        m_state->m_finger = "left";
        ASSERT_EQ(m_device->connect(false), cosret::OK);
        _COSAPI_FPRecord record{};
        COSAPI_InitFPRecord_Index(&record, 55);
        _tr_store_data store;
        ASSERT_EQ(m_device->fpRecord2StoreData(&record, &store), cosret::OK);
        ASSERT_EQ(m_files->storeFinger("alice", &store), cosret::OK);
        m_library.calls.clear();
    }
    // A deadline that leaves `left` from now.
    static CallDeadline leaving(Clock::duration left) { return CallDeadline(Clock::now() + left); }
};

// A connection starts neither its link check nor an attempt that would end past the
// deadline: it leaves the module as it stands, and the next call connects a closed one.
TEST_F(DeviceDeadlineTest, AConnectionStartsNoStepThatWouldEndPastTheDeadline) {
    const milliseconds second(1000);
    {
        const CallDeadline deadline = leaving(bound(ModuleStep::LinkCheck) - second);
        FingerServiceDevice::DeadlineScope bounded(*m_device, deadline);
        EXPECT_EQ(m_device->connect(false), cosret::DEV_TIMEOUT);
        EXPECT_EQ(m_library.calls, std::vector<std::string>());
        EXPECT_TRUE(m_state->m_bioDevs.connected);
        EXPECT_FALSE(m_state->m_connectionAbandoned);
    }
    {
        const CallDeadline deadline = leaving(bound(ModuleStep::LinkCheck) + second);
        FingerServiceDevice::DeadlineScope bounded(*m_device, deadline);
        EXPECT_EQ(m_device->connect(false), cosret::OK);
        EXPECT_EQ(m_library.calls, std::vector<std::string>{"info"});
    }
    m_device->disconnect();
    m_library.calls.clear();
    {
        const CallDeadline deadline = leaving(bound(ModuleStep::ConnectAttempt) - second);
        FingerServiceDevice::DeadlineScope bounded(*m_device, deadline);
        EXPECT_EQ(m_device->connect(false), cosret::DEV_TIMEOUT);
        EXPECT_EQ(m_library.calls, std::vector<std::string>());
        EXPECT_TRUE(m_state->m_connectionAbandoned);
        // A list of the closed module says why it was not read.
        size_t count = 1;
        std::vector<_tr_store_data> stores(1);
        EXPECT_EQ(m_device->getValidStores(stores.data(), &count, nullptr), cosret::DEV_TIMEOUT);
    }
    {
        const CallDeadline deadline = leaving(bound(ModuleStep::ConnectAttempt) + second);
        FingerServiceDevice::DeadlineScope bounded(*m_device, deadline);
        EXPECT_EQ(m_device->connect(false), cosret::OK);
        EXPECT_EQ(m_library.count("connect"), 1u);
    }
    // Without a deadline in force, nothing is bounded.
    m_device->disconnect();
    EXPECT_EQ(m_device->connect(false), cosret::OK);
}

// A read of the list, and the pair of reads that settles a delete, start only when they end
// by the deadline; a delete that could not be settled keeps its record and its failure.
TEST_F(DeviceDeadlineTest, ListReadsStartOnlyWhenTheyEndByTheDeadline) {
    _COSAPI_FPRecord records[1] = {};
    size_t count = 1;
    {
        const CallDeadline deadline = leaving(bound(ModuleStep::ListRead) - milliseconds(1000));
        FingerServiceDevice::DeadlineScope bounded(*m_device, deadline);
        EXPECT_EQ(m_device->getValidRecords(records, &count, nullptr), cosret::DEV_TIMEOUT);
        EXPECT_EQ(m_library.count("list"), 0u);
    }
    _COSAPI_FPRecord gone{};
    COSAPI_InitFPRecord_Index(&gone, 56);
    size_t held = 1;
    {
        const CallDeadline deadline =
            leaving(bound(ModuleStep::SettlingReads) - milliseconds(1000));
        FingerServiceDevice::DeadlineScope bounded(*m_device, deadline);
        ASSERT_EQ(m_device->getValidRecords(records, &count, nullptr), cosret::OK);
        EXPECT_EQ(count, 1u);
        m_library.calls.clear();
        EXPECT_EQ(m_device->settleDelete(&gone, &held, cosret::DEV_TIMEOUT), cosret::DEV_TIMEOUT);
        EXPECT_EQ(held, 1u);
        EXPECT_EQ(m_library.count("list"), 0u);
    }
    {
        const CallDeadline deadline =
            leaving(bound(ModuleStep::SettlingReads) + milliseconds(1000));
        FingerServiceDevice::DeadlineScope bounded(*m_device, deadline);
        EXPECT_EQ(m_device->settleDelete(&gone, &held, cosret::DEV_TIMEOUT), cosret::OK);
        EXPECT_EQ(held, 0u);
        EXPECT_EQ(m_library.count("list"), 2u);
    }
}

}  // namespace
