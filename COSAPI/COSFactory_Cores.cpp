#include "COSAPI/COSFactory_Cores.h"

#include "COSAPI/CommonCore.h"

CommonCore* COSFactory_MakeCore(const FactoryRow& row) {
    switch (row.core) {
        default:
            return nullptr;
    }
}
