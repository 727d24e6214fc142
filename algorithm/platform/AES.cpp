/*
 * Enciphers and deciphers whole 16-byte blocks in place with AES in five modes, using tables
 * computed at compile time. The public functions lead to transform, which checks the arguments,
 * expands the key into a schedule on the stack and passes it to the routine of the mode. That
 * routine chains the blocks and calls the block cipher for each. Only ECB and CBC decryption run
 * the inverse cipher, which needs a schedule prepared for it; the other modes use the forward
 * cipher in both directions.
 */
#include "algorithm/platform/AES.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "fpalgo_settings.h"

namespace {

constexpr int kBlock = 16;
// Four words for each of the 14 rounds of the longest keys and four more for the initial key
// addition: 4 x 15.
constexpr int kMaxRoundKeyWords = 60;

using Block = unsigned char[kBlock];

// Each word holds four key bytes, the first in the top 8 bits. Round r uses words 4r to 4r + 3,
// and words past 4 x rounds + 3 are left unset.
struct KeySchedule {
    uint32_t words[kMaxRoundKeyWords];
    int rounds;
};

// Multiplication in GF(2^8) modulo the AES polynomial x^8 + x^4 + x^3 + x + 1.
constexpr unsigned char Multiplication(unsigned char a, unsigned char b) {
    unsigned char product = 0;
    // Adds (by XOR) a copy of a for each set bit of b, doubling a between bits. For 0x80 times 2
    // the first turn adds nothing and turns a into 0x1B, which the second turn adds.
    while (b != 0) {
        if ((b & 1) != 0) {
            product ^= a;
        }
        // The cast drops the x^8 term that doubling may produce; 0x1B is the rest of the
        // polynomial and replaces it.
        a = static_cast<unsigned char>((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0));
        b >>= 1;
    }
    return product;
}

constexpr unsigned char rotl8(unsigned char v, int n) {
    return static_cast<unsigned char>((v << n) | (v >> (8 - n)));
}

using ByteTable = std::array<unsigned char, 256>;

struct Tables {
    ByteTable forward{};
    ByteTable inverse{};
    // Products by the coefficients of MixColumns and InvMixColumns.
    ByteTable by2{}, by3{}, by9{}, by11{}, by13{}, by14{};
};

// The S-box is the affine map of the multiplicative inverse, found through the
// powers of the generator 3.
constexpr Tables makeTables() {
    Tables t;
    ByteTable power{};
    ByteTable logarithm{};
    unsigned char p = 1;
    // The powers 3^0 to 3^254 run through every nonzero byte once, so logarithm is filled for all
    // of them. Its entry 0 has no meaning and is not used below.
    for (int i = 0; i < 255; ++i) {
        power[i] = p;
        logarithm[p] = static_cast<unsigned char>(i);
        p = Multiplication(p, 3);
    }
    for (int i = 0; i < 256; ++i) {
        const unsigned char v = static_cast<unsigned char>(i);
        // The inverse of 3^n is 3^(255 - n). The remainder matters for i = 1, whose logarithm 0
        // would otherwise select the unfilled entry 255. Zero has no inverse and stands for
        // itself. For i = 1, b is 1 and s becomes 0x1F ^ 0x63 = 0x7C.
        const unsigned char b = i == 0 ? 0 : power[(255 - logarithm[i]) % 255];
        const unsigned char s = static_cast<unsigned char>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^
                                                           rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
        t.forward[i] = s;
        // The S-box is a permutation, so writing at s fills all 256 entries of the inverse by the
        // end of the loop.
        t.inverse[s] = v;
        t.by2[i] = Multiplication(v, 2);
        t.by3[i] = Multiplication(v, 3);
        t.by9[i] = Multiplication(v, 9);
        t.by11[i] = Multiplication(v, 11);
        t.by13[i] = Multiplication(v, 13);
        t.by14[i] = Multiplication(v, 14);
    }
    return t;
}

constexpr Tables kTables = makeTables();

uint32_t subWord(uint32_t w) {
    return static_cast<uint32_t>(kTables.forward[(w >> 24) & 0xFF]) << 24 |
           static_cast<uint32_t>(kTables.forward[(w >> 16) & 0xFF]) << 16 |
           static_cast<uint32_t>(kTables.forward[(w >> 8) & 0xFF]) << 8 |
           static_cast<uint32_t>(kTables.forward[w & 0xFF]);
}

// Moves the first key byte to the end: 0x01020304 becomes 0x02030401.
uint32_t rotWord(uint32_t w) {
    return (w << 8) | (w >> 24);
}

void invMixColumn(unsigned char* column) {
    // All four inputs are copied first, because each output depends on all of them and overwrites
    // one. The same holds in mixColumn, which this undoes.
    const unsigned char a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
    const Tables& t = kTables;
    column[0] = t.by14[a0] ^ t.by11[a1] ^ t.by13[a2] ^ t.by9[a3];
    column[1] = t.by9[a0] ^ t.by14[a1] ^ t.by11[a2] ^ t.by13[a3];
    column[2] = t.by13[a0] ^ t.by9[a1] ^ t.by14[a2] ^ t.by11[a3];
    column[3] = t.by11[a0] ^ t.by13[a1] ^ t.by9[a2] ^ t.by14[a3];
}

void mixColumn(unsigned char* column) {
    const unsigned char a0 = column[0], a1 = column[1], a2 = column[2], a3 = column[3];
    const Tables& t = kTables;
    column[0] = t.by2[a0] ^ t.by3[a1] ^ a2 ^ a3;
    column[1] = a0 ^ t.by2[a1] ^ t.by3[a2] ^ a3;
    column[2] = a0 ^ a1 ^ t.by2[a2] ^ t.by3[a3];
    column[3] = t.by3[a0] ^ a1 ^ a2 ^ t.by2[a3];
}

// Round keys of rounds 1 to Nr - 1 pass through InvMixColumns for the equivalent
// inverse cipher.
void MatrixMultiplication32(KeySchedule& schedule) {
    // RijndaelDecipher mixes the state before it adds the round key. InvMixColumns is linear over
    // XOR, so mixing the key as well gives the same state as adding first and mixing afterwards.
    // The first and last four words are added without a mix and stay as they are.
    for (int i = 4; i < 4 * schedule.rounds; ++i) {
        unsigned char column[4] = {static_cast<unsigned char>(schedule.words[i] >> 24),
                                   static_cast<unsigned char>(schedule.words[i] >> 16),
                                   static_cast<unsigned char>(schedule.words[i] >> 8),
                                   static_cast<unsigned char>(schedule.words[i])};
        invMixColumn(column);
        schedule.words[i] = static_cast<uint32_t>(column[0]) << 24 |
                            static_cast<uint32_t>(column[1]) << 16 |
                            static_cast<uint32_t>(column[2]) << 8 | column[3];
    }
}

// The rounds follow the key length in eighths: 2 -> 10, 3 -> 12, 4 -> 14.
bool KeyExpan32(KeySchedule& schedule, const void* key, int key_length, bool for_decryption) {
    // The bounds keep key_length / 8 - 2 within the three entries of the table: 16 gives 0 and 39
    // gives 2.
    if (key == nullptr || key_length < 16 || key_length > 39) {
        return false;
    }
    static const int kRoundsByEighths[] = {10, 12, 14};
    schedule.rounds = kRoundsByEighths[key_length / 8 - 2];
    // Only whole words of the key count: an 18-byte key expands like its first 16 bytes. The round
    // count is chosen separately, so 20 bytes give five key words but still 10 rounds and 44
    // schedule words.
    const int nk = key_length / 4;
    const int total = 4 * (schedule.rounds + 1);
    const unsigned char* k = static_cast<const unsigned char*>(key);
    for (int i = 0; i < nk; ++i) {
        schedule.words[i] = static_cast<uint32_t>(k[4 * i]) << 24 |
                            static_cast<uint32_t>(k[4 * i + 1]) << 16 |
                            static_cast<uint32_t>(k[4 * i + 2]) << 8 | k[4 * i + 3];
    }
    unsigned char rcon = 1;
    for (int i = nk; i < total; ++i) {
        uint32_t temp = schedule.words[i - 1];
        if (i % nk == 0) {
            temp = subWord(rotWord(temp)) ^ (static_cast<uint32_t>(rcon) << 24);
            // Doubling in the field rather than in integers matters for 16-byte keys, whose ten
            // constants go from 0x80 to 0x1B and 0x36.
            rcon = Multiplication(rcon, 2);
        } else if (nk > 6 && i % nk == 4) {
            // Longer keys get one more substitution inside each group of nk words; with a 32-byte
            // key it falls on words 12, 20, 28 and so on.
            temp = subWord(temp);
        }
        schedule.words[i] = schedule.words[i - nk] ^ temp;
    }
    // Must wait until the expansion is complete, since each new word is derived from earlier words
    // in their unmixed form.
    if (for_decryption) {
        MatrixMultiplication32(schedule);
    }
    return true;
}

// XOR undoes itself, so both cipher directions use this same step.
void addRoundKey(unsigned char* state, const uint32_t* words) {
    for (int c = 0; c < 4; ++c) {
        state[4 * c] ^= static_cast<unsigned char>(words[c] >> 24);
        state[4 * c + 1] ^= static_cast<unsigned char>(words[c] >> 16);
        state[4 * c + 2] ^= static_cast<unsigned char>(words[c] >> 8);
        state[4 * c + 3] ^= static_cast<unsigned char>(words[c]);
    }
}

// Byte (row r, column c) of the state is state[r + 4c]; row r moves r columns left.
void subShift(unsigned char* state, const ByteTable& box, int direction) {
    // Substitutes and shifts in one pass, which is possible because the substitution treats each
    // byte alike wherever it stands. The separate buffer keeps source bytes intact until they have
    // been read.
    unsigned char shifted[kBlock];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Direction 1 reads r columns to the right and -1 undoes that. Adding 4 keeps the
            // dividend from going negative: column 0, row 3, direction -1 reads column 1.
            shifted[r + 4 * c] = box[state[r + 4 * ((c + direction * r + 4) % 4)]];
        }
    }
    std::memcpy(state, shifted, kBlock);
}

