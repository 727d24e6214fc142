/*
 * Works out what a fingerprint module supports from its version bytes and identification text.
 * setFeatures picks a family by the low four bits of the first version byte, and the family's
 * method raises capability flags according to the firmware level. If that leaves
 * m_supportProductID unset, a second step derives m_productID from the identification, the version
 * bytes or the COS type. The flags must come first, since they decide whether that step runs. No
 * method here clears a flag, so results add to what the object already holds.
 */
#include "COSAPI/COSFeature_FPModule.h"

namespace {

// The firmware level: bytes 2 (high) and 3 of the version field.
unsigned int levelOf(const unsigned char* data) {
    // Bytes 0x01 and 0x02 give 0x0102, or 258. The caller must have checked for at least four
    // bytes.
    return (data[2] << 8) | data[3];
}

// Position of the character in the identification that tells the JQ3 variants apart.
constexpr unsigned long kVariantChar = 6;

}  // namespace

COSAPI_RET COSFeature_FPModule::setFeatures(_COSAPI_COSTYPE type, const unsigned char* data,
                                            unsigned long dataLength, const unsigned char* info,
                                            unsigned long infoLength) {
    if (data == nullptr || dataLength == 0) {
        return cosret::ARGUMENTBAD;
    }
    COSAPI_RET ret = cosret::OK;
    // Only the low four bits count, so 0x21 selects the same family as 0x01.
    switch (data[0] & 0x0F) {
        case 1:
            ret = setJQ3Features(data, dataLength, info, infoLength);
            // A set m_supportProductID skips the derivation and leaves m_productID untouched.
            if (ret == cosret::OK && !m_supportProductID) {
                ret = setJQ3Customers(type, data, dataLength, info, infoLength);
            }
            return ret;
        case 2:
        case 3:
        case 4:
            ret = setVexoFeatures(data, dataLength, info, infoLength);
            if (ret == cosret::OK && !m_supportProductID) {
                ret = setVexoCustomers(type, data, dataLength, info, infoLength);
            }
            return ret;
        case 5:
            return setKWDFeatures(data, dataLength, info, infoLength);
        default:
            // An unknown family is not an error; it succeeds with no flag changed.
            return cosret::OK;
    }
}

void COSFeature_FPModule::setBaseFlags() {
    m_supportCommCrypt = 1;
    m_supportListMatch = 1;
    m_supportSelfCheck = 1;
}

// The steps build on each other: level 11 adds nothing, 12 and 13 add product ID support, and 14
// upwards adds the remaining capabilities too.
COSAPI_RET COSFeature_FPModule::setJQ3Tail(unsigned int level) {
    if (level < 12) {
        return cosret::OK;
    }
    m_supportProductID = 1;
    if (level < 14) {
        return cosret::OK;
    }
    m_capability14 = 1;
    for (uint8_t& flag : m_capabilities20) {
        flag = 1;
    }
    return cosret::OK;
}

COSAPI_RET COSFeature_FPModule::setJQ3Features(const unsigned char* data, unsigned long dataLength,
                                               const unsigned char* info,
                                               unsigned long infoLength) {
    if (data == nullptr || dataLength <= 3 || info == nullptr || infoLength <= 15) {
        return cosret::ARGUMENTBAD;
    }
    const unsigned int level = levelOf(data);
    const unsigned char variant = info[kVariantChar];
    // A character outside '0' to '4' gets the base flags and m_capability11 at any level, while
    // the known variants must reach level 2 and level 8 for them.
    if (variant < '0' || variant > '4') {
        setBaseFlags();
        m_capability11 = 1;
        return setJQ3Tail(level);
    }
    if (level < 2) {
        return cosret::OK;
    }
    setBaseFlags();
    if (level < 8) {
        return cosret::OK;
    }
    m_capability11 = 1;
    // Variant '4' gains product ID support at level 10, two levels before the others. At level 9
    // it stops here with m_capability11 set.
    if (variant == '4') {
        if (level < 10) {
            return cosret::OK;
        }
        m_supportProductID = 1;
    }
    return setJQ3Tail(level);
}

