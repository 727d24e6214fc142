/*
 * Declares the registry of named mutexes and its C interface. Callers obtain a handle by name,
 * lock and unlock through it, and give it back with destroy; the block behind it lives until the
 * last reference goes.
 */
#ifndef COSAPI_DEVICEIO_COMMUTILITY_COMMMUTEX_H
#define COSAPI_DEVICEIO_COMMUTILITY_COMMMUTEX_H

#include <pthread.h>

#include <cstdint>
#include <map>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtilRet.h"

// One recursive mutex per name; its address is the handle callers hold.
struct NamedMutexBlock {
    char m_name[4096];
    pthread_mutex_t m_mutex;
    pthread_mutexattr_t m_attr;
    // Successful creates not yet matched by a destroy; changed only under m_contextMutex.
    int64_t m_refCount;
};

// Process-wide registry of named mutexes, reference-counted per name.
class CommMutex {
  public:
    static CommMutex* getInstance();

    CommUtilRetCode create(const char* name, void** handle);
    CommUtilRetCode lock(void* handle);
    CommUtilRetCode unlock(void* handle);
    CommUtilRetCode destroy(void* handle);

    CommUtilRetCode sleep(uint32_t milliseconds);
    CommUtilRetCode sleepBusy(uint32_t microseconds);
    uint64_t getTickCount();

    ~CommMutex();

  private:
    // Its one static object exists for its destructor, which deletes the singleton.
    class _GarbageCollector {
      public:
        ~_GarbageCollector();
    };

    CommMutex() = default;
    static CommUtilRetCode newBlock(const char* name, NamedMutexBlock** created);

    // Holds pointers, so a handle stays valid while other names come and go.
    std::map<std::string, NamedMutexBlock*> m_mutexMap;

    static CommMutex* m_instance;
    static pthread_mutex_t m_contextMutex;
    static _GarbageCollector m_gc;
};

extern "C" {
CommUtilRetCode CommUtil_Mutex_Init(const char* name, void** handle);
CommUtilRetCode CommUtil_Mutex_Lock(void* handle);
CommUtilRetCode CommUtil_Mutex_Unlock(void* handle);
CommUtilRetCode CommUtil_Mutex_Destroy(void* handle);
}

#endif
