"""Tests of scripts/family-table: a map program that is missing, or is not one, is
answered in one line on standard error.
Run as: python3 test_family_table.py <source dir>."""

import subprocess
import sys
import unittest
from pathlib import Path

SOURCE_DIR = None


class WrongMapTest(unittest.TestCase):
    def test_a_map_that_cannot_give_the_table_is_refused_in_one_line(self):
        script = Path(SOURCE_DIR) / "scripts" / "family-table"
        cases = [
            # (--map, what the line says)
            ("/nonexistent/cosapi_family_map", "no map program at /nonexistent/cosapi_family_map"),
            ("/", "no map program at /"),
            ("/bin/false", "the map program /bin/false ended with status 1"),
            ("/bin/echo", "/bin/echo printed a line that is no row of the map"),
        ]
        for program, says in cases:
            with self.subTest(program=program):
                run = subprocess.run(
                    [sys.executable, str(script), "--check", "--map", program],
                    capture_output=True,
                    text=True,
                )
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stdout, "")
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertIn("family-table: " + says, run.stderr)


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main()
