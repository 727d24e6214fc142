/*
 * Parses single entries of the configuration's `support_cos_types` list and checks what a
 * DevConfigSupportCOSType holds afterwards. The table pairs each JSON text with the expected
 * outcome and an optional check of the fields; ReadsEntry runs the parse, then compares the result
 * code, the loaded flag and the kept text before it calls that check. Texts are mostly built from
 * a common set of keys plus the optional ones under test, so a case differs from the minimal one
 * only in what it names. The plain tests after the table cover the hardware type names and a
 * second parse into the same object.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "deviceConfig/DevConfigSupportCOSType.h"

namespace {

// Has no braces, so that entry() can append keys inside the same object.
const std::string kHead =
    R"("cos_type": 25, "hw_type": "usb", "sn_binding": 1, "support_pids": [3])";

// `extra` is written as bare pairs: `"enroll_timeout": -1` ends up after `"support_pids": [3]`. An
// empty `extra` must add no comma either, since JSON allows none before the closing brace.
std::string entry(const std::string& extra) {
    return "{" + kHead + (extra.empty() ? "" : ", " + extra) + "}";
}

struct EntryCase {
    const char* name;
    // Compared byte for byte with getJSON() after a successful parse, so line breaks and spacing
    // inside a raw string count too.
    std::string text;
    bool loads;
    // Runs after failed parses as well, which lets a case state what a rejected entry still holds.
    // With nullptr only the result, the loaded flag and the text are compared.
    std::function<void(const DevConfigSupportCOSType&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EntryCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ConfigEntryTest, ReadsEntry) {
    DevConfigSupportCOSType parsed;
    EXPECT_EQ(parsed.parseJson(GetParam().text.c_str()),
              GetParam().loads ? cosret::OK : cosret::IN_DATA_INVALID);
    EXPECT_EQ(parsed.isLoaded(), GetParam().loads);
    // A rejected entry keeps no text, even if some of its fields were filled.
    EXPECT_EQ(parsed.getJSON(), GetParam().loads ? GetParam().text : "");
    // Calling an empty std::function would throw std::bad_function_call.
    if (GetParam().check) {
        GetParam().check(parsed);
    }
}

// The first four values come from kHead; the others are what the fields hold when their keys are
// absent. A new optional key belongs here with its default.
void expectDefaults(const DevConfigSupportCOSType& e) {
    EXPECT_EQ(e.m_cos_type, 25u);
    EXPECT_EQ(e.m_hw_type, DEV_CONFIG_HW_USB);
    EXPECT_EQ(e.m_sn_binding, 1);
    EXPECT_EQ(e.m_support_pids, std::vector<uint32_t>({3}));
    EXPECT_EQ(e.m_uart_baudrate, 115200);
    EXPECT_EQ(e.m_start_enroll_id_valid, 0);
    EXPECT_EQ(e.m_max_total_record_count_valid, 0);
    EXPECT_EQ(e.m_update_firmware_valid, 0);
    EXPECT_EQ(e.m_enroll_timeout, 0);
    EXPECT_TRUE(e.m_usb_ids.empty());
    EXPECT_EQ(e.m_support_fast_launch_poa, 0);
    EXPECT_EQ(e.m_fast_launch_poa_abort_time_gap, 0);
    EXPECT_EQ(e.m_fast_launch_poa_next_verify_time_gap, 0);
}

// Returns void because ASSERT_EQ needs that. The assertion leaves only this helper, but it does so
// before an empty list is indexed.
void expectUsbId(const DevConfigSupportCOSType& e, uint16_t vid, uint16_t pid) {
    ASSERT_EQ(e.m_usb_ids.size(), 1u);
    EXPECT_EQ(e.m_usb_ids[0].vid, vid);
    EXPECT_EQ(e.m_usb_ids[0].pid, pid);
}

// Only the vid varies; the pid stays 0001. The digits fill the number from its high end, so "21"
// gives 0x2100, and "abcd" gives 0xABCD since case does not matter. Five or six digits, none at
// all, or a character such as "g" reject the entry.
std::string usbId(const std::string& vid) {
    return entry(R"("usb_id": [{"vid": ")" + vid + R"(", "pid": "0001"}])");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigEntryTest,
    ::testing::Values(
        EntryCase{"minimal", entry(""), true, expectDefaults},
        EntryCase{"other hw type", R"({"cos_type": 1, "hw_type": "pci", "sn_binding": 0,
                                      "support_pids": []})",
                  true,
                  [](const DevConfigSupportCOSType& e) {
                      // An unknown type name is no parse error: the entry loads, and whoever uses
                      // it has to look at m_hw_type.
                      EXPECT_EQ(e.m_hw_type, DEV_CONFIG_HW_INVALID);
                  }},
        EntryCase{"uart without paths",
                  R"({"cos_type": 9, "hw_type": "uart", "uart_baudrate": 57600,
                      "sn_binding": 1, "support_pids": [4], "enroll_timeout": 5})",
                  false,
                  [](const DevConfigSupportCOSType& e) {
                      // The missing `uart_paths` stops the parse midway. The type and the baud
                      // rate were read by then and stay; `sn_binding` 1, the pid 4 and the timeout
                      // 5 are in the text but were not reached, so those fields keep their
                      // defaults.
                      EXPECT_EQ(e.m_cos_type, 9u);
                      EXPECT_EQ(e.m_hw_type, DEV_CONFIG_HW_UART);
                      EXPECT_EQ(e.m_uart_baudrate, 57600);
                      EXPECT_EQ(e.m_sn_binding, 0);
                      EXPECT_TRUE(e.m_support_pids.empty());
                      EXPECT_EQ(e.m_enroll_timeout, 0);
                  }},
        EntryCase{
            "uart with paths",
            R"({"cos_type": 9, "hw_type": "uart", "uart_baudrate": 9600,
                      "uart_paths": ["/dev/ttyS0", "/dev/ttyS1"], "sn_binding": 0,
                      "support_pids": []})",
            true,
            [](const DevConfigSupportCOSType& e) {
                EXPECT_EQ(e.m_uart_paths, std::vector<std::string>({"/dev/ttyS0", "/dev/ttyS1"}));
            }},
        EntryCase{"uart path not a string",
                  R"({"cos_type": 9, "hw_type": "uart", "uart_baudrate": 9600,
                      "uart_paths": [3], "sn_binding": 0, "support_pids": []})",
                  false, nullptr},
        EntryCase{"missing cos type", R"({"hw_type": "usb", "sn_binding": 0, "support_pids": []})",
                  false, nullptr},
        EntryCase{"pid not a number",
                  R"({"cos_type": 2, "hw_type": "usb", "sn_binding": 0, "support_pids": ["1"]})",
                  false, nullptr},
        EntryCase{"switch low byte", R"({"cos_type": 2, "hw_type": "usb", "sn_binding": 256,
                                        "support_pids": [], "record_is_vector": 513})",
                  true,
                  [](const DevConfigSupportCOSType& e) {
                      // Only the low byte of these switches is kept: 256 is 0x100 and gives 0, 513
                      // is 0x201 and gives 1.
                      EXPECT_EQ(e.m_sn_binding, 0);
                      EXPECT_EQ(e.m_record_is_vector, 1);
                  }},
        EntryCase{"update off needs no loaders", entry(R"("update_firmware_valid": 0)"), true,
                  nullptr},
        EntryCase{
            "update on needs loaders", entry(R"("update_firmware_valid": 1)"), false,
            [](const DevConfigSupportCOSType& e) { EXPECT_EQ(e.m_update_firmware_valid, 1); }},
        EntryCase{"update 256 is on",
                  entry(R"("update_firmware_valid": 256, "loader_cos_types": [185, 189])"), true,
                  [](const DevConfigSupportCOSType& e) {
                      // Unlike `sn_binding`, this switch is judged by its whole value: the low
                      // byte of 256 is 0, yet updating is on and the field holds 1. Being on makes
                      // `loader_cos_types` required.
                      EXPECT_EQ(e.m_update_firmware_valid, 1);
                      EXPECT_EQ(e.m_loader_cos_types, std::vector<uint32_t>({185, 189}));
                  }},
        EntryCase{"download on",
                  entry(R"("download_firmware_valid": 1, "raw_loader_cos_types": [160])"), true,
                  [](const DevConfigSupportCOSType& e) {
                      EXPECT_EQ(e.m_raw_loader_cos_types, std::vector<uint32_t>({160}));
                  }},
        EntryCase{"slot range", entry(R"("start_enroll_id": 50, "max_total_record_count": 50)"),
                  true,
                  [](const DevConfigSupportCOSType& e) {
                      // The two valid flags have no key of their own here: the presence of the
                      // number sets them, which tells a given value from an absent one.
                      EXPECT_EQ(e.m_start_enroll_id_valid, 1);
                      EXPECT_EQ(e.m_start_enroll_id, 50u);
                      EXPECT_EQ(e.m_max_total_record_count_valid, 1);
                      EXPECT_EQ(e.m_max_total_record_count, 50u);
                  }},
        EntryCase{"optional with other type", entry(R"("record_is_vector": "1")"), false, nullptr},
        EntryCase{"negative timeout", entry(R"("enroll_timeout": -1)"), true,
                  [](const DevConfigSupportCOSType& e) { EXPECT_EQ(e.m_enroll_timeout, -1); }},
        EntryCase{"vid four digits", usbId("2109"), true,
                  [](const DevConfigSupportCOSType& e) { expectUsbId(e, 0x2109, 0x0001); }},
        EntryCase{"vid lower case", usbId("abcd"), true,
                  [](const DevConfigSupportCOSType& e) { expectUsbId(e, 0xABCD, 0x0001); }},
        EntryCase{"vid two digits", usbId("21"), true,
                  [](const DevConfigSupportCOSType& e) { expectUsbId(e, 0x2100, 0x0001); }},
        EntryCase{"vid five digits", usbId("21090"), false, nullptr},
        EntryCase{"vid six digits", usbId("210900"), false, nullptr},
        EntryCase{"vid not hex", usbId("21g9"), false, nullptr},
        EntryCase{"vid empty", usbId(""), false, nullptr},
        EntryCase{"usb id not an object", entry(R"("usb_id": ["2109"])"), false, nullptr},
        EntryCase{"fast launch defaults", entry(R"("support_fast_launch_poa": 1)"), true,
                  [](const DevConfigSupportCOSType& e) {
                      // Switching the feature on turns the absent gaps into 200; while it is off
                      // they stay 0, as expectDefaults has it.
                      EXPECT_EQ(e.m_fast_launch_poa_abort_time_gap, 200);
                      EXPECT_EQ(e.m_fast_launch_poa_next_verify_time_gap, 200);
                  }},
        EntryCase{"fast launch gaps",
                  entry(R"("support_fast_launch_poa": 1, "fast_launch_poa_abort_time_gap": 50,
                           "fast_launch_poa_next_verify_time_gap": 70)"),
                  true,
                  [](const DevConfigSupportCOSType& e) {
                      EXPECT_EQ(e.m_fast_launch_poa_abort_time_gap, 50);
                      EXPECT_EQ(e.m_fast_launch_poa_next_verify_time_gap, 70);
                  }},
        EntryCase{"gaps ignored when off", entry(R"("fast_launch_poa_abort_time_gap": "x")"), true,
                  [](const DevConfigSupportCOSType& e) {
                      // With the feature off the gap is not even checked for its type, so the
                      // string "x" does no harm. A string for `record_is_vector`, which hangs on
                      // no switch, rejects the entry.
                      EXPECT_EQ(e.m_fast_launch_poa_abort_time_gap, 0);
                  }},
        EntryCase{"not json", "{", false, nullptr}));

TEST(ConfigEntry, HardwareTypeNames) {
    EXPECT_STREQ(DevConfigSupportCOSType::getHwTypeString(DEV_CONFIG_HW_USB), "usb");
    EXPECT_STREQ(DevConfigSupportCOSType::getHwTypeString(DEV_CONFIG_HW_UART), "uart");
    EXPECT_STREQ(DevConfigSupportCOSType::getHwTypeString(DEV_CONFIG_HW_INVALID), "invalid");
    // The match is case-sensitive, and a null name gives the invalid type like an unknown one.
    EXPECT_EQ(DevConfigSupportCOSType::getHwTypeFromString("USB"), DEV_CONFIG_HW_INVALID);
    EXPECT_EQ(DevConfigSupportCOSType::getHwTypeFromString(nullptr), DEV_CONFIG_HW_INVALID);
}

TEST(ConfigEntry, ReparseOfLoadedEntryStartsFromDefaults) {
    DevConfigSupportCOSType parsed(entry(R"("usb_id": [{"vid": "2109", "pid": "0001"}])").c_str());
    ASSERT_TRUE(parsed.isLoaded());
    EXPECT_EQ(parsed.parseJson(entry("").c_str()), cosret::OK);
    // The usb id of the first text must not survive into an entry whose text names none.
    EXPECT_TRUE(parsed.m_usb_ids.empty());
    // A null text is the caller's error and has its own code, apart from the IN_DATA_INVALID of
    // text that does not parse.
    EXPECT_EQ(parsed.parseJson(nullptr), cosret::ARGUMENTBAD);
}

}  // namespace
