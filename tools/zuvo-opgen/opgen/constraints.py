"""Named checkers: the constraints that operands, results, attributes and regions must meet."""

from .source_location import caller_location


class _Constraint:
    """A named checker with one constraint text.

    Either ``predicate`` (a C++ boolean expression) is given and the generator
    defines the checker as a file-local function of the emitted source, or
    ``external=True`` says that a header included by the family declares a
    function of that name (qualified if needed) with the checker's signature,
    and the generator only calls it.

    ``shared=True`` (with a predicate) marks a checker that one family defines for all: the
    family that lists it in ``Family(exported_constraints=[...])`` defines it as a function of
    the family's namespace, declared in its generated header; every other family that uses it
    includes that header and only calls it.
    """

    subject = None  # name of the C++ variable the predicate reads

    def __init__(self, name, text, predicate=None, external=False, shared=False):
        self.location = caller_location()
        self.name = name
        self.text = text
        self.predicate = predicate
        self.external = external
        self.shared = shared


class TypeConstraint(_Constraint):
    """Checker of one operand or result type. The predicate reads ``type`` (a ``::zuvo::Type``).

    Signature of the checker: ``LogicalResult name(Operation *op, Type type,
    StringRef valueKind, unsigned index)``. A failure reads
    "'op' op <kind> #<index> must be <text>, but got <type>".
    """

    subject = "type"

    def __init__(self, name, text, predicate=None, external=False, shared=False, *, buildable=None,
                 type_class=None):
        super().__init__(name, text, predicate, external, shared)
        # C++ text of the one type the constraint admits, over the context `{ctx}`
        # (`"::zuvo::IndexType::get({ctx})"`): the declarative syntax derives a type it does not
        # write from it.
        self.buildable = buildable
        # The C++ class a written type must be of (`"::zuvo::MemRefType"`): the declarative
        # syntax reads it through the parser's typed read, which names the expected class.
        self.type_class = type_class


class AttrConstraint(_Constraint):
    """Checker of one attribute. The predicate reads ``attr`` (a non-null ``::zuvo::Attribute``).

    Signature of the checker: ``LogicalResult name(Attribute attr, StringRef
    attrName, function_ref<InFlightDiagnostic()> emitError)``; a null attribute
    passes. A failure reads "attribute '<name>' failed to satisfy constraint: <text>"
    behind what ``emitError`` started.
    """

    subject = "attr"


class RegionConstraint(_Constraint):
    """Checker of one region. The predicate reads ``region`` (a ``::zuvo::Region &``).

    Signature: ``LogicalResult name(Operation *op, Region &region, StringRef
    regionName, unsigned regionIndex)``. A failure reads "'op' op region #<i>
    ('<name>') failed to verify constraint: <text>" (without the parenthesised
    name for an unnamed region).
    """

    subject = "region"


