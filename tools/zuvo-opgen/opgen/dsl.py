"""The vocabulary of operation definition files.

A definition file (``*.ops.py``) describes one family of operations as plain
Python data. It starts with ``from opgen.dsl import *`` and defines two names:

``family``
    a :class:`Family`: the C++ namespace, the dialect prefix of the operation
    names and the headers the generated code includes;
``operations``
    a list of :class:`Op`, in the order in which the registration list and the
    generated classes follow them.

Everything else in the file (constraints, attribute kinds, helper lists) is
ordinary Python that builds those two values; shared pieces may live in a
sibling module imported by several definition files.

The generator reads the file, validates the description (see ``validate.py``)
and writes a header (``.h.inc``) with the classes and a source (``.cpp.inc``)
with their members; the family's own ``.h`` and ``.cpp`` include them and hold
the hand-written logic that the flags below announce.

C++ text in a definition (predicates, types, default values, parameter lists)
is copied into the output verbatim; write fully qualified names.
"""

from .source_location import caller_location
from .traits import *  # noqa: F401,F403  (short names of the framework's traits)
from .traits import Trait, Interface  # noqa: F401
from .attrkinds import *  # noqa: F401,F403  (the standard attribute kinds)
from .attrkinds import AttrKind, TypeAttrOf, IntegerAttrKind  # noqa: F401
from .constraints import TypeConstraint, AttrConstraint, RegionConstraint  # noqa: F401


class Family:
    """The family of operations that one definition file declares.

    name
        a C++ identifier naming the family; the registration list is called
        ``<name>List`` (for example ``KernelOpsList``).
    namespace
        the C++ namespace of the operation classes, such as ``zuvo::gpu``.
    dialect
        the dialect prefix of every operation name (``gpu`` for ``gpu.launch``).
    header_includes, source_includes
        headers included at the top of the generated header and source.
    exported_constraints
        constraints declared with ``shared=True`` that this family defines for every family
        (declared in its generated header, defined in its generated source). A family that only
        exports constraints may have an empty operation list.
    """

    def __init__(self, name, namespace, dialect, header_includes=(), source_includes=(),
                 exported_constraints=()):
        self.location = caller_location()
        self.name = name
        self.namespace = namespace
        self.dialect = dialect
        self.header_includes = list(header_includes)
        self.source_includes = list(source_includes)
        self.exported_constraints = list(exported_constraints)


# --- Operands, results, regions, successors --------------------------------------------------


class _ValueGroup:
    arity = None  # "single", "optional" or "variadic"
    is_result = False

    def __init__(self, name, constraint=None):
        self.location = caller_location()
        self.name = name
        self.constraint = constraint


class Operand(_ValueGroup):
    """An operand group of exactly one value."""

    arity = "single"


class OptionalOperand(_ValueGroup):
    """An operand group of zero or one value."""

    arity = "optional"


class VariadicOperand(_ValueGroup):
    """An operand group of any number of values; the constraint tests each value."""

    arity = "variadic"


class Result(_ValueGroup):
    """A result group of exactly one value."""

    arity = "single"
    is_result = True


class OptionalResult(_ValueGroup):
    """A result group of zero or one value."""

    arity = "optional"
    is_result = True


class VariadicResult(_ValueGroup):
    """A result group of any number of values."""

    arity = "variadic"
    is_result = True


class Region:
    """A region. ``name`` may be empty: the region then has no accessor and its
    checker's message names it by index alone."""

    variadic = False

    def __init__(self, name, constraint=None):
        self.location = caller_location()
        self.name = name
        self.constraint = constraint


class VariadicRegion(Region):
    """Any number of regions (the last region declaration only)."""

    variadic = True


class Successor:
    """A successor block."""

    variadic = False

    def __init__(self, name):
        self.location = caller_location()
        self.name = name


class VariadicSuccessor(Successor):
    """Any number of successor blocks (the last successor declaration only)."""

    variadic = True


# --- Inherent attributes -----------------------------------------------------------------------


class Attr:
    """A required inherent attribute (stored in the properties record).

    ``kind`` is an :class:`AttrKind` (the storage class and its value view);
    ``constraint`` an :class:`AttrConstraint` (defaults to the kind's own, if any).
    A unit kind makes the attribute a unit attribute, whose presence is its value.
    """

    presence = "required"

    def __init__(self, name, kind, constraint=None):
        self.location = caller_location()
        self.name = name
        self.kind = kind
        self.constraint = constraint
        self.default = None


class OptionalAttr(Attr):
    """An inherent attribute that may be absent; its value getter returns ``std::optional``."""

    presence = "optional"


class DefaultValuedAttr(Attr):
    """An inherent attribute with a default value.

    ``default`` is a C++ expression of the kind's value type (``"4"``,
    ``"::wrax::StringRef(\\"x\\")"``). The default is stored by
    ``populateDefaultProperties`` when the field is empty, and the value getter
    answers it for an empty field.
    """

    presence = "default"

    def __init__(self, name, kind, default, constraint=None):
        super().__init__(name, kind, constraint)
        self.default = default


# --- Type relations ------------------------------------------------------------------------------


