/*
 * Carries match-on-chip commands over either a WBF key or a serial transport; the constructor
 * chosen decides which, and the rest of the code sees only m_link. Both exchange() overloads end
 * in one sendCommand() on that link, with runCommand() around it. State polls differ only in
 * running under their own time limit.
 */
#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"

#include "COSAPI/fpmodule/MOCCommandRules.h"
#include "COSAPI/fpmodule/MOCSlotFPModuleImpl.h"

using protocol::Bytes;

// Explicit instantiation: the template's member bodies come from the Impl header, and this line
// emits them here so that other sources can link against them.
template class MOCSlotFPModule<WBFSensorFPModule>;

FPAPI_WBFMOCFPModule::FPAPI_WBFMOCFPModule(BaseAPIEx_WBFKey* transport)
    : MOCSlotFPModule(transport, false) {}

FPAPI_WBFMOCFPModule::FPAPI_WBFMOCFPModule(BaseAPIEx_SerialFPModule* transport)
    : MOCSlotFPModule(transport, false) {}

COSAPI_RET FPAPI_WBFMOCFPModule::exchange(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char command, const Bytes& data, Bytes* reply) {
    return runCommand(command, data, reply, [&](CmdSet_SModule& request, CmdSet_SModule& answer) {
        return m_link->sendCommand(dev, ctx, &request, &answer);
    });
}

void FPAPI_WBFMOCFPModule::doubtReply() {
    m_link->doubtReply();
}

COSAPI_RET FPAPI_WBFMOCFPModule::exchange(void* dev, const _cosDeviceContext* ctx, MOCStep,
                                          unsigned char command, const Bytes& data, Bytes* reply) {
    // The step is ignored, so a command runs under whatever limit ctx carries; a caller that needs
    // another limit passes an adjusted context, as readState() does.
    return exchange(dev, ctx, command, data, reply);
}

bool FPAPI_WBFMOCFPModule::listMatchAllowed() const {
    return moc::listMatchAllowed(m_link->feature());
}

COSAPI_RET FPAPI_WBFMOCFPModule::readState(void* dev, const _cosDeviceContext* ctx, MOCStep,
                                           Bytes* reply) {
    // Only this local copy gets the poll limit; the caller's context stays as it is for later
    // commands.
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, kStatePollTimeout);
    return exchange(dev, &limited, moc::kCmdState, {}, reply);
}

COSAPI_RET FPAPI_WBFMOCFPModule::getFPListBios(void* dev, const _cosDeviceContext* ctx,
                                               _COSAPI_FPRecord* records, unsigned long* count) {
    if (count == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // The 1 selects kCmdSlotTableBios in readIndexTable(); a 0 would select the ordinary table
    // command.
    return readIndexTable(dev, ctx, 1, records, count);
}

COSAPI_RET FPAPI_WBFMOCFPModule::readIndexTable(void* dev, const _cosDeviceContext* ctx,
                                                unsigned char biosForm, _COSAPI_FPRecord* records,
                                                unsigned long* count) {
    return readSlotTable(dev, ctx, biosForm != 0 ? moc::kCmdSlotTableBios : moc::kCmdSlotTable,
                         records, count);
}

COSAPI_RET FPAPI_WBFMOCFPModule::isFPRecordsEqual(void* dev, const _cosDeviceContext* ctx,
                                                  const _COSAPI_FPRecord* a,
                                                  const _COSAPI_FPRecord* b) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (a == nullptr || b == nullptr || a->type != COSAPI_FPRECORD_INDEX ||
        b->type != COSAPI_FPRECORD_INDEX) {
        return cosret::ARGUMENTBAD;
    }
    // Equal indices are answered without a command, so this also holds for slots too wide for the
    // payload below.
    if (a->index == b->index) {
        return cosret::OK;
    }
    // The command carries one byte per slot: a wider slot would name another finger.
    if (a->index > moc::kMaxNarrowSlot || b->index > moc::kMaxNarrowSlot) {
        return cosret::ARGUMENTBAD;
    }
    // Slots 2 and 9 travel as the bytes 02 09, and the status of the exchange is the result of the
    // comparison.
    const Bytes payload{static_cast<unsigned char>(a->index), static_cast<unsigned char>(b->index)};
    return exchange(dev, ctx, moc::kCmdCompare, payload, nullptr);
}
