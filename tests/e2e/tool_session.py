"""Runs a console program of the project through a command that starts it (against the
emulated module, with its fixed paths in a private mount namespace) and talks to it through
its standard input and output."""

import os
import re
import subprocess
import threading
import time


class ToolSession:
    """One run of a console program. Its output collects in the background; `expect`
    waits for a pattern after what earlier calls matched."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT)
        self.output = ""
        self.cursor = 0
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while True:
            chunk = os.read(self.process.stdout.fileno(), 4096)
            with self._changed:
                if not chunk:
                    self._ended = True
                    self._changed.notify_all()
                    return
                self.output += chunk.decode(errors="replace")
                self._changed.notify_all()

    _ended = False

    def send(self, text):
        self.process.stdin.write(text.encode())
        self.process.stdin.flush()

    def end_input(self):
        self.process.stdin.close()

    def expect(self, pattern, timeout=30.0):
        """The match of `pattern` in the output after the cursor, which then moves past it;
        AssertionError with the output seen when it does not come in time."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                match = regex.search(self.output, self.cursor)
                if match:
                    self.cursor = match.end()
                    return match
                left = deadline - time.monotonic()
                if left <= 0 or self._ended:
                    raise AssertionError("no %r in the output:\n%s" % (pattern, self.output))
                self._changed.wait(min(left, 0.2))

    def since(self, start):
        with self._changed:
            return self.output[start:self.cursor]

    def wait(self, timeout=30.0):
        """The exit status; the program is killed when it does not end in time."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._reader.join(5)
        self.process.stdout.close()
        if not self.process.stdin.closed:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
