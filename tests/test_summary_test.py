#!/usr/bin/env python3
"""`tools/test_summary.py run` driving real CTest runs of a small project
(tests/summary-fixture) whose tests pass, fail, pass only on a later run, skip
themselves (one after failing first), are disabled, depend on a failed fixture, or cut
their run short. Runs without Wine. Its folders are made in test_command_summary.work
under the current folder (CTest's: the build's tests folder), which it removes at its
start, should a run that was cut off have left it, and at its end.
"""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing of a run in the source folder
sys.path.insert(0, os.path.join(HERE, "harness"))
from wine_session import process_start  # noqa: E402  (the harness's one reader)
SUMMARY = os.path.join(HERE, "..", "tools", "test_summary.py")
FIXTURE_SOURCE = os.path.join(HERE, "summary-fixture")
EVERY_TEST = ["passes", "fails always", "flaky*", "skipped", "skips after failing",
              "disabled", "broken_setup", "needs_broken_setup"]
FAILED_IN_RUN_1 = ["fails always", "flaky*", "skips after failing", "broken_setup",
                   "needs_broken_setup"]
FAILED_IN_RUN_2 = ["fails always", "broken_setup", "needs_broken_setup"]


def running(pid):
    return process_start(pid) is not None


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


WORK = os.path.abspath("test_command_summary.work")


