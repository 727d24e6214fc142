#ifndef COSAPI_DISK_DISKLOADERLINK_H
#define COSAPI_DISK_DISKLOADERLINK_H

#include "COSAPI/protocol/BaseAPIEx_SimpleDisk.h"
#include "COSAPI/protocol/CmdSet_WQZ.h"

// The fingerprint disk's boot loader commands over its key-less transport: a command
// byte, parameter bytes that travel in the CDB, and an optional data phase.
namespace disk_loader {

// Writes one command; `data` may be null when `length` is 0.
COSAPI_RET write(BaseAPIEx_SimpleDisk& transport, void* dev, const _cosDeviceContext* ctx,
                 unsigned char command, const unsigned char* params, unsigned long paramLength,
                 const unsigned char* data = nullptr, unsigned long length = 0);

// Reads the answer to one command, at most `readLength` bytes, into `reply`.
COSAPI_RET read(BaseAPIEx_SimpleDisk& transport, void* dev, const _cosDeviceContext* ctx,
                unsigned char command, const unsigned char* params, unsigned long paramLength,
                unsigned long readLength, CmdSet_WQZ& reply);

}  // namespace disk_loader

#endif
