/*
 * Runs module commands over a serial line, looking up how long a command may wait and whether the
 * transport may repeat it. exchange applies that form, composes the packet and leaves the module's
 * status in the reply; run adds the mapping of that status to a result code. The serial number and
 * baud rate go through run, while line calibration stops at exchange. The written loader switch
 * goes round both.
 */
#include "COSAPI/management/SerialModuleDevAPI.h"

#include <algorithm>

#include "COSAPI/management/WBFFamilyValues.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCmdBaudRate = 0xA0;
constexpr unsigned char kCmdWriteSerial = 0xA2;
constexpr unsigned char kCmdCalibrate = 0xA5;

constexpr unsigned long kCalibrationSize = 200;

struct BaudCode {
    unsigned int baud;
    unsigned char code;
};
// The module is sent the code, not the rate: 57600 goes out as the single byte 3.
constexpr BaudCode kBaudCodes[] = {
    {9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4},
};

}  // namespace

SerialCommandForm SerialCommandForms::of(unsigned char command) const {
    // The first match wins, so a second entry for the same command has no effect.
    const auto found = std::find_if(listed.begin(), listed.end(), [command](const auto& entry) {
        return entry.first == command;
    });
    return found == listed.end() ? fallback : found->second;
}

SerialModuleDevAPI::SerialModuleDevAPI(BaseAPIEx_SerialFPModule* baseAPI,
                                       const WBFDevInfoRules& rules, SerialCommandForms forms,
                                       bool writtenLoaderSwitch)
    : ModuleDevAPI(baseAPI, rules, false),
      m_forms(std::move(forms)),
      m_writtenLoaderSwitch(writtenLoaderSwitch) {}

COSAPI_RET SerialModuleDevAPI::fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
    return switchToLoader(dev, ctx, wbf_family::kToLoaderGuard);
}

COSAPI_RET SerialModuleDevAPI::exchange(void* dev, const _cosDeviceContext* ctx, bool channel,
                                        unsigned char command, const unsigned char* data,
                                        unsigned long length, CmdSet_SModule& reply) {
    const SerialCommandForm form = m_forms.of(command);
    // Declared outside the if because ctx may point to it until sendCommand returns.
    _cosDeviceContext timed{};
    if (form.timeout != 0) {
        timed = BaseAPIEx::timedContext(ctx, form.timeout);
        ctx = &timed;
    }
    CmdSet_SModule out;
    COSAPI_RET ret = out.compose(command, data, length);
    if (ret == cosret::OK) {
        // The reply buffer is made ready before anything is sent; a failure in either step ends
        // the call with the line untouched.
        ret = reply.resetInData();
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Without `channel` the command goes plain even when a channel key is installed.
    const CmdCryptParam* crypt = channel ? m_baseAPI->m_curCryptParam : nullptr;
    ProtocalParam_SerialFPModule param;
    if (form.resends) {
        // Passing the parser is what lets the transport judge a reply and repeat the command; the
        // other call leaves it out, so the command is not resent.
        return m_baseAPI->sendCommand(dev, ctx, crypt, nullptr, &param, &out, &reply,
                                      m_recvParser.get());
    }
    return m_baseAPI->sendCommand(dev, ctx, crypt, nullptr, &param, &out, &reply);
}

COSAPI_RET SerialModuleDevAPI::run(void* dev, const _cosDeviceContext* ctx, bool channel,
                                   unsigned char command, const unsigned char* data,
                                   unsigned long length, CmdSet_SModule& reply) {
    const COSAPI_RET ret = exchange(dev, ctx, channel, command, data, length, reply);
    // The status is read only after a successful exchange, as a failed one may leave no valid
    // status in the reply.
    return ret != cosret::OK ? ret : RecvParser_SModule::receiveData2COSRet(reply.m_status);
}

COSAPI_RET SerialModuleDevAPI::switchToLoader(void* dev, const _cosDeviceContext* ctx,
                                              const unsigned char* guard) {
    if (!m_writtenLoaderSwitch) {
        return ModuleDevAPI::switchToLoader(dev, ctx, guard);
    }
    return m_baseAPI == nullptr ? cosret::BASEAPI_INVALID
                                : writeLoaderSwitch(dev, ctx, m_baseAPI->m_curCryptParam, guard);
}

COSAPI_RET SerialModuleDevAPI::writeSerialNumber(void* dev, const _cosDeviceContext* ctx,
                                                 const unsigned char* serialNumber,
                                                 unsigned long length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if (serialNumber == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_SModule reply;
    return run(dev, ctx, false, kCmdWriteSerial, serialNumber, length, reply);
}

COSAPI_RET SerialModuleDevAPI::switchBaudRate(void* dev, const _cosDeviceContext* ctx,
                                              unsigned int baud) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    const auto found = std::find_if(std::begin(kBaudCodes), std::end(kBaudCodes),
                                    [baud](const BaudCode& entry) { return entry.baud == baud; });
    if (found == std::end(kBaudCodes)) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_SModule reply;
    // The code's address points into the static table, so it stays valid for the whole exchange.
    return run(dev, ctx, true, kCmdBaudRate, &found->code, 1, reply);
}

COSAPI_RET SerialModuleDevAPI::calibrateLine(void* dev, const _cosDeviceContext* ctx) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    unsigned char pattern[kCalibrationSize];
    for (unsigned long i = 0; i < kCalibrationSize; ++i) {
        // Even positions get 0x55 (01010101) and odd ones 0xAA (10101010), so neighbouring bytes
        // are bitwise complements.
        pattern[i] = (i % 2 == 0) ? 0x55 : 0xAA;
    }
    CmdSet_SModule reply;
    return exchange(dev, ctx, true, kCmdCalibrate, pattern, sizeof(pattern), reply);
}