def setUpModule():
    shutil.rmtree(WORK, ignore_errors=True)
    os.mkdir(WORK)


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class RunTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="run-", dir=WORK)
        self.addCleanup(shutil.rmtree, self.folder)

    def fixture(self, *configure):
        """A build folder of the fixture project of its own (the marks of earlier runs
        would change what its tests do)."""
        build = tempfile.mkdtemp(prefix="build-", dir=self.folder)
        subprocess.run(["cmake", "-S", FIXTURE_SOURCE, "-B", build, *configure], check=True,
                       stdout=subprocess.DEVNULL)
        return build

    def run_command(self, build, *options, cwd=None, env=None):
        result = subprocess.run(
            [sys.executable, SUMMARY, "run", "--work-dir", build, "--", *options],
            cwd=cwd or build, env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(glob.glob(os.path.join(build, "Testing-run.*")), [])
        return result

    def assert_runs(self, output, expected):
        """Which tests each run started, from CTest's own lines, run by run."""
        pieces = re.split(r"^test: run (\d) of the tests that failed$", output, flags=re.M)
        self.assertEqual(pieces[1::2], [str(number) for number in range(2, len(expected) + 1)])
        self.assertEqual([re.findall(r"^ +Start +\d+: (.*)$", run, re.M) for run in pieces[::2]],
                         expected)

    def assert_summary(self, result, code, summary):
        self.assertEqual(result.returncode, code, result.stdout)
        # The summary follows CTest's output after an empty line.
        self.assertEqual(result.stdout.split("\n\n")[-1], summary)

    def test_every_outcome_over_three_runs(self):
        result = self.run_command(self.fixture())
        self.assert_runs(result.stdout, [EVERY_TEST, FAILED_IN_RUN_1, FAILED_IN_RUN_2])
        self.assert_summary(result, 1, """\
test: passed only on a later run (an intermittent fault to look into):
  flaky*
test: failed in every run:
  fails always
  broken_setup
  needs_broken_setup
test: failed, then skipped by its own test properties on a later run:
  skips after failing
test: skipped by their own test properties:
  skipped
  disabled
tests: 2 passed, 4 failed, 2 not run
""")

    def test_every_run_takes_the_callers_options(self):
        cases = (
            # A rerun's -R comes last and wins over the caller's.
            (["-R", r"^(passes|fails always|flaky\*)$"],
             [["passes", "fails always", "flaky*"], ["fails always", "flaky*"], ["fails always"]]),
            (["-E", "^(fails always|broken_setup|needs_broken_setup)$"],
             [["passes", "flaky*", "skipped", "skips after failing", "disabled"],
              ["flaky*", "skips after failing"]]),
        )
        for options, runs in cases:
            with self.subTest(options=options):
                # From the folder above the build, which only the caller's --test-dir
                # names: a run without the caller's options finds no test.
                build = self.fixture()
                result = self.run_command(build, "--test-dir", build, *options, cwd=self.folder)
                self.assert_runs(result.stdout, runs)

    def test_summaries(self):
        cases = (
            (["-R", "^passes$"], 0, """\
test: no test passed only on a later run
tests: 1 passed, 0 failed, 0 not run
"""),
            # The runs stop at the first failure: the test that no run reached is not
            # run, and so the command fails even with no test failed.
            (["--stop-on-failure", "-R", r"^(flaky\*|skipped)$"], 1, """\
test: passed only on a later run (an intermittent fault to look into):
  flaky*
tests: 1 passed, 0 failed, 1 not run
"""),
            (["--stop-on-failure", "-R", "^(passes|fails always|skipped)$"], 1, """\
test: no test passed only on a later run
test: failed in every run:
  fails always
tests: 1 passed, 1 failed, 1 not run
"""),
            # The second run kills CTest before it writes what the run did.
            (["-R", "^(passes|fails always|ends ctest)$"], 1, """\
test: no test passed only on a later run
test: failed, and did not run again (the run after it ended first):
  fails always
  ends ctest
tests: 1 passed, 2 failed, 0 not run
"""),
        )
        for options, code, summary in cases:
            with self.subTest(options=options):
                result = self.run_command(self.fixture("-DSUMMARY_FIXTURE_CUT_SHORT=ON"), *options)
                self.assert_summary(result, code, summary)

    def test_no_test_ran(self):
        # The command ends with the first run's exit code, as a shell gives it.
        cases = ((["-N"], 0),
                 (["-R", "^nothing$", "--no-tests=error"], 8),
                 # Its mark made first, the test kills CTest in the first run.
                 (["-R", "^ends ctest$"], 128 + signal.SIGKILL))
        for options, code in cases:
            with self.subTest(options=options):
                build = self.fixture("-DSUMMARY_FIXTURE_CUT_SHORT=ON")
                open(os.path.join(build, "ends.mark"), "w", encoding="utf-8").close()
                result = self.run_command(build, *options)
                self.assertEqual(result.returncode, code)
                self.assertEqual(result.stdout.splitlines()[-1], "test: no test ran")
                self.assertNotIn("tests:", result.stdout)

    def test_a_failed_listing_runs_nothing(self):
        build = self.fixture()
        listing = subprocess.run(["ctest", "--show-only=json-v1", "--preset", "nonexistent"],
                                 cwd=build, capture_output=True, text=True)
        self.assertNotEqual(listing.returncode, 0)
        # A CTest whose listing is cut short, though it ends well; it runs tests as CTest.
        fake = os.path.join(self.folder, "bin")
        os.mkdir(fake)
        with open(os.path.join(fake, "ctest"), "w", encoding="utf-8") as file:
            file.write('#!/bin/sh\ncase "$1" in --show-only=*)\n'
                       '  echo "{\\"tests\\": ["; echo "listing cut short" >&2; exit 0;;\n'
                       'esac\nexec "%s" "$@"\n' % shutil.which("ctest"))
        os.chmod(os.path.join(fake, "ctest"), 0o755)
        cut_short = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"])
        cases = ((["--preset", "nonexistent"], None, listing.returncode, listing.stderr),
                 ([], cut_short, 0, "listing cut short\n"))
        for options, env, code, errors in cases:
            with self.subTest(options=options):
                result = self.run_command(build, *options, env=env)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, "test: CTest could not list the selected tests "
                                 "(exit code %d)\n%s" % (code, errors))
                self.assertEqual(result.stdout, "")

    @staticmethod
    def end_group(runner):
        """What is left of a command that did not end as it should."""
        if runner.poll() is None:
            os.killpg(runner.pid, signal.SIGKILL)
            runner.wait()

    def start_sleeping_run(self):
        """The command in a process group of its own, once its test runs: the process,
        the build folder, and the process ids of the test and of CTest."""
        build = self.fixture("-DSUMMARY_FIXTURE_CUT_SHORT=ON")
        output = open(os.path.join(build, "output"), "w+", encoding="utf-8")
        self.addCleanup(output.close)
        runner = subprocess.Popen(
            [sys.executable, SUMMARY, "run", "--work-dir", build, "--", "-R", "^sleeps$"],
            cwd=build, stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
        self.addCleanup(self.end_group, runner)
        pid_file = os.path.join(build, "sleeps.pid")
        self.assertTrue(wait_for(lambda: os.path.exists(pid_file), 20))
        with open(pid_file, encoding="utf-8") as file:
            test, ctest = (int(word) for word in file.read().split())
        self.addCleanup(lambda: not running(test) or os.kill(test, signal.SIGKILL))
        self.assertEqual(len(glob.glob(os.path.join(build, "Testing-run.*"))), 1)
        return runner, output, build, test, ctest

    def assert_ended_without_summary(self, runner, output, build, code, message):
        runner.wait(timeout=15)
        output.seek(0)
        text = output.read()
        self.assertEqual(runner.returncode, code, text)
        self.assertEqual(text.splitlines()[-1], message)
        for line in ("Traceback", "test: run 2", "tests:", "test: no test ran"):
            self.assertNotIn(line, text)
        self.assertEqual(glob.glob(os.path.join(build, "Testing-run.*")), [])

    def test_a_signal_to_the_process_group_ends_the_command(self):
        for number, code, message in ((signal.SIGINT, 130, "test: interrupted; no summary"),
                                      (signal.SIGQUIT, 131, "test: interrupted; no summary"),
                                      (signal.SIGTERM, 143, "test: interrupted; no summary"),
                                      (signal.SIGHUP, 129, "test: ended by a signal; no summary")):
            with self.subTest(signal=number.name):
                runner, output, build, test, _ = self.start_sleeping_run()
                started = time.monotonic()
                os.killpg(runner.pid, number)
                self.assert_ended_without_summary(runner, output, build, code, message)
                self.assertLess(time.monotonic() - started, 3)
                self.assertTrue(wait_for(lambda: not running(test), 3))

    def test_a_ctest_that_outlives_the_signal_is_killed(self):
        runner, output, build, _, ctest = self.start_sleeping_run()
        os.kill(runner.pid, signal.SIGINT)  # to the command alone: CTest goes on
        self.assert_ended_without_summary(runner, output, build, 130, "test: interrupted; no summary")
        self.assertFalse(running(ctest))


if __name__ == "__main__":
    unittest.main()