void RijndaelCipher(const KeySchedule& schedule, unsigned char* state) {
    addRoundKey(state, schedule.words);
    for (int round = 1; round <= schedule.rounds; ++round) {
        subShift(state, kTables.forward, 1);
        // The last round has no column mixing, and RijndaelDecipher therefore starts without one.
        if (round != schedule.rounds) {
            for (int c = 0; c < 4; ++c) {
                mixColumn(state + 4 * c);
            }
        }
        addRoundKey(state, schedule.words + 4 * round);
    }
}

// Takes the round keys from last to first and needs a schedule expanded with for_decryption set;
// with a plain schedule the middle rounds would not cancel.
void RijndaelDecipher(const KeySchedule& schedule, unsigned char* state) {
    addRoundKey(state, schedule.words + 4 * schedule.rounds);
    for (int round = schedule.rounds - 1; round >= 0; --round) {
        subShift(state, kTables.inverse, -1);
        if (round != 0) {
            for (int c = 0; c < 4; ++c) {
                invMixColumn(state + 4 * c);
            }
        }
        addRoundKey(state, schedule.words + 4 * round);
    }
}

void xorBlock(unsigned char* block, const unsigned char* with) {
    for (int i = 0; i < kBlock; ++i) {
        block[i] ^= with[i];
    }
}

