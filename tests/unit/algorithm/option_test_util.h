#ifndef TESTS_UNIT_ALGORITHM_OPTION_TEST_UTIL_H
#define TESTS_UNIT_ALGORITHM_OPTION_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "algorithm/api/g3_sensor_config.h"

// The option record of a sensor type, owned by the test.
struct FreeOption {
    void operator()(g3_option* o) const { g3_free_option(o); }
};
using Option = std::unique_ptr<g3_option, FreeOption>;

inline Option optionFor(uint32_t type) {
    Option o(g3_alloc_option());
    EXPECT_EQ(g3api_set_opt(type, o.get()), 0);
    return o;
}

// The option record of a sensor type, by value.
inline g3_option sensorOption(int type) {
    g3_option o{};
    g3api_set_opt(static_cast<uint32_t>(type), &o);
    return o;
}

#endif
