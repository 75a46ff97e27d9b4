#!/usr/bin/env python3
"""Measures a dense constant against a WebAssembly data segment of the same bytes, in one run.

The program is one operation holding `dense<[...]> : tensor<Nxi32>` of N random values as IR
text, and a module with one data segment of the same 4*N bytes (little-endian) as WebAssembly
text. Each stage runs the two tools alternately, `--repeat` times, and reports the medians of
time and of peak memory (the child's maximum resident set) and their ratio, driver over peer:

- text -> binary: `zuvo-opt --emit-bytecode` (the current bytecode version, which stores the
  elements as a blob) against `wat2wasm`;
- the same at `--bytecode-version=6`, which stores the constant as its text.

    bench/compare/compare_dense_with_wat2wasm.py --opt build/tools/zuvo-opt/zuvo-opt [--sizes 10000,1000000]

With `--baseline OLD`, the driver's stages also run against the driver OLD (a copy of an earlier
build), alternately: text -> binary at each one's default version and at version 6 (v6), text ->
text, and binary (version 6) -> text. The runs and their medians are those of
compare_with_wasm_tools.py.

The peer comes from Debian's package `wabt` (wat2wasm).
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_with_wasm_tools import compare  # noqa: E402  (the paired, alternating runs)


def values(count):
    generator = random.Random(1)
    return [generator.randint(-2**31, 2**31 - 1) for _ in range(count)]


def ir_program(elements):
    return '"bench.constant"() {value = dense<[%s]> : tensor<%dxi32>} : () -> ()\n' % (
        ", ".join(map(str, elements)), len(elements))


def wat_program(elements):
    raw = struct.pack("<%di" % len(elements), *elements)
    pages = (len(raw) + 65535) // 65536
    return '(module\n  (memory %d)\n  (data (i32.const 0) "%s"))\n' % (pages, "".join("\\%02x" % b for b in raw))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--opt", required=True, help="the zuvo-opt driver")
    parser.add_argument("--sizes", default="10000,100000,1000000", help="element counts")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--baseline", help="an earlier zuvo-opt to measure each stage against")
    args = parser.parse_args()
    wat2wasm = shutil.which("wat2wasm")
    if not wat2wasm:
        sys.exit("wat2wasm is not installed (Debian package wabt)")
    opt = [args.opt, "--allow-unregistered-dialect"]

    print("%-34s %11s %11s  %6s   %12s %12s  %6s" % ("stage", "zuvo-opt", "other", "ratio", "zuvo-opt", "other", "ratio"),
          flush=True)
    with tempfile.TemporaryDirectory() as work:
        for size in (int(s) for s in args.sizes.split(",")):
            elements = values(size)
            ir = os.path.join(work, "d%d.zuvo" % size)
            wat = os.path.join(work, "d%d.wat" % size)
            bytecode = os.path.join(work, "d%d.zvb" % size)
            bytecode6 = os.path.join(work, "d%d.v6.zvb" % size)
            wasm = os.path.join(work, "d%d.wasm" % size)
            with open(ir, "w") as handle:
                handle.write(ir_program(elements))
            with open(wat, "w") as handle:
                handle.write(wat_program(elements))
            subprocess.run(opt + ["--emit-bytecode", "-o", bytecode, ir], check=True)
            subprocess.run(opt + ["--emit-bytecode", "--bytecode-version=6", "-o", bytecode6, ir], check=True)
            subprocess.run([wat2wasm, "-o", wasm, wat], check=True)
            print("-- %d elements, %d raw bytes (bytecode %d bytes, version 6 %d bytes, wasm %d bytes)"
                  % (size, 4 * size, os.path.getsize(bytecode), os.path.getsize(bytecode6), os.path.getsize(wasm)),
                  flush=True)
            compare("text -> binary vs wat2wasm", opt + ["--emit-bytecode", "-o", os.devnull, ir],
                    [wat2wasm, "-o", os.devnull, wat], args.repeat)
            compare("text -> binary v6 vs wat2wasm",
                    opt + ["--emit-bytecode", "--bytecode-version=6", "-o", os.devnull, ir],
                    [wat2wasm, "-o", os.devnull, wat], args.repeat)
            if args.baseline:
                old = [args.baseline, "--allow-unregistered-dialect"]
                for label, arguments in (("text -> binary", ["--emit-bytecode", "-o", os.devnull, ir]),
                                         ("text -> binary v6",
                                          ["--emit-bytecode", "--bytecode-version=6", "-o", os.devnull, ir]),
                                         ("text -> text", ["-o", os.devnull, ir]),
                                         ("binary v6 -> text", ["-o", os.devnull, bytecode6])):
                    compare(label + " vs baseline", opt + arguments, old + arguments, args.repeat)


if __name__ == "__main__":
    main()
