#!/usr/bin/python3
"""The README's Prometheus configuration as a user copies it: its scrape configuration and its
alert rules pass promtool's checks, and the rules fire while the monitor is gone (two hours on
too), while its engine is gone, and once sampling has stopped for more than 60 s, and never
while it samples (tavrel-rules-test.yml). Skips (status 77) where promtool is absent.

Usage: readme_prometheus_test.py README RULES_TEST"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROMTOOL = "/usr/bin/promtool"
if not os.access(PROMTOOL, os.X_OK):
    print(f"SKIP: {PROMTOOL} is absent; scripts/install-deps.sh installs Debian's prometheus")
    sys.exit(77)
readme, rules_test = sys.argv[1:3]
with open(readme) as f:
    blocks = re.findall(r"```yaml\n(.*?)```", f.read(), re.S)
config = next((b for b in blocks if "scrape_configs:" in b), None)
rules = next((b for b in blocks if "groups:" in b), None)
if config is None or rules is None:
    print("FAIL: the README shows no scrape configuration or no alert rules")
    print("0 passed, 1 failed")
    sys.exit(1)
work = tempfile.mkdtemp(prefix="tavrel-readme-prometheus-")
for name, text in (("prometheus.yml", config), ("tavrel-rules.yml", rules)):
    with open(os.path.join(work, name), "w") as f:
        f.write(text)
shutil.copy(rules_test, os.path.join(work, "tavrel-rules-test.yml"))
failed = 0
for what, arguments in (("scrape configuration", ["check", "config", "prometheus.yml"]),
                        ("alert rules", ["check", "rules", "tavrel-rules.yml"]),
                        ("alert rules at work", ["test", "rules", "tavrel-rules-test.yml"])):
    run = subprocess.run([PROMTOOL, *arguments], cwd=work, capture_output=True, text=True,
                         timeout=60)
    print(("PASS: " if run.returncode == 0 else "FAIL: ") + what)
    if run.returncode != 0:
        print(run.stdout + run.stderr)
        failed += 1
shutil.rmtree(work, ignore_errors=True)
print(f"{3 - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
