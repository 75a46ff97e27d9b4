#!/usr/bin/env python3
"""Runs one IR test file through the driver, as its own header lines say.

An IR test file starts with one or more header lines, each naming what to run and the driver's
flags:

    // TEST: roundtrip --allow-unregistered-dialect
    // TEST: check exit=1 --split-input-file --verify-diagnostics
    // TEST: check --canonicalize

The words before the first flag are the modes; `exit=N` is the status the driver must exit with
(0 unless given):

- check      runs the driver with the flags; the exit status must match. When `<name>.expected`
             lies beside `<name>.zuvo`, the output must be that file's text. EXPECT lines (below)
             are matched against the output.
- roundtrip  the print reads back and prints the same, in the custom and in the generic form; the
             generic print reads back to the custom print; and the generic print of the custom
             reprint equals the generic print of the input, so that a custom printer that drops
             data fails. EXPECT lines are matched against the custom print.
- bytecode   the text printed for the input equals the text printed for its bytecode, written at
             each version into a file and to standard output.

Check lines say, in order, which output lines must appear; a line that must not appear between
two of them is an EXPECT-NOT line placed between them (after the last one: up to the end):

    // EXPECT: %0 = arith.constant 3 : i32
    // EXPECT-NOT: arith.addi
    // EXPECT: return %0

Each EXPECT matches the first later line that contains its text. A mismatch prints a unified diff
or the lines around the failed match.

    ir_test.py --opt zuvo-opt --work DIR [--update] FILE

--update rewrites the `.expected` file of every check header from the driver's output instead of
comparing (scripts/update-expected.sh does this for every IR test).
"""

import argparse
import difflib
import os
import shlex
import subprocess
import sys

HEADER = "// TEST:"
EXPECT = "// EXPECT:"
EXPECT_NOT = "// EXPECT-NOT:"
MODES = ("check", "roundtrip", "bytecode")
BYTECODE_VERSIONS = (5, 6, 7)


class TestFailure(Exception):
    """One failed expectation; its text is the report."""


class Header:
    def __init__(self, line_number, text):
        self.line_number = line_number
        self.modes = []
        self.flags = []
        self.exit_status = 0
        for word in shlex.split(text):
            if self.flags or word.startswith("-"):
                self.flags.append(word)
            elif word.startswith("exit="):
                self.exit_status = int(word[len("exit="):])
            elif word in MODES:
                self.modes.append(word)
            else:
                raise TestFailure("line %d: unknown mode '%s' (modes: %s)"
                                  % (line_number, word, ", ".join(MODES)))
        if not self.modes:
            self.modes = ["check"]
        if self.exit_status != 0 and self.modes != ["check"]:
            raise TestFailure("line %d: exit=%d is only for check" % (line_number, self.exit_status))


def read_headers(lines):
    """The header lines at the top of the file (blank lines between them are allowed)."""
    headers = []
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith(HEADER):
            headers.append(Header(number, stripped[len(HEADER):]))
        elif stripped or headers:
            break
    return headers


def read_checks(lines):
    """The EXPECT and EXPECT-NOT lines, in order, as (kind, text, line number)."""
    checks = []
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        for kind, prefix in (("not", EXPECT_NOT), ("expect", EXPECT)):
            if stripped.startswith(prefix):
                checks.append((kind, stripped[len(prefix):].strip(), number))
                break
    return checks


def match_checks(checks, output, label):
    """Matches the check lines against `output`; raises TestFailure at the first miss."""
    lines = output.splitlines()
    position = 0
    pending_not = []

    def check_not_between(start, end):
        for _, text, number in pending_not:
            for index in range(start, end):
                if text in lines[index]:
                    raise TestFailure(
                        "line %d: EXPECT-NOT '%s' found in %s at output line %d:\n  %s"
                        % (number, text, label, index + 1, lines[index]))
        pending_not.clear()

    for kind, text, number in checks:
        if kind == "not":
            pending_not.append((kind, text, number))
            continue
        found = next((index for index in range(position, len(lines)) if text in lines[index]), None)
        if found is None:
            context = "\n".join("  " + line for line in lines[position:position + 8])
            raise TestFailure("line %d: EXPECT '%s' not found in %s after output line %d; it goes on:\n%s"
                              % (number, text, label, position, context or "  (end of output)"))
        check_not_between(position, found)
        position = found + 1
    check_not_between(position, len(lines))