COSAPI_RET COSFeature_FPModule::setJQ3Customers(_COSAPI_COSTYPE type, const unsigned char*,
                                                unsigned long, const unsigned char* info,
                                                unsigned long infoLength) {
    if (info == nullptr || infoLength <= 15) {
        return cosret::ARGUMENTBAD;
    }
    // The numbers do not follow the characters: '2' gives 3 and '3' gives 2. 0xFFFF stands for no
    // match.
    switch (info[kVariantChar]) {
        case '0':
            m_productID = 0;
            break;
        case '1':
            if (isSerialCOSType(type) == cosret::OK) {
                m_productID = 1;
            } else {
                m_productID = type == HID_NOVAQ7_BELNOR ? 14 : 0xFFFF;
            }
            break;
        case '2':
            m_productID = 3;
            break;
        case '3':
            m_productID = 2;
            break;
        case '4':
            m_productID = 4;
            break;
        default:
            m_productID = 0xFFFF;
            break;
    }
    return cosret::OK;
}

COSAPI_RET COSFeature_FPModule::setVexoFeatures(const unsigned char* data, unsigned long dataLength,
                                                const unsigned char*, unsigned long) {
    if (data == nullptr || dataLength <= 3) {
        return cosret::ARGUMENTBAD;
    }
    const unsigned int level = levelOf(data);
    // The thresholds are cumulative: level 8 passes the first two and gets the base flags and
    // m_capability11, but no product ID support.
    if (level >= 2) {
        setBaseFlags();
    }
    if (level >= 7) {
        m_capability11 = 1;
    }
    if (level >= 11) {
        m_supportProductID = 1;
    }
    return cosret::OK;
}

COSAPI_RET COSFeature_FPModule::setVexoCustomers(_COSAPI_COSTYPE type, const unsigned char* data,
                                                 unsigned long dataLength, const unsigned char*,
                                                 unsigned long) {
    if (data == nullptr || dataLength < 4) {
        return cosret::ARGUMENTBAD;
    }
    // The COS type takes precedence; the version bytes are consulted only for serial types not
    // matched here.
    switch (type) {
        case MASS_CORBE_G517:
            m_productID = 12;
            return cosret::OK;
        case HID_FP_MODULE:
            m_productID = 5;
            return cosret::OK;
        case HID_GAVRIN:
        case HID_QW_GAVRIN:
        case USB_MOS_GAVRIN:
            m_productID = 4;
            return cosret::OK;
        case HID_VEIN_ZORVAT:
        case USB_VEIN_ZORVAT:
        case USB_VEIN_ZORVAT_PURE:
            m_productID = 16;
            return cosret::OK;
        case USB_MOS_G743_OBQ:
            m_productID = 32;
            return cosret::OK;
        default:
            break;
    }
    // Set before the checks below so that any unmatched case keeps it, for instance family 2 with
    // a second byte of 1.
    m_productID = 0xFFFF;
    if (isSerialCOSType(type) != cosret::OK) {
        return cosret::OK;
    }
    switch (data[0] & 0x0F) {
        case 3:
            m_productID = 5;
            break;
        case 4:
            m_productID = 6;
            break;
        case 2:
            if (data[1] == 0 || data[1] == 2) {
                m_productID = 13;
            } else if (data[1] == 3) {
                m_productID = 4;
            }
            break;
        default:
            break;
    }
    return cosret::OK;
}

// No level is read: four bytes are enough to get every flag set here, and product ID support means
// no derivation follows.
COSAPI_RET COSFeature_FPModule::setKWDFeatures(const unsigned char* data, unsigned long dataLength,
                                               const unsigned char*, unsigned long) {
    if (data == nullptr || dataLength < 4) {
        return cosret::ARGUMENTBAD;
    }
    setBaseFlags();
    m_capability11 = 1;
    m_supportProductID = 1;
    return cosret::OK;
}

// Returns a status code, not a bool, so callers must compare it with cosret::OK. Membership
// depends on this list, not on the type's name.
COSAPI_RET COSFeature_FPModule::isSerialCOSType(_COSAPI_COSTYPE type) {
    switch (type) {
        case SERIAL_FPMODULE:
        case SERIAL_AUTO_FPMODULE:
        case SERIAL_FPMODULE_LOADER:
        case SERIAL_G742_LOADER:
        case SERIAL_MOH_FPMODULE:
            return cosret::OK;
        default:
            return cosret::IN_DATA_INVALID;
    }
}
