#!/usr/bin/env python3
"""zuvo-opgen: generates the operation classes of one definition file.

    zuvo-opgen.py DEFINITIONS.ops.py --header OUT.h.inc --source OUT.cpp.inc
                  [--source-root DIR] [--module-path DIR ...] [--depfile FILE --depfile-target NAME]

Reads the definition file (see opgen/dsl.py for its vocabulary), checks it and
writes the header and the source of the family. A malformed definition is
reported as "file:line: error: message" with exit status 1 and writes nothing.
Outputs are rewritten only when their content changes, so that an unchanged
definition does not rebuild its dependants.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from opgen.emit_header import emit_header  # noqa: E402
from opgen.emit_source import emit_source  # noqa: E402
from opgen.loader import load_definitions  # noqa: E402
from opgen.source_location import DefinitionError  # noqa: E402


def _write_if_changed(path, text):
    try:
        with open(path, "r", encoding="utf-8") as handle:
            if handle.read() == text:
                return
    except OSError:
        pass
    directory = os.path.dirname(os.path.abspath(path))
    os.makedirs(directory, exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as handle:
        handle.write(text)
    os.replace(temporary, path)


def _display_name(path, root):
    path = os.path.abspath(path)
    if root:
        relative = os.path.relpath(path, os.path.abspath(root))
        if not relative.startswith(".."):
            return relative.replace(os.sep, "/")
    return os.path.basename(path)


def _depfile_text(target, files):
    escaped = [name.replace(" ", "\\ ") for name in files]
    return "%s: %s\n" % (target.replace(" ", "\\ "), " \\\n  ".join(escaped))


def main(argv):
    parser = argparse.ArgumentParser(description="Generates operation classes from a definition file.")
    parser.add_argument("definitions", help="the definition file (*.ops.py)")
    parser.add_argument("--header", help="where to write the header (.h.inc)")
    parser.add_argument("--source", help="where to write the source (.cpp.inc)")
    parser.add_argument("--source-root", help="paths in the output are relative to this directory")
    parser.add_argument("--depfile", help="write a make-style dependency file")
    parser.add_argument("--depfile-target", help="the target named in the dependency file")
    parser.add_argument("--module-path", action="append", default=[],
                        help="a folder of shared definition modules the file may import (repeatable)")
    parser.add_argument("--check", action="store_true", help="only check the definitions")
    args = parser.parse_args(argv)
    if not args.check and not (args.header and args.source):
        parser.error("--header and --source are required unless --check is given")

    try:
        family, loaded = load_definitions(args.definitions, args.module_path)
    except DefinitionError as error:
        sys.stderr.write("%s\n" % error)
        return 1
    if args.check:
        return 0

    name = _display_name(args.definitions, args.source_root)
    _write_if_changed(args.header, emit_header(family, name))
    _write_if_changed(args.source, emit_source(family, name))
    if args.depfile:
        generator_dir = os.path.dirname(os.path.abspath(__file__))
        generator_files = [os.path.join(generator_dir, "zuvo-opgen.py")] + sorted(
            os.path.join(generator_dir, "opgen", f)
            for f in os.listdir(os.path.join(generator_dir, "opgen")) if f.endswith(".py"))
        target = args.depfile_target or args.header
        _write_if_changed(args.depfile, _depfile_text(target, loaded + generator_files))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
