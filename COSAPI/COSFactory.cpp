/*
 * Builds and releases the object set behind a connection and translates between COS types and
 * device types. A lookup in the factory table yields a row, the row's make function yields a core,
 * and the core fills the slots of a new instance one after another. The core lives only for the
 * build, whereas the finished instance passes to the caller, who returns it through the release
 * function. The type translations use the same table and create nothing.
 */
#include "COSAPI/COSFactory.h"

#include <memory>

#include "COSAPI/COSFactory_Table.h"
#include "COSAPI/COSInstance.h"
#include "COSAPI/CommonCore.h"

COSAPI_RET COSFactory::getCommonCore(_COSAPI_COSTYPE type, CommonCore** out) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const FactoryRow* row = COSFactory_FindRow(type);
    // Three cases end as NOT_SUPPORTED: no row for the type, a row without a make function, and a
    // make function that returns null.
    CommonCore* core = row == nullptr || row->make == nullptr ? nullptr : row->make(*row);
    if (core == nullptr) {
        return cosret::NOT_SUPPORTED;
    }
    *out = core;
    return cosret::OK;
}

namespace {

// Asks the core for its transport and then for every API object in slot order. The
// instance owns whatever was obtained, also when a step fails.
COSAPI_RET buildInstance(CommonCore& core, COSInstance& instance) {
    // The transport comes first, and its result seeds the loop below: if it fails, no step runs.
    COSAPI_RET ret = core.getBaseAPI(&instance.m_baseAPI);
    // The lambdas capture nothing, so they convert to plain function pointers and fit in one
    // array. A new API slot needs its own step here, or it keeps the null it was constructed with.
    COSAPI_RET(*const steps[])
    (CommonCore&, COSInstance&) = {
        [](CommonCore& c, COSInstance& i) { return c.getEWalletAPI(&i.m_ewalletAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getFPAPI(&i.m_fpAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getAuthAPI(&i.m_authAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getDevAPI(&i.m_devAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getSKFAPI(&i.m_skfAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getDiskAPI(&i.m_diskAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getTestAPI(&i.m_testAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getReaderAPI(&i.m_readerAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getTQBNAPI(&i.m_tqbnAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getTaxAPI(&i.m_taxAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getPrinterAPI(&i.m_printerAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getQBTXAPI(&i.m_qbtxAPI); },
        [](CommonCore& c, COSInstance& i) { return c.getSPIAPI(&i.m_spiAPI); },
    };
    for (auto step : steps) {
        // The first failure ends the build and its code is returned. A core that lacks an API must
        // therefore still answer OK for it, or the whole instance is refused.
        if (ret != cosret::OK) {
            break;
        }
        ret = step(core, instance);
    }
    return ret;
}

}  // namespace

COSAPI_RET COSFactory::getCOSInstance(void*, _COSAPI_COSTYPE type, COSInstance** out) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *out = nullptr;
    CommonCore* created = nullptr;
    COSAPI_RET ret = getCommonCore(type, &created);
    if (ret != cosret::OK) {
        return ret;
    }
    // Owned from here on, so the core is deleted on every return, success included. Objects it
    // created must not rely on it afterwards.
    std::unique_ptr<CommonCore> core(created);
    auto instance = std::make_unique<COSInstance>(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr);
    ret = buildInstance(*core, *instance);
    // Returning here destroys the half-filled instance along with whatever slots were set.
    if (ret != cosret::OK) {
        return ret;
    }
    *out = instance.release();
    return cosret::OK;
}

COSAPI_RET COSFactory::releaseCOSInstance(COSInstance* instance) {
    delete instance;
    return cosret::OK;
}

COSAPI_RET COSFactory::cosTypesFromDevType(_DEV_DEVTYPE devType, _COSAPI_COSTYPE* list,
                                           unsigned long* count) {
    if (count == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // A local array takes the list first, because the lookup is not told how much room the caller
    // has.
    _COSAPI_COSTYPE found[kMaxCOSTypesPerDevice];
    size_t length = 0;
    if (!COSFactory_DevTypeList(devType, found, &length)) {
        return cosret::DEV_TYPE_UNSUPPORT;
    }
    // For a list of 3 types and room for 2, `*count` becomes 3 and the caller can retry with
    // enough room. Without a list the function only reports the length.
    if (list != nullptr && *count < length) {
        *count = length;
        return cosret::BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; list != nullptr && i < length; ++i) {
        list[i] = found[i];
    }
    *count = length;
    return cosret::OK;
}

COSAPI_RET COSFactory::devTypeFromCOSType(_COSAPI_COSTYPE type, _DEV_DEVTYPE* out) {
    if (out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const FactoryRow* row = COSFactory_FindRow(type);
    // A device type of 0 marks a row that has none, so it is treated like a missing row.
    if (row == nullptr || row->devType == 0) {
        return cosret::DEV_TYPE_UNSUPPORT;
    }
    *out = row->devType;
    return cosret::OK;
}
