"""The declarative operation syntax: reading a ``syntax="..."`` string into a checked model.

The string is a sequence of elements (see the README for the language). ``build_syntax``
reads it, binds every ``$name`` to the operand group, attribute, region or successor of the
operation, and checks that the parser it describes can read back everything the printer
writes: every operand group, region and successor written once, every attribute written once
or left to the attribute dictionary, every operand and result type written or derivable, and
every optional group anchored. Mistakes raise a :class:`DefinitionError` at the operation.

The model tells the emitter, per element, whether the printer writes a space before it (the
spacing rule of the README) and, per operand and result group, where its type comes from.
"""

import re

from .source_location import DefinitionError
from .traits import SameOperandsAndResultType

# Punctuation a literal may hold, with the parser's name of it.
PUNCTUATION = {
    ",": "Comma", ":": "Colon", "(": "LParen", ")": "RParen", "[": "LSquare", "]": "RSquare",
    "{": "LBrace", "}": "RBrace", "->": "Arrow", "=": "Equal", "<": "Less", ">": "Greater",
    "?": "Question", "*": "Star", "+": "Plus", "-": "Minus", "|": "VerticalBar", "...": "Ellipsis",
}
# No space is printed before these literals, nor after the opening ones.
CLOSING = {",", ")", "]", ">"}
OPENING = {"(", "[", "<"}

_KEYWORD = re.compile(r"^[A-Za-z_][A-Za-z0-9_.$-]*$")
_TOKEN = re.compile(r"\s*(`[^`]*`|\$[A-Za-z_][A-Za-z0-9_]*|functional-type|attr-dict-with-keyword|attr-dict|"
                    r"[A-Za-z_][A-Za-z0-9_]*|<[A-Za-z_][A-Za-z0-9_]*>|\^|\(|\)|\?|,|:|\S)")


# --- Elements ------------------------------------------------------------------------------------


class Element:
    space_before = True   # decided by the spacing rule once the whole syntax is read
    may_be_empty = False  # whether the printer may write nothing for the element

    def refs(self):
        """The ``$name`` references the element writes (for the written-once check)."""
        return []


class Literal(Element):
    def __init__(self, text):
        self.text = text
        self.punctuation = PUNCTUATION.get(text)


class Ref(Element):
    """``$name``: an operand group, attribute, region or successor."""

    def __init__(self, name, anchor=False):
        self.name = name
        self.anchor = anchor
        self.kind = None    # "operand", "attribute", "region" or "successor"
        self.target = None  # the group, attribute, region or successor model

    def refs(self):
        return [self]


class TypeOf(Element):
    """``type($x)``, ``type(operands)`` or ``type(results)``."""

    def __init__(self, ref):
        self.ref = ref  # a Ref, or the word "operands" / "results"

    def refs(self):
        return [self]


class FunctionalType(Element):
    def __init__(self, inputs, results):
        self.inputs = inputs
        self.results = results

    def refs(self):
        return [self.inputs, self.results]


class AttrDict(Element):
    may_be_empty = True
    space_before = False  # the dictionary printer writes its own space

    def __init__(self, with_keyword):
        self.with_keyword = with_keyword


class Custom(Element):
    def __init__(self, name, args):
        self.name = name
        self.args = args  # Ref or TypeOf

    def refs(self):
        return [ref for arg in self.args for ref in arg.refs()]


class OptionalGroup(Element):
    may_be_empty = True

    def __init__(self, elements):
        self.elements = elements
        self.anchor = None

    def refs(self):
        return [ref for element in self.elements for ref in element.refs()]


# --- Reading the string ----------------------------------------------------------------------------


