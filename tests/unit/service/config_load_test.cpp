/*
 * Drives ConfigManager against real files in a temporary directory, from reading the bytes to the
 * configuration it hands out. Most texts are variants of one valid document, so a failure can be
 * traced to the one key that was changed. The tests fix when the file is read again, how a caller
 * learns the length it needs, and that a file over the size bound is refused before its content is
 * read. They also separate errors at the top level, which fail the load, from errors inside a list
 * entry, which do not.
 */
#include <cjson/cJSON.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>

#include "deviceConfig/ConfigManager.h"
#include "unit/service/service_test_files.h"

namespace {

// Its `enum_retry_count` of 3 serves as the mark by which later tests recognise this document, so
// changing it means changing them.
const char kBaseConfig[] = R"({
  "operation_logs": [],
  "support_cos_types": [{"cos_type": 25, "hw_type": "usb", "sn_binding": 1, "support_pids": [1, 2]}],
  "wbf_as_moh": 1,
  "uart_change_from_57600": 0,
  "need_check_dev_count": 1,
  "enum_retry_count": 3,
  "enum_retry_gap": 100,
  "sync_device_records": 1
})";

// The base configuration with one top-level key replaced by raw JSON, or removed
// when the value is empty.
std::string withKey(const char* key, const std::string& rawValue) {
    cJSON* document = cJSON_Parse(kBaseConfig);
    // Removed first in both cases, because cJSON would otherwise add a second item under the same
    // key. A replaced key therefore moves to the end of the object.
    cJSON_DeleteItemFromObjectCaseSensitive(document, key);
    if (!rawValue.empty()) {
        // `rawValue` must be valid JSON: cJSON_Parse gives NULL otherwise, nothing is added, and
        // the key would silently be missing. The document owns the added item, so cJSON_Delete
        // below frees it too.
        cJSON_AddItemToObject(document, key, cJSON_Parse(rawValue.c_str()));
    }
    char* printed = cJSON_PrintUnformatted(document);
    // Copied because the printed buffer is cJSON's own allocation and is released on the next
    // line.
    std::string text = printed;
    cJSON_free(printed);
    cJSON_Delete(document);
    return text;
}

struct TopLevelCase {
    const char* key;
    // JSON source, not a plain value: `5` is a number, `"100"` with its quotes a string, and the
    // empty string stands for an absent key.
    std::string value;
    COSAPI_RET expected;
};

void PrintTo(const TopLevelCase& c, std::ostream* os) {
    *os << c.key << "=" << c.value;
}

class ConfigTopLevelTest : public ::testing::TestWithParam<TopLevelCase> {
  protected:
    // GoogleTest builds a new fixture for each case, so no case sees another's file.
    svctest::TempDir m_dir;
};

TEST_P(ConfigTopLevelTest, LoadsOrFailsWholly) {
    svctest::writeText(m_dir.file("config.json"), withKey(GetParam().key, GetParam().value));
    ConfigManager manager(m_dir.file("config.json"));
    DevConfigAll* config = nullptr;
    EXPECT_EQ(manager.getCurConfig(&config), GetParam().expected);
    // The pointer starts null and has to stay null on failure, so a caller gets no half-read
    // configuration.
    EXPECT_EQ(config != nullptr, GetParam().expected == cosret::OK);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigTopLevelTest,
    ::testing::Values(TopLevelCase{"wbf_as_moh", "0", cosret::OK},
                      TopLevelCase{"operation_logs", "", cosret::IN_DATA_INVALID},
                      TopLevelCase{"operation_logs", "{}", cosret::IN_DATA_INVALID},
                      TopLevelCase{"support_cos_types", "", cosret::IN_DATA_INVALID},
                      TopLevelCase{"support_cos_types", "5", cosret::IN_DATA_INVALID},
                      TopLevelCase{"wbf_as_moh", "", cosret::IN_DATA_INVALID},
                      TopLevelCase{"uart_change_from_57600", "true", cosret::IN_DATA_INVALID},
                      TopLevelCase{"need_check_dev_count", "", cosret::IN_DATA_INVALID},
                      TopLevelCase{"enum_retry_count", "null", cosret::IN_DATA_INVALID},
                      TopLevelCase{"enum_retry_gap", "\"100\"", cosret::IN_DATA_INVALID},
                      TopLevelCase{"sync_device_records", "", cosret::IN_DATA_INVALID}));

