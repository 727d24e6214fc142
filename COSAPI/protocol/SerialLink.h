#ifndef COSAPI_PROTOCOL_SERIALLINK_H
#define COSAPI_PROTOCOL_SERIALLINK_H

#include <cstdint>
#include <functional>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/DeviceIo/DeviceIoControl.h"
#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/SteppedLink.h"
#include "COSAPI/protocol/WorkBuffer.h"

// The I/O steps that the serial transports share. A serial device is a byte stream:
// a write sends a whole frame, a read asks for a number of bytes and gets at most
// that many.
namespace serial {

// The pause a serial module needs after a command is written and after its reply.
constexpr uint32_t kModulePauseMs = 5;

// Frames `command` after the `leadLen` bytes at `lead` and writes it in one write.
COSAPI_RET writeFrame(CmdProtocal* protocal, void* device, const _cosDeviceContext* ctx,
                      const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                      const unsigned char* lead = nullptr, unsigned long leadLen = 0);
// Frames `command` into the caller's `frame` of kWorkBufferSize bytes and writes it in one
// write that offers no room for an answer.
COSAPI_RET writeFrameIn(unsigned char* frame, CmdProtocal* protocal, void* device,
                        const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                        ProtocalParam* param, const CmdSet* command);

// The reading side of one reply: the read control block and a work buffer that the
// reads fill at the offsets their caller gives.
class Reader {
  public:
    // A reader with a zeroed buffer of its own.
    Reader() = default;
    // A reader into the caller's `buffer` of kWorkBufferSize bytes (null: one of its
    // own). Bytes of earlier replies stay there until overwritten: its user hands on only
    // the bytes it read.
    explicit Reader(unsigned char* buffer) : m_data(buffer) {}

    // Checks the framing and the reply set and builds the control block.
    COSAPI_RET open(const CmdProtocal* protocal, const CmdSet* reply, void* device,
                    const _cosDeviceContext* ctx);
    // Builds the control block for reads from `device`.
    COSAPI_RET open(void* device, const _cosDeviceContext* ctx);
    // Each read from now on waits at most `waitMs`.
    void waitAtMost(uint64_t waitMs);
    // Reads up to `want` bytes to `offset`, never past the buffer; `got` is how many came.
    COSAPI_RET read(unsigned long offset, unsigned long want, unsigned long* got);
    // Reads a fixed part of `fixed` bytes to `offset` whose last two bytes announce (high
    // first) how many bytes follow besides `extra` more, then those when the fixed part
    // came whole; `end` is the offset after the last byte that came.
    COSAPI_RET readAnnounced(unsigned long offset, unsigned long fixed, unsigned long extra,
                             unsigned long* end);
    const unsigned char* data() const { return m_data; }
    // How many bytes the reads took off the line.
    unsigned long consumed() const { return m_consumed; }

  private:
    void* m_device = nullptr;
    _deviceContext m_control{};
    protocol::WorkBuffer m_own;
    unsigned char* m_data = nullptr;
    unsigned long m_consumed = 0;
};

// Takes one frame off the line with `reader`, as a transport delimits its replies on the
// stream; `end` receives the offset after its last byte.
using FrameReader = std::function<COSAPI_RET(Reader& reader, unsigned long* end)>;

// One reply read into `reply` (`buffer`: kWorkBufferSize bytes for the reader, null for
// one of its own) and unframed with `protocal`; `link` notes how it went for `role`.
COSAPI_RET receiveFrame(CmdProtocal* protocal, void* device, const _cosDeviceContext* ctx,
                        const CmdCryptParam* crypt, ProtocalParam* param, CmdSet* reply,
                        unsigned char* buffer, const FrameReader& readFrame,
                        protocol::SteppedLink& link, protocol::ReplyFor role);

// Reads one reply with `readFrame` and drops it, each read waiting at most `waitMs`: a
// transport's dropReply. DEV_TIMEOUT when nothing came; bytes that form no whole frame
// within the wait are dropped all the same.
COSAPI_RET dropFrame(void* device, const _cosDeviceContext* ctx, uint64_t waitMs,
                     const FrameReader& readFrame);

// Output and input of one exchange with `pauseMs` between them and after a good reply.
COSAPI_RET exchange(const std::function<COSAPI_RET()>& output,
                    const std::function<COSAPI_RET()>& input, uint32_t pauseMs);
// The same once `link` is in step; nothing is sent when it cannot be put in step.
COSAPI_RET exchangeInStep(protocol::SteppedLink& link, void* device, const _cosDeviceContext* ctx,
                          const std::function<COSAPI_RET()>& output,
                          const std::function<COSAPI_RET()>& input, uint32_t pauseMs);

}  // namespace serial

#endif