class _Reader:
    def __init__(self, op, text):
        self.op = op
        self.text = text
        self.tokens = []
        position = 0
        while position < len(text):
            match = _TOKEN.match(text, position)
            if not match:
                break
            self.tokens.append(match.group(1))
            position = match.end()
            while position < len(text) and text[position].isspace():
                position += 1
        self.index = 0

    def fail(self, message, *args):
        raise DefinitionError(self.op.location, "%s: syntax: %s" % (self.op.cls, message % args if args else message))

    def peek(self):
        return self.tokens[self.index] if self.index < len(self.tokens) else None

    def take(self):
        token = self.peek()
        self.index += 1
        return token

    def expect(self, token, where):
        found = self.take()
        if found != token:
            self.fail("expected '%s' %s, found %s", token, where, "'%s'" % found if found else "the end")

    def elements(self, in_group):
        elements = []
        while True:
            token = self.peek()
            if token is None:
                if in_group:
                    self.fail("an optional group is not closed with ')?'")
                return elements
            if token == ")":
                if not in_group:
                    self.fail("')' without an opening '('")
                return elements
            elements.append(self.element(in_group))

    def element(self, in_group):
        token = self.take()
        if token.startswith("`"):
            text = token[1:-1]
            if not text or (text not in PUNCTUATION and not _KEYWORD.match(text)):
                self.fail("`%s` is neither a keyword nor punctuation the parser reads", text)
            return Literal(text)
        if token.startswith("$"):
            return self.ref(token)
        if token == "type":
            self.expect("(", "after 'type'")
            operand = self.directive_argument("type")
            self.expect(")", "to close 'type('")
            if self.peek() == "^":
                self.fail("type(%s)^: only a $reference can be the anchor of an optional group",
                          operand if isinstance(operand, str) else "$" + operand.name)
            return TypeOf(operand)
        if token == "functional-type":
            self.expect("(", "after 'functional-type'")
            inputs = self.directive_argument("functional-type")
            self.expect(",", "between the arguments of 'functional-type'")
            results = self.directive_argument("functional-type")
            self.expect(")", "to close 'functional-type('")
            return FunctionalType(TypeOf(inputs), TypeOf(results))
        if token in ("attr-dict", "attr-dict-with-keyword"):
            return AttrDict(token == "attr-dict-with-keyword")
        if token == "custom":
            name = self.take()
            if not name or not name.startswith("<"):
                self.fail("'custom' needs a name in angle brackets, as custom<Name>(...)")
            self.expect("(", "after custom%s" % name)
            args = []
            while self.peek() != ")":
                if args:
                    self.expect(",", "between the arguments of custom%s" % name)
                token = self.take()
                if token is None:
                    self.fail("custom%s is not closed with ')'", name)
                if token == "type":
                    self.expect("(", "after 'type'")
                    operand = self.directive_argument("type")
                    if isinstance(operand, str):
                        self.fail("custom%s takes type($x) of one group, not type(%s)", name, operand)
                    self.expect(")", "to close 'type('")
                    args.append(TypeOf(operand))
                elif token.startswith("$"):
                    ref = self.ref(token)
                    if ref.anchor:
                        self.fail("an argument of custom%s cannot be an anchor", name)
                    args.append(ref)
                else:
                    self.fail("the arguments of custom%s are $name or type($name), not '%s'", name, token)
            self.take()
            return Custom(name[1:-1], args)
        if token == "(":
            if in_group:
                self.fail("optional groups cannot nest")
            elements = self.elements(True)
            self.expect(")", "to close the optional group")
            if self.peek() != "?":
                self.fail("a parenthesised group must be optional: write ( ... )?")
            self.take()
            if self.peek() == ":":
                self.fail("an optional group with an alternative, ( ... )? : ( ... ), is not supported")
            if not elements:
                self.fail("an optional group is empty")
            return OptionalGroup(elements)
        self.fail("unknown element '%s'", token)

    def ref(self, token):
        ref = Ref(token[1:])
        if self.peek() == "^":
            self.take()
            ref.anchor = True
        return ref

    def directive_argument(self, directive):
        token = self.take()
        if token in ("operands", "results"):
            return token
        if token and token.startswith("$"):
            return Ref(token[1:])
        self.fail("%s takes $name, operands or results, not '%s'", directive,
                  token if token else "the end")


# --- The model -------------------------------------------------------------------------------------


