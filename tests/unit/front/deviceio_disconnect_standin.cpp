// The I/O layer's close, for a test binary built without the I/O layer. It is weak,
// so the real one takes its place wherever the I/O layer is linked; it answers a null
// handle as the real one does.
#include <cstdint>

#include "COSAPI/DeviceIo/DeviceIoRet.h"

extern "C" __attribute__((weak)) uint32_t DeviceIo_DisConnect_Ex(void* handle, void*) {
    return handle == nullptr ? devio::ARGUMENTBAD : devio::OK;
}
