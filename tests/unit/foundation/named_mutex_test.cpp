/*
 * Checks mutexes that are found by name: equal names give the same handle, and each successful
 * init is balanced by a destroy. The mutex is recursive and belongs to the thread that locked it,
 * so exclusion and ownership can be tested only from a second thread. Those threads report through
 * variables that the test reads after a join, or through atomics while both run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"

using namespace commutil;

namespace {

TEST(NamedMutex, SameNameSameMutexAcrossThreads) {
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(CommUtil_Mutex_Init("shared-by-name", &first), COMMUTIL_OK);
    ASSERT_EQ(CommUtil_Mutex_Init("shared-by-name", &second), COMMUTIL_OK);
    EXPECT_EQ(first, second);

    ASSERT_EQ(CommUtil_Mutex_Lock(first), COMMUTIL_OK);
    std::atomic<bool> acquired{false};
    // The second lock must come from another thread, because the same thread would simply lock the
    // recursive mutex again.
    std::thread other([&] {
        CommUtil_Mutex_Lock(second);
        acquired = true;
        CommUtil_Mutex_Unlock(second);
    });
    // Gives the other thread time to reach the lock. If it is slow to start, the check below still
    // passes, so a loaded machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    ASSERT_EQ(CommUtil_Mutex_Unlock(first), COMMUTIL_OK);
    other.join();
    EXPECT_TRUE(acquired.load());

    // The first destroy leaves the mutex usable, the second removes it.
    ASSERT_EQ(CommUtil_Mutex_Destroy(first), COMMUTIL_OK);
    EXPECT_EQ(CommUtil_Mutex_Lock(second), COMMUTIL_OK);
    EXPECT_EQ(CommUtil_Mutex_Unlock(second), COMMUTIL_OK);
    ASSERT_EQ(CommUtil_Mutex_Destroy(second), COMMUTIL_OK);
}

TEST(NamedMutex, RecursionNeedsMatchingUnlocks) {
    void* handle = nullptr;
    ASSERT_EQ(CommUtil_Mutex_Init("recursive", &handle), COMMUTIL_OK);
    ASSERT_EQ(CommUtil_Mutex_Lock(handle), COMMUTIL_OK);
    ASSERT_EQ(CommUtil_Mutex_Lock(handle), COMMUTIL_OK);
    // Two locks and one unlock leave the mutex held once, so the other thread must still wait
    // until the second unlock.
    ASSERT_EQ(CommUtil_Mutex_Unlock(handle), COMMUTIL_OK);

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        CommUtil_Mutex_Lock(handle);
        acquired = true;
        CommUtil_Mutex_Unlock(handle);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    ASSERT_EQ(CommUtil_Mutex_Unlock(handle), COMMUTIL_OK);
    other.join();
    EXPECT_TRUE(acquired.load());
    ASSERT_EQ(CommUtil_Mutex_Destroy(handle), COMMUTIL_OK);
}

TEST(NamedMutex, NameLengthLimit) {
    void* handle = nullptr;
    // The longest accepted name is 4095 characters, or 4096 bytes with its terminator; one
    // character more is refused.
    std::string longest(4095, 'n');
    ASSERT_EQ(CommUtil_Mutex_Init(longest.c_str(), &handle), COMMUTIL_OK);
    EXPECT_EQ(CommUtil_Mutex_Destroy(handle), COMMUTIL_OK);
    std::string tooLong(4096, 'n');
    EXPECT_EQ(CommUtil_Mutex_Init(tooLong.c_str(), &handle), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_Mutex_Init(nullptr, &handle), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_Mutex_Init("x", nullptr), COMMUTIL_ARGUMENTBAD);
}

TEST(NamedMutex, NullHandles) {
    EXPECT_EQ(CommUtil_Mutex_Lock(nullptr), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_Mutex_Unlock(nullptr), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_Mutex_Destroy(nullptr), COMMUTIL_ARGUMENTBAD);
}

TEST(NamedMutex, UnlockByNonOwnerFails) {
    void* handle = nullptr;
    ASSERT_EQ(CommUtil_Mutex_Init("not-mine", &handle), COMMUTIL_OK);
    // Nobody holds the mutex yet, and unlocking it is reported as an error instead of being
    // ignored.
    EXPECT_EQ(CommUtil_Mutex_Unlock(handle), COMMUTIL_MUTEX_UNLOCK_FAIL);
    ASSERT_EQ(CommUtil_Mutex_Lock(handle), COMMUTIL_OK);
    CommUtilRetCode fromOther = COMMUTIL_OK;
    std::thread other([&] { fromOther = CommUtil_Mutex_Unlock(handle); });
    other.join();
    // The result is read after the join, so the plain variable needs no atomic. The refused unlock
    // leaves the lock with its owner, whose own unlock then succeeds.
    EXPECT_EQ(fromOther, COMMUTIL_MUTEX_UNLOCK_FAIL);
    ASSERT_EQ(CommUtil_Mutex_Unlock(handle), COMMUTIL_OK);
    ASSERT_EQ(CommUtil_Mutex_Destroy(handle), COMMUTIL_OK);
}

TEST(NamedMutex, DestroyOfAHeldMutexFailsAndKeepsIt) {
    void* handle = nullptr;
    ASSERT_EQ(CommUtil_Mutex_Init("held", &handle), COMMUTIL_OK);
    // The two flags fix the order: the destroy is tried after the holder has the lock, and the
    // holder keeps it until that attempt is over.
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        CommUtil_Mutex_Lock(handle);
        locked = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CommUtil_Mutex_Unlock(handle);
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CommUtil_Mutex_Destroy(handle), COMMUTIL_MUTEX_DESTROY_FAIL);
    // The handle stays valid after the failed destroy, which the holder depends on to unlock it.
    release = true;
    holder.join();

    // Still registered under its name, with the count at 0: the same block comes back.
    void* again = nullptr;
    ASSERT_EQ(CommUtil_Mutex_Init("held", &again), COMMUTIL_OK);
    EXPECT_EQ(again, handle);
    // The init above raised the count from 0 to 1, so this one destroy, with nobody holding the
    // lock, removes the mutex.
    EXPECT_EQ(CommUtil_Mutex_Destroy(again), COMMUTIL_OK);
}

// After the last destroy the name can be used again and gives a working mutex. The two handles are
// not compared, since a new block may well get the old address.
TEST(NamedMutex, NameIsFreshAfterLastDestroy) {
    void* handle = nullptr;
    ASSERT_EQ(CommUtil_Mutex_Init("fresh", &handle), COMMUTIL_OK);
    ASSERT_EQ(CommUtil_Mutex_Lock(handle), COMMUTIL_OK);
    ASSERT_EQ(CommUtil_Mutex_Unlock(handle), COMMUTIL_OK);
    ASSERT_EQ(CommUtil_Mutex_Destroy(handle), COMMUTIL_OK);
    void* again = nullptr;
    ASSERT_EQ(CommUtil_Mutex_Init("fresh", &again), COMMUTIL_OK);
    EXPECT_EQ(CommUtil_Mutex_Lock(again), COMMUTIL_OK);
    EXPECT_EQ(CommUtil_Mutex_Unlock(again), COMMUTIL_OK);
    EXPECT_EQ(CommUtil_Mutex_Destroy(again), COMMUTIL_OK);
}

}  // namespace
