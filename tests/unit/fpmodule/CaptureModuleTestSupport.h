#ifndef TESTS_UNIT_FPMODULE_CAPTUREMODULETESTSUPPORT_H
#define TESTS_UNIT_FPMODULE_CAPTUREMODULETESTSUPPORT_H

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "tests/unit/transport/TransportTestSupport.h"

namespace fptest {

// A module on the emulated bus whose answers to chosen commands a test scripts, and
// a log of every scripted command with its data, in the order received.
class ScriptedModuleTest : public transporttest::ModuleTest {
  protected:
    using Bytes = std::vector<uint8_t>;
    using Sent = std::pair<uint8_t, Bytes>;

    // The module answers `command` with `status` and `data`, whatever it receives.
    void answer(uint8_t command, uint8_t status, Bytes data = {}) {
        module->core().setHandler(command, [this, command, status, data](const Bytes& in) {
            record(command, in);
            return emu::CommandResult::answer(status, data);
        });
    }
    // The module answers `command` with the next of `replies` each time, the last one
    // again once they are used up.
    void answerInTurn(uint8_t command, std::vector<std::pair<uint8_t, Bytes>> replies) {
        auto next = std::make_shared<size_t>(0);
        module->core().setHandler(command, [this, command, replies, next](const Bytes& in) {
            record(command, in);
            const auto& reply = replies[std::min(*next, replies.size() - 1)];
            ++*next;
            return emu::CommandResult::answer(reply.first, reply.second);
        });
    }
    std::vector<Sent> sent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::vector<uint8_t> sentCommands() {
        std::vector<uint8_t> commands;
        for (const Sent& s : sent()) {
            commands.push_back(s.first);
        }
        return commands;
    }

    BaseAPIEx_WBFKey transport;

  private:
    void record(uint8_t command, const Bytes& data) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.emplace_back(command, data);
    }

    std::mutex m_mutex;
    std::vector<Sent> m_sent;
};

}  // namespace fptest

#endif
