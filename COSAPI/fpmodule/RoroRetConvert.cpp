/*
 * Turns the integer result of a host algorithm into a library code by searching a constant table
 * row by row; the first row that lists the value decides, and a value in no row gives UNKOWN.
 */
#include "COSAPI/fpmodule/RoroRetConvert.h"

#include <initializer_list>

namespace {

struct Conversion {
    std::initializer_list<int> results;
    COSAPI_RET code;
};

// No value stands in two rows, so the order of the rows does not matter; a value listed twice
// would get the code of the earlier row. For example, -1009 matches in the seventh row and gives
// HOST_MEMORY.
const Conversion kConversions[] = {
    {{0, 2, 101, 103}, cosret::OK},
    {{1, 4}, cosret::DEV_FP_GOOD_FINGER},
    {{3, 5, 6, 7, -7, -8, -1004}, cosret::DEV_FP_REDUNDANT},
    {{-1, -1002}, cosret::DEV_FP_BAD_IMAGE},
    {{-2, -1003, -1019}, cosret::DEV_FP_NO_FINGER},
    {{-3, -9, -1020, -1024, 104, 405, 406}, cosret::DEV_FP_COMMON_ERROR},
    {{-4, -1009}, cosret::HOST_MEMORY},
    {{-1001}, cosret::DEV_TIMEOUT},
    {{-1007, -1008, -1010, -1012, -1018, -1025, 408}, cosret::IN_DATA_INVALID},
    {{-1013}, cosret::PERMISSION_INVALID},
    {{-1015, -1017, 407}, cosret::CONNECT_FAIL},
    {{-1021, -1027}, cosret::CRYPTO_FAIL},
    {{-1022, -1023, -1026}, cosret::DEV_STATE_INVALID},
    {{-1028, -1029, -1030, -1888, -1889}, cosret::ARGUMENTBAD},
};

}  // namespace

COSAPI_RET roro_ret_convert(int result) {
    for (const Conversion& conversion : kConversions) {
        for (int known : conversion.results) {
            if (known == result) {
                return conversion.code;
            }
        }
    }
    return cosret::UNKOWN;
}
