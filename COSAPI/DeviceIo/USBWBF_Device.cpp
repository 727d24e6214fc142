#include "COSAPI/DeviceIo/USBWBF_Device.h"

#include <chrono>
#include <exception>
#include <new>

#include "COSAPI/DeviceIo/USBWBF_Inner.h"

using namespace devio;

namespace {

constexpr auto kMonitorPeriod = std::chrono::milliseconds(200);
const char kOutMutexPrefix[] = "USBWBF_Lock_out_";
const char kInMutexPrefix[] = "USBWBF_Lock_in_";

}  // namespace

std::map<std::string, std::unique_ptr<USB_WBF_LIBUSB_DEVICE::SharedMutex>>
    USB_WBF_LIBUSB_DEVICE::m_mutex_table;
std::recursive_mutex USB_WBF_LIBUSB_DEVICE::m_static_mutex;

USB_WBF_LIBUSB_DEVICE::~USB_WBF_LIBUSB_DEVICE() {
    stopMonitor();
    if (m_handle != nullptr) {
        closeHandle();
    }
    if (m_deviceList != nullptr) {
        libusb_free_device_list(m_deviceList, 1);
    }
    if (m_context != nullptr) {
        libusb_exit(m_context);
    }
    dropMutex(kOutMutexPrefix + std::string(m_path), m_outMutex);
    dropMutex(kInMutexPrefix + std::string(m_path), m_inMutex);
}

uint64_t USB_WBF_LIBUSB_DEVICE::monotonicMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void USB_WBF_LIBUSB_DEVICE::touch() {
    m_lastActivity = monotonicMs();
}

DEVIO_RET USB_WBF_LIBUSB_DEVICE::init_mutex() {
    std::lock_guard<std::recursive_mutex> lock(m_static_mutex);
    m_outMutex = takeMutex(kOutMutexPrefix + std::string(m_path));
    m_inMutex = takeMutex(kInMutexPrefix + std::string(m_path));
    return m_outMutex != nullptr && m_inMutex != nullptr ? OK : HOST_MEMORY;
}

// Each connection of a path holds one reference; the last one out frees the mutex, so a
// disconnect never frees a mutex under another open connection of the same path.
std::recursive_mutex* USB_WBF_LIBUSB_DEVICE::takeMutex(const std::string& name) {
    std::unique_ptr<SharedMutex>& entry = m_mutex_table[name];
    if (!entry) {
        entry.reset(new (std::nothrow) SharedMutex);
        if (!entry) {
            m_mutex_table.erase(name);
            return nullptr;
        }
    }
    ++entry->users;
    return &entry->mutex;
}

void USB_WBF_LIBUSB_DEVICE::dropMutex(const std::string& name, std::recursive_mutex*& mutex) {
    if (mutex == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_static_mutex);
    const auto it = m_mutex_table.find(name);
    if (it != m_mutex_table.end() && --it->second->users == 0) {
        m_mutex_table.erase(it);
    }
    mutex = nullptr;
}

DEVIO_RET USB_WBF_LIBUSB_DEVICE::claim() {
    uint8_t detached = kNoDetachedInterface;
    const DEVIO_RET ret = USBWBF_Inner_claim_interface(m_handle, m_interface, &detached);
    // A claim that detached nothing must not forget a driver detached before.
    if (detached != kNoDetachedInterface) {
        m_detachedInterface = detached;
    }
    return ret;
}

void USB_WBF_LIBUSB_DEVICE::closeHandle() {
    USBWBF_Inner_release_interface(m_handle, m_interface, &m_detachedInterface);
    libusb_close(m_handle);
    m_handle = nullptr;
}

void USB_WBF_LIBUSB_DEVICE::reopen() {
    libusb_device_handle* handle = nullptr;
    if (m_handle != nullptr || libusb_open(m_device, &handle) != LIBUSB_SUCCESS) {
        return;
    }
    m_handle = handle;
    libusb_reset_device(handle);
    claim();
}

DEVIO_RET USB_WBF_LIBUSB_DEVICE::startMonitor(uint64_t idleTimeout) {
    if (m_monitorThread) {
        return OK;
    }
    m_idleTimeout = idleTimeout;
    {
        std::lock_guard<std::mutex> lock(m_monitorMutex);
        m_stopMonitor = 0;
    }
    touch();
    try {
        m_monitorThread =
            std::make_unique<std::thread>(&USB_WBF_LIBUSB_DEVICE::autosuspend_monitor, this);
    } catch (const std::exception&) {
        return HOST_MEMORY;
    }
    return OK;
}

void USB_WBF_LIBUSB_DEVICE::stopMonitor() {
    if (!m_monitorThread) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_monitorMutex);
        m_stopMonitor = 1;
    }
    m_monitorWake.notify_all();
    m_monitorThread->join();
    m_monitorThread.reset();
}

void USB_WBF_LIBUSB_DEVICE::autosuspend_monitor() {
    std::unique_lock<std::mutex> wake(m_monitorMutex);
    while (!m_monitorWake.wait_for(wake, kMonitorPeriod, [this] { return m_stopMonitor != 0; })) {
        wake.unlock();
        {
            std::lock_guard<std::recursive_mutex> out(*m_outMutex);
            std::lock_guard<std::recursive_mutex> in(*m_inMutex);
            // Measured on a monotonic clock, so a change of the wall clock neither closes a
            // busy device nor keeps an idle one open.
            const uint64_t last = m_lastActivity;
            const uint64_t idle = monotonicMs() - last;
            if (m_handle != nullptr && idle >= m_idleTimeout) {
                closeHandle();
            }
        }
        wake.lock();
    }
}
