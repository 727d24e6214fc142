#ifndef SERVICE_POWERSTATEMONITOR_H
#define SERVICE_POWERSTATEMONITOR_H

#include <dbus/dbus.h>

#include <atomic>
#include <functional>

// Follows logind's sleep and shutdown announcements on a system-bus connection of
// its own and keeps one flag: set while the system goes to sleep or shuts down.
// It sleeps until the bus has something for it or it is stopped.
class PowerStateMonitor {
  public:
    // `changed` is called after every change of the flag.
    explicit PowerStateMonitor(std::atomic<bool>& sleeping,
                               std::function<void()> changed = nullptr);
    ~PowerStateMonitor();
    PowerStateMonitor(const PowerStateMonitor&) = delete;
    PowerStateMonitor& operator=(const PowerStateMonitor&) = delete;

    // Listens until stop() is called; 1 when the bus or the match rules are refused.
    int run();
    // Ends run() at once, whether it has started yet or not.
    void stop();

    // Looks at one message; anything but logind's two announcements is ignored.
    void handleMessage(DBusMessage* message);

    // Logs the kernel's current power state.
    static void check_power_state();

  private:
    static bool addMatch(DBusConnection* connection, const char* rule);
    void listen(DBusConnection* connection);
    // Waits until the bus connection or the stop event is readable.
    bool waitForTraffic(DBusConnection* connection);
    void setSleeping(bool sleeping);

    std::atomic<bool>& m_sleeping;
    std::function<void()> m_changed;
    std::atomic<bool> m_stop{false};
    int m_stopEvent;  // an eventfd that stop() makes readable
};

#endif
