// The disk API objects reading what a disk answers: the fingerprint and secure disks'
// serial-number, version and challenge sectors and their version and disk texts, the
// external authentication, the PIN information and state answers, and the Vexo disk's
// version text, serial number, random number, information sector and connection; the
// ISO area, the lock forms, the partition tables (the Vexo disk's too), block reads and
// the module firmware update; the fingerprint disk's finger lists, enrolment and
// verification polls and finger names, and the tax-control disk's APDU replies; the
// fingerprint disk's boot loader's identity and serial number.
// Whatever the disk answers, the operation must answer with a code, write no more than
// the caller's room and keep its texts terminated.
// Input: one selector byte, then the disk's answers in order, each a 2-byte length and
// that many bytes. A framed command takes the next answer as its status byte and data;
// a bare read takes it as the sector. Selector bits 0-3 pick the operation, bits 4-6
// the caller's room in 16-byte steps, bit 7 puts the framed sectors under the channel
// key. The secure disk's serial number takes no room: with room bits set, that
// selector drives the boot loader instead. In the partition block an even room step
// reads the Vexo disk's partition records instead. The disk answers nothing once its
// answers are spent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/disk/AuthAPI_FPDiskBase.h"
#include "COSAPI/disk/AuthAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DevAPI_FPDiskBase.h"
#include "COSAPI/disk/DevAPI_FPDiskLoader.h"
#include "COSAPI/disk/DevAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DevAPI_SafeDisk.h"
#include "COSAPI/disk/DevAPI_VexoDisk.h"
#include "COSAPI/disk/DiskAPI_FPDiskType3.h"
#include "COSAPI/disk/DiskAPI_FPDiskVRKO.h"
#include "COSAPI/disk/DiskAPI_SafeDisk.h"
#include "COSAPI/disk/DiskAPI_VexoDisk.h"
#include "COSAPI/disk/FPAPI_FPDiskBase.h"
#include "COSAPI/disk/FPAPI_FPDiskVRKO.h"
#include "COSAPI/disk/TaxAPI_TaxDisk.h"
#include "COSAPI/protocol/DiskChannelKeys.h"
#include "emulator/devices/DiskFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "fuzz/harness/KeyAnswers.h"

namespace {

using fuzzing::Bytes;

enum Operation : unsigned char {
    FP_INFO,
    FP_CHALLENGE,
    FP_AUTH,
    SAFE_INFO,
    VEXO_INFO,
    VEXO_RANDOM,
    VEXO_DISK_INFO,
    VEXO_CONNECT,
    FP_PIN,
    VRKO_PIN,
    // Disk commands and the disk interface.
    ISO_READ,
    LOCKS,
    PARTITIONS,
    MODULE_UPDATE,
    // Fingers and the tax-control disk.
    FP_FINGERS,
    TAX_REPLIES,
    kOperationCount,
};

constexpr unsigned char kWithKey = 0x80;
const Bytes kVexoInfoCdb = {0x3C, 0x05, 0x01, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0x4F, 0};

// A disk that answers from the input; the Vexo information sector travels under the key.
class AnsweringDisk : public emu::DiskController {
  public:
    explicit AnsweringDisk(fuzzing::KeyAnswers answers) : m_answers(std::move(answers)) {}

    emu::DiskAnswer answer(const emu::DiskCommand& command) override {
        const std::optional<Bytes> next = m_answers.next();
        emu::DiskAnswer answer{static_cast<uint8_t>(command.command | 0x80), 0x00, {}};
        if (next && !next->empty()) {
            answer.status = next->front();
            answer.data.assign(next->begin() + 1, next->end());
        }
        return answer;
    }
    // The polls of a running enrolment or verification read answers alone.
    std::optional<emu::DiskAnswer> poll() override { return answer(emu::DiskCommand{0x01, {}}); }
    bool enciphered(const Bytes& cdb) const override { return cdb == kVexoInfoCdb; }
    bool write(const Bytes&, const Bytes&) override { return true; }
    std::optional<Bytes> read(const Bytes&) override { return m_answers.next(); }

