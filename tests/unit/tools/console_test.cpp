/*
 * Pins down the exact text the console helpers print and how they react to typed lines. Printing
 * tests capture output alone; input tests feed a whole scripted session and compare the complete
 * transcript, so prompts, refusals and retry messages must match to the character. A refused line
 * leads to another question, while the end of input finishes the call with kInputEnded.
 * Buffer-filling helpers take their capacity in the length argument and return the used or needed
 * size there.
 */
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/tools/ToolsTestSupport.h"
#include "tools/common/TestUtil.h"

namespace {

using namespace trftools;
using toolstest::printed;
using toolstest::transcript;

TEST(ToolsConsole, MenuLineLayout) {
    const std::string rule(18, '=');
    // The text field is 42 characters wide: "0. return" has 9, so 33 spaces follow.
    EXPECT_EQ(printed([] { EXPECT_EQ(print_menuline("0. return"), 0u); }),
              rule + std::string(8, ' ') + "0. return" + std::string(33, ' ') + rule + "\n");
    const std::string wide(45, 'x');
    // Text longer than the field is printed whole and simply gets no padding, so this line is
    // wider than the others.
    EXPECT_EQ(printed([&] { print_menuline(wide.c_str()); }),
              rule + std::string(8, ' ') + wide + rule + "\n");
    EXPECT_EQ(print_menuline(nullptr), cosret::ARGUMENTBAD);
}

TEST(ToolsConsole, BytesInHex) {
    const uint8_t bytes[] = {0x0A, 0xFF};
    EXPECT_EQ(printed([&] { EXPECT_EQ(print_buf(bytes, 2), 0u); }), "0AFF");
    // A zero count is refused as an argument error, not treated as an empty success.
    EXPECT_EQ(printed([&] { EXPECT_EQ(print_buf(bytes, 0), cosret::ARGUMENTBAD); }), "");
    EXPECT_EQ(printed([] { EXPECT_EQ(print_buf(nullptr, 2), cosret::ARGUMENTBAD); }), "");
}

TEST(ToolsConsole, DataSizes) {
    // The unit is chosen from the byte count before rounding. That is why 0x3FFFFFFF, one byte
    // below a gigabyte, stays in megabytes and rounds up to 1024.000 MB.
    const std::pair<size_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.000 KB"},
        {1536, "1.500 KB"},
        {0xFFFFF, "1023.999 KB"},
        {0x100000, "1.000 MB"},
        {0x3FFFFFFF, "1024.000 MB"},
        {0x40000000, "1.000 GB"},
        {size_t{5} << 30, "5.000 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        int returned = 0;
        // A lambda may not capture a structured binding before C++20.
        const size_t size = bytes;
        EXPECT_EQ(printed([&] { returned = printDataSize(size); }), text);
        // The return value is the number of characters printed.
        EXPECT_EQ(returned, static_cast<int>(std::string(text).size()));
    }
}

TEST(ToolsConsole, FingerList) {
    uint8_t data[] = {0x12, 0xAB};
    // The third record keeps type zero, which is neither an index nor data, so only its label is
    // printed.
    _COSAPI_FPRecord records[3] = {};
    records[0].type = COSAPI_FPRECORD_INDEX;
    records[0].index = 7;
    records[1].type = COSAPI_FPRECORD_DATA;
    records[1].data = data;
    records[1].length = sizeof(data);
    EXPECT_EQ(printed([&] { print_fp_list(records, 3); }),
              "Finger 0: Index: 7\t\nFinger 1: 12AB\nFinger 2: \n");
    EXPECT_EQ(printed([&] { print_fp_list(records, 0); }), "");
    EXPECT_EQ(printed([] { print_fp_list(nullptr, 2); }), "");
}

TEST(ToolsConsole, PartitionDescriptions) {
    // fieldFlags decides which lines appear: 0x1F prints them all, while 0x2 leaves just the
    // attributes. The size is computed from two fields, 4096 sectors * 512 bytes = 2097152, shown
    // as 2.000 MB.
    _COSAPI_LunInfo infos[2] = {};
    infos[0].fieldFlags = 0x1F;
    infos[0].index = 1;
    infos[0].attributes = 0x9;
    infos[0].startSector = 2048;
    infos[0].sectorCount = 4096;
    infos[0].sectorSize = 512;
    infos[1].fieldFlags = 0x2;
    infos[1].attributes = 0x6;
    EXPECT_EQ(printed([&] { EXPECT_EQ(printLunInfos(infos, 2), 0u); }),
              "Lun 0 info: \n"
              "\tLun Index: 1\n"
              "\tLun Attribute: CDROM Hide \n"
              "\tStart Sector: 2048\n"
              "\tSector Count: 4096\n"
              "\tLun Size: 2.000 MB\n"
              "\tSector Size: 512\n"
              "Lun 1 info: \n"
              "\tLun Attribute: Public Security \n");
    EXPECT_EQ(printLunInfo(nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(printLunInfos(nullptr, 1), cosret::ARGUMENTBAD);
}

// One prompt-and-answer exchange of a numeric input helper; `refusals` has an 'N' for
// each answer refused as no number and an 'R' for each out of range.
struct NumberCase {
    const char* input;
    COSAPI_RET status;
    size_t value;
    const char* refusals;
    // Applies to the cases below that give no maximum of their own.
    size_t maximum = 1000;
};

// The top of a range that ends where a 64-bit number does, as the enrol count's and the
// slot's do: a longer number is out of range there, not that top.
constexpr size_t kTopOfRange = LLONG_MAX;

// Why an answer was refused, on a line of its own, as the reader says it.
std::string numberRefusal(char why, long long minimum, long long maximum) {
    // Any letter but 'N' counts as out of range: 'R' with 0 and 5 gives "Out of range: enter a
    // number from 0 to 5".
    return std::string(why == 'N' ? "Not a number" : "Out of range") + ": enter a number from " +
           std::to_string(minimum) + " to " + std::to_string(maximum) + "\n";
}

TEST(ToolsConsoleInput, SizeRefusesEachLineThatIsNotOneNumberInRange) {
    const char* again = "input value error, please input again: ";
    // A line is judged as a whole, so "3abc", "5 5" and blank lines are no number, while
    // surrounding white space and a plus sign are accepted. 18446744073709551621 is 2^64 + 5 and
    // would pass as 5 if it wrapped. In the last case a parser that saturates would land exactly
    // on the maximum, so the overflow itself has to be noticed.
    const NumberCase cases[] = {
        {"7\n", 0, 7, ""},
        {"0\n-5\n1000\n", 0, 1000, "RR"},
        {"1001\n1\n", 0, 1, "R"},
        {"x\n3\n", 0, 3, "N"},
        {"abc\n3\n", 0, 3, "N"},
        {"3abc\n4\n", 0, 4, "N"},
        {"5 5\n\n \n6\n", 0, 6, "NNN"},
        {"18446744073709551621\n99999999999999999999999\n2\n", 0, 2, "RR"},
        {" +8\t\r\n", 0, 8, ""},
        {"0\n", kInputEnded, 0, "R"},
        {"", kInputEnded, 0, ""},
        {"99999999999999999999\n9223372036854775807\n", 0, kTopOfRange, "R", kTopOfRange},
    };
    for (const NumberCase& c : cases) {
        size_t value = 0;
        COSAPI_RET status = 1;
        const std::string out =
            transcript(c.input, [&] { status = inputSize("size", 1, c.maximum, &value); });
        const auto top = static_cast<long long>(c.maximum);
        std::string expected = "Please input size (range: [1, " + std::to_string(top) + "]): ";
        // Every refusal is followed by the retry prompt, even when the input then ends, as with
        // "0" alone.
        for (const char* r = c.refusals; *r != '\0'; ++r) {
            expected += numberRefusal(*r, 1, top) + again;
        }
        EXPECT_EQ(out, expected) << c.input;
        EXPECT_EQ(status, c.status) << c.input;
        EXPECT_EQ(value, c.value) << c.input;
    }
}

// A menu line runs an entry only when it is exactly one of the menu's numbers.
TEST(ToolsConsoleMenu, OneLineIsOneAnswer) {
    const char* const entries[] = {"0. return", "1. first", "2. second"};
    struct SelectionCase {
        const char* input;
        std::vector<int> runs;
        const char* refusals;
    };
    // 4294967298 is 2^32 + 2 and would run entry 2 if cut to 32 bits; the next line does the same
    // for entry 1. The second case has no 0 line, so there the loop must stop at the end of input.
    const SelectionCase cases[] = {
        {"4294967298\n4294967297\n3\n-1\n0\n", {}, "RRRR"},
        {"1abc\n2 2\nx\n\n", {}, "NNNN"},
        {" 2 \n+1\n0\n", {2, 1}, ""},
    };
    const std::string prompt = "Please select case: ";
    for (const SelectionCase& c : cases) {
        std::vector<int> runs;
        const std::string out = transcript(c.input, [&] {
            // Answer 0 leaves the loop without calling back, so it never shows up in the recorded
            // runs.
            runMenuLoop(entries, 3, [&](int selection) { runs.push_back(selection); });
        });
        EXPECT_EQ(runs, c.runs) << c.input;
        // What the loop answered, without its menus and prompts.
        std::string answered;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            // The prompt ends without a newline, so the reply to an answer follows it on the same
            // output line.
            if (line.compare(0, prompt.size(), prompt) == 0) {
                line.erase(0, prompt.size());
            }
            // Menu lines start with '=' and are dropped together with empty lines.
            if (!line.empty() && line[0] != '=') {
                answered += line + "\n";
            }
        }
        std::string expected;
        for (const char* r = c.refusals; *r != '\0'; ++r) {
            // Two lines per refusal: the number reader's reason, then the loop's own message.
            expected += numberRefusal(*r, 0, 2) + "Input invalid, please input again\n";
        }
        EXPECT_EQ(answered, expected) << c.input;
    }
}

TEST(ToolsConsoleInput, CommonAndPortNumbers) {
    size_t value = 0;
    // Both helpers share the reader's refusal text but add a retry message of their own.
    EXPECT_EQ(transcript("9\n4\n", [&] { EXPECT_EQ(inputCommonNumber("slot", 0, 5, &value), 0u); }),
              "Please input slot [0 - 5]: " + numberRefusal('R', 0, 5) +
                  "input slot error, must in [0 - 5], please input again: ");
    EXPECT_EQ(value, 4u);
    EXPECT_EQ(
        transcript("70000\n", [&] { EXPECT_EQ(inputPortNumber(1, 65535, &value), kInputEnded); }),
        "Please input port number (1 - 65535): " + numberRefusal('R', 1, 65535) +
            "port number error, please input again: ");
    EXPECT_EQ(inputCommonNumber(nullptr, 0, 1, &value), cosret::ARGUMENTBAD);
    EXPECT_EQ(inputPortNumber(0, 1, nullptr), cosret::ARGUMENTBAD);
}

TEST(ToolsConsoleInput, ByteIdentifiersTakeNegativeValuesAsTheirLowByte) {
    uint8_t id = 0;
    // The accepted range runs from INT_MIN to 255, so 300 is refused while -1 is taken and stored
    // as its low byte, 0xFF.
    EXPECT_EQ(transcript("300\n-1\n", [&] { EXPECT_EQ(inputSOID(&id), 0u); }),
              "Please input SOID: " + numberRefusal('R', INT_MIN, 255) +
                  "SOID value invalid, please input again: ");
    EXPECT_EQ(id, 0xFF);
    EXPECT_EQ(transcript("12\n", [&] { EXPECT_EQ(inputDiskID(&id), 0u); }),
              "Please input Disk ID: ");
    EXPECT_EQ(id, 12);
    EXPECT_EQ(transcript("", [&] { EXPECT_EQ(inputDiskID(&id), kInputEnded); }),
              "Please input Disk ID: ");
}

TEST(ToolsConsoleInput, BitLength) {
    int bits = 0;
    // With the flag set the length is fixed: the helper prints 256 itself and succeeds although
    // there is no input to read.
    EXPECT_EQ(transcript("", [&] { EXPECT_EQ(inputBitLen(true, &bits), 0u); }),
              "Please input RSA bit length (256): 256");
    EXPECT_EQ(bits, 256);
    // The number reader only knows the range 1024 to 2048, so 512 gets its refusal as well as the
    // helper's message.
    EXPECT_EQ(transcript("512\n2048\n", [&] { EXPECT_EQ(inputBitLen(false, &bits), 0u); }),
              "Please input RSA bit length (1024 / 2048): " + numberRefusal('R', 1024, 2048) +
                  "bit length error, please input again: ");
    EXPECT_EQ(bits, 2048);
    // A number between the two is no refusal of the reader's, only of the bit length.
    EXPECT_EQ(transcript("1500\n1024\n", [&] { EXPECT_EQ(inputBitLen(false, &bits), 0u); }),
              "Please input RSA bit length (1024 / 2048): bit length error, please input again: ");
    EXPECT_EQ(bits, 1024);
}

TEST(ToolsConsoleInput, PinLines) {
    uint8_t pin[16] = {};
    size_t length = sizeof(pin);
    const std::string again = "Length input invalid, please input again: ";
    // An empty line and one of 17 characters are asked for again.
    EXPECT_EQ(transcript("\n12345678901234567\n123456\n",
                         [&] { EXPECT_EQ(inputPinData(1, pin, &length), 0u); }),
              "Please input User Pin: " + again + again);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pin), length), "123456");

    uint8_t small[4] = {};
    // Six characters are an acceptable PIN but do not fit four bytes. This ends the call instead
    // of asking again, and reports the needed length.
    length = sizeof(small);
    EXPECT_EQ(
        transcript("123456\n",
                   [&] { EXPECT_EQ(inputPinData(0, small, &length), cosret::IN_DATA_INVALID); }),
        "Please input Admin Pin: ");
    EXPECT_EQ(length, 6u);
    // The failed call left 6 here, so the capacity is set anew.
    length = sizeof(pin);
    EXPECT_EQ(transcript("\n", [&] { EXPECT_EQ(inputPinData(0, pin, &length), kInputEnded); }),
              "Please input Admin Pin: " + again);
    // Only 0 for the admin and 1 for the user are accepted as PIN kinds.
    EXPECT_EQ(inputPinData(2, pin, &length), cosret::ARGUMENTBAD);
}

