// Reassembly of a reply that the USB transport receives cut into packets (cascade
// mode: "VNRK" C1 for more, C0 for the last, each with a 2-byte length), optionally
// after the interrupt endpoint's signal, and the reassembled frame's unframing.
// Settings: bit 0 waits for the signal before each read, bit 1 asks for the reply
// data.
// The replies are the packets as they stand (raw), or whole frames (framed: one
// last packet holding the frame).
#include <algorithm>

#include "COSAPI/protocol/CmdSet_SModule.h"
#include "emulator/module/ModuleFrame.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

void drive(Session& session) {
    BaseAPIEx_WBFKey* transport = Session::transportOf(session.open(USB_MOC_TR560));
    if (transport == nullptr) {
        return;
    }
    transport->set_cascade_communicate(true);
    transport->set_wait_interrupt_before_input((session.setting(0) & 1) != 0);
    CmdSet_SModule command;
    CmdSet_SModule reply;
    command.compose(0xA1, nullptr, 0);
    if ((session.setting(0) & 2) != 0) {
        reply.resetInData();
    }
    ProtocalParam_WBFKey param;
    transport->sendCommand(session.device(), session.context(), nullptr, nullptr, &param, &command,
                           &reply);
}

// A module reply cut into packets of at most `size` bytes after the frame's prefix.
std::vector<Reply> packets(const Bytes& body, size_t size) {
    const Bytes frame = emu::buildReplyFrame(body[0], Bytes(body.begin() + 1, body.end()), nullptr);
    std::vector<Reply> out;
    for (size_t at = 7; at < frame.size(); at += size) {
        const size_t chunk = std::min(size, frame.size() - at);
        const bool last = at + chunk == frame.size();
        Reply packet;
        packet.kind = ReplyKind::Raw;
        packet.payload = {'V',
                          'N',
                          'R',
                          'K',
                          static_cast<uint8_t>(last ? 0xC0 : 0xC1),
                          static_cast<uint8_t>(chunk >> 8),
                          static_cast<uint8_t>(chunk)};
        packet.payload.insert(packet.payload.end(), frame.begin() + at, frame.begin() + at + chunk);
        out.push_back(std::move(packet));
    }
    return out;
}

std::vector<SeedCase> seeds() {
    Bytes identity(39, 0x31);
    identity[0] = 0;
    std::vector<Reply> signalled;
    for (Reply& packet : packets(identity, 53)) {
        signalled.push_back(Reply{ReplyKind::Raw, {}});
        signalled.push_back(std::move(packet));
    }
    return {
        {"one_packet", {2}, packets(identity, 53), false, nullptr},
        {"small_packets", {2}, packets(identity, 8), false, nullptr},
        {"length_only", {0}, packets(identity, 53), false, nullptr},
        {"after_signal", {3}, signalled, false, nullptr},
        {"whole_frame", {2}, {moduleReply(0, Bytes(38, 0x31))}, false, nullptr},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Module, 1, drive, seeds};
