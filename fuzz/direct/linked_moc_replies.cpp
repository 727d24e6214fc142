// The match-on-chip operations of the modules on serial, HID and mass-storage links,
// over the mass-storage module's transport (the reply rules are the families' own;
// the transports have targets of their own): the slot table, the match and enrolment
// states (with the resends of a damaged state request), the image upload in blocks,
// whole images and the system parameters; and the module's device API over the same link:
// its information (identity, counts, product id), the connection set-up (identity into
// the feature table, channel IV), a signature and a raw command into buffers of any room.
// Whatever the module answers, an operation
// must end with a code, write no more than the room it was given and stop polling.
// Input: one selector byte, then the module's answers, each a 2-byte big-endian length
// and that many bytes (a module packet as a real module sends it, or anything). The
// selector's low bits pick the operation, bit 4 drops the output buffer (a size query)
// and bits 5 to 7 the room of the buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/fpmodule/FPAPI_CorbyModule.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/management/DevAPI_CorbyModule.h"
#include "fuzz/harness/MessageLink.h"
#include "fuzz/harness/SeedMode.h"

namespace {

constexpr unsigned char kNoBuffer = 0x10;

enum Operation : unsigned char {
    LIST,
    VERIFY_STATE,
    ENROLL_STATE,
    BLOCK_IMAGE,
    WHOLE_IMAGE,
    SYS_PARAM,
    DEVICE_INFO,
    DEVICE_SET_UP,
    DEVICE_SIGN,
    DEVICE_RAW,
    kOperationCount,
};

// Room for records or bytes: 0 to 7 eighths of what the largest answer would need.
unsigned long roomOf(unsigned char selector, unsigned long largest) {
    return largest * ((selector >> 5) & 0x07) / 7;
}

// The device API's operations; false for an operation of the fingerprint API.
bool runDevice(DevAPI_CorbyModule& api, void* device, Operation operation, unsigned char selector) {
    const _cosDeviceContext ctx{};
    unsigned long length = roomOf(selector, 128);
    std::vector<unsigned char> out(length + 1);
    unsigned char* buffer = (selector & kNoBuffer) != 0 ? nullptr : out.data();
    const unsigned char digest[32] = {};
    switch (operation) {
        case DEVICE_INFO: {
            _COSAPI_DevInfo info{};
            api.getDeviceInfo(device, &ctx, 0x161818, &info);
            return true;
        }
        case DEVICE_SET_UP: {
            // The product id then comes from the features the set-up found.
            _COSAPI_DevInfo info{};
            api.initdevice(device, &ctx, nullptr, 0);
            api.getDeviceInfo(device, &ctx, 0x40000, &info);
            return true;
        }
        case DEVICE_SIGN:
            api.signWithSM2(device, &ctx, digest, sizeof(digest), buffer, &length);
            return true;
        case DEVICE_RAW: {
            const unsigned char packet[9] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0xB7};
            api.sendCommand(device, &ctx, packet, sizeof(packet), buffer, &length);
            return true;
        }
        default:
            return false;
    }
}

void run(FPAPI_CorbyModule& api, void* device, unsigned char selector) {
    const _cosDeviceContext ctx{};
    const bool noBuffer = (selector & kNoBuffer) != 0;
    switch (static_cast<Operation>((selector & 0x0F) % kOperationCount)) {
        case LIST: {
            unsigned long count = roomOf(selector, 256);
            std::vector<_COSAPI_FPRecord> records(count + 1);
            api.getFPList(device, &ctx, noBuffer ? nullptr : records.data(), &count);
            break;
        }
        case VERIFY_STATE: {
            _COSAPI_VerifyFPResult result{};
            unsigned long count = 0;
            api.getVerifyFPState(device, &ctx, nullptr, noBuffer ? nullptr : &result, &count);
            break;
        }
        case ENROLL_STATE: {
            _COSAPI_FPRecord record{};
            api.getEnrollFPState(device, &ctx, nullptr, noBuffer ? nullptr : &record);
            break;
        }
        case BLOCK_IMAGE:
        case WHOLE_IMAGE: {
            unsigned long length = roomOf(selector, 255 * MOCLinkFPModule::kMaxBlockSize);
            std::vector<unsigned char> image(length + 1);
            const unsigned char type = (selector & 0x0F) % kOperationCount == BLOCK_IMAGE ? 3 : 0;
            api.getSensorImage(device, &ctx, type, noBuffer ? nullptr : image.data(), &length);
            break;
        }
        case SYS_PARAM: {
            _AutoModuleSysParam param{};
            api.readSysPara(device, &ctx, &param);
            break;
        }
        default:
            break;
    }
}

