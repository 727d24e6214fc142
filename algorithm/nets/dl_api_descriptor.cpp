/*
 * Allocates the fixed-size descriptor workspace and releases it again.
 */
#include "algorithm/nets/dl_api.h"
#include "algorithm/platform/KernelSysLib.h"

void* MLdescriptor_init() {
    return KSAlloc(kMLDescriptorWorkspaceBytes);
}

void MLdescriptor_uninit(void* workspace) {
    KSFree(workspace);
}
