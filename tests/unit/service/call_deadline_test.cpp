#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "tests/unit/service/ServiceDeviceFixture.h"

namespace {

using devio::ExchangeDeadline;
using svctest::FakeDeviceLibrary;
using svctest::usbEntry;
using Clock = ExchangeDeadline::Clock;
using std::chrono::milliseconds;

// A slot delete whose answer does not come still has its outcome learnt by its call: its
// 5 s, then a check of 2 s and two reads of the list of 2 s each fit before the deadline.
TEST(CallDeadline, ASlotDeleteStartsOnlyWhileElevenSecondsAreLeft) {
    EXPECT_TRUE(FingerServiceDevice::slotDeleteFits());
    {
        const ExchangeDeadline bounded(Clock::now() + milliseconds(11500));
        EXPECT_TRUE(FingerServiceDevice::slotDeleteFits());
    }
    {
        const ExchangeDeadline bounded(Clock::now() + milliseconds(10500));
        EXPECT_FALSE(FingerServiceDevice::slotDeleteFits());
    }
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
    COSAPI_RET listStores() {
        size_t count = 1;
        std::vector<_tr_store_data> stores(1);
        return m_device->getValidStores(stores.data(), &count, nullptr);
    }
    static Clock::time_point past() { return Clock::now() - milliseconds(1); }
};

// An open connection is left as it stands, and a closed one stays closed: its list says
// that time ran out, not why an earlier connection failed.
TEST_F(DeviceDeadlineTest, AConnectionStartsNothingOnceTheDeadlineHasPassed) {
    {
        const ExchangeDeadline passed(past());
        EXPECT_EQ(m_device->connect(false), cosret::DEV_TIMEOUT);
        EXPECT_EQ(m_library.calls, std::vector<std::string>());
        EXPECT_TRUE(m_state->m_bioDevs.connected);
        EXPECT_FALSE(m_state->m_connectionAbandoned);
    }
    m_device->disconnect();
    m_library.connectResults.assign(5, cosret::CONNECT_FAIL);
    ASSERT_EQ(m_device->connect(false), cosret::CONNECT_FAIL);
    ASSERT_EQ(listStores(), cosret::CONNECT_FAIL);
    m_library.calls.clear();
    {
        const ExchangeDeadline passed(past());
        EXPECT_EQ(m_device->connect(false), cosret::DEV_TIMEOUT);
        EXPECT_EQ(m_library.calls, std::vector<std::string>());
        EXPECT_TRUE(m_state->m_connectionAbandoned);
        EXPECT_EQ(listStores(), cosret::DEV_TIMEOUT);
    }
    // The next call connects again, with all its attempts.
    m_library.connectResults = {cosret::CONNECT_FAIL, cosret::OK};
    EXPECT_EQ(m_device->connect(false), cosret::OK);
    EXPECT_EQ(m_library.count("connect"), 2u);
}

// An attempt during which the deadline passes fails as the library answers it (here
// CONNECT_FAIL); the connection answers that time ran out and makes no other attempt.
TEST_F(DeviceDeadlineTest, AnAttemptThatRunsPastTheDeadlineEndsTheConnectionWithDevTimeout) {
    m_device->disconnect();
    devio::HandedDeadline deadline;
    const ExchangeDeadline adopted(deadline);
    m_library.duringConnect = [&deadline] { deadline.hand(past()); };
    m_library.connectResults.assign(5, cosret::CONNECT_FAIL);
    EXPECT_EQ(m_device->connect(false), cosret::DEV_TIMEOUT);
    EXPECT_EQ(m_library.count("connect"), 1u);
    EXPECT_TRUE(m_state->m_connectionAbandoned);
    EXPECT_EQ(listStores(), cosret::DEV_TIMEOUT);
}

// No pair of reads settles a delete once the deadline has passed: the record stays, and so
// does the delete's failure.
TEST_F(DeviceDeadlineTest, NoPairOfListReadsStartsOnceTheDeadlineHasPassed) {
    _COSAPI_FPRecord gone{};
    COSAPI_InitFPRecord_Index(&gone, 56);
    size_t held = 1;
    {
        const ExchangeDeadline passed(past());
        EXPECT_EQ(m_device->settleDelete(&gone, &held, cosret::DEV_TIMEOUT), cosret::DEV_TIMEOUT);
        EXPECT_EQ(held, 1u);
        EXPECT_EQ(m_library.count("list"), 0u);
    }
    EXPECT_EQ(m_device->settleDelete(&gone, &held, cosret::DEV_TIMEOUT), cosret::OK);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(m_library.count("list"), 2u);
}

}  // namespace
