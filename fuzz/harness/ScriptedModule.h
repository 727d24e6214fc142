#ifndef FUZZ_HARNESS_SCRIPTEDMODULE_H
#define FUZZ_HARNESS_SCRIPTEDMODULE_H

#include <deque>
#include <mutex>

#include "emulator/devices/UserDevice.h"
#include "fuzz/harness/ReplyScript.h"

namespace fuzzing {

// How a framed reply is wrapped: the module's frame (packet header and CRC around
// status and data) or the loader's (prefix and length around data and status word).
enum class Framing { Module, Loader };

// A device of the I/O layer whose replies come from a script, given in the order of
// the commands, as a device answers them: writes are taken as sent, and a read while a
// command is owed its reply gets the next reply of the script (a timeout, an interrupt
// signal or a packet that says more follow leaves the reply owed). A read while none is
// owed finds nothing: it times out, and takes the script's next reply only when that is
// a timeout. A read past the script finds the link failed. The library reaches it as it
// reaches a USB module, through a device type of its own.
class ScriptedModule : public emu::UserDevice {
  public:
    explicit ScriptedModule(Framing framing);

    // Replaces what is left of the script.
    void serve(std::vector<Reply> replies);
    bool repliesLeft();

    // What the library writes is taken as sent and not read.
    DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out, size_t outLength,
                       unsigned char* in, size_t* inLength) override;

  private:
    Bytes readOf(const Reply& reply) const;

    // The script's next reply for a read in `direction` into `reply`, which is left as it
    // was when the read finds nothing; false past the script.
    bool takeReply(int32_t direction, Reply& reply);

    Framing m_framing;
    std::mutex m_mutex;  // the asynchronous families read from a worker thread
    std::deque<Reply> m_replies;
    unsigned m_owed = 0;  // commands written whose replies were not read
};

}  // namespace fuzzing

#endif