// The counter is one big-endian 128-bit number that wraps at 2^128.
void ArrayIncrement(unsigned char* counter) {
    for (int i = kBlock - 1; i >= 0; --i) {
        // A byte that wraps to 0 carries into the one before it, so an ending of 00 FF becomes 01
        // 00.
        if (++counter[i] != 0) {
            return;
        }
    }
}

void AESEncrypt_ECB(const KeySchedule& s, unsigned char* data, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        RijndaelCipher(s, data + b * kBlock);
    }
}

void AESDecrypt_ECB(const KeySchedule& s, unsigned char* data, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        RijndaelDecipher(s, data + b * kBlock);
    }
}

void AESEncrypt_CBC(const KeySchedule& s, unsigned char* data, int blocks,
                    const unsigned char* iv) {
    const unsigned char* previous = iv;
    for (int b = 0; b < blocks; ++b) {
        unsigned char* block = data + b * kBlock;
        xorBlock(block, previous);
        RijndaelCipher(s, block);
        // The finished ciphertext stays in data, so a pointer to it is enough for chaining and the
        // caller's IV is only read.
        previous = block;
    }
}

void AESDecrypt_CBC(const KeySchedule& s, unsigned char* data, int blocks,
                    const unsigned char* iv) {
    Block previous;
    std::memcpy(previous, iv, kBlock);
    for (int b = 0; b < blocks; ++b) {
        unsigned char* block = data + b * kBlock;
        Block cipher;
        // Deciphering in place destroys the ciphertext that the next block must be XORed with, so
        // it is saved first.
        std::memcpy(cipher, block, kBlock);
        RijndaelDecipher(s, block);
        xorBlock(block, previous);
        std::memcpy(previous, cipher, kBlock);
    }
}

