/*
 * Carries framed commands and replies over a serial byte stream. A write frames the command behind
 * optional lead bytes and sends both in one transfer. A read opens a Reader, lets the transport's
 * FrameReader find where the reply ends, unwraps it and reports the outcome to the SteppedLink.
 * The exchange functions join the two halves, and exchangeInStep first has the link catch up, so
 * that an old reply is not taken for the new command's.
 */
#include "COSAPI/protocol/SerialLink.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/protocol/BaseAPIEx.h"

namespace serial {

using protocol::kWorkBufferSize;
using protocol::newWorkBuffer;
using protocol::WorkBuffer;

namespace {

// Serves both directions: a read passes no output. `inLength` holds the room on entry and the
// number of bytes received on return.
COSAPI_RET transfer(void* device, const _deviceContext& control, const unsigned char* out,
                    size_t outLength, unsigned char* in, size_t* inLength) {
    return COSCommon_DeviceIoRetConvert(DeviceIo_SendCmd_Ex(
        static_cast<DeviceIoHandle*>(device), &control, out, outLength, in, inLength));
}

// Frames `command` into `frame` behind the `leadLen` bytes already there and writes it,
// offering `room` (when given) for whatever the line layer hands back on a write.
COSAPI_RET wrapAndWrite(CmdProtocal* protocal, void* device, const _cosDeviceContext* ctx,
                        const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                        unsigned char* frame, unsigned long leadLen, unsigned char* room) {
    _deviceContext control;
    COSAPI_RET ret = BaseAPIEx::init_devctx(ctx, &control);
    if (ret != cosret::OK) {
        return ret;
    }
    control.direction = devdir::WRITE;
    // On entry this is the space after the lead bytes, on return the size of the frame. `leadLen`
    // must not exceed the buffer, or the subtraction would wrap.
    unsigned long length = kWorkBufferSize - leadLen;
    ret = protocal->wrapCmd(crypt, param, command, frame + leadLen, &length);
    if (ret != cosret::OK) {
        return ret;
    }
    size_t roomLength = kWorkBufferSize;
    return transfer(device, control, frame, leadLen + length, room,
                    room != nullptr ? &roomLength : nullptr);
}

}  // namespace

COSAPI_RET writeFrame(CmdProtocal* protocal, void* device, const _cosDeviceContext* ctx,
                      const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                      const unsigned char* lead, unsigned long leadLen) {
    if (protocal == nullptr || command == nullptr || leadLen > kWorkBufferSize) {
        return cosret::ARGUMENTBAD;
    }
    const WorkBuffer frame = newWorkBuffer();
    // memcpy must not be given a null pointer even for zero bytes, and `lead` is null by default.
    if (leadLen != 0) {
        std::memcpy(frame.get(), lead, leadLen);
    }
    // Whatever lands here is discarded on return; replies are read separately through a Reader.
    const WorkBuffer room = newWorkBuffer();
    return wrapAndWrite(protocal, device, ctx, crypt, param, command, frame.get(), leadLen,
                        room.get());
}

// The frame starts at the buffer's first byte and overwrites what the caller had there.
COSAPI_RET writeFrameIn(unsigned char* frame, CmdProtocal* protocal, void* device,
                        const _cosDeviceContext* ctx, const CmdCryptParam* crypt,
                        ProtocalParam* param, const CmdSet* command) {
    if (frame == nullptr || protocal == nullptr || command == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return wrapAndWrite(protocal, device, ctx, crypt, param, command, frame, 0, nullptr);
}

COSAPI_RET Reader::open(const CmdProtocal* protocal, const CmdSet* reply, void* device,
                        const _cosDeviceContext* ctx) {
    if (protocal == nullptr || reply == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return open(device, ctx);
}

COSAPI_RET Reader::open(void* device, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = BaseAPIEx::init_devctx(ctx, &m_control);
    if (ret != cosret::OK) {
        return ret;
    }
    m_control.direction = devdir::BULK_READ;
    m_device = device;
    // A buffer given by the caller, or one kept from an earlier open, is used again.
    if (m_data == nullptr) {
        // Zeroed: a reply that skips part of the buffer never exposes stale bytes.
        m_own = newWorkBuffer();
        m_data = m_own.get();
    }
    return cosret::OK;
}

// Call this after open, which fills the same control block from the context.
void Reader::waitAtMost(uint64_t waitMs) {
    m_control.timeoutEnabled = 1;
    m_control.timeout = waitMs;
}

COSAPI_RET Reader::read(unsigned long offset, unsigned long want, unsigned long* got) {
    *got = 0;
    // The buffer is null when a default Reader was not opened. An offset equal to the buffer size
    // is accepted and leaves room for zero bytes.
    if (m_data == nullptr || offset > kWorkBufferSize) {
        return cosret::ARGUMENTBAD;
    }
    want = std::min(want, kWorkBufferSize - offset);
    size_t length = want;
    COSAPI_RET ret = transfer(m_device, m_control, nullptr, 0, m_data + offset, &length);
    if (ret != cosret::OK) {
        return ret;
    }
    *got = std::min<unsigned long>(length, want);
    // Grows only after a successful transfer; receiveFrame and dropFrame use it to tell a silent
    // line from a broken reply.
    m_consumed += *got;
    return cosret::OK;
}

COSAPI_RET Reader::readAnnounced(unsigned long offset, unsigned long fixed, unsigned long extra,
                                 unsigned long* end) {
    *end = offset;
    unsigned long got = 0;
    COSAPI_RET ret = read(offset, fixed, &got);
    *end += got;
    // Without the whole fixed part there is no length to go by.
    if (ret != cosret::OK || got != fixed || fixed < 2) {
        // A short fixed part can return OK, so the caller must compare `end` with the length it
        // expects.
        return ret;
    }
    const unsigned char* length = m_data + offset + fixed - 2;
    // Length bytes 0x01 0x02 with an `extra` of 1 ask for 258 + 1 = 259 bytes. The read trims a
    // length that would pass the buffer, and a body that stops early shows only in `end`.
    ret = read(*end, (length[0] << 8 | length[1]) + extra, &got);
    *end += got;
    return ret;
}

// The link hears of each outcome once reading has begun: replyMissed when no frame could be read,
// replyRead with the unwrap result otherwise. A failed open reports nothing, as no byte was taken
// off the line.
COSAPI_RET receiveFrame(CmdProtocal* protocal, void* device, const _cosDeviceContext* ctx,
                        const CmdCryptParam* crypt, ProtocalParam* param, CmdSet* reply,
                        unsigned char* buffer, const FrameReader& readFrame,
                        protocol::SteppedLink& link, protocol::ReplyFor role) {
    Reader reader(buffer);
    COSAPI_RET ret = reader.open(protocal, reply, device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long end = 0;
    ret = readFrame(reader, &end);
    if (ret != cosret::OK) {
        link.replyMissed(role, ret, reader.consumed() != 0);
        return ret;
    }
    // Only the bytes up to `end` are handed on, because a caller's buffer may hold an earlier
    // reply beyond them.
    ret = protocal->unwrapCmd(crypt, param, reader.data(), end, reply);
    link.replyRead(role, ret);
    return ret;
}

COSAPI_RET dropFrame(void* device, const _cosDeviceContext* ctx, uint64_t waitMs,
                     const FrameReader& readFrame) {
    Reader reader;
    COSAPI_RET ret = reader.open(device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    reader.waitAtMost(waitMs);
    unsigned long end = 0;
    ret = readFrame(reader, &end);
    // Three bytes followed by a timeout count as a dropped reply. The reader's own error is
    // returned only when nothing was taken off the line.
    return reader.consumed() != 0 ? cosret::OK : ret;
}

COSAPI_RET exchange(const std::function<COSAPI_RET()>& output,
                    const std::function<COSAPI_RET()>& input, uint32_t pauseMs) {
    COSAPI_RET ret = output();
    // Without a written command no reply is due, so waiting for one would only run into the
    // timeout.
    if (ret != cosret::OK) {
        return ret;
    }
    if (pauseMs != 0) {
        CommUtil_Sleep(pauseMs);
    }
    ret = input();
    // A failed input returns at once, without the closing pause.
    if (ret == cosret::OK && pauseMs != 0) {
        CommUtil_Sleep(pauseMs);
    }
    return ret;
}

COSAPI_RET exchangeInStep(protocol::SteppedLink& link, void* device, const _cosDeviceContext* ctx,
                          const std::function<COSAPI_RET()>& output,
                          const std::function<COSAPI_RET()>& input, uint32_t pauseMs) {
    const COSAPI_RET ret = link.catchUp(device, ctx);
    // When catching up fails, its error code is returned in place of an exchange result.
    return ret != cosret::OK ? ret : exchange(output, input, pauseMs);
}

}  // namespace serial