class TypeSource:
    """Where the parser takes the type of one operand or result group from."""

    def __init__(self, how, expression=None):
        self.how = how                # "written", "all" (type(operands/results)), "derived", "inferred"
        self.expression = expression  # C++ text of the type, for "derived"


class SyntaxModel:
    def __init__(self, elements):
        self.elements = elements
        self.spelled_attributes = []  # attribute models the syntax writes
        self.operand_types = {}       # group name -> TypeSource
        self.result_types = {}
        self.infers_results = False
        self.all_operand_types = False
        self.all_result_types = False
        self.attr_dict = None


def _walk(elements):
    for element in elements:
        yield element
        if isinstance(element, OptionalGroup):
            yield from element.elements


def build_syntax(op):
    """The checked model of ``op.syntax`` (the operation model is complete otherwise)."""
    reader = _Reader(op, op.syntax)
    elements = reader.elements(False)
    model = SyntaxModel(elements)
    fail = reader.fail

    operands = {g.name: g for g in op.operands}
    results = {g.name: g for g in op.results}
    attributes = {a.name: a for a in op.attributes}
    regions = {r.name: r for r in op.regions if r.name}
    successors = {s.name: s for s in op.successors}

    def bind(ref):
        name = ref.name
        if name in operands:
            ref.kind, ref.target = "operand", operands[name]
        elif name in attributes:
            ref.kind, ref.target = "attribute", attributes[name]
        elif name in regions:
            ref.kind, ref.target = "region", regions[name]
        elif name in successors:
            ref.kind, ref.target = "successor", successors[name]
        elif name in results:
            fail("$%s is a result: write its type with type($%s)", name, name)
        else:
            fail("$%s names no operand group, attribute, region or successor", name)

    def bind_type(type_of):
        if isinstance(type_of.ref, str):
            return
        name = type_of.ref.name
        if name in operands:
            type_of.ref.kind, type_of.ref.target = "operand", operands[name]
        elif name in results:
            type_of.ref.kind, type_of.ref.target = "result", results[name]
        else:
            fail("type($%s): $%s names no operand or result group", name, name)

    written = {}
    attr_dicts = []
    for element in _walk(elements):
        if isinstance(element, OptionalGroup):
            continue  # its elements follow
        for ref in element.refs():
            if isinstance(ref, Ref):
                bind(ref)
                key = ("value", ref.name)
            elif isinstance(ref.ref, str):
                key = ("all", ref.ref)  # type(operands) or type(results)
            else:
                bind_type(ref)
                key = ("type", ref.ref.name)
            if key in written:
                fail("%s is written twice", {"value": "$%s", "type": "the type of $%s",
                                             "all": "type(%s)"}[key[0]] % key[1])
            written[key] = ref
        if isinstance(element, AttrDict):
            attr_dicts.append(element)
    if len(attr_dicts) > 1:
        fail("attr-dict is written twice")
    model.attr_dict = attr_dicts[0] if attr_dicts else None

    # Every operand group, region and successor is written; attributes may be left to the
    # attribute dictionary.
    for group in op.operands:
        if ("value", group.name) not in written:
            fail("operand group '%s' is never written", group.name)
    for region in op.regions:
        if not region.name:
            fail("an unnamed region cannot be written; give it a name")
        if ("value", region.name) not in written:
            fail("region '%s' is never written", region.name)
        if region.variadic:
            fail("variadic region '%s' cannot be written by the declarative syntax", region.name)
    for successor in op.successors:
        if ("value", successor.name) not in written:
            fail("successor '%s' is never written", successor.name)
        if successor.variadic:
            fail("variadic successor '%s' cannot be written by the declarative syntax", successor.name)
    for attr in op.attributes:
        if ("value", attr.name) in written:
            model.spelled_attributes.append(attr)
        elif model.attr_dict is None:
            fail("attribute '%s' is never written and there is no attr-dict to hold it", attr.name)

    _check_placement(elements, fail)
    _decide_types(op, model, written, fail)
    _decide_spacing(elements, fail)
    return model