fuzzing::Bytes answers(const std::vector<emu::Bytes>& bodies) {
    fuzzing::Bytes script;
    for (const emu::Bytes& body : bodies) {
        const emu::Bytes packet = emu::buildPacket(body, nullptr);
        script.push_back(static_cast<uint8_t>(packet.size() >> 8));
        script.push_back(static_cast<uint8_t>(packet.size()));
        script.insert(script.end(), packet.begin(), packet.end());
    }
    return script;
}

bool writeSeed(const std::string& dir, int number, unsigned char selector,
               const std::vector<emu::Bytes>& bodies) {
    fuzzing::Bytes seed{selector};
    const fuzzing::Bytes script = answers(bodies);
    seed.insert(seed.end(), script.begin(), script.end());
    return fuzzing::writeSeedFile(dir, "seed" + std::to_string(number), seed);
}

emu::Bytes withStatus(uint8_t status, emu::Bytes data) {
    data.insert(data.begin(), status);
    return data;
}

}  // namespace

// A slot table, match and enrolment states (one after damaged answers), an upload of
// two blocks after a "waiting" answer, a whole image and the system parameters; the
// device information, the set-up, a signature and a raw command.
bool fuzzing::writeSeeds(const std::string& dir) {
    emu::Bytes table(32, 0x00);
    table[0] = 0x05;
    table[31] = 0x80;
    return writeSeed(dir, 0, LIST | 0xE0, {withStatus(0x00, table)}) &&
           writeSeed(dir, 1, VERIFY_STATE, {withStatus(0x00, {0x00, 0x03, 0x00, 0x64})}) &&
           writeSeed(dir, 2, ENROLL_STATE, {{0xFF}, {0xFF}, {0xE4}}) &&
           writeSeed(dir, 3, BLOCK_IMAGE | 0x20,
                     {{0x00},
                      {0xE0},
                      withStatus(0x00, {0x02}),
                      withStatus(0x00, emu::Bytes(3400, 0x11)),
                      withStatus(0x00, emu::Bytes(100, 0x22)),
                      {0x00}}) &&
           writeSeed(dir, 4, WHOLE_IMAGE | 0x40, {withStatus(0x00, emu::Bytes(300, 0x33))}) &&
           writeSeed(dir, 5, SYS_PARAM, {withStatus(0x00, emu::Bytes(38, 0x44))}) &&
           writeSeed(dir, 6, DEVICE_INFO,
                     {withStatus(0x00, emu::Bytes(38, 0x31)), withStatus(0x00, {0x0A}),
                      withStatus(0x00, emu::Bytes(64, 0x04))}) &&
           writeSeed(
               dir, 7, DEVICE_SET_UP,
               {withStatus(0x00, emu::Bytes(38, 0x32)), withStatus(0x00, emu::Bytes(16, 0x49))}) &&
           writeSeed(dir, 8, DEVICE_SIGN | 0xE0, {withStatus(0x00, emu::Bytes(64, 0x55))}) &&
           writeSeed(dir, 9, DEVICE_RAW | 0x60, {withStatus(0x00, {0x01, 0x02})});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    emu::MessageDevice& link = fuzzing::silentLink();
    link.clear();
    for (size_t at = 1; at + 2 <= size;) {
        const size_t length = std::min<size_t>((data[at] << 8) | data[at + 1], size - at - 2);
        link.queue(emu::Bytes(data + at + 2, data + at + 2 + length));
        at += 2 + length;
    }
    BaseAPIEx_CorbyModule transport;
    const auto operation = static_cast<Operation>((data[0] & 0x0F) % kOperationCount);
    DevAPI_CorbyModule device(&transport, MASS_CORBE_G517);
    if (!runDevice(device, link.device(), operation, data[0])) {
        FPAPI_CorbyModule api(&transport);
        run(api, link.device(), data[0]);
    }
    return 0;
}
