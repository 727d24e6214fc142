#ifndef TESTS_UNIT_ALGORITHM_SENSOR_STARTED_UTIL_H
#define TESTS_UNIT_ALGORITHM_SENSOR_STARTED_UTIL_H

#include <gtest/gtest.h>

#include "algorithm/api/RoroAlgorithmAPI.h"
#include "algorithm/platform/g3_result.h"

// A test that starts the algorithm for the sensor types it picks; the
// algorithm is stopped after it.
class SensorStartedTest : public ::testing::Test {
  protected:
    void start(int type) {
        unsigned char decision[64] = {};
        ASSERT_EQ(algorithm_initialization_by_sensor(decision, 64, type, 0), G3_OK);
    }

    void stop() {
        unsigned char decision[64];
        algorithm_uninitialization(decision, 64);
    }

    void TearDown() override { stop(); }
};

#endif
