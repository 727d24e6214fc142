// The module tools' readings of raw module packets and of their configuration file:
// a reply's data as its length field announces it, the serial number of the
// serial-number read, the configuration verdict, the serial path of the file.
// Input: the bytes of one reply (or one file).
#include <string>
#include <vector>

#include "fuzz/harness/SeedMode.h"
#include "tools/common/TestFPModuleReplies.h"

namespace {

using fuzzing::Bytes;

// A reply packet whose length field is off by `lengthSkew`.
Bytes reply(uint8_t status, const Bytes& data, int lengthSkew = 0) {
    Bytes bytes = trftools::line::packet(status, data);
    const size_t length = data.size() + 1 + lengthSkew;
    bytes[6] = static_cast<uint8_t>(length >> 8);
    bytes[7] = static_cast<uint8_t>(length);
    return bytes;
}

}  // namespace

bool fuzzing::writeSeeds(const std::string& dir) {
    Bytes config(1025, 0);
    config[0] = 0x14;
    const std::string path = "/dev/ttyAMA1";
    std::copy(path.begin(), path.end(), config.begin() + 1);
    const std::vector<Bytes> seeds = {
        reply(0, Bytes(1024, 0x5A)),
        reply(0, Bytes(100, 0x11), 400),
        reply(0, Bytes(38, 0x31)),
        reply(0, Bytes(12, 0x31)),
        reply(1, {}),
        reply(0, {0x08, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}),
        reply(0, Bytes(7, 0xFF)),
        config,
        Bytes(4000, 'x'),
    };
    for (size_t i = 0; i < seeds.size(); ++i) {
        if (!writeSeedFile(dir, "reply" + std::to_string(i), seeds[i])) {
            return false;
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so that a read past the reply is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* payload = nullptr;
    size_t payloadSize = 0;
    if (trftools::line::packetData(bytes.data(), bytes.size(), &payload, &payloadSize) ==
        cosret::OK) {
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < payloadSize; ++i) {
            sum = sum + payload[i];
        }
    }
    uint8_t serial[trftools::line::kSerialSize];
    trftools::line::serialInReply(bytes.data(), bytes.size(), serial);
    trftools::line::judgeConfiguration(bytes.data(), bytes.size());
    const std::string path = trftools::line::serialPathOf(bytes.data(), bytes.size());
    return path.size() < trftools::line::kConfigFileSize ? 0 : 1;
}
