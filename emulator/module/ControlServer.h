#ifndef EMULATOR_MODULE_CONTROLSERVER_H
#define EMULATOR_MODULE_CONTROLSERVER_H

#include <atomic>
#include <string>
#include <thread>

#include "emulator/module/ControlCommands.h"

namespace emu {

// Serves the control commands on a Unix stream socket, one line per request.
class ControlServer {
  public:
    ControlServer(ControlCommands& commands, std::string socketPath);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool listening() const { return m_listenFd >= 0; }

  private:
    void run();
    void serve(int client);

    ControlCommands& m_commands;
    std::string m_path;
    int m_listenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    std::thread m_thread;
};

// Sends one command line to a control socket and returns the answer line.
std::string sendControlCommand(const std::string& socketPath, const std::string& line);

}  // namespace emu

#endif
