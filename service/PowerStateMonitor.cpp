/*
 * Mirrors logind's sleep and shutdown signals into an atomic flag that the caller supplies. run()
 * opens a private bus connection, subscribes with two match rules and stays in listen(), which
 * hands queued messages to handleMessage() and sleeps in poll() once the queue is empty. Changes
 * of the flag go through setSleeping(), so the callback runs on the thread that handles the
 * message. stop() may come from another thread: it sets m_stop and makes an eventfd readable, and
 * as nothing here reads that eventfd empty, a stop given before run() still counts.
 */
#include "service/PowerStateMonitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "service/TR_Util.h"

namespace {

constexpr char kLogindInterface[] = "org.freedesktop.login1.Manager";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kSleepRule[] =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";
constexpr char kShutdownRule[] =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForShutdown'";

// Only a broadcast from logind's object counts: the bus filters broadcasts by the
// match rules, while a signal sent straight to us could come from anyone.
bool isFromLogind(DBusMessage* message) {
    return dbus_message_get_destination(message) == nullptr &&
           dbus_message_has_path(message, kLogindPath);
}

}  // namespace

PowerStateMonitor::PowerStateMonitor(std::atomic<bool>& sleeping, std::function<void()> changed)
    : m_sleeping(sleeping),
      m_changed(std::move(changed)),
      m_stopEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PowerStateMonitor::~PowerStateMonitor() {
    if (m_stopEvent >= 0) {
        close(m_stopEvent);
    }
}

// The flag is stored before the callback runs, so a callback that reads it sees the new value.
// Storing the same value again calls it too, as when a shutdown follows a sleep announcement.
void PowerStateMonitor::setSleeping(bool sleeping) {
    m_sleeping = sleeping;
    if (m_changed) {
        m_changed();
    }
}

void PowerStateMonitor::check_power_state() {
    FILE* file = std::fopen("/sys/power/state", "r");
    if (file == nullptr) {
        TR_LOG("Failed to open /sys/power/state");
        return;
    }
    char line[128] = {0};
    if (std::fgets(line, sizeof(line), file) == nullptr) {
        // After a read error the buffer's contents are indeterminate, so it is emptied again
        // before it is logged.
        line[0] = '\0';
    }
    std::fclose(file);
    TR_LOG("power state: %s", line);
}

void PowerStateMonitor::handleMessage(DBusMessage* message) {
    if (message == nullptr || !isFromLogind(message)) {
        return;
    }
    // Logind sends this signal twice per cycle: with true before the system sleeps and with false
    // after it resumes, so one cycle sets the flag and then clears it.
    if (dbus_message_is_signal(message, kLogindInterface, "PrepareForSleep")) {
        dbus_bool_t goingDown = FALSE;
        if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &goingDown,
                                   DBUS_TYPE_INVALID)) {
            // A signal without a leading boolean leaves the flag as it was.
            return;
        }
        if (goingDown) {
            TR_LOG("System is going to sleep...\n");
            check_power_state();
            setSleeping(true);
        } else {
            TR_LOG("System is waking up...\n");
            setSleeping(false);
        }
    } else if (dbus_message_is_signal(message, kLogindInterface, "PrepareForShutdown")) {
        TR_LOG("System is going to shudown...\n");
        setSleeping(true);
    }
}

bool PowerStateMonitor::addMatch(DBusConnection* connection, const char* rule) {
    DBusError error;
    dbus_error_init(&error);
    // Given an error to fill, this call blocks until the bus has answered, so a refused rule shows
    // up in the check below.
    dbus_bus_add_match(connection, rule, &error);
    dbus_connection_flush(connection);
    if (dbus_error_is_set(&error)) {
        TR_LOG("Match Error (%s)\n", error.message);
        dbus_error_free(&error);
        return false;
    }
    return true;
}

bool PowerStateMonitor::waitForTraffic(DBusConnection* connection) {
    int busFd = -1;
    // Without the eventfd an endless poll could not be interrupted by stop(), so that counts as a
    // failure to wait.
    if (!dbus_connection_get_unix_fd(connection, &busFd) || m_stopEvent < 0) {
        return false;
    }
    pollfd watched[2] = {{busFd, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    int ready;
    do {
        ready = poll(watched, 2, -1);
    } while (ready < 0 && errno == EINTR);
    // A hang-up or error on the bus socket also counts as ready; the next read in listen() then
    // finds the connection closed.
    return ready > 0;
}

void PowerStateMonitor::listen(DBusConnection* connection) {
    TR_LOG("Listening for sleep signals...\n");
    while (!m_stop) {
        // A closed bus ends the loop instead of spinning on a dead connection.
        if (!dbus_connection_read_write(connection, 0)) {
            TR_LOG("Failed to connect to the D-Bus daemon.\n");
            return;
        }
        DBusMessage* message = dbus_connection_pop_message(connection);
        if (message != nullptr) {
            handleMessage(message);
            dbus_message_unref(message);
            continue;  // more may be queued already
        }
        // The read above does not block, so this is where the thread sleeps. A stop() that lands
        // between the check of m_stop and the poll is not lost, because the eventfd is already
        // readable by then.
        if (!m_stop && !waitForTraffic(connection)) {
            TR_LOG("Failed to wait for the D-Bus daemon.\n");
            return;
        }
    }
}

int PowerStateMonitor::run() {
    DBusError error;
    dbus_error_init(&error);
    // A private connection, so that a bus that goes away ends this thread rather
    // than the process, and so that stop() can close it.
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (dbus_error_is_set(&error)) {
        TR_LOG("Connection Error (%s)\n", error.message);
        dbus_error_free(&error);
        return 1;
    }
    if (connection == nullptr) {
        TR_LOG("Failed to connect to the D-Bus daemon.\n");
        return 1;
    }
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    int result = 1;
    if (addMatch(connection, kSleepRule) && addMatch(connection, kShutdownRule)) {
        listen(connection);
        result = 0;
    }
    // libdbus requires a private connection to be closed before its last reference is dropped.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return result;
}

void PowerStateMonitor::stop() {
    // Set before the wake-up, so that the loop finds it true once poll() returns.
    m_stop = true;
    const uint64_t one = 1;
    if (m_stopEvent >= 0 && write(m_stopEvent, &one, sizeof(one)) < 0) {
        TR_LOG("cannot wake the power-state monitor");
    }
}
