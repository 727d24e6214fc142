"""Tests of scripts/unity-names: sources put into batches of a made-up build directory,
as CMake's unity files list them, break its rules or keep them.
Run as: python3 test_unity_names.py <source dir>."""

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
struct Tool {
    int helper() const;
};
namespace tools {
int helper();
}
struct Frame {
    static constexpr int kLength = 2;
    int total() const;
};
"""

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
]


class UnityNamesTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="trfinger-unity-names-")).resolve()
        (self.root / "shared.h").write_text(SHARED)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def run_check(self, batches, configured=True):
        """The script's exit status, report and errors on a build directory of these
        batches, as CMake writes their unity files; a source of None is not made yet."""
        build = self.root / "build"
        shutil.rmtree(build, ignore_errors=True)
        unity_dir = build / "CMakeFiles" / "lib.dir" / "Unity"
        unity_dir.mkdir(parents=True)
        if configured:
            (build / "CMakeCache.txt").write_text(f"CMAKE_HOME_DIRECTORY:INTERNAL={self.root}\n")
        for number, texts in enumerate(batches):
            includes = []
            for index, text in enumerate(texts):
                source = self.root / f"batch{number}_source{index}.cpp"
                if text is not None:
                    source.write_text(text)
                includes.append(f'#include "{source}"\n')
            unity = unity_dir / f"unity_{number}_cxx.cxx"
            unity.write_text("/* generated by CMake */\n\n" + "\n".join(includes))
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
        self.assertIn("one of its own", ways_out)
        self.assertIn("compile the source\nalone", ways_out)

    def test_a_batch_with_a_source_not_made_yet_is_passed_over_and_named(self):
        status, report, errors = self.run_check([[HELPER_A, HELPER_B, None], [SCALE_A, SCALE_B]])
        self.assertEqual(self.names(report), ["scale"])
        self.assertEqual(status, 1)
        self.assertIn(f"not made {self.root / 'batch0_source2.cpp'}", errors)

    def test_a_build_directory_without_batches_says_what_the_check_needs(self):
        needs = ((False, "not a configured build directory"), (True, "no unity batch"))
        for configured, need in needs:
            with self.subTest(configured=configured):
                status, report, errors = self.run_check([], configured)
                self.assertEqual(status, 1)
                self.assertTrue(report.startswith(need), report)
                self.assertIn("CMake", report)
                self.assertEqual(errors, "")


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main()
