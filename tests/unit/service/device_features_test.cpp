/*
 * Checks how set_features combines a configuration entry with what the module reports. Configured
 * values for the slot range go before the module's own, and the module type can override what the
 * configuration says about records.
 */
#include <gtest/gtest.h>

#include "tests/unit/service/ServiceDeviceFixture.h"

namespace {

using svctest::usbEntry;

constexpr uint32_t kUsbWbf = 25;
const unsigned char kVersion[4] = {1, 2, 3, 4};

class DeviceFeaturesTest : public svctest::ServiceDeviceTest {
  protected:
    // first and limit play the part of the module's slot range. Version and product are the same
    // for each call, which is why the product id is compared with 9.
    _tr_features features(uint32_t cosType, unsigned first, unsigned limit,
                          COSAPI_RET expected = cosret::OK) {
        _tr_features out{};
        EXPECT_EQ(m_device->set_features(static_cast<_COSAPI_COSTYPE>(cosType), kVersion, 4,
                                         static_cast<_COSAPI_PID>(9), first, limit, &out),
                  expected);
        return out;
    }
};

TEST_F(DeviceFeaturesTest, SlotRangeFromConfigurationOrModule) {
    struct Case {
        const char* keys;
        unsigned first;
        unsigned limit;
        uint32_t start;
        uint32_t count;
    };
    // Without a configured count, the count is limit minus start: 100 - 1 = 99, or 100 - 10 = 90
    // with a configured start. A configured count is taken as it is, even when the module reports
    // 0 for both ends. A start of 150 with a limit of 100 must give 0, since the unsigned
    // difference would become a huge number.
    const Case cases[] = {
        {"", 1, 100, 1, 99},                                // module's range
        {"\"start_enroll_id\": 10", 1, 100, 10, 90},        // configured start
        {"\"max_total_record_count\": 20", 1, 100, 1, 20},  // configured count
        {"\"start_enroll_id\": 5, \"max_total_record_count\": 7", 0, 0, 5, 7},
        {"\"start_enroll_id\": 150", 0, 100, 150, 0},  // past the limit: no room, no wrap
    };
    for (const Case& c : cases) {
        useConfig(svctest::configText(usbEntry(svctest::kDataTR560, c.keys)));
        const _tr_features f = features(svctest::kDataTR560, c.first, c.limit);
        EXPECT_EQ(f.start_enroll_id, c.start) << c.keys;
        EXPECT_EQ(f.max_total_record_count, c.count) << c.keys;
        EXPECT_EQ(f.product_id, 9u);
    }
}

TEST_F(DeviceFeaturesTest, RecordKindFollowsTheModuleType) {
    // Both entries ask for record_is_vector 0, so a different outcome can only come from the
    // module type.
    useConfig(svctest::configText(usbEntry(kUsbWbf, "\"record_is_vector\": 0") + "," +
                                      usbEntry(svctest::kDataTR560, "\"record_is_vector\": 0"),
                                  0));
    _tr_features wbf = features(kUsbWbf, 0, 10);
    EXPECT_EQ(wbf.support_fp_list, 0);
    EXPECT_EQ(wbf.verify_with_list, 0);
    // The configured 0 is overridden for this type, whereas kDataTR560 below keeps it.
    EXPECT_EQ(wbf.record_is_vector, 1);
    _tr_features data = features(svctest::kDataTR560, 0, 10);
    EXPECT_EQ(data.support_fp_list, 1);
    EXPECT_EQ(data.record_is_vector, 0);
    EXPECT_EQ(data.check_device_valid, 0);
}

TEST_F(DeviceFeaturesTest, RefusedArgumentsAndUnknownType) {
    useConfig(svctest::configText(usbEntry(svctest::kDataTR560)));
    _tr_features out{};
    // The version has to be exactly the four bytes the other calls pass; a length of 3 or a null
    // pointer is refused as a bad argument.
    EXPECT_EQ(m_device->set_features(static_cast<_COSAPI_COSTYPE>(svctest::kDataTR560), kVersion, 3,
                                     static_cast<_COSAPI_PID>(0), 0, 0, &out),
              cosret::ARGUMENTBAD);
    EXPECT_EQ(m_device->set_features(static_cast<_COSAPI_COSTYPE>(svctest::kDataTR560), nullptr, 4,
                                     static_cast<_COSAPI_PID>(0), 0, 0, &out),
              cosret::ARGUMENTBAD);
    // A type without an entry gets its own code, distinct from the one for bad arguments.
    features(0x99, 0, 0, cosret::NOT_SUPPORTED);
}

}  // namespace
