// The service's reading of version texts ("V3.1.69_01|"): whether the module's text
// asks for the firmware update and for the newer to-loader form.
// Input: the module's text, then after the first line break the firmware's text (the
// built-in one when there is none).
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/harness/SeedMode.h"
#include "service/FingerServiceDevice.h"

namespace {

const char kBuiltInVersion[] = "V3.1.69_01|";

}  // namespace

bool fuzzing::writeSeeds(const std::string& dir) {
    const std::vector<std::string> texts = {
        "V3.1.67_01|",       "V3.1.69_01|", "V3.1.68_01|\nV3.1.70_02|", "TR560-EMU|1.0.16",
        "V255.255.255_255|", "V3.1.69_01",  "V1234567890123456.1_1|",   ""};
    for (size_t i = 0; i < texts.size(); ++i) {
        if (!writeSeedFile(dir, "text" + std::to_string(i),
                           Bytes(texts[i].begin(), texts[i].end()))) {
            return false;
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = data + size;
    const uint8_t* lineBreak = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    // Exact-size copies with their terminator, so that a read past a text is caught.
    const std::vector<char> module(data, lineBreak != nullptr ? lineBreak : end);
    std::vector<char> moduleText(module.begin(), module.end());
    moduleText.push_back('\0');
    std::vector<char> target =
        lineBreak != nullptr
            ? std::vector<char>(lineBreak + 1, end)
            : std::vector<char>(kBuiltInVersion, kBuiltInVersion + std::strlen(kBuiltInVersion));
    target.push_back('\0');
    unsigned char parts[4];
    FingerServiceDevice::parse_ver_string(moduleText.data(), &parts[0], &parts[1], &parts[2],
                                          &parts[3]);
    FingerServiceDevice::check_need_update(target.data(), moduleText.data());
    FingerServiceDevice::is_to_loader_new_version(moduleText.data());
    return 0;
}
