"""Prints, one a line, the test classes of an end-to-end test file that hold tests: those
its own run would load, defined in the file itself. The build registers each as a test of
its own, so that the classes of one file run side by side.
Run as: python3 case_classes.py <test file>."""

import importlib
import os
import sys
import unittest


def case_classes(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    name = os.path.splitext(os.path.basename(path))[0]
    module = importlib.import_module(name)
    found = []

    def collect(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                collect(test)
            elif type(test).__module__ == name and type(test).__name__ not in found:
                found.append(type(test).__name__)

    collect(unittest.defaultTestLoader.loadTestsFromModule(module))
    return found


if __name__ == "__main__":
    classes = case_classes(sys.argv[1])
    if not classes:
        sys.exit("no test class in " + sys.argv[1])
    print("\n".join(classes))
