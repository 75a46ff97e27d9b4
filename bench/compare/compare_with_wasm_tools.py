#!/usr/bin/env python3
"""Measures the driver against the WebAssembly text tools on the same program, in one run.

The program is a chain of integer additions, `ops_per_function` to a function: as IR text
(`func.func` of `arith.addi`) and as WebAssembly text (`i32.add`). Each stage runs the two tools
alternately, `--repeat` times, and reports the medians of time and of peak memory (the child's
maximum resident set) and their ratio, driver over peer:

- text -> verified binary: `zuvo-opt --emit-bytecode` against `wat2wasm` (which parses, validates
  and writes a binary);
- binary -> text: `zuvo-opt` on the bytecode against `wasm-dis`, when it is installed;
- bytecode read against text parse of the driver itself (bytecode in, bytecode out; text in,
  bytecode out).

    bench/compare/compare_with_wasm_tools.py --opt build/tools/zuvo-opt/zuvo-opt [--sizes 10000,100000]

With `--baseline OLD`, every stage of the driver also runs against the driver OLD (a copy of an
earlier build), alternately, so that a change is measured before and after in one run.

The peers come from Debian's packages `wabt` (wat2wasm) and `binaryen` (wasm-dis).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def ir_program(num_ops, ops_per_function):
    lines = []
    for function in range(0, num_ops, ops_per_function):
        count = min(ops_per_function, num_ops - function)
        lines.append("func.func @f%d(%%a: i32, %%b: i32) -> i32 {" % (function // ops_per_function))
        previous = "%a"
        for index in range(count):
            lines.append("  %%%d = arith.addi %s, %%b : i32" % (index, previous))
            previous = "%%%d" % index
        lines.append("  func.return %s : i32" % previous)
        lines.append("}")
    return "\n".join(lines) + "\n"


def wat_program(num_ops, ops_per_function):
    lines = ["(module"]
    for function in range(0, num_ops, ops_per_function):
        count = min(ops_per_function, num_ops - function)
        lines.append("  (func $f%d (param $a i32) (param $b i32) (result i32)" % (function // ops_per_function))
        lines.append("    local.get $a")
        for _ in range(count):
            lines.append("    local.get $b")
            lines.append("    i32.add")
        lines.append("  )")
    lines.append(")")
    return "\n".join(lines) + "\n"


TIME = shutil.which("time", path="/usr/bin:/bin")


def measure(command):
    """(seconds, peak resident kilobytes) of one run; fails loudly when the command fails.

    The peak is read by /usr/bin/time (Debian package `time`): a child forked from this Python
    process would otherwise report the interpreter's own resident set as its peak."""
    wrapped = [TIME, "-f", "%M"] + command if TIME else command
    start = time.perf_counter()
    process = subprocess.Popen(wrapped, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("'%s' failed:\n%s" % (" ".join(command), stderr))
    peak = int(stderr.strip().splitlines()[-1]) if TIME else usage.ru_maxrss
    return elapsed, peak


def compare(label, ours, theirs, repeat):
    times = ([], [])
    memory = ([], [])
    for _ in range(repeat):
        for side, command in enumerate((ours, theirs)):
            seconds, kilobytes = measure(command)
            times[side].append(seconds)
            memory[side].append(kilobytes)
    t_ours, t_theirs = statistics.median(times[0]), statistics.median(times[1])
    m_ours, m_theirs = statistics.median(memory[0]), statistics.median(memory[1])
    print("%-34s %9.3f s %9.3f s  x%5.2f   %8d KiB %8d KiB  x%5.2f"
          % (label, t_ours, t_theirs, t_ours / t_theirs, m_ours, m_theirs, m_ours / m_theirs))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--opt", required=True, help="the zuvo-opt driver")
    parser.add_argument("--sizes", default="10000,100000,1000000", help="operation counts")
    parser.add_argument("--ops-per-function", type=int, default=1000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--baseline", help="an earlier zuvo-opt to measure each stage against")
    args = parser.parse_args()
    wat2wasm = shutil.which("wat2wasm")
    if not wat2wasm:
        sys.exit("wat2wasm is not installed (Debian package wabt)")
    wasm_dis = shutil.which("wasm-dis")

    print("%-34s %11s %11s  %6s   %12s %12s  %6s" % ("stage", "zuvo-opt", "peer", "ratio", "zuvo-opt", "peer", "ratio"), flush=True)
    with tempfile.TemporaryDirectory() as work:
        for size in (int(s) for s in args.sizes.split(",")):
            ir = os.path.join(work, "p%d.zuvo" % size)
            wat = os.path.join(work, "p%d.wat" % size)
            bytecode = os.path.join(work, "p%d.zvb" % size)
            wasm = os.path.join(work, "p%d.wasm" % size)
            with open(ir, "w") as handle:
                handle.write(ir_program(size, args.ops_per_function))
            with open(wat, "w") as handle:
                handle.write(wat_program(size, args.ops_per_function))
            subprocess.run([args.opt, "--emit-bytecode", "-o", bytecode, ir], check=True)
            subprocess.run([wat2wasm, "-o", wasm, wat], check=True)
            print("-- %d operations (bytecode %d bytes, wasm %d bytes, x%.2f)"
                  % (size, os.path.getsize(bytecode), os.path.getsize(wasm),
                     os.path.getsize(bytecode) / os.path.getsize(wasm)), flush=True)
            compare("text -> binary vs wat2wasm", [args.opt, "--emit-bytecode", "-o", os.devnull, ir],
                    [wat2wasm, "-o", os.devnull, wat], args.repeat)
            if wasm_dis:
                compare("binary -> text vs wasm-dis", [args.opt, bytecode], [wasm_dis, wasm], args.repeat)
            compare("bytecode read vs text parse", [args.opt, "--emit-bytecode", "-o", os.devnull, bytecode],
                    [args.opt, "--emit-bytecode", "-o", os.devnull, ir], args.repeat)
            if args.baseline:
                for label, arguments in (("text -> binary", ["--emit-bytecode", "-o", os.devnull, ir]),
                                         ("binary -> text", [bytecode]),
                                         ("text -> text", [ir]),
                                         ("binary -> binary", ["--emit-bytecode", "-o", os.devnull, bytecode])):
                    compare(label + " vs baseline", [args.opt] + arguments, [args.baseline] + arguments, args.repeat)


if __name__ == "__main__":
    main()
