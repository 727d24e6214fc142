#ifndef COSAPI_PROTOCOL_DEVICECALL_H
#define COSAPI_PROTOCOL_DEVICECALL_H

#include <cstddef>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"
#include "COSAPI/DeviceIo/DeviceIoControl.h"
#include "COSAPI/DeviceIo/DeviceIoRet.h"
#include "COSAPI/protocol/CmdProtocal.h"
#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/WorkBuffer.h"

// Steps of the transports that hand the I/O layer one whole frame per call. Frames and
// replies carry keys, PINs and deciphered results: the steps wipe every one they free.
namespace protocol {

// Frames `set` with `protocal` into `frame`, which holds at most kWorkBufferSize bytes.
COSAPI_RET wrapFrame(CmdProtocal& protocal, const CmdCryptParam* crypt, ProtocalParam* param,
                     const CmdSet* set, Bytes& frame);

// Cuts `bytes` to `length` and drops the room behind them, so that a read past the
// bytes cannot pass unseen; empty bytes keep their storage and so an address. What it
// cuts off or gives up is wiped first.
void fitTo(Bytes& bytes, size_t length);

// One call of the I/O layer. `out` (or nothing) goes to the device; `in` (or nothing)
// is wiped, takes at most `capacity` bytes of the answer and is fitted to what the
// device gave.
DEVIO_RET deviceCall(void* device, const _deviceContext& control, const Bytes* out, Bytes* in,
                     size_t capacity);

// The control block of one call: the caller's context (or zeros) in the I/O layer's form.
_deviceContext callControl(const _cosDeviceContext* context);

// Frames `command` and writes it in one call in direction 1; what the device hands
// back with it is not read. No framing or no command: ARGUMENTBAD.
COSAPI_RET writeCommand(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                        const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command);

// Frames `command` and sends it in one call in direction 2, taking at most `readLength`
// bytes of the answer into `answer`. No framing or a length beyond kWorkBufferSize:
// ARGUMENTBAD.
COSAPI_RET readCommand(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                       const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned long readLength, Bytes& answer);

// One exchange in one call, the control block as the caller filled it: the frame of
// `command` goes out and the whole reply comes back into `reply`. An I/O failure is
// returned as a library code when `convertIoFailure` is set, else as the I/O layer's.
COSAPI_RET exchangeInOneCall(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                             const CmdCryptParam* crypt, ProtocalParam* param,
                             const CmdSet* command, CmdSet* reply, bool convertIoFailure);

}  // namespace protocol

#endif
