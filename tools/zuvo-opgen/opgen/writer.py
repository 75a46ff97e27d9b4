"""A tiny indented-text writer for the emitters."""


class CodeWriter:
    def __init__(self):
        self._lines = []
        self._indent = 0

    def line(self, text=""):
        if text:
            self._lines.append("  " * self._indent + text)
        else:
            self._lines.append("")

    def lines(self, texts):
        for text in texts:
            self.line(text)

    def position(self):
        """The index the next line will have."""
        return len(self._lines)

    def lines_from(self, index):
        return self._lines[index:]

    def remove(self, index):
        del self._lines[index]

    def blank(self):
        if self._lines and self._lines[-1] != "":
            self._lines.append("")

    def indent(self):
        self._indent += 1

    def dedent(self):
        self._indent -= 1

    def block(self, opener, closer="}"):
        """Context manager writing ``opener``, an indented body, then ``closer``."""
        writer = self

        class _Block:
            def __enter__(self):
                writer.line(opener)
                writer.indent()

            def __exit__(self, *exc):
                writer.dedent()
                writer.line(closer)
                return False

        return _Block()

    def text(self):
        return "\n".join(self._lines).rstrip("\n") + "\n"