def expect_same(label_a, a, label_b, b):
    if a == b:
        return
    diff = difflib.unified_diff(a.splitlines(keepends=True), b.splitlines(keepends=True),
                                fromfile=label_a, tofile=label_b)
    raise TestFailure("%s and %s differ:\n%s" % (label_a, label_b, "".join(diff)))


class Driver:
    def __init__(self, opt, flags, work):
        self.opt = opt
        self.flags = flags
        self.work = work

    def run(self, args, expected_status=0, binary=False):
        command = [self.opt] + self.flags + args
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != expected_status:
            raise TestFailure("'%s' exited with %d, expected %d\nstderr:\n%s\nstdout:\n%s"
                              % (shlex.join(command), result.returncode, expected_status,
                                 result.stderr.decode(errors="replace"),
                                 result.stdout.decode(errors="replace")))
        return result.stdout if binary else result.stdout.decode(errors="replace")

    def scratch(self, name, content):
        path = os.path.join(self.work, name)
        with open(path, "wb" if isinstance(content, bytes) else "w") as handle:
            handle.write(content)
        return path


def expected_path(path):
    return os.path.splitext(path)[0] + ".expected"


def run_check(driver, header, path, checks, update):
    output = driver.run([path], header.exit_status)
    expected_file = expected_path(path)
    if os.path.exists(expected_file):
        if update:
            with open(expected_file, "w") as handle:
                handle.write(output)
        else:
            with open(expected_file) as handle:
                expect_same(os.path.basename(expected_file), handle.read(), "the output", output)
    match_checks(checks, output, "the output")


def run_roundtrip(driver, path, checks, stem):
    custom = driver.run([path])
    custom_file = driver.scratch(stem + ".custom", custom)
    expect_same("the custom print", custom, "its reprint", driver.run([custom_file]))

    generic = driver.run([path, "--print-generic"])
    generic_file = driver.scratch(stem + ".generic", generic)
    expect_same("the generic print", generic, "its reprint",
                driver.run([generic_file, "--print-generic"]))
    expect_same("the custom print", custom, "the custom print of the generic form",
                driver.run([generic_file]))
    expect_same("the generic print of the input", generic,
                "the generic print of the custom reprint",
                driver.run([custom_file, "--print-generic"]))
    match_checks(checks, custom, "the custom print")


def run_bytecode(driver, path, stem):
    text = driver.run([path])
    for version in BYTECODE_VERSIONS:
        file = os.path.join(driver.work, "%s.v%d.zvb" % (stem, version))
        driver.run(["--emit-bytecode", "--bytecode-version=%d" % version, "-o", file, path])
        expect_same("the text of the input", text,
                    "the text of its version-%d bytecode" % version, driver.run([file]))
    # Standard output carries the bytes unchanged.
    written = driver.run(["--emit-bytecode", path], binary=True)
    file = driver.scratch(stem + ".stdout.zvb", written)
    expect_same("the text of the input", text, "the text of the bytecode written to standard output",
                driver.run([file]))


def run_file(opt, work, path, update=False):
    with open(path) as handle:
        lines = handle.read().splitlines()
    headers = read_headers(lines)
    if not headers:
        raise TestFailure("no '%s' header line at the top of the file" % HEADER)
    checks = read_checks(lines)
    os.makedirs(work, exist_ok=True)
    stem = os.path.basename(path)
    for index, header in enumerate(headers):
        driver = Driver(opt, header.flags, work)
        for mode in header.modes:
            try:
                if mode == "check":
                    run_check(driver, header, path, checks, update)
                elif mode == "roundtrip":
                    run_roundtrip(driver, path, checks, "%s.%d" % (stem, index))
                else:
                    run_bytecode(driver, path, "%s.%d" % (stem, index))
            except TestFailure as failure:
                raise TestFailure("%s:%d: %s: %s" % (path, header.line_number, mode, failure)) from None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--opt", required=True, help="the driver")
    parser.add_argument("--work", required=True, help="a folder for scratch files")
    parser.add_argument("--update", action="store_true", help="rewrite the .expected files")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    failed = 0
    for path in args.files:
        try:
            run_file(args.opt, args.work, path, args.update)
        except TestFailure as failure:
            print(failure, file=sys.stderr)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