  private:
    fuzzing::KeyAnswers m_answers;
};

// The information block must keep its version text terminated.
void readInfo(DevAPI& api, void* device, unsigned int flags) {
    _COSAPI_DevInfo info{};
    if (api.getDeviceInfo(device, nullptr, flags, &info) == cosret::OK &&
        std::memchr(info.szFirmwareVersion, 0, sizeof(info.szFirmwareVersion)) == nullptr) {
        __builtin_trap();
    }
}

void queryPins(AuthAPI& auth, void* device) {
    unsigned long retries = 0;
    unsigned char state = 0;
    auth.getRetryCount(device, nullptr, 1, &retries);
    auth.getPINInitState(device, nullptr, 1, &state);
    auth.getPINVerifyState(device, nullptr, 1, &state);
    const unsigned char pin[4] = {'1', '2', '3', '4'};
    auth.verifyPIN(device, nullptr, 1, pin, sizeof(pin));
}

// Lists and results stay within the caller's room; a name keeps its zero byte.
void runFingers(unsigned long room, void* device) {
    BaseAPIEx_VexoTR transport;
    FPAPI_FPDiskBase fp(&transport, true);
    const unsigned long n = room / 16;
    std::vector<_COSAPI_FPRecord> records(n + 1);
    unsigned long count = n;
    if (fp.getFPList(device, nullptr, records.data(), &count) == cosret::OK && count > n) {
        __builtin_trap();
    }
    _COSAPI_FPRecord record{};
    fp.enrollFP(device, nullptr, nullptr);
    fp.getEnrollFPState(device, nullptr, nullptr, &record);
    std::vector<_COSAPI_VerifyFPResult> results(n + 1);
    count = n;
    fp.verifyFP(device, nullptr, static_cast<const _COSAPI_VerifyFPMessage*>(nullptr));
    if (fp.getVerifyFPState(device, nullptr, nullptr, results.data(), &count) == cosret::OK &&
        count > n) {
        __builtin_trap();
    }
    std::vector<char> name(room + 1);
    unsigned long length = room;
    record.type = COSAPI_FPRECORD_INDEX;
    record.index = 1;
    if (fp.readFPName(device, nullptr, &record, name.data(), &length) == cosret::OK &&
        (length == 0 || length > room || name[length - 1] != '\0')) {
        __builtin_trap();
    }
    unsigned char verified = 0;
    fp.getFPVerifyState(device, nullptr, &record, &verified);
    FPAPI_FPDiskVRKO vrko(&transport);
    vrko.getEnrollFPState(device, nullptr, nullptr, &record);
}

// Reply data stays within the caller's room.
void runTax(unsigned long room, void* device) {
    BaseAPIEx_VexoTR transport;
    TaxAPI_TaxDisk tax(&transport);
    std::vector<unsigned char> out(room + 1);
    const auto within = [&](COSAPI_RET ret, unsigned long length) {
        if (ret == cosret::OK && length > room) {
            __builtin_trap();
        }
    };
    unsigned long length = room;
    within(tax.readProtectPubKey(device, nullptr, out.data(), &length), length);
    length = room;
    within(tax.exportKeys(device, nullptr, 1, out.data(), &length), length);
    const unsigned char data[4] = {1, 2, 3, 4};
    length = room;
    within(tax.internalAuth(device, nullptr, data, sizeof(data), out.data(), &length), length);
    tax.getChallenge(device, nullptr, out.data(), room);
    unsigned int state = 0;
    tax.getAuthState(device, nullptr, 2, &state);
    unsigned char mode = 0;
    tax.getWorkMode(device, nullptr, &mode);
}

void runFingerprintDisk(Operation operation, unsigned long room, void* device) {
    BaseAPIEx_VexoTR transport;
    DevAPI_FPDiskBase dev(&transport, true);
    switch (operation) {
        case FP_INFO:
            readInfo(dev, device, 0x98018);
            break;
        case FP_CHALLENGE: {
            std::vector<unsigned char> out(room + 1);
            unsigned long length = room;
            dev.getChallenge(device, nullptr, out.data(), &length);
            break;
        }
        case FP_AUTH:
            dev.externalAuth(device, nullptr, 0ul);
            break;
        case FP_PIN: {
            AuthAPI_FPDiskBase auth(&transport, true);
            queryPins(auth, device);
            break;
        }
        case FP_FINGERS:
            runFingers(room, device);
            break;
        case TAX_REPLIES:
            runTax(room, device);
            break;
        default: {
            AuthAPI_FPDiskVRKO auth(&transport);
            queryPins(auth, device);
            break;
        }
    }
}

// The Vexo disk's information record must keep its texts terminated.
void readDiskInfo(DevAPI_VexoDisk& dev, void* device) {
    _Vexo_DiskInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    if (dev.getDiskInfo(device, nullptr, &info) == cosret::OK &&
        (info.shortText[8] != 0 || info.middleText[16] != 0 || info.longText[20] != 0)) {
        __builtin_trap();
    }
}

void runVexoDisk(Operation operation, unsigned long room, void* device) {
    BaseAPIEx_Vexo transport;
    DevAPI_VexoDisk dev(&transport);
    switch (operation) {
        case VEXO_INFO:
            readInfo(dev, device, 0x18);
            break;
        case VEXO_RANDOM: {
            std::vector<unsigned char> out(room + 1);
            unsigned long length = room;
            dev.genRandom(device, nullptr, room == 0 ? nullptr : out.data(), &length);
            break;
        }
        case VEXO_DISK_INFO:
            readDiskInfo(dev, device);
            break;
        default:
            dev.initdevice(device, nullptr, nullptr, 0);
            break;
    }
}

// The Vexo disk's partition sectors: its records stay within the caller's `room` and
// the four of the -All record.
void runVexoPartitions(unsigned long room, void* device) {
    BaseAPIEx_Vexo transport;
    DiskAPI_VexoDisk vexo(&transport);
    // One more record than the room, so that a room of 0 still passes a buffer and not
    // the count-only query, whose answer may exceed it.
    std::vector<_VexoUSBDevLunInfo> records(room + 1);
    unsigned long count = room;
    if (vexo.getPartitionInfo(device, nullptr, records.data(), &count) == cosret::OK &&
        count > room) {
        __builtin_trap();
    }
    _VexoUSBDevLunInfoAll all{};
    if (vexo.getAllPartitionInfo(device, nullptr, &all) == cosret::OK &&
        all.count > DiskAPI_VexoDisk::kAllPartitions) {
        __builtin_trap();
    }
    std::vector<_COSAPI_LunInfo> luns(room + 1);
    count = room;
    if (vexo.getPartitionInfo(device, nullptr, luns.data(), &count) == cosret::OK && count > room) {
        __builtin_trap();
    }
}

// The ISO area, the lock forms, the partition tables and the module firmware update:
// nothing may be copied past the caller's room or read past the disk's answer.
void runDiskCommands(Operation operation, unsigned long room, void* device) {
    BaseAPIEx_VexoTR transport;
    switch (operation) {
        case ISO_READ: {
            DevAPI_FPDiskBase dev(&transport, true);
            std::vector<unsigned char> out(room + 1);
            unsigned long length = room + 1;
            dev.readISO(device, nullptr, 512, out.data(), &length);
            break;
        }
        case LOCKS: {
            DiskAPI_FPDiskVRKO vrko(&transport);
            DiskAPI_FPDiskType3 type3(&transport, true);
            unsigned char locked = 0;
            vrko.getLockStatus(device, nullptr, 2, &locked);
            vrko.lockDisk(device, nullptr, 1);
            type3.unlockDisk(device, nullptr, 2);
            break;
        }
        case PARTITIONS: {
            // An even room step reads the Vexo disk's sectors, with room for 0 to 3 records.
            if ((room / 16) % 2 == 0) {
                runVexoPartitions(room / 32, device);
                break;
            }
            _COSAPI_LunInfo records[20];
            unsigned long count = room / 16;
            DiskAPI_FPDiskVRKO vrko(&transport);
            vrko.getPartitionInfo(device, nullptr, records, &count);
            BaseAPIEx_SafeDisk safeTransport;
            DiskAPI_SafeDisk safe(&safeTransport);
            count = 20;
            safe.getPartitionInfo(device, nullptr, records, &count);
            std::vector<unsigned char> blocks(2 * 512);
            safe.readBlockData(device, nullptr, 1, blocks.data(), 2);
            break;
        }
        default: {
            DevAPI_FPDiskVRKO dev(&transport);
            const unsigned char image[] = {0x55, 0xAA, 0,    0x41, 0,    0, 0, 2, 1,
                                           2,    0x55, 0xAA, 0,    0x42, 0, 0, 0, 0};
            dev.updateFPModuleCOS(device, nullptr, image, sizeof(image), nullptr, nullptr);
            break;
        }
    }
}

// The boot loader's serial number keeps its terminating zero.
void runLoader(void* device) {
    BaseAPIEx_SimpleDisk transport;
    DevAPI_FPDiskLoader loader(&transport);
    loader.initdevice(device, nullptr, nullptr, 0);
    _COSAPI_DevInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    if (loader.getDeviceInfo(device, nullptr, devinfo::SERIAL_NUMBER, &info) == cosret::OK &&
        std::memchr(info.pbSerialNumber, 0, sizeof(info.pbSerialNumber)) == nullptr) {
        __builtin_trap();
    }
}

void run(const uint8_t* data, size_t size) {
    const auto operation = static_cast<Operation>((data[0] & 0x0F) % kOperationCount);
    const unsigned long room = ((data[0] >> 4) & 0x07) * 16UL;
    std::optional<emu::DiskKey> key;
    if ((data[0] & kWithKey) != 0) {
        key = emu::diskKey(operation >= VEXO_INFO && operation <= VEXO_CONNECT
                               ? disk_family::kVexoChannelKey
                               : disk_family::kSafeDiskChannelKey);
    }
    emu::DiskFirmware firmware(
        std::make_shared<AnsweringDisk>(fuzzing::KeyAnswers::read(data, size)), key);
    emu::MessageDevice link(firmware);
    if (operation == SAFE_INFO && room != 0) {
        runLoader(link.device());
    } else if (operation == SAFE_INFO) {
        BaseAPIEx_SafeDisk transport;
        DevAPI_SafeDisk dev(&transport);
        readInfo(dev, link.device(), devinfo::SERIAL_NUMBER);
    } else if (operation >= VEXO_INFO && operation <= VEXO_CONNECT) {
        runVexoDisk(operation, room, link.device());
    } else if (operation >= ISO_READ && operation <= MODULE_UPDATE) {
        runDiskCommands(operation, room, link.device());
    } else {
        runFingerprintDisk(operation, room, link.device());
    }
}

Bytes sector(const Bytes& front) {
    Bytes bytes(512, 0x00);
    std::copy(front.begin(), front.end(), bytes.begin());
    return bytes;
}

Bytes text(const std::string& s, unsigned char status = 0x00) {
    Bytes bytes{status};
    bytes.insert(bytes.end(), s.begin(), s.end());
    return bytes;
}

// A name-area answer: status 0 and the 33-byte entry of `name`.
Bytes nameEntry(const std::string& name) {
    Bytes bytes = {0x00, static_cast<unsigned char>(name.size())};
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.resize(34, 0x00);
    return bytes;
}

// A sector as the Vexo disk sends it under its channel key; the answering disk passes
// it on as it is and the host deciphers it.
Bytes underVexoKey(const Bytes& plain) {
    Bytes out(plain.size() + 16);
    size_t length = out.size();
    CommUtil_aes256_ecb(disk_family::kVexoChannelKey, plain.data(), plain.size(), out.data(),
                        &length, 0, 1);
    out.resize(length);
    return out;
}

// A Vexo partition sector of three entries.
Bytes vexoPartitions() {
    Bytes plain = sector({0, 0, 0, 0, 0, 0, 0, 3});
    for (unsigned char i = 0; i < 3; ++i) {
        unsigned char* entry = plain.data() + 8 + 28 * i;
        entry[2] = static_cast<unsigned char>(0x08 + i);
        entry[6] = 0x01;
        entry[11] = static_cast<unsigned char>(1 << i);
        std::memset(entry + 12, 0x60 + i, 16);
    }
    return underVexoKey(plain);
}

}  // namespace