TEST(ToolsConsoleInput, StringsWithAndWithoutDefault) {
    char text[8] = {};
    size_t length = sizeof(text);
    // An empty line selects the default. The length counts the terminator, so "abc" gives 4.
    EXPECT_EQ(transcript("\n", [&] { EXPECT_EQ(inputString(text, &length, "abc"), 0u); }), "");
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(length, 4u);
    length = sizeof(text);
    // Without a default, an empty line is refused and asked again.
    EXPECT_EQ(transcript("\nxyz\n", [&] { EXPECT_EQ(inputString(text, &length, nullptr), 0u); }),
              "Length input invalid, please input again: ");
    EXPECT_STREQ(text, "xyz");
    length = sizeof(text);
    // Eight characters and the terminator need 9 bytes, one more than the buffer has.
    transcript("12345678\n",
               [&] { EXPECT_EQ(inputString(text, &length, nullptr), cosret::IN_DATA_INVALID); });
    EXPECT_EQ(length, 9u);

    uint8_t data[16] = {};
    length = sizeof(data);
    // Unlike inputString, this counts the text alone: "hello world" gives 11.
    EXPECT_EQ(transcript("hello world\n", [&] { EXPECT_EQ(inputStringData(data, &length), 0u); }),
              "");
    EXPECT_EQ(length, 11u);
    length = sizeof(data);
    EXPECT_EQ(transcript("", [&] { EXPECT_EQ(inputStringData(data, &length), kInputEnded); }), "");
}

TEST(ToolsConsoleInput, HexLines) {
    uint8_t bytes[4] = {};
    size_t length = sizeof(bytes);
    // The length is checked before the digits: the empty line and the odd "ABC" get the length
    // message, while "0g" has an even length and fails on its digit. Upper and lower case may be
    // mixed.
    EXPECT_EQ(transcript("\nABC\n0g\n0aFf\n", [&] { EXPECT_EQ(inputHexData(bytes, &length), 0u); }),
              "Length input invalid, please input again: "
              "Length input invalid, please input again: "
              "Hex string invalid, please input again: ");
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    // Six digits make three bytes. Too little room ends the call with the needed size, without
    // another question.
    length = 1;
    transcript("010203\n",
               [&] { EXPECT_EQ(inputHexData(bytes, &length), cosret::BUFFER_TOO_SMALL); });
    EXPECT_EQ(length, 3u);
    length = sizeof(bytes);
    // A lone digit cannot form a byte and no further line follows, so the call reports the end of
    // input.
    transcript("0", [&] { EXPECT_EQ(inputHexData(bytes, &length), kInputEnded); });
}

}  // namespace
