"""Tests of scripts/unity-names: sources put into batches of a made-up build directory,
as CMake's unity files list them, break its rules or keep them.
Run as: python3 test_unity_names.py <source dir>."""

import json
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE_DIR = None

# A header under the made-up source directory, which the sources share.
SHARED = """#pragma once
inline long scale(long value) { return value; }
namespace other {
inline int width(int) { return 22; }
}
namespace store {
using Bytes = std::vector<unsigned char>;
}
namespace archive {
using Bytes = std::vector<unsigned char>;
}
struct Tool {
    int helper() const;
};
namespace tools {
int helper();
struct Base {
    void setUp();
};
}
namespace relay {
using other::width;
}
struct Frame {
    static constexpr int kLength = 2;
    int total() const;
};
struct Mm {
    long value;
};
inline long operator+(Mm m, long n) { return m.value + n; }
"""
# A header whose constant its includer may configure.
BUFFERS = """#ifdef BIG_BUFFERS
constexpr int kBufferSize = 4096;
#else
constexpr int kBufferSize = 64;
#endif
"""
# The headers under the made-up source directory: the shared one, one that leaves a
# macro, and the one that its includer may configure, under #pragma once and under a
# guard.
HEADERS = {
    "shared.h": SHARED,
    "fast.h": "#ifndef FAST_H\n#define FAST_H\n#define FAST_PATH\n#endif\n",
    "buffers.h": "#pragma once\n" + BUFFERS,
    "guarded_buffers.h": f"#ifndef GUARDED_BUFFERS_H\n#define GUARDED_BUFFERS_H\n{BUFFERS}#endif\n",
}

HELPER_A = "namespace { int helper(int) { return 14; } }\n"
HELPER_B = "static int helper(long) { return 15; }\nint b() { return helper(1); }\n"
ENTRY_TYPE = "namespace {\nstruct Entry {\n    int id;\n};\n}\n"
BYTES = "namespace {\nusing Bytes = std::vector<unsigned char>;\n}\n"
TIMEOUT = "namespace {\nconstexpr int kTimeout = 5;\n}\n"
LENGTH = TIMEOUT.replace("kTimeout", "kLength")
FIXTURE = "namespace {\nnamespace mine {\nstruct Fixture {};\n}\n}\n"
# Each clash compiles clean, alone and in its batch, and changes a result in the batch.
# A file-local overload takes the call that meant the shared header's function: 2 is 3.
SCALE_A = '#include "shared.h"\nnamespace {\nint scale(int value) { return value + 1; }\n}\n'
SCALE_B = '#include "shared.h"\nint b() { return static_cast<int>(scale(2)); }\n'
# A macro left defined is tested in the next source: 0 is 1.
FAST_A = "#define FAST_PATH\n"
FAST_B = "int b() {\n#ifdef FAST_PATH\n    return 1;\n#else\n    return 0;\n#endif\n}\n"
# A directive brings in a function that the next source's call takes over its own: 11 is 22.
WIDTH_A = '#include "shared.h"\nusing namespace other;\nint a() { return width(2); }\n'
WIDTH_B = '#include "shared.h"\nint width(long) { return 11; }\nint b() { return width(1); }\n'
# So does a using-declaration, also one in a namespace that a directive brings in.
USING_A = '#include "shared.h"\nusing other::width;\nint a() { return width(2); }\n'
BROUGHT_USING_A = USING_A.replace(
    "using other::width;", "namespace tools2 {\nusing other::width;\n}\nusing namespace tools2;"
)
# A function of the next source's own in its anonymous namespace is at file scope still.
WIDTH_ANON_B = re.sub(r"int width\(long\).*\n", "namespace {\n\\g<0>}\n", WIDTH_B)
USING_BYTES_A = '#include "shared.h"\nnamespace {\nusing store::Bytes;\n}\n'
USING_BASE_A = '#include "shared.h"\nnamespace {\nusing tools::Base;\n}\n'
BASE_B = '#include "shared.h"\nstruct Case : tools::Base {\n    void run() { Base::setUp(); }\n};\n'
# A file-local operator takes the next source's sum: 3 is 103.
PLUS_A = (
    '#include "shared.h"\nnamespace {\n'
    "long operator+(Mm m, int n) { return m.value + n + 100; }\n}\n"
    "long a() { return Mm{1} + 1; }\n"
)
PLUS_B = '#include "shared.h"\nlong b() { return Mm{1} + 2; }\n'
LOCAL_PLUS_A = (
    "namespace {\nstruct Local {\n    long value;\n};\n"
    "long operator+(Local l, int n) { return l.value + n; }\n}\n"
)
# A macro of a header that only the earlier source includes, tested in the next: 0 is 1.
FAST_HEADER_A = '#include "fast.h"\n'
# The earlier source configures a header that the next includes too: 64 is 4096.
BUFFERS_A = (
    '#define BIG_BUFFERS\n#include "buffers.h"\n#undef BIG_BUFFERS\n'
    "int a() { return kBufferSize; }\n"
)
BUFFERS_B = '#include "buffers.h"\nint b() { return kBufferSize; }\n'
GUARDED_A, GUARDED_B = (
    text.replace("buffers.h", "guarded_buffers.h") for text in (BUFFERS_A, BUFFERS_B)
)
# An earlier source's macro in a condition of the next: 0 is 1.
LIMIT_B = "int b() {\n#if LIMIT > 3\n    return 1;\n#else\n    return 0;\n#endif\n}\n"
# A system header that only the earlier source includes defines what the next tests.
SIGNAL_B = "int b() {\n#ifdef SIGKILL\n    return 1;\n#else\n    return 0;\n#endif\n}\n"

