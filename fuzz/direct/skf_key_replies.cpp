// The smart-key command set's reading of a key's answers over the HID and USB key
// transports: device and PIN information, random bytes, challenges of the PIN and MAC
// commands, application and file records, name lists, file chunks, container handles,
// records and lists, certificates, ECC replies, session-key handles, cipher, digest and
// MAC output, RSA replies and raw replies. Whatever the key answers, the operation must
// answer with a code and write no more than the caller's room. Input: one selector byte,
// then the key's answers in order, each a 2-byte length and that many bytes (reply data
// and status word). Selector bits 0-2 pick the operation, bit 3 the USB transport, bits
// 4-7 the caller's room in 8-byte steps (for the file operations, which one, 5 to 8 the
// container ones; for the device key, 1-15 pick an ECC operation instead; for PIN
// verification, 1-15 an RSA operation or a raw command; for the PIN change, 1-15 a
// session-key, cipher, hash or MAC operation). The key answers nothing once its answers
// are spent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/skf/SKFAPI_SKFKeys.h"
#include "COSAPI/skf/SKFRecords.h"
#include "emulator/devices/FrameFirmware.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "fuzz/harness/KeyAnswers.h"

namespace {

using fuzzing::Bytes;

enum Operation : unsigned char {
    DEV_INFO,
    PIN_INFO,
    RANDOM,
    VERIFY_PIN,
    CHANGE_PIN,
    COMMAND_MAC,
    DEV_KEY,
    FILES,
    kOperationCount,
};
constexpr unsigned char kUsbBit = 0x08;

// Five chunks' worth, so reads and writes run over several commands.
constexpr unsigned long kFileLength = 5000;

// Containers and certificates: `which` 5 to 8 of the file operations.
void runContainerOperation(SKFAPI& key, unsigned long which, unsigned long room, void* device) {
    const Bytes name{'c', 'o', 'n'};
    std::vector<unsigned char> out(room);
    unsigned long length = room;
    unsigned char* buffer = room > 12 ? nullptr : out.data();
    switch (which) {
        case 5: {
            unsigned short handle = 0;
            key.openContainer(device, nullptr, 1, name.data(), name.size(), &handle);
            break;
        }
        case 6: {
            _COSAPI_SKF_ContainerInfo info{};
            key.getContainerInfo(device, nullptr, 1, name.data(), name.size(), &info);
            break;
        }
        case 7:
            key.enumContainer(device, nullptr, 1, buffer, &length);
            break;
        default:
            key.exportCertificate(device, nullptr, 1, 2, 1, buffer, &length);
            break;
    }
}

void runFileOperation(SKFAPI& key, unsigned long which, void* device) {
    const Bytes name{'f', 'i', 'l', 'e'};
    std::vector<unsigned char> out(kFileLength);
    unsigned long length = which;
    switch (which % 9) {
        case 0: {
            _COSAPI_SKF_AppOpenInfo info{};
            key.openApplication(device, nullptr, name.data(), name.size(), &info);
            break;
        }
        case 1: {
            _COSAPI_SKF_FileInfo info{};
            key.getFileInfo(device, nullptr, 1, name.data(), name.size(), &info);
            break;
        }
        case 2:
            key.enumApplication(device, nullptr, out.data(), &length);
            break;
        case 3:
            key.enumFiles(device, nullptr, 1, which > 8 ? nullptr : out.data(), &length);
            break;
        case 4:
            length = out.size();
            key.readFile(device, nullptr, 1, 0, out.size(), name.data(), name.size(), out.data(),
                         &length);
            break;
        default:
            runContainerOperation(key, which % 9, which, device);
            break;
    }
}

// The ECC operations, each with room for one 256-bit cipher blob; 13 asks for the length
// only, 14 gives a room of 8.
constexpr unsigned long kEccRoom = 120;

void runEccOperation(SKFAPI& key, unsigned long which, void* device) {
    const Bytes k(64, 0x42);
    const unsigned char* p = k.data();
    std::vector<unsigned char> out(kEccRoom);
    unsigned char* o = which == 13 ? nullptr : out.data();
    unsigned long length = which == 14 ? 8 : out.size();
    unsigned int bits = 0;
    unsigned int agreement = 0;
    unsigned short session = 0;
    unsigned char kind = 0;
    switch (which % 13) {
        case 0:
            key.genECCKeyPair(device, nullptr, 1, 1, 256, o, &length);
            break;
        case 1:
            key.eccSignData(device, nullptr, 1, 1, 1, p, 16, p, 32, &bits, o, &length);
            break;
        case 2:
            key.eccVerify(device, nullptr, 256, p, 64, p, 32, p, 64);
            break;
        case 3:
            key.eccExportSessionKey(device, nullptr, 1, 1, 256, p, 64, 0x401, &bits, o, &length,
                                    &session);
            break;
        case 4:
            key.eccExportSessionKeyEx(device, nullptr, 1, 1, 2, 256, p, 64, &bits, o, &length);
            break;
        case 5:
            key.extECCEncrypt(device, nullptr, 256, p, 64, p, 16, &bits, o, &length);
            break;
        case 6:
            key.extECCDecrypt(device, nullptr, 256, p, 32, p, 64, o, &length);
            break;
        case 7:
            key.extECCSign(device, nullptr, 256, p, 32, p, 32, o, &length);
            break;
        case 8:
            key.generateAgreementDataWithECC(device, nullptr, 1, 1, 0x401, p, 16, &bits, o, &length,
                                             &agreement);
            break;
        case 9:
            key.generateAgreementDataAndKeyWithECC(device, nullptr, 1, 1, 0x401, 256, p, 64, 256, p,
                                                   64, p, 16, p, 16, &bits, o, &length, &session);
            break;
        case 10:
            key.generateKeyWithECC(device, nullptr, 1, 1, 7, 256, p, 64, 256, p, 64, p, 16,
                                   &session);
            break;
        case 11:
            key.exportPublicKey(device, nullptr, 1, 1, 1, &kind, &bits, o, &length);
            break;
        default:
            key.importECCKeyPair(device, nullptr, 1, 1, 1, 0x401, 256, p, 64, 256, p, 64, p, 16);
            break;
    }
}

// Session keys, ciphers, hashes and MACs: a key handle, or the key's output into 24
// bytes of room; 13 and 14 ask for the length only.
constexpr unsigned long kSessionRoom = 24;

void runSessionOperation(SKFAPI& key, unsigned long which, void* device) {
    const Bytes k(16, 0x42);
    const unsigned char* p = k.data();
    std::vector<unsigned char> out(kSessionRoom);
    unsigned char* o = which >= 13 ? nullptr : out.data();
    unsigned long length = out.size();
    unsigned short handle = 0;
    switch (which % 13) {
        case 0:
            key.importSessionKey(device, nullptr, 1, 2, 0x401, 0, 256, p, 16, &handle);
            break;
        case 1:
            key.importSymmKey(device, nullptr, 1, 2, 0x401, p, 16, &handle);
            break;
        case 2:
            key.setSymmKey(device, nullptr, 1, 2, 0x401, p, 16, &handle);
            break;
        case 3:
            key.encrypt(device, nullptr, 1, 2, 3, p, 16, o, &length);
            break;
        case 4:
            key.encryptUpdate(device, nullptr, 1, 2, 3, p, 16, o, &length);
            break;
        case 5:
            key.encryptFinal(device, nullptr, 1, 2, 3, nullptr, 0, o, &length);
            break;
        case 6:
            key.decrypt(device, nullptr, 1, 2, 3, p, 16, o, &length);
            break;
        case 7:
            key.decryptUpdate(device, nullptr, 1, 2, 3, p, 16, o, &length);
            break;
        case 8:
            key.decryptFinal(device, nullptr, 1, 2, 3, p, 16, o, &length);
            break;
        case 9:
            key.digest(device, nullptr, 1, p, 16, o, &length);
            break;
        case 10:
            key.digestFinal(device, nullptr, 4, nullptr, 0, o, &length);
            break;
        case 11:
            key.mac(device, nullptr, 1, 2, 3, p, 16, o, &length);
            break;
        default:
            key.macFinal(device, nullptr, 1, 2, 3, p, 16, o, &length);
            break;
    }
}

// The RSA operations and the raw command, with room for one 2048-bit number; 4, 9 and 13
// ask for the length only, 14 gives a room of 8.
constexpr unsigned long kRsaRoom = 256;

void runRsaOperation(SKFAPI& key, unsigned long which, void* device) {
    const Bytes k(260, 0x42);
    const unsigned char* p = k.data();
    std::vector<unsigned char> out(kRsaRoom);
    unsigned char* o = which == 4 || which == 9 || which == 13 ? nullptr : out.data();
    unsigned long length = which == 14 ? 8 : out.size();
    unsigned short session = 0;
    _COSAPI_SKF_RSAPRIVATEKEYBLOB blob{};
    blob.bitLength = 2048;
    switch (which) {
        case 0:
        case 1:
            key.genExtRSAKey(device, nullptr, which == 0 ? 1024 : 2048, &blob);
            break;
        case 2:
        case 4:
            key.genRSAKeyPair(device, nullptr, 1, 1, 2048, o, &length);
            break;
        case 3:
            key.RSASignData(device, nullptr, 1, 1, 0, 1, p, 32, o, &length);
            break;
        case 5:
            key.RSAVerify(device, nullptr, 0, 4, 2048, p, 260, p, 32, p, 256);
            break;
        case 6:
            key.importRSAKeyPair(device, nullptr, 1, 1, 0x401, p, 256, 2048, p, 64);
            break;
        case 7:
        case 9:
            key.RSAExportSessionKey(device, nullptr, 1, 1, 0x401, 2048, p, 260, o, &length,
                                    &session);
            break;
        case 8:
            key.RSAExportSessionKeyEx(device, nullptr, 1, 1, 2, 2048, p, 260, o, &length);
            break;
        case 10:
            key.extRSAPubKeyOperation(device, nullptr, 2048, p, 260, p, 256, o, &length);
            break;
        case 11:
            key.extRSAPriKeyOperation(device, nullptr, &blob, p, 256, o, &length);
            break;
        default:
            key.sendCommand(device, nullptr, p, 5, o, &length);
            break;
    }
}

void runOperation(SKFAPI& key, Operation operation, unsigned long room, void* device) {
    const Bytes secret(16, 0x31);
    const unsigned char* s = secret.data();
    switch (operation) {
        case DEV_INFO: {
            _COSAPI_SKF_DevInfo info{};
            key.getDevInfo(device, nullptr, &info);
            break;
        }
        case PIN_INFO: {
            _COSAPI_SKF_PinInfo info{};
            key.getPinInfo(device, nullptr, 1, 1, &info);
            break;
        }
        case RANDOM: {
            std::vector<unsigned char> out(room * 8 + 1);
            key.genRandom(device, nullptr, out.data(), room * 8);
            break;
        }
        case VERIFY_PIN:
            if (room != 0) {
                runRsaOperation(key, room - 1, device);
                break;
            }
            key.verifyPin(device, nullptr, 1, 1, s, 6);
            break;
        case CHANGE_PIN:
            if (room != 0) {
                runSessionOperation(key, room - 1, device);
                break;
            }
            key.changePin(device, nullptr, 1, 1, s, 6, s, 16);
            break;
        case COMMAND_MAC: {
            const Bytes command{0x84, 0x16, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x01};
            std::vector<unsigned char> mac(room);
            unsigned long length = room;
            key.doCmdMAC(device, nullptr, 0x402, s, 16, command.data(), command.size(), mac.data(),
                         &length);
            break;
        }
        case DEV_KEY:
            if (room != 0) {
                runEccOperation(key, room - 1, device);
                break;
            }
            key.changeDevAuthKey(device, nullptr, 0x401, s, 16, s, 16);
            break;
        default:
            runFileOperation(key, room, device);
            break;
    }
}

void run(const uint8_t* data, size_t size) {
    const auto operation = static_cast<Operation>((data[0] & 0x07) % kOperationCount);
    const unsigned long room = data[0] >> 4;
    fuzzing::KeyAnswers answers = fuzzing::KeyAnswers::read(data, size);
    if ((data[0] & kUsbBit) != 0) {
        emu::FrameFirmware firmware([&](const Bytes&) { return answers.nextFramed(); });
        emu::MessageDevice link(firmware);
        BaseAPIEx_WBFKey transport;
        SKFAPI_SKFUKey key(&transport);
        runOperation(key, operation, room, link.device());
        return;
    }
    emu::HidReportLayout layout = emu::HidReportLayout::key();
    layout.channelByte = 0xD0;
    emu::HidReportFirmware firmware(layout, [&](const Bytes&) { return answers.next(); });
    emu::MessageDevice link(firmware);
    BaseAPIEx_HIDKey transport;
    SKFAPI_SKFKey key(&transport);
    runOperation(key, operation, room, link.device());
}

Bytes withOk(Bytes data) {
    data.push_back(0x90);
    data.push_back(0x00);
    return data;
}

// A 256-bit cipher blob with 16 bytes of text and a session-key handle; a signature.
bool writeEccSeeds(const std::string& dir) {
    Bytes blob{0x00, 0x00, 0x01, 0x00};
    blob.insert(blob.end(), 96, 0x21);
    blob.insert(blob.end(), {0x00, 0x00, 0x00, 0x10});
    blob.insert(blob.end(), 16, 0x22);
    blob.insert(blob.end(), {0x00, 0x05});
    Bytes signature{0x00, 0x00, 0x01, 0x00};
    signature.insert(signature.end(), 64, 0x23);
    return fuzzing::writeKeySeed(dir, 10, DEV_KEY | 0x40, {withOk(blob)}) &&
           fuzzing::writeKeySeed(dir, 11, DEV_KEY | 0x20 | kUsbBit, {withOk(signature)});
}

// A container handle, record and list; a certificate behind its length.
bool writeContainerSeeds(const std::string& dir) {
    return fuzzing::writeKeySeed(dir, 12, FILES | 0x50 | kUsbBit, {withOk({0x12, 0x34})}) &&
           fuzzing::writeKeySeed(dir, 13, FILES | 0x60, {withOk(Bytes(11, 0x01))}) &&
           fuzzing::writeKeySeed(dir, 14, FILES | 0x70 | kUsbBit, {withOk({'C', 0, 0})}) &&
           fuzzing::writeKeySeed(dir, 15, FILES | 0x80, {withOk({0, 0, 0, 3, 0x30, 0x82, 0x01})});
}

// A key handle; 16 bytes of cipher text; a SHA-256 digest.
bool writeSessionSeeds(const std::string& dir) {
    return fuzzing::writeKeySeed(dir, 40, CHANGE_PIN | 0x30, {withOk({0x00, 0x07})}) &&
           fuzzing::writeKeySeed(dir, 41, CHANGE_PIN | 0x40 | kUsbBit, {withOk(Bytes(16, 0x24))}) &&
           fuzzing::writeKeySeed(dir, 42, CHANGE_PIN | 0xB0, {withOk(Bytes(32, 0x25))});
}

// A 1024-bit key pair to hand out; a wrapped session key behind its handle; a raw answer
// that refuses.
bool writeRsaSeeds(const std::string& dir) {
    Bytes wrapped{0x00, 0x07};
    wrapped.insert(wrapped.end(), 256, 0x24);
    return fuzzing::writeKeySeed(dir, 30, VERIFY_PIN | 0x10, {withOk(Bytes(580, 0x25))}) &&
           fuzzing::writeKeySeed(dir, 31, VERIFY_PIN | 0x80 | kUsbBit, {withOk(wrapped)}) &&
           fuzzing::writeKeySeed(dir, 32, VERIFY_PIN | 0xD0, {{0x6A, 0x82}});
}

}  // namespace

