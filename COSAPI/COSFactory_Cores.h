#ifndef COSAPI_COSFACTORY_CORES_H
#define COSAPI_COSFACTORY_CORES_H

#include "COSAPI/COSFactory_Table.h"

class CommonCore;

// A new core of the row's class with the row's values; null when the row's class has
// no core in this library yet (the type cannot be connected).
CommonCore* COSFactory_MakeCore(const FactoryRow& row);

#endif
