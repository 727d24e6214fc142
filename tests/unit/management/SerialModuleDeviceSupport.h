#ifndef TESTS_UNIT_MANAGEMENT_SERIALMODULEDEVICESUPPORT_H
#define TESTS_UNIT_MANAGEMENT_SERIALMODULEDEVICESUPPORT_H

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "emulator/serial/SerialModuleFirmware.h"
#include "tests/unit/transport/SerialTestSupport.h"

namespace serialmoduletest {

using serialtest::Bytes;

// The 38-byte answer to 0xA1: version 00 00 00 10, slots from 1 to 0x64, serial number
// "S0" .. of 32 bytes.
inline Bytes identityReply() {
    Bytes reply{0x00, 0x00, 0x00, 0x10, 0x64, 0x01};
    for (uint8_t i = 0; i < 32; ++i) {
        reply.push_back(static_cast<uint8_t>('A' + i % 26));
    }
    return reply;
}

// A module on a serial line that answers each command from a script: status 00 and no
// data when the script does not name the command. Every plain body it read is kept by
// the firmware.
class ScriptedSerialModuleTest : public serialtest::SerialTest<emu::SerialModuleFirmware> {
  protected:
    void SetUp() override {
        SerialTest::SetUp();
        firmware.setHandler([this](const Bytes& body) { return answerTo(body); });
        answer(0xA1, withStatus(identityReply()));
    }

    // `command` is answered with `reply` (status, then data); none: no answer at all.
    void answer(uint8_t command, std::optional<Bytes> reply) { m_script[command] = {reply}; }
    // `command` is answered with `replies` in turn; the last one stays.
    void answerInTurn(uint8_t command, std::vector<std::optional<Bytes>> replies) {
        m_script[command].assign(replies.begin(), replies.end());
    }
    static Bytes withStatus(const Bytes& data, uint8_t status = 0x00) {
        return prefixed(status, data);
    }
    // `first`, then `rest`.
    static Bytes prefixed(uint8_t first, const Bytes& rest) {
        Bytes bytes(rest.size() + 1, first);
        std::copy(rest.begin(), rest.end(), bytes.begin() + 1);
        return bytes;
    }

    // The command bytes of the bodies the module read, in order, from the `from`th on.
    Bytes commands(size_t from = 0) const {
        Bytes sent;
        const std::vector<Bytes>& bodies = firmware.bodies();
        for (size_t i = from; i < bodies.size(); ++i) {
            sent.push_back(bodies[i].empty() ? 0 : bodies[i][0]);
        }
        return sent;
    }
    size_t bodyCount() const { return firmware.bodies().size(); }
    const Bytes& lastBody() const { return firmware.bodies().back(); }

    BaseAPIEx_SerialFPModule transport;

  private:
    std::optional<Bytes> answerTo(const Bytes& body) {
        auto found = m_script.find(body.empty() ? 0 : body[0]);
        if (found == m_script.end()) {
            return Bytes{0x00};
        }
        std::deque<std::optional<Bytes>>& replies = found->second;
        const std::optional<Bytes> reply = replies.front();
        if (replies.size() > 1) {
            replies.pop_front();
        }
        return reply;
    }

    std::map<uint8_t, std::deque<std::optional<Bytes>>> m_script;
};

// Makes one device API over the transport under test.
using ApiMaker = std::function<std::unique_ptr<DevAPI>(BaseAPIEx_SerialFPModule*)>;

}  // namespace serialmoduletest

#endif
