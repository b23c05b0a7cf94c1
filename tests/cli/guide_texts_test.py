#!/usr/bin/env python3
"""guide_texts_test.py ROOT TONVARI: the operator's guide (docs/운영-안내.md)
quotes only texts the program shows. Every double-quoted Korean text of the
guide, cut at "…" (a value the program fills in), must be found in the output
of runs of the native program (its user log after a switch on the PC-room
seat, the rule check over the guide's own seat list) or in the program's
sources, outside the tests. The rule check's example in the guide must be what
the program prints for that list against the rules the example names."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

root = pathlib.Path(sys.argv[1])
exe = sys.argv[2]
guide = (root / "docs" / "운영-안내.md").read_text(encoding="utf-8")
failures = []

# The program's own texts: its sources (tests left out) ...
product = ["support", "platform", "core", "config", "audio", "diagnostics", "modes", "shell", "switcher",
           "settings_window", "store", "app"]
corpus = []
for folder in product:
    for path in sorted((root / folder).rglob("*")):
        if path.suffix in (".cpp", ".h") and not path.stem.endswith("_test") and "fake" not in path.stem:
            corpus.append(path.read_text(encoding="utf-8", errors="replace"))

# ... and what it prints and logs.
work = pathlib.Path(tempfile.mkdtemp())
try:
    shutil.copy(exe, work / "Tonvari")
    shutil.copy(root / "tests" / "seats" / "pc-room.json", work / "seat.json")
    env = dict(os.environ, TONVARI_SIM_MACHINE=str(work / "seat.json"), TONVARI_SETTINGS_DIR=str(work / "Settings"),
               HOME=str(work))
    subprocess.run([str(work / "Tonvari"), "--headset"], env=env, check=True, capture_output=True)
    corpus.append((work / "Tonvari.log").read_text(encoding="utf-8"))

    # The rule check's example: the seat list of the guide against the rules its output names.
    blocks = re.findall(r"```\n(.*?)```", guide, re.S)
    seat_list = next(b for b in blocks if b.startswith("PC명,"))
    example = next(b for b in blocks if b.startswith("매장 · "))
    rules = work / "Settings" / "MachineOverrides"
    rules.mkdir(parents=True)
    (work / "Settings" / "Tonvari.config.json").write_text('{"startup_mode": "speaker"}', encoding="utf-8")
    (rules / "GROUP-SEAT-1A2B3C4D5E6F.json").write_text(
        '{"enabled": true, "target_mode": "seat", "target_values": ["1"], "settings": {"startup_mode": "headset",'
        ' "startup_mode_guard_seconds": 60}, "profiles": {"headset": {"output": {"flow": 0,'
        ' "name_hint": "G435 Headset"}}}}', encoding="utf-8")
    (rules / "GROUP-IP-0A1B2C3D4E5F.json").write_text(
        '{"enabled": true, "target_mode": "ip", "target_values": ["192.168.0.101"],'
        ' "settings": {"startup_mode": "usb"}}', encoding="utf-8")
    (rules / "PC-050.json").write_text('{"enabled": true, "settings": {}}', encoding="utf-8")
    (work / "seats.csv").write_text(seat_list, encoding="utf-8")
    run = subprocess.run([str(work / "Tonvari"), "--explain-rules", str(work / "seats.csv")], env=env,
                         capture_output=True, text=True)
    if run.returncode != 0:
        failures.append("the rule check of the guide's list exited %d: %s" % (run.returncode, run.stdout))
    printed = run.stdout.splitlines()
    corpus.append(run.stdout)
    bad = work / "bad.csv"
    bad.write_text("PC-1\nPC-2\nPC-3,10.0.0.300\n", encoding="utf-8")
    corpus.append(subprocess.run([str(work / "Tonvari"), "--explain-rules", str(bad)], env=env,
                                 capture_output=True, text=True).stdout.replace("bad.csv", "자리목록.csv"))
    (rules / "BROKEN.json").write_text("{", encoding="utf-8")
    corpus.append(subprocess.run([str(work / "Tonvari"), "--explain-rules", str(work / "seats.csv")], env=env,
                                 capture_output=True, text=True).stdout)
finally:
    shutil.rmtree(work)

for line in example.splitlines():
    if line.startswith("매장 · "):
        # The folders of the example are a managed layout's; the rest is as printed.
        shape = re.sub(r"공용 설정 \S+ · 자리별 설정 폴더 \S+ ·", "공용 설정 P · 자리별 설정 폴더 P ·", line)
        got = [re.sub(r"공용 설정 \S+ · 자리별 설정 폴더 \S+ ·", "공용 설정 P · 자리별 설정 폴더 P ·", p)
               for p in printed if p.startswith("매장 · ")]
        if got != [shape]:
            failures.append("store line of the example: %r, printed %r" % (line, got))
    elif line not in printed:
        failures.append("the example line is not what the program prints:\n  %s\nprinted:\n  %s"
                        % (line, "\n  ".join(printed)))

# The quoted texts, outside code.
prose = re.sub(r"```.*?```", "", guide, flags=re.S)
prose = re.sub(r"`[^`\n]*`", "", prose)
prose = re.sub(r"\s*\n\s*", " ", prose)  # a quote may run over a line break of the source
parts = prose.split('"')
if len(parts) % 2 == 0:
    failures.append("the guide's prose has an odd number of double quotes")
quoted = [q for q in parts[1::2] if re.search("[\uac00-\ud7a3]", q)]
if len(quoted) < 20:
    failures.append("only %d quoted texts found: the quote pattern no longer fits the guide" % len(quoted))
text = "\n".join(corpus)
for q in quoted:
    for piece in (p.strip() for p in q.split("…")):
        if piece and piece not in text:
            failures.append("the guide quotes %r, which the program does not show (piece %r)" % (q, piece))

if failures:
    print("FAIL:\n" + "\n".join(failures))
    sys.exit(1)
print("guide texts: %d quoted texts found in the program" % len(quoted))