TEST(ConfigLoad, ReadsTopLevelValuesAndKeepsLowByteOfSwitches) {
    svctest::TempDir dir;
    // 257 is 0x101, so its low byte leaves the switch on; the 256 set on the next line is 0x100
    // and leaves `wbf_as_moh` off.
    cJSON* document = cJSON_Parse(withKey("need_check_dev_count", "257").c_str());
    cJSON_ReplaceItemInObjectCaseSensitive(document, "wbf_as_moh", cJSON_CreateNumber(256));
    char* printed = cJSON_Print(document);
    svctest::writeText(dir.file("c.json"), printed);
    cJSON_free(printed);
    cJSON_Delete(document);

    ConfigManager manager(dir.file("c.json"));
    DevConfigAll* config = nullptr;
    ASSERT_EQ(manager.getCurConfig(&config), cosret::OK);
    EXPECT_EQ(config->m_wbf_as_moh, 0);
    EXPECT_EQ(config->m_need_check_dev_count, 1);
    EXPECT_EQ(config->m_uart_change_from_57600, 0);
    EXPECT_EQ(config->m_sync_device_records, 1);
    EXPECT_EQ(config->m_enum_retry_count, 3);
    EXPECT_EQ(config->m_enum_retry_gap, 100);
    ASSERT_EQ(config->m_support_cos_types.size(), 1u);
    EXPECT_EQ(config->m_support_cos_types[0].m_cos_type, 25u);
    EXPECT_TRUE(config->isLoaded());
    // The text is kept as it stands in the file, with the line breaks and tabs that cJSON_Print
    // put there.
    EXPECT_EQ(config->getJSON(), svctest::readWhole(dir.file("c.json")));
}

TEST(ConfigLoad, MissingFileFailsAndIsReadAgainNextTime) {
    svctest::TempDir dir;
    ConfigManager manager(dir.file("c.json"));
    DevConfigAll* config = nullptr;
    EXPECT_EQ(manager.getCurConfig(&config), cosret::FILE_NOT_FOUND);
    svctest::writeText(dir.file("c.json"), "not json");
    // A failed load is not remembered: while no configuration is held, each request goes to the
    // file again, so the result follows its content from missing to malformed to valid.
    EXPECT_EQ(manager.getCurConfig(&config), cosret::IN_DATA_INVALID);
    EXPECT_EQ(config, nullptr);
    svctest::writeText(dir.file("c.json"), kBaseConfig);
    EXPECT_EQ(manager.getCurConfig(&config), cosret::OK);
    ASSERT_NE(config, nullptr);
    // The null pointer is refused even though a configuration is now held.
    EXPECT_EQ(manager.getCurConfig(nullptr), cosret::ARGUMENTBAD);
}

TEST(ConfigLoad, HeldConfigurationIsKeptUntilReload) {
    svctest::TempDir dir;
    svctest::writeText(dir.file("c.json"), kBaseConfig);
    ConfigManager manager(dir.file("c.json"));
    DevConfigAll* config = nullptr;
    ASSERT_EQ(manager.getCurConfig(&config), cosret::OK);
    svctest::writeText(dir.file("c.json"), withKey("enum_retry_count", "9"));
    DevConfigAll* again = nullptr;
    ASSERT_EQ(manager.getCurConfig(&again), cosret::OK);
    // The file already says 9, but a held configuration is handed out without looking at the file.
    // It takes the explicit loadConfig below to bring the new value in.
    EXPECT_EQ(again->m_enum_retry_count, 3);
    ASSERT_EQ(manager.loadConfig(1), cosret::OK);
    ASSERT_EQ(manager.getCurConfig(&again), cosret::OK);
    EXPECT_EQ(again->m_enum_retry_count, 9);
}