def _check_placement(elements, fail):
    """Optional groups have one anchor and a first element the parser can test for; values
    that may be absent are written only inside optional groups (or as lists)."""
    for element in elements:
        if isinstance(element, Ref):
            if element.anchor:
                fail("$%s^: an anchor belongs inside an optional group", element.name)
            _check_outside_group(element, fail)
        if not isinstance(element, OptionalGroup):
            continue
        anchors = [e for e in element.elements if isinstance(e, Ref) and e.anchor]
        if not anchors:
            fail("an optional group has no anchor: mark the element that decides it with ^")
        if len(anchors) > 1:
            fail("an optional group has more than one anchor")
        anchor = anchors[0]
        element.anchor = anchor
        if anchor.kind == "operand" and anchor.target.arity == "single":
            fail("$%s^: a single operand is always present and cannot anchor an optional group",
                 anchor.name)
        if anchor.kind == "attribute" and anchor.target.presence in ("required",):
            fail("$%s^: a required attribute is always present and cannot anchor an optional group",
                 anchor.name)
        if anchor.kind == "attribute" and anchor.target.presence == "default":
            fail("$%s^: an attribute with a default is always present and cannot anchor an "
                 "optional group", anchor.name)
        if anchor.kind == "successor":
            fail("$%s^: a successor cannot anchor an optional group", anchor.name)
        first = element.elements[0]
        if isinstance(first, Ref):
            if first.kind == "attribute" and first.target.kind.enum:
                fail("$%s: an enumeration attribute cannot begin an optional group; put a keyword "
                     "before it", first.name)
            if first.kind == "operand" and first.target.arity == "single":
                fail("$%s: a single operand cannot begin an optional group", first.name)
            if first.kind == "successor":
                fail("$%s: a successor cannot begin an optional group", first.name)
        elif not isinstance(first, Literal):
            fail("an optional group must begin with a literal, an operand group, an attribute or "
                 "a region, which the parser can test for")
        for inner in element.elements:
            if isinstance(inner, AttrDict):
                fail("attr-dict cannot be inside an optional group")
            if isinstance(inner, Ref) and inner.kind == "operand" and inner.target.arity == "single":
                fail("$%s: a single operand cannot be inside an optional group", inner.name)
            if isinstance(inner, Ref) and inner.kind == "attribute" and inner.target.presence == "unit" \
                    and inner is not anchor:
                fail("$%s: a unit attribute inside an optional group must be its anchor", inner.name)


def _check_outside_group(ref, fail):
    if ref.kind == "attribute":
        if ref.target.presence == "unit":
            fail("$%s: a unit attribute is written as the anchor of an optional group, such as "
                 "(`%s` $%s^)?", ref.name, ref.name, ref.name)
        if ref.target.presence == "optional":
            fail("$%s: an optional attribute may be absent; write it inside an optional group "
                 "that it anchors", ref.name)


