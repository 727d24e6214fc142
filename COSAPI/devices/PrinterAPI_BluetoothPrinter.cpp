/*
 * Sends a configuration text to a Bluetooth printer as the data of one module command and returns
 * the printer's mapped status. The transport and the text are checked before anything is composed.
 */
#include "COSAPI/devices/PrinterAPI_BluetoothPrinter.h"

#include <cstring>

#include "COSAPI/protocol/BaseAPIEx_Bluetooth.h"
#include "COSAPI/protocol/CmdSet_SModule.h"

namespace {

constexpr unsigned char kCmdSetConfig = 0x50;

}  // namespace

PrinterAPI_BluetoothPrinter::PrinterAPI_BluetoothPrinter(BaseAPIEx_Bluetooth* transport)
    : m_baseAPI(transport), m_parser(new RecvParser_SModule()) {}

COSAPI_RET PrinterAPI_BluetoothPrinter::setPrinterConfig(void* dev, const _cosDeviceContext* ctx,
                                                         const char* config) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (config == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_SModule request;
    // The length comes from `strlen`, so the text must be NUL-terminated and the NUL itself is not
    // sent.
    COSAPI_RET ret = request.compose(kCmdSetConfig, reinterpret_cast<const unsigned char*>(config),
                                     std::strlen(config));
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    ProtocalParam_Bluetooth param;
    ret = m_baseAPI->sendCommand(dev, ctx, m_baseAPI->m_curCryptParam, nullptr, &param, &request,
                                 &reply);
    // The reply's status means something just after a successful exchange; a transport error is
    // returned unmapped.
    return ret != cosret::OK ? ret : RecvParser_SModule::receiveData2COSRet(reply.m_status);
}
