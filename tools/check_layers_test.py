#!/usr/bin/env python3
"""Tests of tools/check_layers.py over small trees of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        # A tree that keeps the order: every include goes down or stays in its folder.
        self.write("support/error.h", "#pragma once\n")
        self.write("core/diagnostic_log.h", '#include "support/error.h"\n')
        self.write("core/diagnostic_log.cpp", '#include "core/diagnostic_log.h"\n#include <vector>\n')
        self.write("audio/inventory.cpp", '#include "config/config.h"\n#include "core/diagnostic_log.h"\n')
        self.write("config/config.h", '#include "support/error.h"\n')
        self.write("app/run.cpp", '#include "modes/mode_application.h"\n#include "shell/desktop_shortcut.h"\n')
        self.write("platform/win32/audio_win32.cpp", '#include "platform/win32/win32.h"\n#include "win32.h"\n')

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)

    def run_script(self):
        return subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)

    def test_a_tree_in_order_passes(self):
        r = self.run_script()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout, "")

    def test_each_include_against_the_order_fails_with_its_place(self):
        cases = [
            # an upward include, quoted and angled
            ("core/diagnostic_log.cpp", '#include "diagnostics/readable_log.h"\n',
             "core/diagnostic_log.cpp:3: core includes diagnostics/readable_log.h of the higher layer diagnostics"),
            ("support/error.h", "#include <app/run.h>\n",
             "support/error.h:2: support includes app/run.h of the higher layer app"),
            # config sits below audio
            ("config/config.h", '  #  include "audio/device.h"\n',
             "config/config.h:2: config includes audio/device.h of the higher layer audio"),
            # a test file beside its code counts like the code
            ("audio/inventory_test.cpp", '#include "diagnostics/observation.h"\n',
             "audio/inventory_test.cpp:1: audio includes diagnostics/observation.h of the higher layer diagnostics"),
            # folders of one layer never include each other
            ("shell/file_ops.cpp", '#include "switcher/geometry.h"\n',
             "shell/file_ops.cpp:1: shell includes switcher/geometry.h of switcher in its own layer"),
            # a backend of the platform reaching up
            ("platform/posix/main_posix.cpp", '#include "app/main.h"\n',
             "platform/posix/main_posix.cpp:1: platform includes app/main.h of the higher layer app"),
        ]
        for rel, line, expected in cases:
            with self.subTest(rel=rel):
                # A fresh tree in order, with the one include added.
                self.tearDown()
                self.setUp()
                self.write(rel, line)
                r = self.run_script()
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout.splitlines(), [expected])
                self.assertIn("against the layer order", r.stderr)

    def test_the_repository_itself_is_in_order(self):
        r = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
