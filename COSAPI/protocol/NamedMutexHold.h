#ifndef COSAPI_PROTOCOL_NAMEDMUTEXHOLD_H
#define COSAPI_PROTOCOL_NAMEDMUTEXHOLD_H

#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"

namespace protocol {

// Holds a named mutex (none: nothing) for as long as it lives, an exchange or an operation;
// a lock that fails is not undone.
class NamedMutexHold {
  public:
    explicit NamedMutexHold(void* mutex)
        : m_mutex(mutex),
          m_locked(mutex != nullptr && CommUtil_Mutex_Lock(mutex) == commutil::COMMUTIL_OK) {}
    ~NamedMutexHold() {
        if (m_locked) {
            CommUtil_Mutex_Unlock(m_mutex);
        }
    }
    NamedMutexHold(const NamedMutexHold&) = delete;
    NamedMutexHold& operator=(const NamedMutexHold&) = delete;

  private:
    void* m_mutex;
    bool m_locked;
};

}  // namespace protocol

#endif
