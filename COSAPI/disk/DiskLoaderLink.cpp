/*
 * Packs a boot loader command and its parameters into a CmdSet_WQZ and hands it to the transport,
 * either with data to write or to collect an answer.
 */
#include "COSAPI/disk/DiskLoaderLink.h"

namespace disk_loader {

COSAPI_RET write(BaseAPIEx_SimpleDisk& transport, void* dev, const _cosDeviceContext* ctx,
                 unsigned char command, const unsigned char* params, unsigned long paramLength,
                 const unsigned char* data, unsigned long length) {
    CmdSet_WQZ set;
    const COSAPI_RET ret = set.compose(command, params, paramLength, data, length);
    // A command that cannot be composed is never sent.
    if (ret != cosret::OK) {
        return ret;
    }
    ProtocalParam_SimpleDisk param;
    return transport.sendOutput(dev, ctx, nullptr, nullptr, &param, &set);
}

COSAPI_RET read(BaseAPIEx_SimpleDisk& transport, void* dev, const _cosDeviceContext* ctx,
                unsigned char command, const unsigned char* params, unsigned long paramLength,
                unsigned long readLength, CmdSet_WQZ& reply) {
    COSAPI_RET ret = reply.compose(command, params, paramLength, nullptr, 0);
    if (ret == cosret::OK) {
        // The same object carries the command out and the answer back, so its receive side is
        // reset before the transfer.
        ret = reply.resetInData();
    }
    if (ret != cosret::OK) {
        return ret;
    }
    ProtocalParam_SimpleDisk param;
    // The read size travels in the transport's parameter record, since the command is composed
    // without data.
    param.m_length = readLength;
    return transport.sendInput(dev, ctx, nullptr, nullptr, &param, &reply);
}

}  // namespace disk_loader