TEST(ConfigLoad, ReadFileReportsNeededLength) {
    svctest::TempDir dir;
    svctest::writeText(dir.file("c.json"), "{}");
    ConfigManager manager(dir.file("c.json"));
    size_t length = 0;
    EXPECT_EQ(manager.readFile(nullptr, &length), cosret::OK);
    // Two characters and the terminating zero. A null buffer only asks for this length.
    EXPECT_EQ(length, 3u);
    // Filled with x so that the string comparison below passes only if readFile writes the
    // terminator itself.
    char buffer[3] = {'x', 'x', 'x'};
    length = 2;
    EXPECT_EQ(manager.readFile(buffer, &length), cosret::BUFFER_TOO_SMALL);
    // The failed call has replaced the 2 by the length needed, so the same variable serves for the
    // retry.
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(manager.readFile(buffer, &length), cosret::OK);
    EXPECT_STREQ(buffer, "{}");
    EXPECT_EQ(manager.readFile(buffer, nullptr), cosret::ARGUMENTBAD);
}

TEST(ConfigLoad, FileOfTheBoundsLengthIsReadAndOneByteMoreIsNot) {
    svctest::TempDir dir;
    std::string text = kBaseConfig;
    // JSON allows white space after the document, so the padding brings the file to the exact
    // bound without changing what it means.
    text.resize(ConfigManager::kMaxConfigBytes, ' ');
    svctest::writeText(dir.file("c.json"), text);
    ConfigManager manager(dir.file("c.json"));
    size_t length = 0;
    EXPECT_EQ(manager.readFile(nullptr, &length), cosret::OK);
    // The bound applies to the file's bytes; the terminator comes on top of it.
    EXPECT_EQ(length, ConfigManager::kMaxConfigBytes + 1);
    DevConfigAll* config = nullptr;
    ASSERT_EQ(manager.getCurConfig(&config), cosret::OK);
    EXPECT_EQ(config->m_enum_retry_count, 3);

    svctest::writeText(dir.file("c.json"), text + " ");
    EXPECT_EQ(manager.loadConfig(1), cosret::IN_DATA_INVALID);
    // A failed reload also drops the configuration that was held before, so the earlier values are
    // not available as a fallback.
    EXPECT_FALSE(manager.loaded());
}

// Bytes that this thread's read calls have brought in so far; false when the kernel
// does not count them.
bool bytesReadByThread(unsigned long long* bytes) {
    // The lines have the form `rchar: 4096`, so a name with its colon and a number are read in
    // turn. The thread's own file is used because reads by other threads would blur the
    // difference.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            *bytes = value;
            return true;
        }
    }
    return false;
}

// While it lives, the process may map little more than it already has: allocating the
// size of a huge file fails at once instead of taking the machine's memory.
class AddressSpaceRoom {
  public:
    explicit AddressSpaceRoom(rlim_t extra) {
        // Saved before anything is changed, since the destructor puts exactly this back.
        getrlimit(RLIMIT_AS, &m_old);
        rlim_t pages = 0;
        // The first number in statm is the size of the whole address space in pages, hence the
        // multiplication by the page size below.
        std::ifstream("/proc/self/statm") >> pages;
        struct rlimit limited = m_old;
        // Capped at the hard limit, as setrlimit refuses a soft limit above it. The hard limit
        // itself stays untouched, which is what allows the destructor to raise the soft one again.
        limited.rlim_cur = std::min(m_old.rlim_max, pages * sysconf(_SC_PAGESIZE) + extra);
        setrlimit(RLIMIT_AS, &limited);
    }
    ~AddressSpaceRoom() { setrlimit(RLIMIT_AS, &m_old); }
    // A copy would lift the limit when it is destroyed, while the first object still counts on it.
    AddressSpaceRoom(const AddressSpaceRoom&) = delete;
    AddressSpaceRoom& operator=(const AddressSpaceRoom&) = delete;

  private:
    struct rlimit m_old;
};

struct OversizeCase {
    const char* name;
    off_t size;
};

