#!/usr/bin/env python3
"""Measures the driver against the WebAssembly text tools on the same program, in one run.

Every program is written twice, as IR text and, where the shape has one, as the same program in
WebAssembly text. The shapes (`--shape`, a comma-separated list or `all`):

- `straight`: chains of integer additions, `--ops-per-function` to a function (`func.func` of
  `arith.addi`; in WebAssembly, `i32.add`);
- `nested`: the same additions, with each function's body `--nesting-depth` regions deep: every
  level opens a region of an unregistered region operation, adds to the running value from the
  level around it and opens the next (in WebAssembly, nested `block`s over a local);
- `small-functions`: many functions of `--small-function-ops` operations each (the function, its
  additions and its return);
- `gpu`: `examples/launches.zuvo` replicated, kernel module and host function with their own
  names, within one container module (no WebAssembly equivalent).

The size of a program is its number of operations, the functions, returns and region operations
included. Each stage runs two commands alternately, `--repeat` times, and reports the medians of
time and of peak memory (the child's maximum resident set) and their ratio, first over second:

- text -> verified binary: `zuvo-opt --emit-bytecode` against `wat2wasm` (which parses, validates
  and writes a binary), and against `wasm-as` when it and `wasm-dis` are installed (it reads only
  the folded form of WebAssembly text, so it gets the program as `wasm-dis` writes it);
- binary -> text: `zuvo-opt` on the bytecode against `wasm-dis`, when it is installed;
- bytecode read against text parse of the driver itself (bytecode in, bytecode out; text in,
  bytecode out);
- for every shape but the straight line, each driver stage (text -> binary, binary -> text,
  text -> text, binary -> binary, canonicalize) on the shape against the same stage on the
  straight line of the same size, with time and memory divided by each program's number of
  operations: the ratio is the shape's cost per operation relative to the straight line's.

    bench/compare/compare_with_wasm_tools.py --opt build/tools/zuvo-opt/zuvo-opt \\
        [--sizes 10000,100000] [--shape all] [--repeat 5]

With `--baseline OLD`, every stage of the driver also runs against the driver OLD (a copy of an
earlier build), alternately, so that a change is measured before and after in one run; the
bytecode that those stages read is written by OLD, so that both can read it, while the comparisons
with the peers read the driver's own bytecode.

The peers come from Debian's packages `wabt` (wat2wasm) and `binaryen` (wasm-as, wasm-dis).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHAPES = ("straight", "nested", "small-functions", "gpu")


class Program:
    """One program of a shape: its IR text, its WebAssembly text (or None), its number of
    operations and the driver options it needs."""

    def __init__(self, ir, wat, num_ops, options=()):
        self.ir, self.wat, self.num_ops, self.options = ir, wat, num_ops, list(options)


def chain(lines, indent, first, count, start):
    """Appends `count` additions of `%b` to the running value `first`, numbered from `start`;
    returns the last value."""
    previous = first
    for index in range(start, start + count):
        lines.append("%s%%%d = arith.addi %s, %%b : i32" % (indent, index, previous))
        previous = "%%%d" % index
    return previous


def function_sizes(num_ops, ops_per_function):
    """The operation counts of the functions that make up `num_ops` operations."""
    sizes = [ops_per_function] * (num_ops // ops_per_function)
    if num_ops % ops_per_function:
        sizes.append(num_ops % ops_per_function)
    return sizes


def straight_ir(num_additions, additions_per_function):
    lines = []
    for function, count in enumerate(function_sizes(num_additions, additions_per_function)):
        lines.append("func.func @f%d(%%a: i32, %%b: i32) -> i32 {" % function)
        lines.append("  func.return %s : i32" % chain(lines, "  ", "%a", count, 0))
        lines.append("}")
    return "\n".join(lines) + "\n"


def straight_wat(num_additions, additions_per_function):
    lines = ["(module"]
    for function, count in enumerate(function_sizes(num_additions, additions_per_function)):
        lines.append("  (func $f%d (param $a i32) (param $b i32) (result i32)" % function)
        lines.append("    local.get $a")
        lines.extend(["    local.get $b", "    i32.add"] * count)
        lines.append("  )")
    lines.append(")")
    return "\n".join(lines) + "\n"


def straight(num_ops, args):
    """Functions of `--ops-per-function` additions; the size counts the additions, as the issue's
    figures do (the functions and returns add 0.2%)."""
    return Program(straight_ir(num_ops, args.ops_per_function), straight_wat(num_ops, args.ops_per_function),
                   num_ops + 2 * len(function_sizes(num_ops, args.ops_per_function)))


def level_sizes(additions, depth):
    """How many of a function's `additions` each of its `depth` levels holds (the outermost is
    the function's own body)."""
    return [additions // depth + (1 if level < additions % depth else 0) for level in range(depth)]


def nested(num_ops, args):
    """Functions of `--ops-per-function` operations whose bodies nest `--nesting-depth` regions
    deep (fewer in a short last function)."""
    ir, wat = [], ["(module"]
    for function, size in enumerate(function_sizes(num_ops, args.ops_per_function)):
        depth = max(1, min(args.nesting_depth, (size - 2) // 2))
        levels = level_sizes(max(size - 2 - (depth - 1), 0), depth)
        ir.append("func.func @f%d(%%a: i32, %%b: i32) -> i32 {" % function)
        wat.append("  (func $f%d (param $a i32) (param $b i32) (result i32) (local $x i32)" % function)
        wat.append("    local.get $a")
        previous, number, result = "%a", 0, None
        for level, count in enumerate(levels):
            indent = "  " * (level + 1)
            if level:
                ir.append('%s"nest.region"() ({' % ("  " * level))
                wat.append("  %slocal.get $x" % indent)
            previous = chain(ir, indent, previous, count - (level + 1 == len(levels)), number)
            number += count
            result = result or previous
            wat.extend(["  %slocal.get $b" % indent, "  %si32.add" % indent] * count)
            wat.append("  %slocal.set $x" % indent)
            if level + 1 < len(levels):
                wat.append("  %sblock" % indent)
        # The innermost value goes to an operation with effects, so that no addition is dead.
        ir.append('%s"nest.use"(%s) : (i32) -> ()' % (indent, previous))
        for level in reversed(range(1, len(levels))):
            ir.append('%s}) : () -> ()' % ("  " * level))
            wat.append("  %send" % ("  " * (level + 1)))
        ir.append("  func.return %s : i32" % result)
        ir.append("}")
        wat.append("    local.get $x")
        wat.append("  )")
    wat.append(")")
    return Program("\n".join(ir) + "\n", "\n".join(wat) + "\n", num_ops, ["--allow-unregistered-dialect"])


def small_functions(num_ops, args):
    """Functions of `--small-function-ops` operations: the function, its additions, its return."""
    additions = max(args.small_function_ops - 2, 1)
    functions = max(num_ops // (additions + 2), 1)
    return Program(straight_ir(functions * additions, additions), straight_wat(functions * additions, additions),
                   functions * (additions + 2))


GPU_EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "launches.zuvo")
# The operations of one copy of the example's container module body.
GPU_EXAMPLE_OPS = 41


def gpu(num_ops, args):
    """The body of the example's container module, `num_ops / 41` times, each copy's kernel module
    and host function renamed after the copy."""
    with open(GPU_EXAMPLE) as handle:
        text = "".join(line for line in handle if not line.lstrip(" ").startswith("//"))
    header = "module @app attributes {gpu.container_module} {"
    body = text[text.index(header) + len(header):text.rindex("}")]
    copies = max(num_ops // GPU_EXAMPLE_OPS, 1)
    parts = [header]
    for copy in range(copies):
        parts.append(body.replace("@kernels", "@kernels%d" % copy).replace("@run", "@run%d" % copy))
    parts.append("}\n")
    return Program("".join(parts), None, copies * GPU_EXAMPLE_OPS + 1)


GENERATORS = {"straight": straight, "nested": nested, "small-functions": small_functions, "gpu": gpu}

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


def compare(label, first, second, repeat, per_op=None):
    """Runs `first` and `second` alternately and prints their medians and ratios. With `per_op`
    (the two programs' operation counts), the figures are per operation: time in microseconds,
    memory in bytes."""
    times = ([], [])
    memory = ([], [])
    for _ in range(repeat):
        for side, command in enumerate((first, second)):
            seconds, kilobytes = measure(command)
            times[side].append(seconds)
            memory[side].append(kilobytes)
    t = [statistics.median(times[side]) for side in (0, 1)]
    m = [statistics.median(memory[side]) for side in (0, 1)]
    if per_op:
        t = [t[side] * 1e6 / per_op[side] for side in (0, 1)]
        m = [m[side] * 1024.0 / per_op[side] for side in (0, 1)]
        print("%-40s %8.3f us %8.3f us  x%5.2f   %8.0f B   %8.0f B    x%5.2f"
              % (label, t[0], t[1], t[0] / t[1], m[0], m[1], m[0] / m[1]), flush=True)
    else:
        print("%-40s %9.3f s %9.3f s  x%5.2f   %8d KiB %8d KiB  x%5.2f"
              % (label, t[0], t[1], t[0] / t[1], m[0], m[1], m[0] / m[1]), flush=True)


def driver_stages(program, bytecode):
    """The driver's stages on `program` (written to `ir`, its bytecode to `bytecode`), by label."""
    return (("text -> binary", program.options + ["--emit-bytecode", "-o", os.devnull, program.path]),
            ("binary -> text", program.options + [bytecode]),
            ("text -> text", program.options + [program.path]),
            ("binary -> binary", program.options + ["--emit-bytecode", "-o", os.devnull, bytecode]),
            ("canonicalize", program.options + ["--canonicalize", program.path]))


def write_program(work, shape, size, args):
    """Generates the program of `shape` and `size` in `work`, with its bytecode and wasm binary."""
    program = GENERATORS[shape](size, args)
    stem = os.path.join(work, "%s-%d" % (shape, size))
    program.path, program.bytecode = stem + ".zuvo", stem + ".zvb"
    with open(program.path, "w") as handle:
        handle.write(program.ir)
    # The driver's own bytecode is what the peers' binary is compared with. With a baseline, the
    # stages measured against it read a second file written by the baseline, so that both
    # drivers read it: a newer driver reads the versions an older one writes, not the other way
    # round.
    subprocess.run([args.opt] + program.options + ["--emit-bytecode", "-o", program.bytecode, program.path],
                   check=True)
    program.baseline_bytecode = program.bytecode
    if args.baseline:
        program.baseline_bytecode = stem + ".baseline.zvb"
        subprocess.run([args.baseline] + program.options +
                       ["--emit-bytecode", "-o", program.baseline_bytecode, program.path], check=True)
    program.wasm = None
    if program.wat is not None:
        program.wat_path, program.wasm = stem + ".wat", stem + ".wasm"
        with open(program.wat_path, "w") as handle:
            handle.write(program.wat)
        subprocess.run([args.wat2wasm, "-o", program.wasm, program.wat_path], check=True)
        # wasm-as reads only the folded form, which wasm-dis writes: the same program again.
        if args.wasm_as and args.wasm_dis:
            program.folded_wat_path = stem + ".folded.wat"
            subprocess.run([args.wasm_dis, "-o", program.folded_wat_path, program.wasm], check=True)
    return program


def measure_shape(work, shape, size, args, straight_line):
    program = write_program(work, shape, size, args)
    sizes = "bytecode %d bytes" % os.path.getsize(program.bytecode)
    if program.wasm:
        sizes += ", wasm %d bytes, x%.2f" % (os.path.getsize(program.wasm),
                                             os.path.getsize(program.bytecode) / os.path.getsize(program.wasm))
    print("-- %s, %d operations (%s)" % (shape, program.num_ops, sizes), flush=True)
    opt = [args.opt] + program.options
    if program.wasm:
        compare("text -> binary vs wat2wasm", opt + ["--emit-bytecode", "-o", os.devnull, program.path],
                [args.wat2wasm, "-o", os.devnull, program.wat_path], args.repeat)
        if args.wasm_as and args.wasm_dis:
            compare("text -> binary vs wasm-as", opt + ["--emit-bytecode", "-o", os.devnull, program.path],
                    [args.wasm_as, "-o", os.devnull, program.folded_wat_path], args.repeat)
        if args.wasm_dis:
            compare("binary -> text vs wasm-dis", opt + [program.bytecode], [args.wasm_dis, program.wasm],
                    args.repeat)
    compare("bytecode read vs text parse", opt + ["--emit-bytecode", "-o", os.devnull, program.bytecode],
            opt + ["--emit-bytecode", "-o", os.devnull, program.path], args.repeat)
    if straight_line is not None:
        for (label, ours), (_, line) in zip(driver_stages(program, program.bytecode),
                                            driver_stages(straight_line, straight_line.bytecode)):
            compare(label + " per op vs straight", [args.opt] + ours, [args.opt] + line, args.repeat,
                    per_op=(program.num_ops, straight_line.num_ops))
    if args.baseline:
        for label, arguments in driver_stages(program, program.baseline_bytecode):
            compare(label + " vs baseline", [args.opt] + arguments, [args.baseline] + arguments, args.repeat)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--opt", required=True, help="the zuvo-opt driver")
    parser.add_argument("--sizes", default="10000,100000,1000000", help="operation counts")
    parser.add_argument("--shape", default="straight", help="comma-separated shapes, or 'all': " + ", ".join(SHAPES))
    parser.add_argument("--ops-per-function", type=int, default=1000)
    parser.add_argument("--nesting-depth", type=int, default=200)
    parser.add_argument("--small-function-ops", type=int, default=10)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--baseline", help="an earlier zuvo-opt to measure each stage against")
    args = parser.parse_args()
    shapes = SHAPES if args.shape == "all" else args.shape.split(",")
    for shape in shapes:
        if shape not in GENERATORS:
            sys.exit("unknown shape '%s' (one of %s, or all)" % (shape, ", ".join(SHAPES)))
    args.wat2wasm = shutil.which("wat2wasm")
    if not args.wat2wasm:
        sys.exit("wat2wasm is not installed (Debian package wabt)")
    args.wasm_as, args.wasm_dis = shutil.which("wasm-as"), shutil.which("wasm-dis")

    print("%-40s %11s %11s  %6s   %12s %12s  %6s" % ("stage", "first", "second", "ratio", "first", "second", "ratio"),
          flush=True)
    with tempfile.TemporaryDirectory() as work:
        for size in (int(s) for s in args.sizes.split(",")):
            straight_line = None
            if any(shape != "straight" for shape in shapes):
                straight_line = write_program(work, "straight", size, args)
            for shape in shapes:
                measure_shape(work, shape, size, args, None if shape == "straight" else straight_line)


if __name__ == "__main__":
    main()
