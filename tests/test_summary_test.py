#!/usr/bin/env python3
"""tools/test_summary.py against what real CTest runs write: the runs of a small
project (tests/summary-fixture) whose tests pass, fail, pass only on a second run,
skip themselves, are disabled, or depend on a failed fixture. Runs without Wine.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SUMMARY = os.path.join(HERE, "..", "tools", "test_summary.py")
FIXTURE_SOURCE = os.path.join(HERE, "summary-fixture")


class CTestRuns:
    """One configured copy of the fixture project and the files of its runs."""

    def __init__(self, folder):
        self.folder = folder
        subprocess.run(["cmake", "-S", FIXTURE_SOURCE, "-B", folder], check=True,
                       stdout=subprocess.DEVNULL)
        self.runs = []

    def select(self, *options):
        path = os.path.join(self.folder, "selected.json")
        with open(path, "w", encoding="utf-8") as out:
            subprocess.run(["ctest", "--show-only=json-v1", *options], cwd=self.folder,
                           stdout=out, stderr=subprocess.DEVNULL)
        return path

    def run(self, *options):
        path = os.path.join(self.folder, "run-%d.xml" % (len(self.runs) + 1))
        subprocess.run(["ctest", "-j1", *options, "--output-junit", path], cwd=self.folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.runs.append(path)
        return path

    def summary(self, command, selected):
        result = subprocess.run([sys.executable, SUMMARY, command, selected, *self.runs],
                                capture_output=True, text=True)
        return result.returncode, result.stdout


def section(output, heading):
    """The names listed under a heading of the report, as printed."""
    lines = output.splitlines()
    if heading not in lines:
        return []
    names = []
    for line in lines[lines.index(heading) + 1:]:
        if not line.startswith("  "):
            break
        names.append(line[2:])
    return names


class SummaryTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="skv-summary-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.ctest = CTestRuns(self.folder)

    def run_with_reruns(self, *options):
        """What tools/test.sh does: a first run, then up to two runs of what failed."""
        selected = self.ctest.select(*options)
        self.ctest.run(*options)
        for _ in range(2):
            code, expression = self.ctest.summary("rerun", selected)
            self.assertEqual(code, 0)
            if not expression.strip():
                break
            self.ctest.run(*options, "-R", expression.strip())
        return self.ctest.summary("report", selected)

    def test_every_outcome_over_three_runs(self):
        code, output = self.run_with_reruns()
        self.assertEqual(code, 1)
        self.assertEqual(section(output, "test: passed only on a later run (an intermittent fault to look into):"),
                         ["flaky*"])
        self.assertEqual(section(output, "test: failed in every run:"),
                         ["fails always", "broken_setup", "needs_broken_setup"])
        self.assertEqual(section(output, "test: skipped by their own test properties:"), ["skipped", "disabled"])
        self.assertEqual(output.splitlines()[-1], "tests: 2 passed, 3 failed, 2 not run")

    def test_reruns_take_only_the_failed_tests(self):
        selected = self.ctest.select()
        self.ctest.run()
        _, expression = self.ctest.summary("rerun", selected)
        rerun = self.ctest.run("-R", expression.strip())
        with open(rerun, encoding="utf-8") as file:
            text = file.read()
        for name in ("fails always", "flaky*", "broken_setup", "needs_broken_setup"):
            self.assertIn('name="%s"' % name, text)
        for name in ("passes", "skipped", "disabled"):
            self.assertNotIn('name="%s"' % name, text)

    def test_tests_a_stopped_run_never_reached_are_not_passed(self):
        options = ("--stop-on-failure", "-R", "^(passes|fails always|skipped)$")
        code, output = self.run_with_reruns(*options)
        self.assertEqual(code, 1)
        self.assertEqual(section(output, "test: failed in every run:"), ["fails always"])
        self.assertEqual(output.splitlines()[-1], "tests: 1 passed, 1 failed, 1 not run")

    def test_a_listing_runs_nothing(self):
        code, output = self.run_with_reruns("-N")
        self.assertEqual(code, 3)
        self.assertEqual(output.strip(), "test: no test ran")
        self.assertNotIn("passed", output)

    def test_a_rerun_that_ended_before_any_test_ran(self):
        selected = self.ctest.select("-R", "^(passes|fails always)$")
        self.ctest.run("-R", "^(passes|fails always)$")
        self.ctest.runs.append(os.path.join(self.folder, "run-never-written.xml"))
        code, output = self.ctest.summary("report", selected)
        self.assertEqual(code, 1)
        self.assertEqual(section(output, "test: failed in every run:"), [])
        self.assertEqual(section(output, "test: failed, and did not run again (the run after it ended first):"),
                         ["fails always"])
        self.assertEqual(output.splitlines()[-1], "tests: 1 passed, 1 failed, 0 not run")

    def test_all_passed(self):
        code, output = self.run_with_reruns("-R", "^passes$")
        self.assertEqual(code, 0)
        self.assertIn("test: no test passed only on a later run", output)
        self.assertEqual(output.splitlines()[-1], "tests: 1 passed, 0 failed, 0 not run")


if __name__ == "__main__":
    unittest.main()
