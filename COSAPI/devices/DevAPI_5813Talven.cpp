/*
 * Passes raw commands to the device, giving each accepted call the next sequence number from a
 * counter that lives as long as the object.
 */
#include "COSAPI/devices/DevAPI_5813Talven.h"

#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/ProtocalParam_5813Talven.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

DevAPI_5813Talven::DevAPI_5813Talven(BaseAPIEx_5813Talven* transport) : InfoLessDevAPI(transport) {}

COSAPI_RET DevAPI_5813Talven::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    // The arguments are taken out of the list before any check, so that va_end runs on every path.
    const wbf_module::PassArgs args(list);
    va_end(list);
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (args.out != nullptr && args.outLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ProtocalParam_5813Talven param;
    // Drawn only after the checks, so a refused call uses up no number.
    param.m_sequence = m_sequence.next();
    // Without a reply length the reply is read and dropped.
    unsigned long dropped = 0;
    return wbf_module::rawExchangeOn<CmdSet_BinStream>(
        *m_baseAPI, &param, dev, ctx, args.data, args.length, args.out,
        args.outLength != nullptr ? args.outLength : &dropped);
}
