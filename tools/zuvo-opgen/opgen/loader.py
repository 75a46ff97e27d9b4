"""Reads a definition file and returns its checked model."""

import os
import sys
import traceback

from .model import build_family
from .source_location import DefinitionError, SourceLocation


def _user_frame_location(path, error):
    """The line of the definition file (or of a module beside it) where ``error`` was raised."""
    directory = os.path.dirname(os.path.abspath(path))
    location = SourceLocation(path, 1)
    for frame, line in traceback.walk_tb(error.__traceback__):
        filename = os.path.abspath(frame.f_code.co_filename)
        if filename == os.path.abspath(path) or os.path.dirname(filename) == directory:
            location = SourceLocation(frame.f_code.co_filename, line)
    if isinstance(error, SyntaxError) and error.filename:
        location = SourceLocation(error.filename, error.lineno or 1)
    return location


def load_definitions(path, module_paths=()):
    """Executes the definition file at ``path`` and builds its model.

    The file imports modules from its own folder and from ``module_paths``,
    the folders of definitions that several families share (a dialect's
    shared checkers, say). Returns ``(model, loaded_files)``;
    ``loaded_files`` lists the definition file and every Python module it
    imported from those folders, so that the build can re-run the generator
    when any of them changes.
    """
    path = os.path.abspath(path)
    directory = os.path.dirname(path)
    search = [directory] + [os.path.abspath(p) for p in module_paths]
    try:
        with open(path, "r", encoding="utf-8") as handle:
            text = handle.read()
    except OSError as error:
        raise DefinitionError(SourceLocation(path, 0), "cannot read the definition file: %s"
                              % error.strerror)

    before = set(sys.modules)
    sys.path[0:0] = search
    namespace = {"__name__": "__opgen_definitions__", "__file__": path}
    try:
        code = compile(text, path, "exec")
        exec(code, namespace)
    except DefinitionError:
        raise
    except Exception as error:  # any mistake in the file is reported at its line
        raise DefinitionError(_user_frame_location(path, error),
                              "%s: %s" % (type(error).__name__, error))
    finally:
        for folder in search:
            sys.path.remove(folder)

    loaded = [path]
    for name in sorted(set(sys.modules) - before):
        module_file = getattr(sys.modules[name], "__file__", None)
        if module_file and any(os.path.abspath(module_file).startswith(folder + os.sep) for folder in search):
            loaded.append(os.path.abspath(module_file))

    if "family" not in namespace:
        raise DefinitionError(SourceLocation(path, 1), "the definition file defines no 'family'")
    if "operations" not in namespace:
        raise DefinitionError(SourceLocation(path, 1),
                              "the definition file defines no 'operations' list")
    return build_family(namespace["family"], namespace["operations"], path), loaded
