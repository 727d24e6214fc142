#ifndef SERVICE_POWERSTATEMONITOR_H
#define SERVICE_POWERSTATEMONITOR_H

#include <dbus/dbus.h>

#include <atomic>

// Follows logind's sleep and shutdown announcements on a system-bus connection of
// its own and keeps one flag: set while the system goes to sleep or shuts down.
class PowerStateMonitor {
  public:
    explicit PowerStateMonitor(std::atomic<bool>& sleeping);

    // Listens until stop() is called; 1 when the bus or the match rules are refused.
    int run();
    void stop();

    // Looks at one message; anything but logind's two announcements is ignored.
    void handleMessage(DBusMessage* message);

    // Logs the kernel's current power state.
    static void check_power_state();

  private:
    static bool addMatch(DBusConnection* connection, const char* rule);
    void listen(DBusConnection* connection);

    std::atomic<bool>& m_sleeping;
    std::atomic<bool> m_stop{false};
};

#endif
