"""Tests of scripts/include-loops: includes planted in a copy of the trees break its
rules, and names resolve to the files the compiler would open.
Run as: python3 test_include_loops.py <source dir>."""

import contextlib
import importlib.machinery
import importlib.util
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE_DIR = None
check = None


def load_check():
    path = str(Path(SOURCE_DIR) / "scripts" / "include-loops")
    loader = importlib.machinery.SourceFileLoader("include_loops", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


# (file, planted line, the report it must give)
PLANTED = [
    (
        "COSAPI/protocol/CmdSet.cpp",
        '#include "COSAPI/fpmodule/MOCSlotFPModule.h"',
        "upward: COSAPI/protocol/CmdSet.cpp includes COSAPI/fpmodule/MOCSlotFPModule.h",
    ),
    (
        "COSAPI/protocol/CmdSet.cpp",
        '#include "../fpmodule/MOCSlotFPModule.h"',
        "upward: COSAPI/protocol/CmdSet.cpp includes COSAPI/fpmodule/MOCSlotFPModule.h",
    ),
    (
        "service/FingerServiceCore.cpp",
        '#include "FingerThread.h"',
        "upward: service/FingerServiceCore.cpp includes service/FingerThread.h",
    ),
    (
        "COSAPI/cores/WBFMOCCores.h",
        "#include <COSAPI/COSAPI.h>",
        "upward: COSAPI/cores/WBFMOCCores.h includes COSAPI/COSAPI.h",
    ),
    (
        "COSAPI/DeviceIo/DeviceIo.cpp",
        '#include "../COSAPI_Ret.h"',
        "upward: COSAPI/DeviceIo/DeviceIo.cpp includes COSAPI/COSAPI_Ret.h",
    ),
    (
        "algorithm/platform/AES.cpp",
        '#include "algorithm/api/g3api_init.h"',
        "upward: algorithm/platform/AES.cpp includes algorithm/api/g3api_init.h",
    ),
    (
        "service/TR_Util.cpp",
        '#include "FingerPOA.h"',
        "loop: service/FingerPOA -> service/TR_Util -> service/FingerPOA",
    ),
    (
        "COSAPI/management/DevAPI_CorbyModule.cpp",
        '#include "COSAPI/fpmodule/LocalStorage.h"',
        "folder loop: COSAPI/fpmodule -> COSAPI/management -> COSAPI/fpmodule",
    ),
]


class PlantedIncludeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="trfinger-includes-")).resolve()
        for tree in check.TREES:
            shutil.copytree(Path(SOURCE_DIR) / tree, cls.root / tree)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    @contextlib.contextmanager
    def planted(self, name, line):
        """The copy with line put first in the file name, for the time of the block."""
        path = self.root / name
        text = path.read_text()
        path.write_text(line + "\n" + text)
        try:
            yield
        finally:
            path.write_text(text)

    def test_the_copy_as_it_is_passes(self):
        self.assertEqual(check.problems(self.root), [])

    def test_each_planted_include_is_reported(self):
        for name, line, report in PLANTED:
            with self.subTest(name=name, line=line):
                with self.planted(name, line):
                    self.assertIn(report, check.problems(self.root))

    def test_the_script_fails_on_a_planted_include(self):
        name, line, report = PLANTED[0]
        script = Path(SOURCE_DIR) / "scripts" / "include-loops"
        with self.planted(name, line):
            run = subprocess.run(
                [sys.executable, str(script), str(self.root)], capture_output=True, text=True
            )
        self.assertEqual(run.returncode, 1)
        self.assertIn(report, run.stdout)


class NoSourceTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="trfinger-no-source-")).resolve()

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_a_tree_without_source_fails_the_script(self):
        cases = [
            # (files made below the root, trees reported)
            ((), check.TREES),
            (("COSAPI/A.h", "algorithm/README.md"), ("algorithm", "service")),
        ]
        script = Path(SOURCE_DIR) / "scripts" / "include-loops"
        for number, (files, reported) in enumerate(cases):
            root = self.root / str(number)
            for name in files:
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text("")
            with self.subTest(files=files):
                run = subprocess.run(
                    [sys.executable, str(script), str(root)], capture_output=True, text=True
                )
                self.assertEqual(run.returncode, 1)
                self.assertEqual(
                    run.stdout.splitlines(), [f"no source: {root / tree}" for tree in reported]
                )


class ResolveTest(unittest.TestCase):
    FILES = ("COSAPI/api/A.h", "COSAPI/api/B.h", "service/X.cpp", "service/COSAPI/api/A.h")

    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="trfinger-resolve-")).resolve()
        for name in self.FILES:
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            (self.root / name).write_text("")
        (self.root / "algorithm").mkdir()

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_names_resolve_as_the_compiler_opens_them(self):
        cases = [
            # (including file, quoted, name, file opened or None)
            ("COSAPI/api/B.h", True, "A.h", "COSAPI/api/A.h"),
            ("COSAPI/api/B.h", False, "A.h", None),
            ("COSAPI/api/B.h", True, "COSAPI/api/A.h", "COSAPI/api/A.h"),
            ("COSAPI/api/B.h", False, "COSAPI/api/A.h", "COSAPI/api/A.h"),
            ("service/X.cpp", True, "../COSAPI/api/A.h", "COSAPI/api/A.h"),
            ("service/X.cpp", True, "COSAPI/api/A.h", "service/COSAPI/api/A.h"),
            ("service/X.cpp", False, "COSAPI/api/A.h", "COSAPI/api/A.h"),
            ("service/X.cpp", False, "algorithm", None),
            ("service/X.cpp", True, "QString", None),
        ]
        for source, quoted, name, opened in cases:
            with self.subTest(source=source, quoted=quoted, name=name):
                found = check.resolve(self.root, self.root / source, quoted, name)
                self.assertEqual(found.as_posix() if found else None, opened)


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    check = load_check()
    unittest.main()
