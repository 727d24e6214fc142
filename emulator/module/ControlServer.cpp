/*
 * Answers command lines over a Unix stream socket and provides the client call that sends one. The
 * constructor binds the socket and starts a thread that polls it together with a stop pipe. Each
 * accepted connection carries one line to ControlCommands::execute, and the answer goes back with
 * a newline. The destructor writes to the pipe and joins the thread before closing the descriptors
 * the thread uses. When a setup call fails, no thread starts and m_listenFd stays -1, which
 * listening() reports.
 */
#include "emulator/module/ControlServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace emu {

namespace {

constexpr size_t kMaxLine = 4096;

bool makeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The size must stay below that of sun_path, so that the zeroed buffer still ends the copied
    // path with a null byte.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

// Reads up to a newline; false when the peer closed first or the line is too long.
bool readLine(int fd, std::string& line) {
    line.clear();
    char c = 0;
    // The newline has to arrive within the limit, so the longest accepted line is 4095 characters
    // plus its newline.
    while (line.size() < kMaxLine) {
        ssize_t got = read(fd, &c, 1);
        if (got <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(c);
    }
    return false;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t sent = write(fd, text.data() + done, text.size() - done);
        if (sent <= 0) {
            return;
        }
        done += static_cast<size_t>(sent);
    }
}

}  // namespace

ControlServer::ControlServer(ControlCommands& commands, std::string socketPath)
    : m_commands(commands), m_path(std::move(socketPath)) {
    sockaddr_un address;
    if (!makeAddress(m_path, address) || pipe(m_stopPipe) != 0) {
        return;
    }
    // A socket file left by an earlier run would make bind fail with "address in use".
    unlink(m_path.c_str());
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The mode is narrowed to the owner before listen, because connections are refused until then.
    if (m_listenFd < 0 ||
        bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(m_path.c_str(), 0600) != 0 || listen(m_listenFd, 4) != 0) {
        if (m_listenFd >= 0) {
            close(m_listenFd);
        }
        m_listenFd = -1;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

ControlServer::~ControlServer() {
    if (m_thread.joinable()) {
        writeAll(m_stopPipe[1], "x");
        m_thread.join();
    }
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(m_path.c_str());
    }
    for (int fd : m_stopPipe) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void ControlServer::run() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        // The stop pipe is looked at first, so a pending client cannot delay the shutdown.
        if (fds[1].revents != 0) {
            return;
        }
        int client = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            serve(client);
            close(client);
        }
    }
}

// One request per connection; a client that sends nothing is given up on.
void ControlServer::serve(int client) {
    // Clients are served one after another on the server's thread, so a silent one would hold up
    // the rest. After two seconds without data the read fails and readLine returns false.
    timeval patience{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));
    std::string line;
    if (readLine(client, line)) {
        writeAll(client, m_commands.execute(line) + "\n");
    }
}

std::string sendControlCommand(const std::string& socketPath, const std::string& line) {
    sockaddr_un address;
    if (!makeAddress(socketPath, address)) {
        return "error bad socket path";
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return "error no socket";
    }
    // This answer stands when the connection fails or no complete line comes back.
    std::string answer = "error no answer";
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        writeAll(fd, line + "\n");
        std::string reply;
        if (readLine(fd, reply)) {
            answer = reply;
        }
    }
    close(fd);
    return answer;
}

}  // namespace emu
