"""Where a definition was written, so that errors point at the definition file."""

import os
import sys

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


class SourceLocation:
    """A file and line inside a definition file (or a shared module it imports)."""

    def __init__(self, filename, line):
        self.filename = filename
        self.line = line

    def __str__(self):
        if self.filename is None:
            return "<unknown>"
        return "%s:%d" % (self.filename, self.line)


def caller_location():
    """Returns the location of the innermost frame outside the generator package.

    DSL objects call this in their constructors: the first frame that is not
    generator code is the line of the definition file that built the object.
    """
    frame = sys._getframe(1)
    while frame is not None:
        filename = os.path.abspath(frame.f_code.co_filename)
        if os.path.dirname(filename) != _PACKAGE_DIR:
            return SourceLocation(frame.f_code.co_filename, frame.f_lineno)
        frame = frame.f_back
    return SourceLocation(None, 0)


class DefinitionError(Exception):
    """A malformed definition. Reported as 'file:line: error: message'."""

    def __init__(self, location, message):
        super().__init__(message)
        self.location = location
        self.message = message

    def __str__(self):
        return "%s: error: %s" % (self.location, self.message)
