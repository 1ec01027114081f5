#!/usr/bin/env python3
"""What a test command's CTest runs did, from the tests CTest selected and the JUnit
files of its runs (the first run, then the reruns of the tests that failed).

  test_summary.py rerun  SELECTED.json RUN.xml...   the -R expression for the next run:
                                                    the tests that failed in the last
                                                    run; nothing when none did
  test_summary.py report SELECTED.json RUN.xml...   the summary; exit code 0 when no
                                                    test failed or was left out, 1 when
                                                    one did, 3 when no test ran at all

SELECTED.json is `ctest --show-only=json-v1` with the run's options; a run whose JUnit
file is missing (CTest ended before writing it) ran no test.
"""
import json
import re
import sys
import xml.etree.ElementTree as ElementTree

PASSED, FAILED, SKIPPED = "passed", "failed", "skipped"


def read_selected(path):
    try:
        with open(path, encoding="utf-8") as file:
            return [test["name"] for test in json.load(file).get("tests", [])]
    except (OSError, ValueError):
        return []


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
    last = runs[-1] if runs else {}
    summary = {"passed": [], "passed_later": [], "failed_every_run": [],
               "failed_not_run_again": [], "not_run": [], "skipped": []}
    for name in names:
        outcomes = [run[name] for run in runs if name in run]
        if PASSED in outcomes:
            summary["passed"].append(name)
            if outcomes[0] != PASSED:
                summary["passed_later"].append(name)
        elif FAILED in outcomes:
            key = "failed_every_run" if last.get(name) == FAILED else "failed_not_run_again"
            summary[key].append(name)
        elif SKIPPED in outcomes:
            summary["skipped"].append(name)
        else:
            summary["not_run"].append(name)
    return summary


def report(selected, runs):
    if not any(runs):
        print("test: no test ran")
        return 3
    summary = summarize(selected, runs)
    print()
    if summary["passed_later"]:
        print("test: passed only on a later run (an intermittent fault to look into):")
        for name in summary["passed_later"]:
            print("  " + name)
    else:
        print("test: no test passed only on a later run")
    if summary["failed_every_run"]:
        print("test: failed in every run:")
        for name in summary["failed_every_run"]:
            print("  " + name)
    if summary["failed_not_run_again"]:
        print("test: failed, and did not run again (the run after it ended first):")
        for name in summary["failed_not_run_again"]:
            print("  " + name)
    if summary["skipped"]:
        print("test: skipped by their own test properties:")
        for name in summary["skipped"]:
            print("  " + name)
    failed = len(summary["failed_every_run"]) + len(summary["failed_not_run_again"])
    not_run = len(summary["not_run"]) + len(summary["skipped"])
    print("tests: %d passed, %d failed, %d not run" % (len(summary["passed"]), failed, not_run))
    return 1 if failed or summary["not_run"] else 0


def main(argv):
    if len(argv) < 3 or argv[1] not in ("rerun", "report"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    selected = read_selected(argv[2])
    runs = [read_run(path) for path in argv[3:]]
    if argv[1] == "rerun":
        failed = [name for name, outcome in (runs[-1] if runs else {}).items() if outcome == FAILED]
        if failed:
            print(rerun_expression(failed))
        return 0
    return report(selected, runs)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