class Predicate:
    """A relation between values of the operation, checked after the groups and regions.

    ``expression`` is C++ text over ``op`` (the operation class handle); a false
    value reports "'op' op failed to verify that <summary>".
    """

    def __init__(self, summary, expression):
        self.location = caller_location()
        self.summary = summary
        self.expression = expression


class AllTypesMatch:
    """The named single operand or result groups all have one type.

    Reports "'op' op failed to verify that all of {a, b, c} have same type".
    """

    def __init__(self, *names):
        self.location = caller_location()
        self.names = list(names)
        self.summary = "all of {%s} have same type" % ", ".join(self.names)


# --- Builders ------------------------------------------------------------------------------------


class Builder:
    """A hand-written ``build`` (body in the family's .cpp) with its two ``create`` forms.

    Each parameter is C++ text "Type name" or "Type name = default", written as
    it follows ``(OpBuilder &builder, OperationState &state, ...``.
    """

    def __init__(self, *params):
        self.location = caller_location()
        self.params = list(params)


# --- Operations ----------------------------------------------------------------------------------


class Op:
    """One operation class.

    cls, name
        the C++ class (``LaunchFuncOp``) and the full operation name (``gpu.launch_func``).
    summary, description
        documentation placed above the class.
    traits
        traits and interfaces in declaration order: :class:`Trait` objects from
        ``opgen.traits`` or C++ template-ids as strings. The list must contain
        ``OpInvariants``, where the generated invariant checks run.
    operands, results
        groups in declaration order (:class:`Operand`, :class:`OptionalOperand`,
        :class:`VariadicOperand`; :class:`Result`, ...). With the traits
        ``AttrSizedOperandSegments`` / ``AttrSizedResultSegments`` the group sizes
        are stored in the properties record.
    regions, successors
        in declaration order.
    attributes
        inherent attributes in declaration order (the order of the attribute
        checks); storage order is the byte order of their names.
    type_relations
        :class:`AllTypesMatch` and :class:`Predicate` entries, checked in order.
    builders
        hand-written builders (:class:`Builder`).
    generic_builders
        whether the generic builders are generated (default true).
    infer_result_types
        the operation declares ``inferReturnTypes`` (hand-written) and gets the
        inferring generic builders.
    verify, verify_regions, verify_symbol_uses, custom_syntax, fold,
    canonicalizer, asm_result_names
        hand-written members to declare: ``verify()``, ``verifyRegions()``,
        ``verifySymbolUses(SymbolTableCollection &)``, ``parse``/``print`` (``custom_syntax``
        may also be ``"parse"`` or ``"print"`` for one half),
        ``fold`` (``"single"`` for ``OpFoldResult fold(FoldAdaptor)``,
        ``"multi"`` for the form filling a vector of results),
        ``getCanonicalizationPatterns``, ``getAsmResultNames``. ``asm_result_names="groups"``
        generates ``getAsmResultNames`` instead, naming the first value of each non-empty
        result group after the group (also the default with ``OpAsmOpInterface``).
    effects
        ``True`` declares ``getEffects`` (hand-written) for ``MemoryEffectOpInterface``;
        ``"none"`` generates one that reports no effect.
    parsed_properties
        generate ``setPropertiesFromParsedAttr`` (for operations parsed by hand
        that read a properties dictionary).
    syntax
        the declarative textual syntax (see opgen/syntax.py and the README), from
        which ``parse`` and ``print`` are generated.
    extra_declarations
        C++ text placed verbatim in the public part of the class.
    """

    def __init__(self, cls, name, *, summary="", description="", traits=(), operands=(), results=(),
                 regions=(), successors=(), attributes=(), type_relations=(), builders=(),
                 generic_builders=True, infer_result_types=False, verify=False, verify_regions=False,
                 verify_symbol_uses=False, custom_syntax=False, fold=None, canonicalizer=False,
                 asm_result_names=False, effects=False, parsed_properties=False, syntax=None,
                 extra_declarations=""):
        self.location = caller_location()
        self.cls = cls
        self.name = name
        self.summary = summary
        self.description = description
        self.traits = list(traits)
        self.operands = list(operands)
        self.results = list(results)
        self.regions = list(regions)
        self.successors = list(successors)
        self.attributes = list(attributes)
        self.type_relations = list(type_relations)
        self.builders = list(builders)
        self.generic_builders = generic_builders
        self.infer_result_types = infer_result_types
        self.verify = verify
        self.verify_regions = verify_regions
        self.verify_symbol_uses = verify_symbol_uses
        self.custom_syntax = custom_syntax
        self.fold = fold
        self.canonicalizer = canonicalizer
        self.asm_result_names = asm_result_names
        self.effects = effects
        self.parsed_properties = parsed_properties
        self.syntax = syntax
        self.extra_declarations = extra_declarations


__all__ = sorted(set(
    [name for name in dir() if not name.startswith("_") and name[0].isupper()]
    + ["HasParent", "ParentOneOf", "NOperands", "AtLeastNOperands", "NResults", "AtLeastNResults",
       "NRegions", "AtLeastNRegions", "NSuccessors", "OneTypedResult",
       "SingleBlockImplicitTerminator", "Interface", "TypeAttrOf", "IntegerAttrKind"]))