void PrintTo(const OversizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigOversizeTest : public ::testing::TestWithParam<OversizeCase> {
  protected:
    svctest::TempDir m_dir;
};

// A sparse file costs the disk nothing, so any length can lie in the configuration's place.
TEST_P(ConfigOversizeTest, IsNotValidAndNeitherAllocatedNorRead) {
    const std::string path = m_dir.file("c.json");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Extends the empty file to the wanted length as a hole without writing any data.
    ASSERT_EQ(ftruncate(fd, GetParam().size), 0);
    close(fd);

    ConfigManager manager(path);
    DevConfigAll* config = nullptr;
    // An arbitrary mark: it must still be 7 after the failed readFile, which shows that no length
    // is reported for a refused file.
    size_t length = 7;
    unsigned long long before = 0;
    unsigned long long after = 0;
    ASSERT_TRUE(bytesReadByThread(&before));
    {
        // Leaves 256 MiB. A buffer for the 4 GiB or 1 TiB file cannot fit in that; for the file
        // one byte over the bound it is the count of bytes read that would give a read away. The
        // block ends before the second count, so the limit is gone by then.
        AddressSpaceRoom room(256u << 20);
        EXPECT_EQ(manager.getCurConfig(&config), cosret::IN_DATA_INVALID);
        EXPECT_EQ(manager.readFile(nullptr, &length), cosret::IN_DATA_INVALID);
    }
    ASSERT_TRUE(bytesReadByThread(&after));
    EXPECT_EQ(config, nullptr);
    EXPECT_EQ(length, 7u);
    // What the logger and the counter's own file may read, far below the bound.
    EXPECT_LT(after - before, 64u * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigOversizeTest,
    ::testing::Values(OversizeCase{"one byte over the bound",
                                   static_cast<off_t>(ConfigManager::kMaxConfigBytes) + 1},
                      OversizeCase{"4 GiB", off_t{4} << 30},
                      OversizeCase{"1 TiB", off_t{1} << 40}));

TEST(ConfigLoad, BadEntriesStayInTheirListsAndTheLoadSucceeds) {
    svctest::TempDir dir;
    std::string text =
        withKey("support_cos_types",
                R"([{"cos_type": 7, "hw_type": "uart", "uart_baudrate": 57600, "sn_binding": 1,
             "support_pids": []},
            {"cos_type": 25, "hw_type": "usb", "sn_binding": 0, "support_pids": []}])");
    svctest::writeText(dir.file("c.json"), text);
    ConfigManager manager(dir.file("c.json"));
    DevConfigAll* config = nullptr;
    ASSERT_EQ(manager.getCurConfig(&config), cosret::OK);
    ASSERT_EQ(config->m_support_cos_types.size(), 2u);
    // This uart entry has no `uart_paths`, so its parse ends there: the type and baud rate are
    // kept, while `sn_binding` stays 0 although the text says 1. It still takes its place in the
    // list, so code that walks the list has to ask isLoaded() for each entry.
    const DevConfigSupportCOSType& bad = config->m_support_cos_types[0];
    EXPECT_FALSE(bad.isLoaded());
    EXPECT_EQ(bad.getJSON(), "");
    EXPECT_EQ(bad.m_cos_type, 7u);
    EXPECT_EQ(bad.m_hw_type, DEV_CONFIG_HW_UART);
    EXPECT_EQ(bad.m_uart_baudrate, 57600);
    EXPECT_EQ(bad.m_sn_binding, 0);
    EXPECT_TRUE(config->m_support_cos_types[1].isLoaded());

    svctest::writeText(dir.file("c.json"),
                       withKey("operation_logs", R"([{"device_sn": "AA", "operation": "calibrate"},
                                                     3])"));
    // The first configuration is still held, so without this reload the new file would not be
    // looked at.
    ASSERT_EQ(manager.loadConfig(1), cosret::OK);
    ASSERT_EQ(manager.getCurConfig(&config), cosret::OK);
    ASSERT_EQ(config->m_op_logs.size(), 2u);
    // Without a timestamp the log entry does not count as loaded, but the serial number and
    // operation that were read remain.
    EXPECT_FALSE(config->m_op_logs[0].isLoaded());
    EXPECT_EQ(config->m_op_logs[0].m_device_sn, "AA");
    EXPECT_EQ(config->m_op_logs[0].m_operation, "calibrate");
    EXPECT_EQ(config->m_op_logs[0].m_timestamp, "");
    // The bare 3 is not an object, yet it has an element of its own, so positions in the list
    // match those in the file.
    EXPECT_FALSE(config->m_op_logs[1].isLoaded());
}

}  // namespace