def _decide_types(op, model, written, fail):
    """Each operand and result group's type: written, derived from a relation or a buildable
    constraint, or inferred (results of an operation that infers its result types)."""
    groups = [("operand", g) for g in op.operands] + [("result", g) for g in op.results]
    key_of = {}
    for kind, group in groups:
        key_of[(kind, group.name)] = (kind, group)

    model.all_operand_types = ("all", "operands") in written
    model.all_result_types = ("all", "results") in written
    for kind, group in groups:
        if ("type", group.name) in written and (
                (kind == "operand" and model.all_operand_types) or (kind == "result" and model.all_result_types)):
            fail("the type of $%s is written twice (also by type(%ss))", group.name, kind)

    # Equivalence classes of groups whose types are equal.
    parent = {}

    def find(key):
        while parent.get(key, key) != key:
            key = parent[key]
        return key

    def union(a, b):
        ra, rb = find(a), find(b)
        if ra != rb:
            parent[ra] = rb

    names = {g.name: k for k, g in groups}
    from . import dsl
    for relation in op.type_relations:
        if isinstance(relation, dsl.AllTypesMatch):
            keys = [(names[n], n) for n in relation.names]
            for other in keys[1:]:
                union(keys[0], other)
    if SameOperandsAndResultType.cpp in op.traits:
        keys = [(k, g.name) for k, g in groups]
        for other in keys[1:]:
            union(keys[0], other)

    def is_written(kind, group):
        return ("type", group.name) in written or (
            model.all_operand_types if kind == "operand" else model.all_result_types)

    # Sources of a class: single groups whose type is written, then buildable constraints.
    sources = {}
    for kind, group in groups:
        if group.arity == "single" and ("type", group.name) in written:
            sources.setdefault(find((kind, group.name)), "%sType" % _local(group.name))
    for kind, group in groups:
        constraint = group.constraint
        if constraint is not None and constraint.buildable:
            sources.setdefault(find((kind, group.name)), constraint.buildable.format(ctx="context"))

    missing_results = []
    for kind, group in groups:
        table = model.operand_types if kind == "operand" else model.result_types
        if ("type", group.name) in written:
            table[group.name] = TypeSource("written")
        elif is_written(kind, group):
            table[group.name] = TypeSource("all")
        else:
            source = sources.get(find((kind, group.name)))
            if source is not None and not (kind == "result" and group.arity != "single"):
                table[group.name] = TypeSource("derived", source)
            elif kind == "result":
                missing_results.append(group)
            else:
                fail("the type of operand group '%s' is neither written nor derivable", group.name)
    if missing_results:
        written_results = [g for g in op.results if is_written("result", g)]
        if op.infer_result_types and not written_results:
            model.infers_results = True
            for group in op.results:
                model.result_types[group.name] = TypeSource("inferred")
        else:
            fail("the type of result group '%s' is neither written nor derivable", missing_results[0].name)
    if model.all_result_types and op.result_segments:
        fail("type(results) cannot be split into result segments; write type($x) per group")


def _local(name):
    return name[:1].lower() + name[1:] if name else name


def _decide_spacing(elements, fail):
    """One space before each element, except none before `,` `)` `]` `>`, none after `(`
    `[` `<`, and none before the attribute dictionary, whose printer writes its own. The
    printer decides this once per element; where a preceding optional group makes the
    predecessor differ between an opening literal and something else, the syntax is refused."""

    def visit(sequence, before, anchor=None):
        for element in sequence:
            if isinstance(element, OptionalGroup):
                after_inner = visit(element.elements, set(before), element.anchor)
                before = before | after_inner
                continue
            if isinstance(element, AttrDict):
                element.space_before = False
                before = before | {False}
                continue
            if isinstance(element, Literal) and element.text in CLOSING:
                element.space_before = False
            else:
                if len(before) > 1:
                    fail("the spacing before %s depends on whether an optional group before it is "
                         "printed; put a literal between them", _describe(element))
                element.space_before = True not in before
            opening = isinstance(element, Literal) and element.text in OPENING
            if _may_print_nothing(element, anchor):
                before = before | {opening}
            else:
                before = {opening}
        return before

    visit(elements, {False})


def _may_print_nothing(element, anchor):
    """Whether the element may print nothing; the anchor of a printed group is not empty, nor
    are the types of its operands."""
    anchored = anchor is not None and anchor.kind == "operand"
    if isinstance(element, Ref) and element.kind == "operand" and element.target.arity != "single":
        return not (anchored and element.target is anchor.target)
    if isinstance(element, TypeOf) and (isinstance(element.ref, str) or element.ref.target.arity != "single"):
        return not (anchored and not isinstance(element.ref, str) and element.ref.target is anchor.target)
    return False


def _describe(element):
    if isinstance(element, Literal):
        return "`%s`" % element.text
    if isinstance(element, Ref):
        return "$" + element.name
    if isinstance(element, TypeOf):
        return "type(...)"
    if isinstance(element, Custom):
        return "custom<%s>" % element.name
    return "functional-type(...)"
