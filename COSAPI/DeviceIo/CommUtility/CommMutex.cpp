/*
 * Keeps a process-wide registry that maps names to recursive mutexes, so that callers using the
 * same name share one lock. The C functions at the end fetch the singleton and forward to it;
 * create hands out the block's address as the handle, and lock, unlock and destroy cast it back
 * without a lookup. One static mutex guards the singleton's creation, the map and the reference
 * counts. A handle must come from create and is dead once the last destroy has succeeded.
 */
#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"

#include <sys/select.h>

#include <cstring>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace commutil;

namespace {

// One byte is kept back for the NUL: with a 4096-byte array the longest name has 4095 characters.
constexpr size_t kMaxNameLength = sizeof(NamedMutexBlock::m_name) - 1;

// Holds a mutex for the length of a scope, so the early returns in create and destroy release it
// too.
class ContextLock {
  public:
    explicit ContextLock(pthread_mutex_t* mutex) : m_mutex(mutex) { pthread_mutex_lock(m_mutex); }
    ~ContextLock() { pthread_mutex_unlock(m_mutex); }
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;

  private:
    pthread_mutex_t* m_mutex;
};

}  // namespace

CommMutex* CommMutex::m_instance = nullptr;
// Initialised statically, so it is usable even when another static object's constructor asks for
// the instance.
pthread_mutex_t CommMutex::m_contextMutex = PTHREAD_MUTEX_INITIALIZER;
CommMutex::_GarbageCollector CommMutex::m_gc;

// Runs when static objects are destroyed and frees the registry with whatever blocks are left in
// it.
CommMutex::_GarbageCollector::~_GarbageCollector() {
    delete CommMutex::m_instance;
    CommMutex::m_instance = nullptr;
}

CommMutex* CommMutex::getInstance() {
    // Threads may race to the first call, so the creation is guarded too.
    ContextLock guard(&m_contextMutex);
    if (m_instance == nullptr) {
        m_instance = new CommMutex();
    }
    // The guard ends with this return. The forwarded create or destroy then takes the same
    // non-recursive mutex, which would deadlock if it were still held.
    return m_instance;
}

// Builds a block with a count of 1 for its first user. It does not check the name length or touch
// the map: create does both and holds the registry lock meanwhile.
CommUtilRetCode CommMutex::newBlock(const char* name, NamedMutexBlock** created) {
    // Not value-initialised: the name is a C string, and its 4 KiB room stays untouched.
    auto* block = new (std::nothrow) NamedMutexBlock;
    if (block == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    bool attrReady = pthread_mutexattr_init(&block->m_attr) == 0;
    // The && chain stops at the first failure, so the mutex is initialised only with finished
    // attributes. Being recursive, it lets its owner lock again, and needs one unlock for each
    // lock.
    bool ok = attrReady &&
              pthread_mutexattr_setpshared(&block->m_attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_settype(&block->m_attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(&block->m_mutex, &block->m_attr) == 0;
    if (!ok) {
        // Attributes whose own initialisation failed must not be destroyed.
        if (attrReady) {
            pthread_mutexattr_destroy(&block->m_attr);
        }
        delete block;
        return COMMUTIL_MUTEX_CREATE_FAIL;
    }
    std::strcpy(block->m_name, name);
    block->m_refCount = 1;
    *created = block;
    return COMMUTIL_OK;
}

CommUtilRetCode CommMutex::create(const char* name, void** handle) {
    if (name == nullptr || handle == nullptr || std::strlen(name) > kMaxNameLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    ContextLock guard(&m_contextMutex);
    auto found = m_mutexMap.find(name);
    if (found != m_mutexMap.end()) {
        // A known name gets the same handle and one more reference, so each successful create
        // needs its own destroy.
        ++found->second->m_refCount;
        *handle = found->second;
        return COMMUTIL_OK;
    }
    NamedMutexBlock* block = nullptr;
    CommUtilRetCode ret = newBlock(name, &block);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    m_mutexMap[name] = block;
    *handle = block;
    return COMMUTIL_OK;
}

CommUtilRetCode CommMutex::lock(void* handle) {
    if (handle == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    auto* block = static_cast<NamedMutexBlock*>(handle);
    // The registry mutex is not held while waiting here; otherwise one blocked caller would stop
    // create and destroy for all names.
    return pthread_mutex_lock(&block->m_mutex) == 0 ? COMMUTIL_OK : COMMUTIL_MUTEX_LOCK_FAIL;
}

CommUtilRetCode CommMutex::unlock(void* handle) {
    if (handle == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    auto* block = static_cast<NamedMutexBlock*>(handle);
    // Fails when the calling thread does not own the mutex, since a recursive mutex checks its
    // owner.
    return pthread_mutex_unlock(&block->m_mutex) == 0 ? COMMUTIL_OK : COMMUTIL_MUTEX_UNLOCK_FAIL;
}

CommUtilRetCode CommMutex::destroy(void* handle) {
    if (handle == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    auto* block = static_cast<NamedMutexBlock*>(handle);
    ContextLock guard(&m_contextMutex);
    if (block->m_refCount != 0) {
        // The old count is compared: 2 becomes 1 and returns, while 1 becomes 0 and goes on to the
        // teardown. A count already at 0 skips the decrement, so it cannot go negative.
        if (block->m_refCount-- > 1) {
            return COMMUTIL_OK;
        }
    }
    // A mutex that is still held cannot go: the block stays registered with a count of 0.
    if (pthread_mutexattr_destroy(&block->m_attr) != 0 ||
        pthread_mutex_destroy(&block->m_mutex) != 0) {
        return COMMUTIL_MUTEX_DESTROY_FAIL;
    }
    // The erase reads the name out of the block, so it has to come before the delete.
    m_mutexMap.erase(block->m_name);
    delete block;
    return COMMUTIL_OK;
}

CommUtilRetCode CommMutex::sleep(uint32_t milliseconds) {
    return CommUtil_Sleep(milliseconds);
}

CommUtilRetCode CommMutex::sleepBusy(uint32_t microseconds) {
    struct timeval wait {
        // Seconds and remainder are split because tv_usec must stay below one million: 2500000
        // becomes 2 s and 500000 us.
        static_cast<time_t>(microseconds / 1000000),
            static_cast<suseconds_t>(microseconds % 1000000)
    };
    // With no descriptors to watch, select only waits for the timeout.
    select(0, nullptr, nullptr, nullptr, &wait);
    return COMMUTIL_OK;
}

uint64_t CommMutex::getTickCount() {
    return CommUtil_GetTickCount();
}

CommMutex::~CommMutex() {
    ContextLock guard(&m_contextMutex);
    for (auto& entry : m_mutexMap) {
        pthread_mutex_destroy(&entry.second->m_mutex);
        pthread_mutexattr_destroy(&entry.second->m_attr);
        delete entry.second;
    }
    m_mutexMap.clear();
}

extern "C" CommUtilRetCode CommUtil_Mutex_Init(const char* name, void** handle) {
    return CommMutex::getInstance()->create(name, handle);
}

extern "C" CommUtilRetCode CommUtil_Mutex_Lock(void* handle) {
    return CommMutex::getInstance()->lock(handle);
}

extern "C" CommUtilRetCode CommUtil_Mutex_Unlock(void* handle) {
    return CommMutex::getInstance()->unlock(handle);
}

extern "C" CommUtilRetCode CommUtil_Mutex_Destroy(void* handle) {
    return CommMutex::getInstance()->destroy(handle);
}
