#ifndef TESTS_UNIT_MANAGEMENT_MANAGEMENTTESTSUPPORT_H
#define TESTS_UNIT_MANAGEMENT_MANAGEMENTTESTSUPPORT_H

#include <cstring>
#include <vector>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace managementtest {

constexpr uint8_t kBulkOut = 0x01;
constexpr uint8_t kBulkIn = 0x81;

// A connected module and a transport for the device and test APIs under test.
class ManagementTest : public transporttest::ModuleTest {
  protected:
    unsigned transfers(uint8_t endpoint) {
        return usbemu::EmulatedBus::instance().stats(module->deviceId()).transfers[endpoint];
    }
    unsigned writes() { return transfers(kBulkOut); }
    unsigned reads() { return transfers(kBulkIn); }

    // The module answers `command` with a fixed status and data.
    void answer(uint8_t command, uint8_t status, emu::Bytes data = {}) {
        module->core().setHandler(command, [status, data](const emu::Bytes&) {
            return emu::CommandResult::answer(status, data);
        });
    }
    // The module records the data of each `command` and answers it with status 0.
    void record(uint8_t command, std::vector<emu::Bytes>& seen) {
        module->core().setHandler(command, [&seen](const emu::Bytes& data) {
            seen.push_back(data);
            return emu::CommandResult::answer(0x00);
        });
    }

    BaseAPIEx_WBFKey transport;
};

inline bool verifiesWithFamilyKey(const unsigned char* digest, const unsigned char* signature,
                                  size_t length) {
    return CommUtil_sm2_verify_signature_core(wbf_family::kSM2PublicKey, 64, digest, 32, signature,
                                              length) == 0;
}

}  // namespace managementtest

#endif