# (the batches, each the texts of its sources; the names reported, in order)
CASES = [
    ([[HELPER_A, HELPER_B]], ["helper"]),
    ([[HELPER_A], [HELPER_B]], []),
    ([[HELPER_A, HELPER_B.replace("helper", "widen")]], []),
    # A macro holds in the sources after its own, unless it is undefined at the end.
    ([["#define LIMIT 4\n", "namespace {\nconstexpr int LIMIT = 5;\n}\n"]], ["LIMIT"]),
    ([["#define LIMIT 4\nint a = LIMIT;\n#undef LIMIT\n", "#define LIMIT 5\n"]], []),
    ([[ENTRY_TYPE, "namespace {\nusing Entry = int;\n}\n"]], ["Entry"]),
    ([[ENTRY_TYPE.replace("{\n", "a {\n", 1), ENTRY_TYPE.replace("{\n", "b {\n", 1)]], []),
    # An alias declared alike in both is one alias.
    ([[BYTES, BYTES]], []),
    ([[BYTES, BYTES.replace("unsigned char", "char")]], ["Bytes"]),
    (
        [["namespace {\nenum Mode { kIdle, kBusy };\n}\n", "static const int kBusy = 2;\n"]],
        ["kBusy"],
    ),
    # Members, and a test macro's use, are no names of the file.
    (
        [
            [
                "struct Box {\n    static int count();\n};\n",
                "class Tin {\n    static int count();\n};\n",
            ]
        ],
        [],
    ),
    ([["namespace {\nTEST(Box, Opens) {}\n}\n", "namespace {\nTEST(Box, Shuts) {}\n}\n"]], []),
    # A later source uses an earlier one's names.
    ([[SCALE_A, SCALE_B]], ["scale"]),
    ([[FAST_A, FAST_B]], ["FAST_PATH"]),
    ([[FAST_A + "int a = 1;\n#undef FAST_PATH\n", FAST_B]], []),
    ([[WIDTH_A, WIDTH_B]], ["width"]),
    ([[WIDTH_A, WIDTH_B.replace("int width", "using namespace other;\nint width")]], []),
    ([[WIDTH_A, "int b() { return 1; }\n"]], []),
    ([["using namespace std;\n", "int b() { return 1; }\n"]], ["using namespace std"]),
    (
        [
            [
                "constexpr static int kDepth = 4;\ninline static int kWidth = 3;\n"
                "const static int kHeight = 2;\n",
                "int depth() { return kDepth; }\nint width() { return kWidth; }\n"
                "int height() { return kHeight; }\n",
            ]
        ],
        ["kDepth", "kWidth", "kHeight"],
    ),
    (
        [
            [
                HELPER_A,
                "int b(const Tool& t, const Tool* p) {\n"
                "    return t.helper() + p->helper() + tools::helper();\n}\n",
            ]
        ],
        [],
    ),
    # A name of the later source's own hides the earlier one, but for a function of its
    # own at the earlier one's scope: the compilers weigh both.
    ([[TIMEOUT, "int b() { return kTimeout; }\n"]], ["kTimeout"]),
    ([[TIMEOUT, "int b() {\n    const int kTimeout = 7;\n    return kTimeout;\n}\n"]], []),
    ([[TIMEOUT, "int Frame::total() const { return kTimeout; }\n"]], ["kTimeout"]),
    ([[LENGTH, "int Frame::total() const { return kLength; }\n"]], []),
    ([[HELPER_A, "int helper(long);\nint b() { return helper(1); }\n"]], ["helper"]),
    ([[HELPER_A, "namespace b {\nint helper(long);\nint run() { return helper(1); }\n}\n"]], []),
    ([[BYTES, "using namespace store;\nBytes b();\n"]], []),
    ([[BYTES.replace("unsigned char", "int"), "using namespace store;\nBytes b();\n"]], ["Bytes"]),
    # A name in a named namespace counts where that namespace is opened.
    ([[FIXTURE, "int b() { return sizeof(Fixture); }\n"]], []),
    ([[FIXTURE, "namespace mine {\nint b() { return sizeof(Fixture); }\n}\n"]], ["Fixture"]),
    # What an earlier source brings in or declares at file scope, linked or not, stands
    # beside the next source's own functions there, in its anonymous namespace too.
    ([[USING_A, WIDTH_B]], ["width"]),
    ([[BROUGHT_USING_A, WIDTH_B]], ["width"]),
    ([[USING_A, WIDTH_B.replace("int width", "using other::width;\nint width")]], []),
    ([[WIDTH_A, WIDTH_ANON_B]], ["width"]),
    # The same function through another namespace's using-declaration.
    ([[USING_A, WIDTH_B.replace("int width(long) { return 11; }", "using namespace relay;")]], []),
    ([["int width(int) { return 22; }\n", WIDTH_B]], ["width"]),
    ([["namespace {\nenum { kSize = 4 };\n}\n", "int b() { return kSize; }\n"]], ["kSize"]),
    # Another name at file scope that the next source finds alone too is the same, or
    # the compilers refuse the clash; a base's own name is its member.
    ([[USING_BYTES_A, '#include "shared.h"\nusing namespace archive;\nBytes b();\n']], []),
    ([[USING_BYTES_A, "unsigned long b() { return sizeof(Bytes); }\n"]], ["Bytes"]),
    ([[USING_BASE_A, BASE_B]], []),
    # An operator, but for one of types that the next source does not know: its own
    # file's, or a header's that only the earlier source includes.
    ([[PLUS_A, PLUS_B]], ["operator+"]),
    ([[LOCAL_PLUS_A, PLUS_B]], []),
    ([['#include "shared.h"\n', "int b(int x) { return x + 1; }\n"]], []),
    # The preprocessor makes a source otherwise in its batch: a macro of an earlier
    # source's header, a header configured there, under #pragma once or a guard, and an
    # earlier macro in a condition.
    ([[FAST_HEADER_A, FAST_B]], ["FAST_PATH"]),
    ([[BUFFERS_A, BUFFERS_B]], ["BIG_BUFFERS"]),
    ([[HELPER_A, BUFFERS_A, BUFFERS_B]], ["BIG_BUFFERS"]),
    ([[GUARDED_A, GUARDED_B]], ["BIG_BUFFERS"]),
    # A header that the next source includes again, by another name, its guard empties.
    ([[GUARDED_B.replace("int b", "int a"), GUARDED_B.replace('"g', '"./g')]], []),
    ([[GUARDED_A.replace("#undef BIG_BUFFERS\n", ""), GUARDED_B]], ["BIG_BUFFERS"]),
    ([["#define LIMIT 4\n", LIMIT_B]], ["LIMIT"]),
    ([[HELPER_A, "#define LIMIT 4\n", LIMIT_B]], ["LIMIT"]),
    ([["#define LIMIT 4\n", LIMIT_B.replace("#if", "#if 0\n#elif")]], ["LIMIT"]),
    ([["#define LIMIT 4\nint a = LIMIT;\n#undef LIMIT\n", LIMIT_B]], []),
    # The system headers, which the check leaves out of its preprocessing: a macro that
    # may configure them, and one that they define.
    (
        [["#define _FILE_OFFSET_BITS 64\n#include <cstdio>\n", "#include <cstdio>\n"]],
        ["_FILE_OFFSET_BITS"],
    ),
    ([["#include <csignal>\n", SIGNAL_B]], ["SIGKILL"]),
    ([["#include <csignal>\n", "#include <csignal>\n" + SIGNAL_B]], []),
]


class UnityNamesTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="trfinger-unity-names-")).resolve()
        for name, text in HEADERS.items():
            (self.root / name).write_text(text)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_check(self, batches, configured=True, listed=True):
        """The script's exit status, report and errors on a build directory of these
        batches, as CMake writes their unity files and, when `listed`, their compile
        commands; a source of None is not made yet."""
        build = self.root / "build"
        shutil.rmtree(build, ignore_errors=True)
        unity_dir = build / "CMakeFiles" / "lib.dir" / "Unity"
        unity_dir.mkdir(parents=True)
        if configured:
            (build / "CMakeCache.txt").write_text(f"CMAKE_HOME_DIRECTORY:INTERNAL={self.root}\n")
        commands = []
        for number, texts in enumerate(batches):
            includes = []
            for index, text in enumerate(texts):
                source = self.root / f"batch{number}_source{index}.cpp"
                if text is not None:
                    source.write_text(text)
                includes.append(f'#include "{source}"\n')
            unity = unity_dir / f"unity_{number}_cxx.cxx"
            unity.write_text("/* generated by CMake */\n\n" + "\n".join(includes))
            command = f"c++ -I{self.root} -std=c++17 -o {unity}.o -c {unity}"
            if listed:
                commands.append({"directory": str(build), "command": command, "file": str(unity)})
        (build / "compile_commands.json").write_text(json.dumps(commands))
        script = Path(SOURCE_DIR) / "scripts" / "unity-names"
        run = subprocess.run(
            [sys.executable, str(script), str(build)], capture_output=True, text=True
        )
        return run.returncode, run.stdout, run.stderr

    def names(self, report):
        """The names a report lists, before the ways out."""
        return [line.split(":")[0] for line in report.split("\n\n")[0].splitlines()]

    def test_a_name_that_a_later_source_of_a_batch_meets_fails(self):
        for number, (batches, names) in enumerate(CASES):
            with self.subTest(case=number, batches=batches):
                status, report, _ = self.run_check(batches)
                self.assertEqual(self.names(report), names)
                self.assertEqual(status, 1 if names else 0)

    def test_the_report_names_both_sources_with_their_lines_and_the_ways_out(self):
        later = "int c() {\n    return helper(2);\n}\n"
        _, report, _ = self.run_check([[HELPER_A, HELPER_B, later]])
        unity = self.root / "build" / "CMakeFiles" / "lib.dir" / "Unity" / "unity_0_cxx.cxx"
        source = [self.root / f"batch0_source{index}.cpp" for index in range(3)]
        found, ways_out = report.split("\n\n")
        self.assertEqual(
            found.splitlines(),
            [
                f"helper: name of {source[1]}:1, also of {source[0]}:1 ({unity})",
                f"helper: used at {source[2]}:2, a name of {source[0]}:1 ({unity})",
            ],
        )
        ways_out = " ".join(ways_out.split())
        self.assertIn("one of its own", ways_out)
        self.assertIn("compile the source alone", ways_out)

    def test_a_batch_with_a_source_not_made_yet_is_passed_over_and_named(self):
        status, report, errors = self.run_check([[HELPER_A, HELPER_B, None], [SCALE_A, SCALE_B]])
        self.assertEqual(self.names(report), ["scale"])
        self.assertEqual(status, 1)
        self.assertIn(f"not made {self.root / 'batch0_source2.cpp'}", errors)

    def test_a_build_directory_without_batches_says_what_the_check_needs(self):
        needs = (
            ([], False, True, "not a configured build directory"),
            ([], True, True, "no unity batch"),
            # A unity file that the compile commands do not list is left from an earlier
            # configuration.
            ([[HELPER_A, HELPER_B]], True, False, "no unity batch"),
        )
        for batches, configured, listed, need in needs:
            with self.subTest(batches=batches, configured=configured, listed=listed):
                status, report, errors = self.run_check(batches, configured, listed)
                self.assertEqual(status, 1)
                self.assertTrue(report.startswith(need), report)
                self.assertIn("CMake", report)
                self.assertEqual(errors, "")

    def test_a_batch_that_cannot_be_preprocessed_fails(self):
        status, report, _ = self.run_check([[HELPER_A, "#error stop\n"]])
        self.assertEqual(status, 1)
        self.assertIn("the preprocessor fails on the batch", report)


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main()
