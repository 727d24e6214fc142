#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using protocol::Bytes;

namespace {

constexpr unsigned long kFramePrefixSize = 7;  // prefix and 2-byte length

// Sleeps the whole time even when signals interrupt it.
void sleepFully(long milliseconds) {
    struct timespec left {
        milliseconds / 1000, (milliseconds % 1000) * 1000000L
    };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool startsWith(const Bytes& bytes, size_t length, const Bytes& header) {
    return length >= header.size() && std::equal(header.begin(), header.end(), bytes.begin());
}

}  // namespace

BaseAPIEx_WBFKey::BaseAPIEx_WBFKey() : BaseAPIEx_WBFKey(0) {}

BaseAPIEx_WBFKey::BaseAPIEx_WBFKey(unsigned long delay) : m_delay(delay) {
    m_protocal = new CmdProtocal_WBFKey();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_WBFKey::~BaseAPIEx_WBFKey() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_WBFKey::wrap(const CmdCryptParam* crypt, ProtocalParam_WBFKey* param,
                                  const CmdSet* command, Bytes& frame) {
    frame.assign(kWorkBufferSize, 0);
    unsigned long length = kWorkBufferSize;
    COSAPI_RET ret = m_protocal->wrapCmd(crypt, param, command, frame.data(), &length);
    if (ret == cosret::OK) {
        frame.resize(length);
    }
    return ret;
}

COSAPI_RET BaseAPIEx_WBFKey::write(void* device, _deviceContext& control, const Bytes& bytes) {
    control.direction = devdir::WRITE;
    DEVIO_RET ret = DeviceIo_SendCmd_Ex(static_cast<DeviceIoHandle*>(device), &control,
                                        bytes.data(), bytes.size(), nullptr, nullptr);
    return COSCommon_DeviceIoRetConvert(ret);
}

COSAPI_RET BaseAPIEx_WBFKey::read(void* device, _deviceContext& control, int32_t direction,
                                  Bytes& buffer) {
    control.direction = direction;
    buffer.assign(kWorkBufferSize, 0);
    size_t length = buffer.size();
    DEVIO_RET ret = DeviceIo_SendCmd_Ex(static_cast<DeviceIoHandle*>(device), &control, nullptr, 0,
                                        buffer.data(), &length);
    if (ret != devio::OK) {
        return COSCommon_DeviceIoRetConvert(ret);
    }
    buffer.resize(std::min<size_t>(length, kWorkBufferSize));
    return cosret::OK;
}

COSAPI_RET BaseAPIEx_WBFKey::prepare(const _cosDeviceContext* ctx, _deviceContext& devctx) const {
    if (m_protocal == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return init_devctx(ctx, &devctx);
}

void BaseAPIEx_WBFKey::settle() const {
    if (m_delay != 0) {
        CommUtil_Sleep(static_cast<uint32_t>(m_delay));
    }
}

COSAPI_RET BaseAPIEx_WBFKey::sendCommand(void* device, const _cosDeviceContext* ctx,
                                         const CmdCryptParam* crypt, const CmdControlParam* control,
                                         ProtocalParam_WBFKey* param, const CmdSet* command,
                                         CmdSet* reply) {
    _deviceContext devctx;
    COSAPI_RET ret = prepare(ctx, devctx);
    if (ret != cosret::OK) {
        return ret;
    }
    // A command the framing refuses never reaches the device.
    Bytes probe;
    ret = wrap(crypt, param, command, probe);
    if (ret != cosret::OK) {
        return ret;
    }
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        ret = sendOutput(device, ctx, crypt, control, param, command);
        if (ret != cosret::OK) {
            return ret;
        }
        ret = sendInput(device, ctx, crypt, control, param, reply);
        if (ret != cosret::COMMUNICATE_FAIL) {
            return ret;
        }
    }
    return ret;
}

COSAPI_RET BaseAPIEx_WBFKey::sendOutput(void* device, const _cosDeviceContext* ctx,
                                        const CmdCryptParam* crypt, const CmdControlParam*,
                                        ProtocalParam_WBFKey* param, const CmdSet* command) {
    _deviceContext devctx;
    COSAPI_RET ret = prepare(ctx, devctx);
    if (ret != cosret::OK) {
        return ret;
    }
    Bytes frame;
    ret = wrap(crypt, param, command, frame);
    if (ret != cosret::OK) {
        return ret;
    }
    if (m_cascadeOn && frame.size() < kFramePrefixSize) {
        return cosret::ARGUMENTBAD;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_outMutex);
        ret = m_cascadeOn ? writeCascade(device, devctx, frame) : write(device, devctx, frame);
        if (ret != cosret::OK) {
            return ret;
        }
        if (param != nullptr && param->m_writeWait > 0) {
            sleepFully(param->m_writeWait);
        }
    }
    settle();
    return cosret::OK;
}

COSAPI_RET BaseAPIEx_WBFKey::writeCascade(void* device, _deviceContext& control,
                                          const Bytes& frame) {
    std::vector<Bytes> packets;
    size_t offset = kFramePrefixSize;
    do {
        const size_t chunk = std::min<size_t>(m_cascade.maxPayload, frame.size() - offset);
        const bool last = offset + chunk == frame.size();
        Bytes packet = last ? m_cascade.lastHeader : m_cascade.moreHeader;
        protocol::appendBE16(packet, static_cast<uint16_t>(chunk));
        packet.insert(packet.end(), frame.begin() + offset, frame.begin() + offset + chunk);
        packets.push_back(std::move(packet));
        offset += chunk;
    } while (offset < frame.size());
    for (const Bytes& packet : packets) {
        COSAPI_RET ret = write(device, control, packet);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

COSAPI_RET BaseAPIEx_WBFKey::sendInput(void* device, const _cosDeviceContext* ctx,
                                       const CmdCryptParam* crypt, const CmdControlParam*,
                                       ProtocalParam_WBFKey* param, CmdSet* reply) {
    _deviceContext devctx;
    COSAPI_RET ret = prepare(ctx, devctx);
    if (ret != cosret::OK) {
        return ret;
    }
    Bytes buffer;
    {
        std::lock_guard<std::recursive_mutex> lock(m_inMutex);
        ret = m_cascadeOn ? readCascade(device, devctx, buffer) : readPlain(device, devctx, buffer);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    ret = m_protocal->unwrapCmd(crypt, param, buffer.data(), buffer.size(), reply);
    if (ret == cosret::OK) {
        settle();
    }
    return ret;
}

COSAPI_RET BaseAPIEx_WBFKey::readPlain(void* device, _deviceContext& control, Bytes& buffer) {
    if (m_waitInterrupt) {
        COSAPI_RET ret = read(device, control, devdir::INTERRUPT_READ, buffer);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return read(device, control, devdir::BULK_READ, buffer);
}

COSAPI_RET BaseAPIEx_WBFKey::readCascade(void* device, _deviceContext& control, Bytes& buffer) {
    Bytes assembled = m_cascade.lastHeader;
    assembled.insert(assembled.end(), 2, 0);
    for (;;) {
        COSAPI_RET ret = readPlain(device, control, buffer);
        if (ret != cosret::OK) {
            return ret;
        }
        if (buffer.empty()) {
            return cosret::ARGUMENTBAD;
        }
        const bool more = startsWith(buffer, buffer.size(), m_cascade.moreHeader);
        if (!more && !startsWith(buffer, buffer.size(), m_cascade.lastHeader)) {
            return cosret::RECEIVE_DATA_INVALID;
        }
        if (buffer.size() > kFramePrefixSize) {
            assembled.insert(assembled.end(), buffer.begin() + kFramePrefixSize, buffer.end());
        }
        if (assembled.size() > kWorkBufferSize) {
            return cosret::BUFFER_TOO_SMALL;
        }
        if (!more) {
            break;
        }
    }
    // The frame's length field is 16 bits wide: a longer assembly cannot be one frame.
    const size_t payload = assembled.size() - kFramePrefixSize;
    if (payload > 0xFFFF) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    assembled[5] = static_cast<unsigned char>(payload >> 8);
    assembled[6] = static_cast<unsigned char>(payload);
    buffer = std::move(assembled);
    return cosret::OK;
}
