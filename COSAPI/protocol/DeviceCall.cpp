/*
 * Turns a command set into one frame, hands it to the device in one I/O call and cuts the answer
 * to the size that came. framedCall joins the two halves, wrapFrame and deviceCall, and the three
 * command functions at the end build on it. They differ in who sets the direction, in what they
 * check first and in what becomes of the answer: writeCommand drops it, readCommand returns it
 * still framed and exchangeInOneCall unframes it.
 */
#include "COSAPI/protocol/DeviceCall.h"

#include <algorithm>

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/protocol/BaseAPIEx.h"

namespace protocol {

namespace {

// Frames `command` and makes one call with it under `control`; at most `capacity`
// bytes of the answer come into `answer`. An I/O failure is returned as a library
// code when `convertIoFailure` is set, else as the I/O layer's.
COSAPI_RET framedCall(CmdProtocal& protocal, void* device, const _deviceContext& control,
                      const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                      size_t capacity, Bytes& answer, bool convertIoFailure) {
    Bytes frame;
    // When framing fails the device is not called and `answer` stays as the caller passed it;
    // after a failed call it is empty instead.
    COSAPI_RET ret = wrapFrame(protocal, crypt, param, command, frame);
    if (ret == cosret::OK) {
        const DEVIO_RET io = deviceCall(device, control, &frame, &answer, capacity);
        if (io != devio::OK) {
            ret = convertIoFailure ? COSCommon_DeviceIoRetConvert(io) : io;
        }
    }
    wipe(frame);
    return ret;
}

}  // namespace

COSAPI_RET wrapFrame(CmdProtocal& protocal, const CmdCryptParam* crypt, ProtocalParam* param,
                     const CmdSet* set, Bytes& frame) {
    frame.assign(kWorkBufferSize, 0);
    // Goes in as the room in `frame` and comes back as the number of bytes written.
    unsigned long length = kWorkBufferSize;
    const COSAPI_RET ret = protocal.wrapCmd(crypt, param, set, frame.data(), &length);
    // The cap keeps a reported length from reaching past the buffer. A failed framing leaves an
    // empty frame, with whatever was partly written wiped.
    fitTo(frame, ret == cosret::OK ? std::min(length, kWorkBufferSize) : 0);
    return ret;
}

void fitTo(Bytes& bytes, size_t length) {
    if (length == 0) {
        wipe(bytes);
        bytes.clear();
        return;
    }
    // Shrinking in place would keep the old capacity. Cutting 5 bytes to 3 builds new storage of
    // 3, wipes the old 5 and swaps, so `fitted` frees only wiped bytes. A `length` above the
    // current size pads with zeros.
    Bytes fitted(length, 0);
    std::copy_n(bytes.begin(), std::min(length, bytes.size()), fitted.begin());
    wipe(bytes);
    bytes.swap(fitted);
}

DEVIO_RET deviceCall(void* device, const _deviceContext& control, const Bytes* out, Bytes* in,
                     size_t capacity) {
    size_t length = capacity;
    if (in != nullptr) {
        // Must come before assign, which may free the old storage or write over only part of it.
        wipe(*in);
        // Never without storage, so an empty answer still has an address.
        in->assign(std::max<size_t>(capacity, 1), 0);
    }
    // The length passed is `capacity`, not the vector's size: with capacity 0 the device sees a
    // valid address but a room of 0 bytes.
    DEVIO_RET ret = DeviceIo_SendCmd_Ex(
        static_cast<DeviceIoHandle*>(device), &control, out != nullptr ? out->data() : nullptr,
        out != nullptr ? out->size() : 0, in != nullptr ? in->data() : nullptr,
        in != nullptr ? &length : nullptr);
    if (in != nullptr) {
        // A device that claims more than the buffer held gave no more than it.
        fitTo(*in, ret == devio::OK ? std::min(length, capacity) : 0);
    }
    return ret;
}

_deviceContext callControl(const _cosDeviceContext* context) {
    _deviceContext control;
    BaseAPIEx::init_devctx(context, &control);
    return control;
}

COSAPI_RET writeCommand(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                        const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command) {
    if (protocal == nullptr || command == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _deviceContext control = callControl(context);
    // Set after callControl, so it replaces any direction the caller's context carried.
    control.direction = devdir::WRITE;
    Bytes ignored;
    const COSAPI_RET ret = framedCall(*protocal, device, control, crypt, param, command,
                                      kWorkBufferSize, ignored, true);
    wipe(ignored);
    return ret;
}

COSAPI_RET readCommand(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                       const CmdCryptParam* crypt, ProtocalParam* param, const CmdSet* command,
                       unsigned long readLength, Bytes& answer) {
    // Tested before framing, so a length that is too large sends nothing. A `readLength` of 0
    // passes: the frame still goes out and the answer ends up empty.
    if (protocal == nullptr || readLength > kWorkBufferSize) {
        return cosret::ARGUMENTBAD;
    }
    _deviceContext control = callControl(context);
    control.direction = devdir::BULK_READ;
    return framedCall(*protocal, device, control, crypt, param, command, readLength, answer, true);
}

COSAPI_RET exchangeInOneCall(CmdProtocal* protocal, void* device, const _cosDeviceContext* context,
                             const CmdCryptParam* crypt, ProtocalParam* param,
                             const CmdSet* command, CmdSet* reply, bool convertIoFailure) {
    if (protocal == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes answer;
    // The direction is not touched here, so the caller's context must already hold the one this
    // exchange needs.
    COSAPI_RET ret = framedCall(*protocal, device, callControl(context), crypt, param, command,
                                kWorkBufferSize, answer, convertIoFailure);
    if (ret == cosret::OK) {
        // `answer` was fitted to the bytes received, so its size is the reply's true length and
        // not the work buffer's.
        ret = protocal->unwrapCmd(crypt, param, answer.data(), answer.size(), reply);
    }
    wipe(answer);
    return ret;
}

}  // namespace protocol
