/*
 * Lets console tool tests script standard input, capture standard output and work on throwaway
 * files. Input is swapped at descriptor level, while output goes through the gtest capture, which
 * cannot be nested. Each redirection or directory lasts as long as the object that owns it, so a
 * test cleans up by leaving scope.
 */
#ifndef TESTS_UNIT_TOOLS_TOOLSTESTSUPPORT_H
#define TESTS_UNIT_TOOLS_TOOLSTESTSUPPORT_H

#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace toolstest {

// Standard input reads `text` and then ends, for the life of the object.
class StdinFeed {
  public:
    explicit StdinFeed(const std::string& text) {
        // Kept so the destructor can put the real input back; dup2 below closes descriptor 0.
        saved_ = dup(STDIN_FILENO);
        FILE* file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::fflush(file);
        // The duplicated descriptor shares the file offset, so without this the first read would
        // start at the end of the text.
        std::rewind(file);
        dup2(fileno(file), STDIN_FILENO);
        std::fclose(file);
        // Unread bytes and a sticky end-of-file flag live in the FILE object and would survive the
        // descriptor swap.
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    ~StdinFeed() {
        __fpurge(stdin);
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        std::clearerr(stdin);
    }
    // A copy would restore and close saved_ a second time.
    StdinFeed(const StdinFeed&) = delete;
    StdinFeed& operator=(const StdinFeed&) = delete;

  private:
    int saved_;
};

// Runs `call` with standard input fed from `input`; returns what it printed.
template <typename Call>
std::string transcript(const std::string& input, Call call) {
    StdinFeed feed(input);
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

template <typename Call>
std::string printed(Call call) {
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

// A fresh directory under the system's temporary directory, removed afterwards.
class TempDir {
  public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "trftools.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Runs each test in a fresh temporary working directory.
class InTempWorkingDir : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(saved_, sizeof(saved_)), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    // Leaves the directory before the dir member is destroyed and deletes it.
    void TearDown() override { ASSERT_EQ(chdir(saved_), 0); }

    TempDir dir;

  private:
    char saved_[4096];
};

inline size_t occurrences(const std::string& text, const std::string& part) {
    size_t found = 0;
    // Stepping by one counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

inline void putFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace toolstest

#endif
