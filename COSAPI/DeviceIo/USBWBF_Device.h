#ifndef COSAPI_DEVICEIO_USBWBF_DEVICE_H
#define COSAPI_DEVICEIO_USBWBF_DEVICE_H

#include <libusb.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "COSAPI/DeviceIo/DeviceIoRet.h"

constexpr size_t kUsbRecvBufferSize = 102400;
constexpr uint8_t kNoDetachedInterface = 0xFF;
constexpr uint8_t kInterruptEndpoint = 0x83;

// The object behind a USB transport handle: one connection to one interface of one device.
// m_handle is written only while both path mutexes are held (output before input), so a
// transfer holding either one sees a stable handle; it is atomic so that a command can see
// without locking that no reopen is needed, and a write need not wait for a waiting read.
class USB_WBF_LIBUSB_DEVICE {
  public:
    ~USB_WBF_LIBUSB_DEVICE();

    // Takes a reference on the two mutexes of m_path, creating them for the first user.
    DEVIO_RET init_mutex();
    // Body of the idle-monitor thread: closes the handle once the device has been idle
    // for m_idleTimeout.
    void autosuspend_monitor();

    // Starts the idle monitor unless one runs; callers hold both path mutexes.
    DEVIO_RET startMonitor(uint64_t idleTimeout);
    // Stops the idle monitor and waits for it to end; callers hold no path mutex.
    void stopMonitor();

    // Claims m_interface, remembering a kernel driver detached for it.
    DEVIO_RET claim();
    // Releases the interface, gives a detached kernel driver back and closes the handle;
    // callers hold both path mutexes.
    void closeHandle();
    // Opens a closed handle again with a device reset and a claim; callers hold both path
    // mutexes. Failures leave the handle closed.
    void reopen();
    // Marks the start of a command (or a reopen) for the idle time.
    void touch();

    static uint64_t monotonicMs();

    libusb_context* m_context = nullptr;
    libusb_device** m_deviceList = nullptr;
    libusb_device* m_device = nullptr;
    std::atomic<libusb_device_handle*> m_handle{nullptr};
    std::recursive_mutex* m_outMutex = nullptr;
    std::recursive_mutex* m_inMutex = nullptr;
    char m_path[1024] = {};
    uint16_t m_vendorId = 0;
    uint16_t m_productId = 0;
    uint8_t m_interface = 0;
    uint8_t m_detachedInterface = kNoDetachedInterface;
    uint8_t m_bulkIn = 0;
    uint8_t m_bulkOut = 0;
    uint8_t m_interruptIn = 0;
    std::unique_ptr<unsigned char[]> m_recvBuffer;
    size_t m_recvLength = 0;
    std::unique_ptr<std::thread> m_monitorThread;
    std::atomic<uint64_t> m_idleTimeout{0};
    std::atomic<uint64_t> m_lastActivity{0};  // monotonic milliseconds
    uint8_t m_stopMonitor = 0;                // guarded by m_monitorMutex

  private:
    // A path mutex and the number of connections that hold it.
    struct SharedMutex {
        std::recursive_mutex mutex;
        size_t users = 0;
    };

    std::recursive_mutex* takeMutex(const std::string& name);
    void dropMutex(const std::string& name, std::recursive_mutex*& mutex);

    std::mutex m_monitorMutex;
    std::condition_variable m_monitorWake;

    static std::map<std::string, std::unique_ptr<SharedMutex>> m_mutex_table;
    static std::recursive_mutex m_static_mutex;
};

#endif
