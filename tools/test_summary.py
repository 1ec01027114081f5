#!/usr/bin/env python3
"""Runs the tests of a test command with CTest and says what the runs did.

  test_summary.py run --work-dir DIR [--] CTEST_OPTIONS...

In the current folder: CTest lists the tests that CTEST_OPTIONS select, runs them, and
runs the tests that failed again, up to three runs in all, each with CTEST_OPTIONS;
CTest's own output goes to the terminal. The listing and the JUnit file of each run are
kept in a folder made under DIR for the command and removed when it ends.

Exit code: 0 when no test failed and every selected test ran or was skipped by its own
properties, 1 otherwise; when no test ran at all, the first run's exit code; 2 when
CTest could not list the tests (nothing is run); 130, 131, 143 or 129 when SIGINT,
SIGQUIT, SIGTERM or SIGHUP ended the command (no summary).
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

PASSED, FAILED, SKIPPED = "passed", "failed", "skipped"
RUNS = 3
# How long a CTest run may take to end after the signal that ends the command (it has
# the signal too, from the process group) before it is killed.
GRACE_SECONDS = 5
ENDINGS = {signal.SIGINT: (130, "test: interrupted; no summary"),
           signal.SIGQUIT: (131, "test: interrupted; no summary"),
           signal.SIGTERM: (143, "test: interrupted; no summary"),
           signal.SIGHUP: (129, "test: ended by a signal; no summary")}


class Stopped(Exception):
    """A signal ended the command."""


stop_signal = None


def on_signal(number, _frame):
    # Only noted here: the command stops where it can clean up after itself.
    global stop_signal
    if stop_signal is None:
        stop_signal = number


def check_stop():
    if stop_signal is not None:
        raise Stopped


def ctest(arguments, **streams):
    """CTest's exit code, as a shell gives it (128 + N when signal N ended CTest)."""
    check_stop()
    child = subprocess.Popen(["ctest", *arguments], **streams)
    while child.poll() is None and stop_signal is None:
        time.sleep(0.1)
    if stop_signal is not None:
        try:
            child.wait(timeout=GRACE_SECONDS)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
        raise Stopped
    return child.returncode if child.returncode >= 0 else 128 - child.returncode


def read_selected(path):
    """The names of the listed tests; None when the listing is not CTest's JSON."""
    try:
        with open(path, encoding="utf-8") as file:
            return [test["name"] for test in json.load(file)["tests"]]
    except (OSError, ValueError, LookupError, TypeError):
        return None


