// Writes the seed corpus of the unwrap fuzz target: valid replies of every
// reply set, plain and under the channel key, made by the framing itself.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/unwrap_fuzz_sets.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Asks the framing for the frame twice, first for its length and then for its bytes, and writes
// the selector and the frame as one file. The selector is stored as given and not checked against
// the command, so a frame built by one set can be aimed at another: seed 2 hands an SModule frame
// to the SModuleBin set.
bool writeSeed(const std::string& dir, int number, unsigned char selector,
               const CmdCryptParam* crypt, const CmdSet& command) {
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    unsigned long size = 0;
    // With no output buffer this call only delivers the frame's length in size, which the
    // allocation below depends on.
    if (protocal.wrapCmd(crypt, &param, &command, nullptr, &size) != cosret::OK) {
        return false;
    }
    // The extra byte in front is the selector, which the fuzz target takes from data[0] before it
    // treats the rest as the frame.
    Bytes seed(size + 1);
    seed[0] = selector;
    if (protocal.wrapCmd(crypt, &param, &command, seed.data() + 1, &size) != cosret::OK) {
        return false;
    }
    const std::string path = dir + "/seed" + std::to_string(number);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(seed.data(), 1, seed.size(), file) == seed.size();
    // The file is closed first, so that it is closed after a short write too, and so that a
    // failure to flush buffered bytes also counts as a failed seed.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    using namespace unwrap_fuzz;
    const std::string dir = argv[1];
    CmdCryptParam crypt;
    // The fuzz target installs this same key, so the frames wrapped with it here can be unwrapped
    // there.
    installKey(crypt);
    const unsigned char data[] = {0x90, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const unsigned char address[4] = {0xFF, 0xFF, 0xFF, 0xFF};

    CmdSet_SModule module;
    module.compose(0x00, data, sizeof(data));
    CmdSet_UKeyEx apdu;
    apdu.compose(0x80, 0x10, 0x00, 0x00, data, 2ul);
    CmdSet_UartUKeyEx uart;
    uart.compose(0x80, 0x10, 0x00, 0x00, data, 2ul);
    CmdSet_BinStream stream;
    stream.compose(data, sizeof(data));
    CmdSet_LockModule lock;
    lock.compose_package(PACKAGE_ACK, address, 0x00, data, 4);

    // The chain stops at the first seed that fails, leaving the later ones unwritten, and the
    // program then exits with 1. kWithKey has to go together with &crypt, as in seeds 1 and 4, or
    // the target would unwrap with a different key setting than the frame was made with. Seed 1's
    // selector is 3 | 0x80 = 0x83; the target masks it to 3 for the set and finds bit 7 set for
    // the key.
    bool ok = writeSeed(dir, 0, SET_SMODULE, nullptr, module) &&
              writeSeed(dir, 1, SET_SMODULE | kWithKey, &crypt, module) &&
              writeSeed(dir, 2, SET_SMODULEBIN, nullptr, module) &&
              writeSeed(dir, 3, SET_UARTUKEYEX, nullptr, uart) &&
              writeSeed(dir, 4, SET_UARTUKEYEX | kWithKey, &crypt, uart) &&
              writeSeed(dir, 5, SET_UKEYEX, nullptr, apdu) &&
              writeSeed(dir, 6, SET_UKEYEX2 | kNoBuffer, nullptr, apdu) &&
              writeSeed(dir, 7, SET_BINSTREAM, nullptr, stream) &&
              writeSeed(dir, 8, SET_PUREBINSTREAM, nullptr, stream) &&
              writeSeed(dir, 9, SET_LOCKMODULE, nullptr, lock) &&
              writeSeed(dir, 10, SET_LOCKMODULEBIN, nullptr, lock);
    return ok ? 0 : 1;
}
