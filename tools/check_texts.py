#!/usr/bin/env python3
"""Checks the Korean texts of the program's code against the glossary's forms.

Walks every string literal that holds Hangul in the program's own sources
(*.cpp and *.h of the layer folders, tests left out) and reports

  - a particle written right after a placeholder ("%s과", "%v을"), or at the
    start of a literal that follows a joined-in value (name + "이 ..."): its
    form depends on the value, so withParticle (support/korean.h) chooses it;
  - a spacing form the glossary (docs/glossary.md) retired ("설정창").

  tools/check_texts.py [ROOT]

prints each finding as FILE:LINE and exits with 1 when there is one, with 0
otherwise. ROOT defaults to the repository this script lives in.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import LAYERS  # noqa: E402  the program's folders

FOLDERS = tuple(folder for folders in LAYERS for folder in folders)
# The helper that chooses the particles spells them out.
EXEMPT = {"support/korean.cpp", "support/korean.h"}
# Test code that lives beside the program's: tests, their fixtures, fakes and probes.
TEST_FILE = re.compile(r"(_test\.cpp|_fixture\.h|_probe(_win|_win32)?\.cpp)$|^(test_|fake_)")

# Particles whose form depends on the preceding word's last syllable.
PARTICLE = "(?:으로|과|와|이|가|을|를|은|는|로)"
PLACEHOLDER_PARTICLE = re.compile(r"%[-+# 0-9.]*[sdvqtxXw]" + PARTICLE)
LEADING_PARTICLE = re.compile("^" + PARTICLE + r"(?=[\s.,·:)]|$)")
SPACING = {
    "시작프로그램": "시작 프로그램",
    "설정창": "설정 창",
    "전환창": "전환 창",
    "요청번호": "요청 번호",
    "자리번호": "자리 번호",
    "현재값": "현재 값",
    "장치확인": "장치 확인",
    "변경감지": "변경 감지",
    "확인대기": "확인 대기",
    "일부완료": "일부 완료",
    "오디오 설정  ": "오디오 설정 ",
}
HANGUL = re.compile("[\uac00-\ud7a3]")


def literals(text):
    """(line, text, preceding code) of each string literal, adjacent literals joined."""
    out = []
    i, n, line = 0, len(text), 1
    code_tail = ""  # the code since the last literal, comments left out
    current = None  # [line, text, preceding code] of a literal being joined
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
            continue
        if c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            code_tail += text[i:j + 1]
            i = j + 1
            continue
        if c == '"':
            j = i + 1
            buf = []
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    buf.append(text[j:j + 2])
                    j += 2
                else:
                    buf.append(text[j])
                    j += 1
            value = "".join(buf)
            if current is not None and code_tail.strip() in ("", "u8", "L", "u"):
                current[1] += value
            else:
                if current is not None:
                    out.append(tuple(current))
                current = [line, value, code_tail]
            line += text.count("\n", i, j)
            code_tail = ""
            i = j + 1
            continue
        if c == "\n":
            line += 1
        code_tail += c
        i += 1
    if current is not None:
        out.append(tuple(current))
    return out


def findings_in(rel, text):
    found = []
    for line, value, before in literals(text):
        if not HANGUL.search(value):
            continue
        m = PLACEHOLDER_PARTICLE.search(value)
        if m:
            found.append(f"{rel}:{line}: particle after a placeholder in {value!r}: use withParticle")
        if re.search(r"(\+=?|<<)\s*(u8|L|u)?$", before.rstrip()) and LEADING_PARTICLE.search(value):
            found.append(f"{rel}:{line}: particle after a joined-in value in {value!r}: use withParticle")
        for wrong, right in SPACING.items():
            if wrong in value:
                found.append(f"{rel}:{line}: {wrong!r} is written {right!r} in {value!r}")
    return found


def check(root):
    found = []
    for folder in FOLDERS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith((".cpp", ".h")) or TEST_FILE.search(name):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                if rel in EXEMPT:
                    continue
                with open(path, encoding="utf-8") as f:
                    found += findings_in(rel, f.read())
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = check(root)
    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
