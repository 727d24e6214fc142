#ifndef FUZZ_ALGORITHM_RECORDS_FUZZ_H
#define FUZZ_ALGORITHM_RECORDS_FUZZ_H

#include <cstdint>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/api/g3api_state.h"

// The first byte of an input chooses the reader and the option record it reads
// with; the rest is the stored record.
namespace algorithm_records_fuzz {

enum Reader : uint8_t {
    kFeature = 0,        // a 'G' record
    kEnroll = 1,         // an 'E' record
    kDecisionData = 2,   // an enciphered decision-data record
    kPlainDecision = 3,  // a deciphered decision-data record
};
constexpr uint8_t kReaderMask = 0x03;
constexpr uint8_t kLearnedDescriptors = 0x10;  // readers take 16-byte descriptors

// The option record of the service's sensor, installed as the algorithm's own.
inline g3_option* installOption() {
    g3_option* option = g3_alloc_option();
    g3api_set_opt(29, option);
    g_opt = option;
    return option;
}

}  // namespace algorithm_records_fuzz

#endif
