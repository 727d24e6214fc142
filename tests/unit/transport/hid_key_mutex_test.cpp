/*
 * Tests the named mutex through which HID transports of one device take turns. The plain tests
 * derive mutex names from device paths and read them back from the block behind m_commMutex, while
 * the HidTest ones run exchanges over the emulated link and probe the lock from other threads.
 * Each test starts with initMutex, because the later steps rely on the block it sets up.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "tests/unit/transport/HidTestSupport.h"

namespace {

using devicetest::Bytes;
using devicetest::pattern;
using hidtest::HidTest;

// Call this only after initMutex has succeeded, as the pointer is cast and followed without a
// check.
const char* mutexName(const BaseAPIEx_HIDKey& transport) {
    return static_cast<const NamedMutexBlock*>(transport.m_commMutex)->m_name;
}

COSAPI_RET initMutex(BaseAPIEx_HIDKey& transport, const std::string& path) {
    return transport.initCommunicateMutex(reinterpret_cast<const unsigned char*>(path.data()),
                                          path.size());
}

struct MutexNameCase {
    std::string path;
    std::string name;
};

TEST(HidKeyMutex, NameComesFromThePathAfterItsSecondAmpersand) {
    const std::string longPath = std::string(600, 'p');
    // The second ampersand itself stays in the name, and a path with fewer than two is used whole.
    // At most 512 path bytes follow the prefix. A NUL ends the path, so the ampersand behind it in
    // the last case does not count.
    const MutexNameCase cases[] = {
        {"x&y&z", "COSAPI_Lock_&z"},
        {"x&y", "COSAPI_Lock_x&y"},
        {"hid-path", "COSAPI_Lock_hid-path"},
        {"usb&vid_2f0a&pid_0201&mi_00", "COSAPI_Lock_&pid_0201&mi_00"},
        {longPath, "COSAPI_Lock_" + std::string(512, 'p')},
        {std::string("a&b\0&c", 6), "COSAPI_Lock_a&b"},
    };
    for (const MutexNameCase& c : cases) {
        SCOPED_TRACE(c.name);
        BaseAPIEx_HIDKey transport;
        ASSERT_EQ(initMutex(transport, c.path), cosret::OK);
        EXPECT_EQ(std::string(mutexName(transport)), c.name);
    }
}

TEST(HidKeyMutex, AnotherCallReplacesTheMutex) {
    BaseAPIEx_HIDKey transport;
    ASSERT_EQ(initMutex(transport, "a&b&first"), cosret::OK);
    ASSERT_EQ(initMutex(transport, "a&b&second"), cosret::OK);
    EXPECT_EQ(std::string(mutexName(transport)), "COSAPI_Lock_&second");
    EXPECT_EQ(transport.initCommunicateMutex(nullptr, 4), cosret::ARGUMENTBAD);
}

TEST_F(HidTest, TheMutexIsHeldForTheWholeExchange) {
    BaseAPIEx_HIDKey transport;
    ASSERT_EQ(initMutex(transport, "dev&1&held"), cosret::OK);
    auto* block = static_cast<NamedMutexBlock*>(transport.m_commMutex);
    // Another thread tries the lock while the device handles the frame.
    auto tryFromElsewhere = [block] {
        // Holds 0 if the lock was free, in which case it is released at once so that the probe
        // leaves no trace.
        int result = 0;
        std::thread other([&] {
            result = pthread_mutex_trylock(&block->m_mutex);
            if (result == 0) {
                pthread_mutex_unlock(&block->m_mutex);
            }
        });
        other.join();
        return result;
    };
    // Neither 0 nor EBUSY, so the check below also fails if the handler never runs.
    int duringExchange = -1;
    handler = [&](const Bytes& frame) {
        duringExchange = tryFromElsewhere();
        return frame;
    };
    ProtocalParam_HIDKey param;
    ASSERT_EQ(stream(transport, param, pattern(100)), cosret::OK);
    EXPECT_EQ(duringExchange, EBUSY);
    EXPECT_EQ(tryFromElsewhere(), 0);
}

TEST_F(HidTest, TransportsOfOneDeviceTakeTurnsAcrossThreads) {
    // Without the shared mutex the reports of two frames would interleave on the link.
    BaseAPIEx_HIDKey first;
    BaseAPIEx_HIDKey second;
    ASSERT_EQ(initMutex(first, "hid&dev&shared"), cosret::OK);
    // Both paths reduce to COSAPI_Lock_&shared, although their beginnings differ.
    ASSERT_EQ(initMutex(second, "other&x&shared"), cosret::OK);
    auto run = [this](BaseAPIEx_HIDKey& transport, unsigned char seed, int* mismatches) {
        for (int i = 0; i < 40; ++i) {
            ProtocalParam_HIDKey param;
            // A frame of 300 bytes needs six reports (57 + 4 * 59 + 7), which leaves room for
            // interleaving. The seeds run from 1 to 40 and from 101 to 140, so the two threads
            // never share one.
            const Bytes frame = pattern(300, static_cast<unsigned char>(seed + i));
            Bytes answer;
            if (stream(transport, param, frame, &answer) != cosret::OK || answer != frame) {
                ++*mismatches;
            }
        }
    };
    int firstMismatches = 0;
    int secondMismatches = 0;
    std::thread a(run, std::ref(first), 1, &firstMismatches);
    std::thread b(run, std::ref(second), 101, &secondMismatches);
    a.join();
    b.join();
    EXPECT_EQ(firstMismatches, 0);
    EXPECT_EQ(secondMismatches, 0);
    EXPECT_EQ(firmware.badReports(), 0u);
}

}  // namespace
