#!/usr/bin/python3
"""The end of scripts/test.sh: one line of what ran, from ctest's and pytest's JUnit reports,
and one line for each suite or group of cases that did not run, with the reason.

    test_summary.py CTEST_REPORT PYTEST_REPORT

Exits 0, or 3 when something was skipped (test.sh fails on that in CI); a missing report is
said and counts as a skip.
"""

import re
import sys
import xml.etree.ElementTree as ET
from collections import Counter
from pathlib import Path

# Python modules that a skipped case names, by what a user installs.
MODULE_NAMES = {"gnuradio": "GNU Radio"}


def ctest_results(report):
    """(counts by status, [(test name, reason)] of the skipped) of a ctest JUnit report."""
    counts = Counter()
    skipped = []
    for case in ET.parse(report).getroot().iter("testcase"):
        status = case.get("status")
        counts[status] += 1
        if status in ("notrun", "disabled"):
            output = case.findtext("system-out") or ""
            # A GoogleTest skip prints "file:line: Skipped" and then the test's reason.
            match = re.search(r"Skipped\n(.+)", output)
            skipped.append((case.get("name"), match.group(1).strip() if match else "not run"))
    return counts, skipped


def skip_reason(message):
    """A pytest skip message in a user's words: the missing module by its package's name."""
    match = re.search(r"could not import '([\w.]+)'", message)
    if match:
        module = match.group(1)
        return f"{MODULE_NAMES.get(module, 'Python module ' + module)} not installed"
    return message


def pytest_results(report):
    """(cases, skipped cases by (file, reason)) of a pytest JUnit report."""
    cases = 0
    skipped = Counter()
    for case in ET.parse(report).getroot().iter("testcase"):
        cases += 1
        skip = case.find("skipped")
        if skip is not None:
            # classname is python.tests.test_gr, or python.tests.test_gr.TestName for a case
            # in a class: the file is its last part that names a test module.
            parts = case.get("classname", "").split(".")
            modules = [part for part in parts if part.startswith("test_")]
            test_file = modules[-1] + ".py" if modules else "pytest"
            skipped[(test_file, skip_reason(skip.get("message") or ""))] += 1
    return cases, skipped


def main(ctest_report, pytest_report):
    lines = []
    skips = []
    if Path(ctest_report).is_file():
        counts, ctest_skipped = ctest_results(ctest_report)
        total = sum(counts.values())
        passed = counts["run"]
        lines.append(f"{passed} of {total} ctest tests passed")
        if counts["fail"]:
            lines.append(f"{counts['fail']} failed")
        for name, reason in ctest_skipped:
            skips.append(f"{reason}: {name} skipped")
    else:
        skips.append("ctest wrote no report: no tests ran")
    if Path(pytest_report).is_file():
        cases, pytest_skipped = pytest_results(pytest_report)
        ran = cases - sum(pytest_skipped.values())
        lines.append(f"{ran} of {cases} pytest cases ran")
        for (test_file, reason), count in sorted(pytest_skipped.items()):
            noun = "case" if count == 1 else "cases"
            skips.append(f"{reason}: {count} {noun} of {test_file} skipped")
    else:
        skips.append("the Python tests did not run (no pytest report)")
    print("test: " + "; ".join(lines) if lines else "test: nothing ran")
    for skip in skips:
        print("test: " + skip)
    return 3 if skips else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
