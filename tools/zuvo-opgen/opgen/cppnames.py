"""Names and small pieces of C++ text derived from definition names."""

import re

IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
ATTRIBUTE_NAME = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")
QUALIFIED = re.compile(r"^(::)?[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")

CPP_KEYWORDS = frozenset("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if import inline int long module mutable namespace new noexcept not
not_eq nullptr operator or or_eq private protected public register reinterpret_cast requires return
short signed sizeof static static_assert static_cast struct switch template this thread_local throw
true try typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())


def camel_suffix(name):
    """The accessor suffix of a declared name: "sym_name" -> "SymName", "asyncToken" -> "AsyncToken"."""
    return "".join(piece[:1].upper() + piece[1:] for piece in name.split("_") if piece)


def member_name(name):
    """A C++ data-member name for a declared attribute name (keywords get a trailing underscore)."""
    return name + "_" if name in CPP_KEYWORDS else name


def string_literal(text):
    """A C++ string literal holding ``text``."""
    out = ['"']
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append("\\%03o" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def split_top_level(text, separator):
    """Splits C++ text at ``separator`` characters that are outside brackets, quotes and templates."""
    parts, depth, current, quote = [], 0, [], None
    i = 0
    while i < len(text):
        ch = text[i]
        if quote:
            current.append(ch)
            if ch == "\\" and i + 1 < len(text):
                current.append(text[i + 1])
                i += 1
            elif ch == quote:
                quote = None
        elif ch in "\"'":
            quote = ch
            current.append(ch)
        elif ch in "([{<":
            depth += 1
            current.append(ch)
        elif ch in ")]}>":
            depth -= 1
            current.append(ch)
        elif ch == separator and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(ch)
        i += 1
    parts.append("".join(current))
    return parts


def parse_parameter(text):
    """Splits "Type name = default" into (type, name, default or None); returns None if malformed."""
    pieces = split_top_level(text, "=")
    declaration = pieces[0].strip()
    default = "=".join(pieces[1:]).strip() if len(pieces) > 1 else None
    if len(pieces) > 1 and not default:
        return None
    match = re.match(r"^(.*[^A-Za-z0-9_])([A-Za-z_][A-Za-z0-9_]*)$", declaration)
    if not match:
        return None
    type_text, name = match.group(1).strip(), match.group(2)
    if not type_text or name in CPP_KEYWORDS:
        return None
    return type_text, name, default