def read_run(path):
    """The outcome of each test that the run reached, by name, in the run's order."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError):
        return {}
    outcomes = {}
    for case in root.iter("testcase"):
        status = case.get("status")
        if status == "run":
            outcome = PASSED
        elif status == "fail":
            outcome = FAILED
        else:
            # CTest counts a test it could not start (no executable, a failed fixture)
            # as failed; one that its own properties skip or disable is not.
            skipped = case.find("skipped")
            message = skipped.get("message", "") if skipped is not None else ""
            counts_as_failed = status == "notrun" and not (
                message == "Disabled" or message.startswith("SKIP_"))
            outcome = FAILED if counts_as_failed else SKIPPED
        outcomes[case.get("name")] = outcome
    return outcomes


def rerun_expression(names):
    # CTest's expressions: a backslash makes any other character stand for itself.
    return "^(" + "|".join(re.sub(r"([^A-Za-z0-9_])", r"\\\1", name) for name in names) + ")$"


def summarize(selected, runs):
    """Sorts every test into what happened to it over the runs."""
    names = list(dict.fromkeys(selected + [name for run in runs for name in run]))
    last = runs[-1]
    summary = {"passed": [], "passed_later": [], "failed_every_run": [],
               "failed_then_skipped": [], "failed_not_run_again": [], "not_run": [],
               "skipped": []}
    for name in names:
        outcomes = [run[name] for run in runs if name in run]
        if PASSED in outcomes:
            summary["passed"].append(name)
            if outcomes[0] != PASSED:
                summary["passed_later"].append(name)
        elif FAILED in outcomes:
            if outcomes[-1] == SKIPPED:
                summary["failed_then_skipped"].append(name)
            elif last.get(name) == FAILED:
                summary["failed_every_run"].append(name)
            else:
                summary["failed_not_run_again"].append(name)
        elif SKIPPED in outcomes:
            summary["skipped"].append(name)
        else:
            summary["not_run"].append(name)
    return summary


def report(selected, runs):
    """The summary's lines and the exit code."""
    summary = summarize(selected, runs)
    lines = [""]
    if summary["passed_later"]:
        lines.append("test: passed only on a later run (an intermittent fault to look into):")
        lines += ["  " + name for name in summary["passed_later"]]
    else:
        lines.append("test: no test passed only on a later run")
    for key, heading in (
            ("failed_every_run", "test: failed in every run:"),
            ("failed_then_skipped", "test: failed, then skipped by its own test properties on a later run:"),
            ("failed_not_run_again", "test: failed, and did not run again (the run after it ended first):"),
            ("skipped", "test: skipped by their own test properties:")):
        if summary[key]:
            lines.append(heading)
            lines += ["  " + name for name in summary[key]]
    failed = sum(len(summary[key]) for key in
                 ("failed_every_run", "failed_then_skipped", "failed_not_run_again"))
    not_run = len(summary["not_run"]) + len(summary["skipped"])
    lines.append("tests: %d passed, %d failed, %d not run" % (len(summary["passed"]), failed, not_run))
    return lines, 1 if failed or summary["not_run"] else 0


def run(results, options):
    """The whole command, its files in the folder results; gives the exit code."""
    listing = os.path.join(results, "selected.json")
    errors = os.path.join(results, "selected.err")
    with open(listing, "w", encoding="utf-8") as out, open(errors, "w", encoding="utf-8") as err:
        status = ctest(["--show-only=json-v1", *options], stdout=out, stderr=err)
    selected = read_selected(listing) if status == 0 else None
    if selected is None:
        # Without the listing, tests that a run never reached could not be told apart
        # from tests that were never selected.
        print("test: CTest could not list the selected tests (exit code %d)" % status,
              file=sys.stderr)
        with open(errors, encoding="utf-8", errors="replace") as err:
            sys.stderr.write(err.read())
        return 2

    # Wine on an emulated CPU has been seen to lose a process start (the started program
    # never runs); a failed test is therefore run again, with the caller's options. A
    # test that passes only on a later run is named at the end, so that an intermittent
    # fault stays in sight. What each run did comes from its own JUnit file.
    runs = []
    selection = []
    for number in range(1, RUNS + 1):
        if runs:
            failed = [name for name, outcome in runs[-1].items() if outcome == FAILED]
            if not failed:
                break
            check_stop()
            print("test: run %d of the tests that failed" % number, flush=True)
            # CTest takes the last -R given: the caller's own selection gives way to the list.
            selection = ["-R", rerun_expression(failed)]
        junit = os.path.join(results, "run-%d.xml" % number)
        status = ctest([*options, *selection, "--output-junit", junit])
        if number == 1:
            first_status = status
        runs.append(read_run(junit))

    check_stop()
    if not any(runs):
        # A listing (-N), a selection that matched nothing, or CTest failed first.
        print("test: no test ran")
        return first_status
    lines, code = report(selected, runs)
    print("\n".join(lines))
    return code


def main(argv):
    if len(argv) < 4 or argv[1] != "run" or argv[2] != "--work-dir":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    work_dir, options = argv[3], argv[4:]
    if options[:1] == ["--"]:
        options = options[1:]
    for number in ENDINGS:
        signal.signal(number, on_signal)
    try:
        results = tempfile.mkdtemp(prefix="Testing-run.", dir=work_dir)
        try:
            return run(results, options)
        finally:
            shutil.rmtree(results, ignore_errors=True)
    except Stopped:
        code, message = ENDINGS[stop_signal]
        print(message, file=sys.stderr)
        return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
