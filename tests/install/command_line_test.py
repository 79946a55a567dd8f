#!/usr/bin/python3
"""Both programs as a user or a packager starts them: --help, --version and mistakes are
answered with no display and no bus, and the monitor with no display at all says so instead of
aborting.

Usage: command_line_test.py MONITOR SIMULATOR VERSION"""
import os
import re
import subprocess
import sys
import unittest

MONITOR, SIMULATOR, VERSION = sys.argv[1:4]

# No display, no bus, no platform chosen; nothing in the environment that could open a window.
# The C locale, whose texts are the programs' own English ones, unless a case names another.
BARE = {k: v for k, v in os.environ.items()
        if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                     "DBUS_SESSION_BUS_ADDRESS", "LC_ALL", "LC_MESSAGES", "LANGUAGE")
        and not k.startswith("VELMORA_SIM_")}
BARE["LANG"] = "C.UTF-8"
GERMAN = {"LANG": "de_DE.UTF-8"}

# program, arguments, extra environment, status, text on stdout, text on stderr
CASES = [
    (MONITOR, ["--help"], {}, 0, "Usage: tavrel-monitor [options]", None),
    (MONITOR, ["-h"], {}, 0, "--version", None),
    (MONITOR, ["--version"], {}, 0, f"tavrel-monitor {VERSION}\n", None),
    (MONITOR, ["-v", "-platform", "offscreen"], {}, 0, f"tavrel-monitor {VERSION}\n", None),
    (MONITOR, ["--bogus"], {}, 1, "", "'bogus'"),
    (MONITOR, ["-platform"], {}, 1, "", "'-platform'"),
    (MONITOR, ["stray"], {}, 1, "", "'stray'"),
    (MONITOR, [], {}, 1, "", "neither DISPLAY nor WAYLAND_DISPLAY is set"),
    (MONITOR, [], {"DISPLAY": "nowhere"}, 1, "", "\"nowhere\""),
    (MONITOR, ["-platform", "bogus"], {}, 1, "", "qt6-wayland"),
    (MONITOR, ["--bus", "/tmp/engine.sock", "-platform", "offscreen"], {}, 1, "",
     "'/tmp/engine.sock' is not a D-Bus address"),
    (MONITOR, ["--record", "/nonexistent/samples.csv", "-platform", "offscreen"], {}, 1, "",
     "/nonexistent/samples.csv"),
    # In German before any window: the help with Qt's own words, the mistakes, the display.
    (MONITOR, ["--help"], GERMAN, 0, "Aufruf: tavrel-monitor [Optionen]\nBeobachtet", None),
    (MONITOR, ["--bogus"], GERMAN, 1, "", "Unbekannte Option 'bogus'"),
    (MONITOR, [], GERMAN, 1, "", "weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt"),
    (MONITOR, ["--record", "/nonexistent/samples.csv", "-platform", "offscreen"], GERMAN, 1, "",
     "Die Aufzeichnung /nonexistent/samples.csv kann nicht geöffnet werden"),
    (SIMULATOR, ["--help"], {}, 0, "Usage: velmora-sim [options]", None),
    (SIMULATOR, ["-h"], {}, 0, "--version", None),
    (SIMULATOR, ["--version"], {}, 0, f"velmora-sim {VERSION}\n", None),
    (SIMULATOR, ["-v"], {}, 0, f"velmora-sim {VERSION}\n", None),
    (SIMULATOR, ["--bogus"], {}, 1, "", "\"--bogus\""),
    (SIMULATOR, ["--rate=fast"], {}, 1, "", "--rate"),
    (SIMULATOR, ["--bus=/tmp/engine.sock"], {}, 1, "", "--bus"),
]


class CommandLineTest(unittest.TestCase):
    def test_cases(self):
        for program, arguments, environment, status, out, err in CASES:
            with self.subTest(program=os.path.basename(program), arguments=arguments,
                              environment=environment):
                result = subprocess.run([program, *arguments], env=dict(BARE, **environment),
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, status, result.stderr)
                if status == 0:
                    # The whole answer is on stdout: help2man and scripts read it there.
                    self.assertIn(out, result.stdout)
                    if out.endswith("\n"):
                        self.assertEqual(result.stdout, out)
                else:
                    self.assertEqual(result.stdout, "")
                    self.assertIn(err, result.stderr)

    def test_help_wraps_only_where_a_line_is_full(self):
        """Qt wraps each option's text at its width; a line it did not fill (the next word
        would have fitted) is a line break written into the text, in mid-sentence."""
        width = 79
        for language, environment in (("English", {}), ("German", GERMAN)):
            with self.subTest(language=language):
                result = subprocess.run([MONITOR, "--help"], env=dict(BARE, **environment),
                                        capture_output=True, text=True, timeout=60)
                lines = result.stdout.split("\n")
                options = lines.index(next(line for line in lines if line.endswith(":")
                                           and line.startswith(("Options", "Optionen"))))
                column = None
                for line, following in zip(lines[options + 1:], lines[options + 2:]):
                    if column is None and line.startswith("  -"):
                        column = re.match(r"  \S.*?\s{2,}(?=\S)", line).end()
                    if column and following.startswith(" " * column) and following.strip():
                        word = following.split()[0]
                        self.assertGreater(len(line) + 1 + len(word), width,
                                           f"broken early: {line.strip()!r} / {word!r}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
