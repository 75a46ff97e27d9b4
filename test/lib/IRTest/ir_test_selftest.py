#!/usr/bin/env python3
"""Tests of the IR test runner against a stand-in driver: checks that must pass pass, and checks
that must fail fail with a report that says why."""

import os
import sys
import tempfile
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ir_test  # noqa: E402

# A stand-in driver: prints its input without comment lines; `--print-generic` prints it in upper
# case. A line holding "lossy" is dropped from the custom print only, as a printer that loses
# data would; "fail-with=N" makes it exit with N.
FAKE_DRIVER = textwrap.dedent('''\
    #!/usr/bin/env python3
    import sys
    args = [a for a in sys.argv[1:] if a.startswith("-")]
    path = [a for a in sys.argv[1:] if not a.startswith("-")][-1]
    text = open(path).read()
    lines = [l for l in text.splitlines() if not l.startswith("//")]
    generic = "--print-generic" in args
    if not generic:
        lines = [l for l in lines if "lossy" not in l.lower()]
    out = "\\n".join(l.upper() if generic else l.lower() for l in lines) + "\\n"
    sys.stdout.write(out)
    for l in lines:
        if l.startswith("fail-with="):
            sys.exit(int(l.split("=")[1]))
    ''')


class RunnerTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.opt = os.path.join(self.dir.name, "fake-opt")
        with open(self.opt, "w") as handle:
            handle.write(FAKE_DRIVER)
        os.chmod(self.opt, 0o755)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as handle:
            handle.write(textwrap.dedent(text))
        return path

    def run_file(self, path, update=False):
        ir_test.run_file(self.opt, os.path.join(self.dir.name, "work"), path, update)

    def assertFails(self, path, *fragments):
        with self.assertRaises(ir_test.TestFailure) as caught:
            self.run_file(path)
        for fragment in fragments:
            self.assertIn(fragment, str(caught.exception))

    def test_check_lines_in_order_pass(self):
        self.run_file(self.write("a.zuvo", """\
            // TEST: check
            // EXPECT: first
            // EXPECT-NOT: third
            // EXPECT: second
            first
            second
            third
            """))

    def test_missing_check_line_fails(self):
        self.assertFails(self.write("a.zuvo", """\
            // TEST: check
            // EXPECT: second
            // EXPECT: first
            first
            second
            """), "EXPECT 'first' not found")

    def test_forbidden_line_between_matches_fails(self):
        self.assertFails(self.write("a.zuvo", """\
            // TEST: check
            // EXPECT: first
            // EXPECT-NOT: middle
            // EXPECT: last
            first
            middle
            last
            """), "EXPECT-NOT 'middle' found", "output line 2")

    def test_forbidden_line_after_the_last_match_fails(self):
        self.assertFails(self.write("a.zuvo", """\
            // TEST: check
            // EXPECT: first
            // EXPECT-NOT: tail
            first
            tail
            """), "EXPECT-NOT 'tail'")

    def test_expected_file_mismatch_prints_a_unified_diff(self):
        path = self.write("b.zuvo", """\
            // TEST: check
            one
            two
            """)
        self.write("b.expected", "one\nthree\n")
        self.assertFails(path, "--- b.expected", "+++ the output", "-three", "+two")

    def test_update_rewrites_the_expected_file(self):
        path = self.write("c.zuvo", """\
            // TEST: check
            fresh
            """)
        expected = self.write("c.expected", "stale\n")
        self.run_file(path, update=True)
        with open(expected) as handle:
            self.assertEqual(handle.read(), "fresh\n")
        self.run_file(path)

    def test_exit_status_is_checked(self):
        self.assertFails(self.write("d.zuvo", """\
            // TEST: check
            fail-with=1
            """), "exited with 1, expected 0")
        self.run_file(self.write("e.zuvo", """\
            // TEST: check exit=1
            fail-with=1
            """))

    def test_roundtrip_catches_a_printer_that_drops_data(self):
        self.assertFails(self.write("f.zuvo", """\
            // TEST: roundtrip
            kept
            lossy
            """), "the generic print of the input and the generic print of the custom reprint differ")
        self.run_file(self.write("g.zuvo", """\
            // TEST: roundtrip
            kept
            """))

    def test_malformed_headers_are_reported(self):
        self.assertFails(self.write("h.zuvo", "kept\n"), "no '// TEST:' header")
        self.assertFails(self.write("i.zuvo", "// TEST: sometimes --flag\nkept\n"), "unknown mode 'sometimes'")

    def test_several_headers_each_run(self):
        path = self.write("j.zuvo", """\
            // TEST: check
            // TEST: check exit=2
            fail-with=2
            """)
        self.assertFails(path, "j.zuvo:1: check", "exited with 2, expected 0")


if __name__ == "__main__":
    unittest.main()