// Decryption is the same keystream.
void AESEncrypt_OFB(const KeySchedule& s, unsigned char* data, int blocks,
                    const unsigned char* iv) {
    Block stream;
    std::memcpy(stream, iv, kBlock);
    for (int b = 0; b < blocks; ++b) {
        // The stream block is enciphered again each time and never mixed with data, which is why
        // both directions are the same operation.
        RijndaelCipher(s, stream);
        xorBlock(data + b * kBlock, stream);
    }
}

// The feedback is the ciphertext: the block after the XOR when enciphering, before
// it when deciphering.
void AES_CFB(const KeySchedule& s, unsigned char* data, int blocks, const unsigned char* iv,
             bool decrypt) {
    Block stream;
    std::memcpy(stream, iv, kBlock);
    for (int b = 0; b < blocks; ++b) {
        unsigned char* block = data + b * kBlock;
        RijndaelCipher(s, stream);
        for (int i = 0; i < kBlock; ++i) {
            // Read before the XOR overwrites it, as decryption feeds this byte back.
            const unsigned char incoming = block[i];
            block[i] ^= stream[i];
            stream[i] = decrypt ? incoming : block[i];
        }
    }
}

// Decryption is the same keystream.
void AESEncrypt_CTR(const KeySchedule& s, unsigned char* data, int blocks,
                    const unsigned char* iv) {
    Block counter;
    std::memcpy(counter, iv, kBlock);
    for (int b = 0; b < blocks; ++b) {
        Block stream;
        // The cipher overwrites its input, so it works on a copy and the counter survives to be
        // incremented. The first block uses the IV itself.
        std::memcpy(stream, counter, kBlock);
        RijndaelCipher(s, stream);
        xorBlock(data + b * kBlock, stream);
        ArrayIncrement(counter);
    }
}

bool needsIv(int mode) {
    // Relies on the mode constants from CBC to CTR being consecutive, with ECB outside their
    // range.
    return mode >= AES_MODE_CBC && mode <= AES_MODE_CTR;
}

void transform(void* data, const void* key, int data_length, int key_length, const void* iv,
               int mode, bool decrypt) {
    if (data == nullptr || data_length < kBlock || mode < AES_MODE_ECB || mode > AES_MODE_CTR ||
        (needsIv(mode) && iv == nullptr)) {
        return;
    }
    // OFB, CFB and CTR encipher their stream block even when decrypting, so they need the plain
    // schedule.
    const bool inverseSchedule = decrypt && (mode == AES_MODE_ECB || mode == AES_MODE_CBC);
    KeySchedule schedule;
    if (!KeyExpan32(schedule, key, key_length, inverseSchedule)) {
        return;
    }
    unsigned char* bytes = static_cast<unsigned char*>(data);
    const unsigned char* vector = static_cast<const unsigned char*>(iv);
    // Rounds down: 50 bytes are three blocks, and the last two bytes are not touched.
    const int blocks = data_length / kBlock;
    switch (mode) {
        case AES_MODE_ECB:
            decrypt ? AESDecrypt_ECB(schedule, bytes, blocks)
                    : AESEncrypt_ECB(schedule, bytes, blocks);
            break;
        case AES_MODE_CBC:
            decrypt ? AESDecrypt_CBC(schedule, bytes, blocks, vector)
                    : AESEncrypt_CBC(schedule, bytes, blocks, vector);
            break;
        case AES_MODE_OFB:
            AESEncrypt_OFB(schedule, bytes, blocks, vector);
            break;
        case AES_MODE_CFB:
            AES_CFB(schedule, bytes, blocks, vector, decrypt);
            break;
        // Only CTR arrives here, because other values were turned away above.
        default:
            AESEncrypt_CTR(schedule, bytes, blocks, vector);
            break;
    }
}

const unsigned char kFixedIv[kBlock] = {FPALGO_QVN_IV};

}  // namespace

void AESEncrypt(void* data, const void* key, int data_length, int key_length, const void* iv,
                int mode) {
    transform(data, key, data_length, key_length, iv, mode, false);
}

void AESDecrypt(void* data, const void* key, int data_length, int key_length, const void* iv,
                int mode) {
    transform(data, key, data_length, key_length, iv, mode, true);
}

// The key length comes before the data length here, the reverse of AESEncrypt. Both are int, so
// the compiler does not notice a swap.
int QVNAESCipher(void* data, const void* key, int key_length, int data_length) {
    AESEncrypt(data, key, data_length, key_length, kFixedIv, AES_MODE_CBC);
    return 1;
}

int QVNAESDeCipher(void* data, const void* key, int key_length, int data_length) {
    AESDecrypt(data, key, data_length, key_length, kFixedIv, AES_MODE_CBC);
    return 1;
}