// Disks that answer every command well.
bool fuzzing::writeSeeds(const std::string& dir) {
    Bytes version = {1, 0, 0, 2};
    for (int i = 0; i < 24; ++i) {
        version.push_back(static_cast<unsigned char>('a' + i));
        version.push_back(0x00);
    }
    const Bytes serial = sector({4, 'S', 'N', '0', '1'});
    Bytes random(512, 0x5A);
    Bytes info = {0x34, 0x12, 0x78, 0x56};
    const std::string texts = "ABCDEFGH0123456789abcdeftwenty-characters-xy";
    info.insert(info.end(), texts.begin(), texts.end());
    return writeKeySeed(dir, 0, FP_INFO | kWithKey,
                        {serial, sector(version), text("fp disk 1.0"), text("disk text")}) &&
           writeKeySeed(dir, 1, FP_CHALLENGE | 0x20, {random}) &&
           writeKeySeed(dir, 2, FP_AUTH, {random}) && writeKeySeed(dir, 3, SAFE_INFO, {serial}) &&
           writeKeySeed(dir, 4, VEXO_INFO | kWithKey, {text("VX-v1.23"), text("SN0001")}) &&
           writeKeySeed(dir, 5, VEXO_RANDOM | 0x20, {random}) &&
           writeKeySeed(dir, 6, VEXO_DISK_INFO | kWithKey, {sector(info)}) &&
           writeKeySeed(dir, 7, VEXO_CONNECT, {random}) &&
           writeKeySeed(dir, 8, FP_PIN | kWithKey,
                        {{0x00, 0x00, 0x05}, {0x00, 0x00, 0x05}, {0x0D}, {0x00}}) &&
           writeKeySeed(dir, 9, VRKO_PIN, {{0x00, 0x01}, {0x00}, {0x00}, {0x0F}}) &&
           writeKeySeed(dir, 10, ISO_READ | 0x30, {random}) &&
           writeKeySeed(dir, 11, LOCKS | kWithKey,
                        {sector({0x55, 0xAA}), sector({0xAA, 0x55}), sector({0x55, 0xAA}),
                         sector({0xAA, 0x55})}) &&
           writeKeySeed(dir, 12, PARTITIONS | 0x70,
                        {sector({0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 2}),
                         sector({0, 0, 0, 0, 0, 0, 0, 2}), Bytes(1024, 0x11)}) &&
           writeKeySeed(dir, 13, MODULE_UPDATE | kWithKey, {{0x00}, {0x00}}) &&
           writeKeySeed(dir, 14, FP_FINGERS | 0x40 | kWithKey,
                        {{0x00, 1, 4},
                         {0x00},
                         {0x00},
                         {0x00},
                         {0x00, 1, 3, 4},
                         {0x00},
                         {0x00, 3},
                         nameEntry("thumb"),
                         {0x0D},
                         {0x21}}) &&
           writeKeySeed(dir, 15, TAX_REPLIES | 0x30 | kWithKey,
                        {{0x00, 0x04, 0xAA, 0xBB, 0x90, 0x00},
                         {0x00, 0x04, 0xCC, 0xDD, 0x90, 0x00},
                         {0x00, 0x01, 0x90, 0x00},
                         {0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x90, 0x00},
                         {0x00, 0x01, 0x02, 0x03, 0x90, 0x00},
                         {0x00, 0x02, 0x90, 0x00}}) &&
           writeKeySeed(dir, 16, SAFE_INFO | 0x10,
                        {Bytes(disk_family::kLoaderIdentity, disk_family::kLoaderIdentity + 4),
                         sector({4, 'S', 'N', '0', '2'})}) &&
           writeKeySeed(dir, 40, PARTITIONS | 0x60,
                        {vexoPartitions(), vexoPartitions(), vexoPartitions()});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    run(data, size);
    return 0;
}