// Whole answers of a key that agrees, over both transports.
bool fuzzing::writeSeeds(const std::string& dir) {
    const Bytes ok{0x90, 0x00};
    const Bytes challenge = withOk(Bytes(8, 0x5C));
    return writeKeySeed(dir, 0, DEV_INFO, {withOk(Bytes(234, 0x41))}) &&
           writeKeySeed(dir, 1, PIN_INFO | kUsbBit, {withOk({0x0A, 0x03, 0x01})}) &&
           writeKeySeed(dir, 2, RANDOM | 0x20, {withOk(Bytes(16, 0x77))}) &&
           writeKeySeed(dir, 3, VERIFY_PIN | kUsbBit, {challenge, {0x63, 0xC3}}) &&
           writeKeySeed(dir, 4, CHANGE_PIN, {challenge, ok}) &&
           writeKeySeed(dir, 5, COMMAND_MAC | 0x40 | kUsbBit, {challenge}) &&
           writeKeySeed(dir, 6, DEV_KEY, {challenge, ok}) &&
           writeKeySeed(dir, 7, FILES, {withOk(Bytes(10, 0x0A))}) &&
           writeKeySeed(dir, 8, FILES | 0x20 | kUsbBit, {withOk({'A', 0, 'B', 0})}) &&
           writeKeySeed(dir, 9, FILES | 0x40,
                        {withOk(Bytes(4096, 0x33)), withOk(Bytes(kFileLength - 4096, 0x34))}) &&
           writeEccSeeds(dir) && writeContainerSeeds(dir) && writeRsaSeeds(dir) &&
           writeSessionSeeds(dir);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    run(data, size);
    return 0;
}
