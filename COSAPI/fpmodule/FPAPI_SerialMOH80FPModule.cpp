/*
 * Fixes the sensor values that the base class otherwise takes as arguments, and builds a separate
 * path for the decision data.
 */
#include "COSAPI/fpmodule/FPAPI_SerialMOH80FPModule.h"

namespace {

constexpr const char* kSensorName = "RA520";
constexpr uint32_t kSensorId = 19;
constexpr uint64_t kEnrollCount = 16;
constexpr uint64_t kRawWidth = 64;
constexpr uint64_t kRawHeight = 80;
constexpr uint64_t kScaledWidth = 57;
constexpr uint64_t kScaledHeight = 46;

}  // namespace

// The two zeros after the raw size are the crop size, matching the crop switch of 0; rotate and
// rescale are 1.
FPAPI_SerialMOH80FPModule::FPAPI_SerialMOH80FPModule(BaseAPIEx_SerialFPModule* transport,
                                                     const MOHStorageRoots& roots)
    : FPAPI_SerialMOHG3FPModule(transport, kSensorName, kSensorId, kEnrollCount, kRawWidth,
                                kRawHeight, 0, 0, kScaledWidth, kScaledHeight, 1, 1, 0, roots) {}

// With a root of "/x" the result is "/x/trfingeralg/./RA520//dec_data.bin".
std::string FPAPI_SerialMOH80FPModule::decisionDataPath() const {
    // Joined as the modules in the field join it, doubled separators and all.
    return algorithmRoot() + "/trfingeralg/" + "./" + kSensorName + "/" + "/dec_data.bin";
}
