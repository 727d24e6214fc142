/*
 * Helpers for loader tests: one moves an emulated module into its loader over the real USB path,
 * one collects progress callbacks, and one turns the emulator's text report into numbers.
 * Switching comes first, as updates are addressed to the loader.
 */
#ifndef TESTS_UNIT_MANAGEMENT_LOADERTESTSUPPORT_H
#define TESTS_UNIT_MANAGEMENT_LOADERTESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "COSAPI/management/WBFFamilyValues.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace loadertest {

// Sends the to-loader command and waits until the loader is the one device on the bus.
inline bool switchToLoader(emu::ModuleEmulator& module) {
    DeviceIoHandle* device = transporttest::connectOnlyDevice();
    if (device == nullptr) {
        return false;
    }
    BaseAPIEx_WBFKey transport;
    transporttest::Exchange toLoader(0xFD, wbf_family::kToLoaderGuard,
                                     sizeof(wbf_family::kToLoaderGuard));
    const _cosDeviceContext ctx = transporttest::timeoutContext(500);
    // The exchange's result isn't used; success is judged below by the state the module reaches.
    toLoader.run(transport, device, ctx);
    DeviceIo_DisConnect_Ex(device, nullptr);
    return usbtest::eventually([&] {
        // Declared inside the polled lambda because the enumeration overwrites `count`, so each
        // attempt needs the full capacity of 4 again.
        DeviceIoEnumElement elements[4];
        size_t count = 4;
        return module.inLoader() &&
               DeviceIo_EnumDevice_Ex(nullptr, elements, &count) == devio::OK && count == 1;
    });
}

// What the emulated loader reports of the updates it received.
// The percentages a loader reports, in order.
struct Progress {
    std::vector<unsigned long> values;
    // Static so that it fits a plain callback; `user` must point to a live Progress.
    static void record(void* user, unsigned long value) {
        static_cast<Progress*>(user)->values.push_back(value);
    }
};

struct LoaderRecord {
    unsigned updates = 0;
    unsigned blocks = 0;
    unsigned badSums = 0;
    std::vector<unsigned> sums;
};

inline LoaderRecord loaderRecord(emu::ModuleEmulator& module) {
    std::istringstream words(module.commands().execute("loader"));
    LoaderRecord record;
    std::string word;
    std::string sums;
    // Skips two words, then one label before each later value: "a b 1 c 3 d 0 e 1A,FF" gives 1
    // update, 3 blocks, 0 bad sums and the sums 26 and 255. With nothing after the last label, the
    // list stays empty.
    words >> word >> word >> record.updates >> word >> record.blocks >> word >> record.badSums >>
        word >> sums;
    std::istringstream list(sums);
    for (std::string hex; std::getline(list, hex, ',');) {
        record.sums.push_back(static_cast<unsigned>(std::stoul(hex, nullptr, 16)));
    }
    return record;
}

}  // namespace loadertest

#endif
