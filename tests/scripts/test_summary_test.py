#!/usr/bin/python3
"""scripts/test_summary.py: the line of what ran, one line for each group of skipped cases with
its reason in a user's words, and exit status 3 exactly when something was skipped."""

import subprocess
import sys
import tempfile
from pathlib import Path

SUMMARY = Path(__file__).resolve().parents[2] / "scripts" / "test_summary.py"

CTEST = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite tests="3" failures="0" skipped="{skipped}">
  <testcase name="A.passes" status="run"><system-out></system-out></testcase>
  <testcase name="B.passes" status="run"><system-out></system-out></testcase>
  {third}
</testsuite>"""
CTEST_SKIPPED = """<testcase name="QfmodPlot.RendersToAPng" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>plot_test.cpp:109: Skipped
rsvg-convert (Debian librsvg2-bin) is not installed

[  SKIPPED ] QfmodPlot.RendersToAPng</system-out></testcase>"""
CTEST_RUN = '<testcase name="C.passes" status="run"><system-out></system-out></testcase>'

GR_SKIP = ("<skipped type=\"pytest.skip\" message=\"could not import 'gnuradio': "
           "No module named 'gnuradio'\">test_gr.py:78: skipped</skipped>")
PYTEST = """<?xml version="1.0" encoding="utf-8"?><testsuites><testsuite name="pytest">
<testcase classname="python.tests.test_docs" name="a" />
<testcase classname="python.tests.test_gr" name="b">{skip}</testcase>
<testcase classname="python.tests.test_gr" name="c">{skip}</testcase>
<testcase classname="python.tests.test_gr.TestBlock" name="d">{skip}</testcase>
</testsuite></testsuites>"""


def summarize(ctest, pytest):
    with tempfile.TemporaryDirectory() as folder:
        ctest_path, pytest_path = Path(folder) / "ctest.xml", Path(folder) / "pytest.xml"
        ctest_path.write_text(ctest)
        if pytest is not None:
            pytest_path.write_text(pytest)
        result = subprocess.run([sys.executable, SUMMARY, ctest_path, pytest_path],
                                capture_output=True, text=True, check=False)
    return result.returncode, result.stdout.splitlines()


def main():
    status, lines = summarize(CTEST.format(skipped=0, third=CTEST_RUN), PYTEST.format(skip=""))
    assert status == 0, status
    assert lines == ["test: 3 of 3 ctest tests passed; 4 of 4 pytest cases ran"], lines

    status, lines = summarize(CTEST.format(skipped=1, third=CTEST_SKIPPED),
                              PYTEST.format(skip=GR_SKIP))
    assert status == 3, status
    assert lines == [
        "test: 2 of 3 ctest tests passed; 1 of 4 pytest cases ran",
        "test: rsvg-convert (Debian librsvg2-bin) is not installed: "
        "QfmodPlot.RendersToAPng skipped",
        "test: GNU Radio not installed: 3 cases of test_gr.py skipped",
    ], lines

    status, lines = summarize(CTEST.format(skipped=0, third=CTEST_RUN), None)
    assert status == 3, status
    assert lines[-1] == "test: the Python tests did not run (no pytest report)", lines


if __name__ == "__main__":
    main()
