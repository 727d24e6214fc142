/*
 * Turns reset, select, transfer and interrupt-level requests into commands with a one-byte code
 * and sends them over m_baseAPI. The two line methods pick a code by level and are done after the
 * write, while spiWrite, spiRead and getIntLevel go through exchange, which adds a read and turns
 * the reply's status into the return code. write and exchange use the transport pointer unchecked,
 * so their callers test it first. The transfer methods do not call setCS.
 */
#include "COSAPI/devices/SPIAPI_WBFFPModule.h"

#include "COSAPI/protocol/RecvParser_Simplest.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCmdResetLow = 0x91;
constexpr unsigned char kCmdResetHigh = 0x92;
constexpr unsigned char kCmdSelectLow = 0x93;
constexpr unsigned char kCmdSelectHigh = 0x94;
constexpr unsigned char kCmdWrite = 0xA1;
constexpr unsigned char kCmdRead = 0xA2;
constexpr unsigned char kCmdIntLevel = 0xA3;
constexpr unsigned long kIntLevelLength = 1;

}  // namespace

COSAPI_RET SPIAPI_WBFFPModule::write(void* dev, const _cosDeviceContext* ctx,
                                     const CmdSet_Simplest& command) {
    ProtocalParam_USBMockSPI param;
    return m_baseAPI->sendOutput(dev, ctx, nullptr, nullptr, &param, &command);
}

COSAPI_RET SPIAPI_WBFFPModule::exchange(void* dev, const _cosDeviceContext* ctx,
                                        const CmdSet_Simplest& command, CmdSet_Simplest& reply) {
    COSAPI_RET ret = write(dev, ctx, command);
    // After a failed write there is no answer to wait for, so the read is skipped.
    if (ret != cosret::OK) {
        return ret;
    }
    reply.resetInData();
    ProtocalParam_USBMockSPI param;
    ret = m_baseAPI->sendInput(dev, ctx, nullptr, nullptr, &param, &reply);
    // A transport error takes precedence; the status in the reply is looked at only when the read
    // itself succeeded.
    return ret != cosret::OK ? ret : RecvParser_Simplest::receiveData2COSRet(reply.m_status);
}

COSAPI_RET SPIAPI_WBFFPModule::switchLine(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char command) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    CmdSet_Simplest bare;
    bare.compose(command);
    return write(dev, ctx, bare);
}

COSAPI_RET SPIAPI_WBFFPModule::sensorSetReset(void* dev, const _cosDeviceContext* ctx,
                                              unsigned char level) {
    // Level 0 sends 0x91; any other value, 2 or 255 as much as 1, sends 0x92.
    return switchLine(dev, ctx, level == 0 ? kCmdResetLow : kCmdResetHigh);
}

COSAPI_RET SPIAPI_WBFFPModule::setCS(void* dev, const _cosDeviceContext* ctx, unsigned char level) {
    return switchLine(dev, ctx, level == 0 ? kCmdSelectLow : kCmdSelectHigh);
}

COSAPI_RET SPIAPI_WBFFPModule::spiWrite(void* dev, const _cosDeviceContext* ctx,
                                        const unsigned char* data, unsigned long length) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    CmdSet_Simplest command;
    COSAPI_RET ret = command.compose(kCmdWrite, data, length);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_Simplest reply;
    return exchange(dev, ctx, command, reply);
}

COSAPI_RET SPIAPI_WBFFPModule::spiRead(void* dev, const _cosDeviceContext* ctx,
                                       unsigned char* buffer, unsigned long* length) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // The pointer is read below to fill in the requested length, so null has to be refused before
    // the command is composed.
    if (length == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_Simplest command;
    command.compose(kCmdRead, *length);
    CmdSet_Simplest reply;
    COSAPI_RET ret = exchange(dev, ctx, command, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return wbf_module::copyReply(reply, buffer, length);
}

COSAPI_RET SPIAPI_WBFFPModule::getIntLevel(void* dev, const _cosDeviceContext* ctx,
                                           unsigned char* level) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (level == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_Simplest command;
    command.compose(kCmdIntLevel, kIntLevelLength);
    CmdSet_Simplest reply;
    COSAPI_RET ret = exchange(dev, ctx, command, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // A good status does not prove that a data byte came with it; without this test m_inData[0]
    // would be taken from an empty answer.
    if (reply.m_inDataLen == 0) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *level = reply.m_inData[0];
    return cosret::OK;
}
