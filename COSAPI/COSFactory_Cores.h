#ifndef COSAPI_COSFACTORY_CORES_H
#define COSAPI_COSFACTORY_CORES_H

#include "COSAPI/COSFactory_Table.h"

class CommonCore;

// A new core of the row's class with the row's values; null for a row without a core
// (the type cannot be connected). Every class of the table has its case, so the
// compiler names one left out.
CommonCore* COSFactory_MakeCore(const FactoryRow& row);

#endif
