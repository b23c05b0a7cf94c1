#!/usr/bin/env python3
"""Tests of tools/check_texts.py over small trees of its own."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_texts.py")


class CheckTexts(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        # Texts that keep the forms: particles chosen by the helper or after fixed words, counters after numbers.
        self.write("modes/ok.cpp",
                   '// "%s과 %s이" in a comment is no text\n'
                   'auto a = format("%s %s 같은 출력 장치(%s)로 지정", withParticle(x, Particle::kWaGwa), y, z);\n'
                   'auto b = format("장치 %d개 · %d%%로 · 설정 창");\n'
                   'auto c = name + " 사용 중";\n'
                   'auto d = "이 PC: " + name;\n'
                   'auto e = format("%s · 시작 후 %v초 · 서버 %d대", x, y, z);\n')
        self.write("tests/fixture.cpp", 'auto t = "%s과 설정창";\n')
        self.write("audio/volume_test.cpp", 'auto t = "%s과 설정창";\n')
        self.write("support/korean.cpp", 'auto t = "%s과";\n')
        self.write("switcher/fake_switcher_host.h", 'auto t = "%s이 설정창";\n')

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, rel, text):
        path = os.path.join(self.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def run_check(self):
        return subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)

    def test_texts_in_the_forms_pass(self):
        r = self.run_check()
        self.assertEqual(r.stdout, "")
        self.assertEqual(r.returncode, 0)

    def test_particles_not_chosen_by_the_helper_fail(self):
        self.write("modes/bad.cpp",
                   'auto a = format("%s과 %s이 같은 출력 장치", x, y);\n'
                   'auto b = format("%v를 " "확인하세요", x);\n'
                   'auto c = format("%s" "으로 전환", x);\n'
                   'auto d = label +\n  "은 사용할 수 없습니다";\n')
        r = self.run_check()
        self.assertEqual(r.returncode, 1)
        lines = r.stdout.splitlines()
        self.assertEqual([l.split(": ")[0] for l in lines],
                         ["modes/bad.cpp:1", "modes/bad.cpp:2", "modes/bad.cpp:3", "modes/bad.cpp:5"])

    def test_retired_spacing_forms_fail(self):
        self.write("diagnostics/log.h", 'inline const char* kTags[] = {"[장치확인]", "시작프로그램", "오디오 설정  v%s"};\n')
        r = self.run_check()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(len(r.stdout.splitlines()), 3)
        self.assertIn("'장치 확인'", r.stdout)


if __name__ == "__main__":
    unittest.main()
