"""The checked model of a definition file, ready for the emitters.

``build_family`` turns the DSL objects of one definition file into
:class:`FamilyModel` / :class:`OpModel`, computing everything the scheme
derives from a declaration (storage order, attribute-name list, accessor names,
segment positions) and rejecting malformed declarations with a
:class:`DefinitionError` that points at the offending line.
"""

from . import dsl
from .attrkinds import AttrKind
from .constraints import AttrConstraint, RegionConstraint, TypeConstraint
from .cppnames import (ATTRIBUTE_NAME, IDENTIFIER, QUALIFIED, camel_suffix, member_name,
                       parse_parameter)
from .source_location import DefinitionError
from .syntax import build_syntax
from .traits import SEGMENT_TRAITS, MemoryEffectOpInterface, OpInvariants, OpAsmOpInterface, Trait

OPERAND_SEGMENTS = "operandSegmentSizes"
RESULT_SEGMENTS = "resultSegmentSizes"
RESERVED_ATTRIBUTE_NAMES = {OPERAND_SEGMENTS, RESULT_SEGMENTS, "operand_segment_sizes",
                            "result_segment_sizes"}

# Members of the framework's operation handle that a generated accessor must not hide.
RESERVED_MEMBERS = {
    "getOperation", "getContext", "getLoc", "getProperties", "getOperationName",
    "getAttributeNames", "getName", "getAttr", "getAttrs", "getOperandGroupIndexAndLength",
    "getOperandGroup", "getResultGroupIndexAndLength", "getResultGroup", "getRegions",
    "getNumOperands", "getNumResults", "getNumRegions", "getOperand",
    "getRegion", "emitOpError", "emitError", "verify", "verifyInvariants",
    "verifyInvariantsImpl", "build", "create", "print", "parse", "fold",
}


# The adaptors' getter of all operands; a sole variadic group named "operands" shares it.
WHOLE_OPERAND_RANGE = "getOperands"

# The one-result traits' getter of the sole result; a single group named "result" that is the
# only result group shares it.
SOLE_RESULT_GETTER = "getResult"


class FamilyModel:
    def __init__(self, family, ops, source_path):
        self.name = family.name
        self.namespace = family.namespace.strip(":")
        self.dialect = family.dialect
        self.header_includes = family.header_includes
        self.source_includes = family.source_includes
        self.ops = ops
        self.source_path = source_path
        self.exported_constraints = family.exported_constraints

    @property
    def all_header_includes(self):
        """The headers the generated header includes: those of the traits, then the family's."""
        trait_headers = sorted({h for op in self.ops for h in op.trait_headers})
        return [h for h in trait_headers if h not in self.header_includes] + self.header_includes

    @property
    def qualified_namespace(self):
        return "::" + self.namespace


class GroupModel:
    """One operand or result group."""

    def __init__(self, decl, index):
        self.decl = decl
        self.name = decl.name
        self.arity = decl.arity
        self.constraint = decl.constraint
        self.index = index
        self.accessor = "get" + camel_suffix(decl.name)

    @property
    def is_variadic_like(self):
        return self.arity != "single"


class AttrModel:
    """One inherent attribute, with its place in the storage order."""

    def __init__(self, decl, storage_index):
        self.decl = decl
        self.name = decl.name
        self.kind = decl.kind
        self.member = member_name(decl.name)
        self.suffix = camel_suffix(decl.name)
        self.storage_index = storage_index
        self.default = decl.default
        self.constraint = decl.constraint if decl.constraint is not None else decl.kind.constraint
        if decl.kind.unit:
            self.presence = "unit"
        else:
            self.presence = decl.presence

    @property
    def is_required(self):
        return self.presence == "required"

    @property
    def storage(self):
        return self.kind.storage


class RegionModel:
    def __init__(self, decl, index):
        self.decl = decl
        self.name = decl.name
        self.constraint = decl.constraint
        self.variadic = decl.variadic
        self.index = index
        self.accessor = "get" + camel_suffix(decl.name) if decl.name else None


class SuccessorModel:
    def __init__(self, decl, index):
        self.name = decl.name
        self.variadic = decl.variadic
        self.index = index
        self.accessor = "get" + camel_suffix(decl.name)


class BuilderModel:
    """A build signature: parameters as (type, name, default)."""

    def __init__(self, params, generated=None):
        self.params = params
        self.generated = generated  # None for hand-written builders, else the generic form's tag


class OpModel:
    def __init__(self, decl, family):
        self.decl = decl
        self.location = decl.location
        self.cls = decl.cls
        self.name = decl.name
        self.summary = decl.summary
        self.description = decl.description
        self.family = family
        self.traits = []
        self.operands = []
        self.results = []
        self.regions = []
        self.successors = []
        self.attributes = []          # storage order
        self.declared_attributes = []  # declaration order
        self.type_relations = list(decl.type_relations)
        self.builders = []
        self.syntax = decl.syntax
        self.syntax_model = None  # the checked declarative syntax (opgen/syntax.py)
        self.extra_declarations = decl.extra_declarations or ""
        self.verify = bool(decl.verify)
        self.verify_regions = bool(decl.verify_regions)
        self.verify_symbol_uses = bool(decl.verify_symbol_uses)
        # True (parse and print), "parse" or "print": the hand-written halves of the syntax.
        self.custom_syntax = decl.custom_syntax or False
        self.fold = "single" if decl.fold is True else (decl.fold or None)
        self.canonicalizer = bool(decl.canonicalizer)
        # False, True (hand-written) or "groups" (generated from the result group names).
        self.asm_result_names = decl.asm_result_names or False
        self.parsed_properties = bool(decl.parsed_properties)
        # False, True (hand-written getEffects) or "none" (generated: no effect).
        self.effects = decl.effects or False
        self.generic_builders = bool(decl.generic_builders)
        self.infer_result_types = bool(decl.infer_result_types)
        self.operand_segments = False
        self.result_segments = False
        self.trait_headers = []  # headers that declare the listed traits

    # Derived facts used by the emitters.
    @property
    def has_record(self):
        return bool(self.attributes) or self.operand_segments or self.result_segments

    @property
    def attribute_names(self):
        names = [attr.name for attr in self.attributes]
        if self.operand_segments:
            names.append(OPERAND_SEGMENTS)
        return names

    @property
    def custom_parser(self):
        return self.custom_syntax in (True, "parse")

    @property
    def custom_printer(self):
        return self.custom_syntax in (True, "print")

    @property
    def declares_parser(self):
        return self.custom_parser or self.syntax is not None

    @property
    def declares_printer(self):
        return self.custom_printer or self.syntax is not None

    @property
    def default_valued(self):
        return [attr for attr in self.attributes if attr.presence == "default"]

    @property
    def adaptor_base(self):
        return self.cls + "GenericAdaptorBase"

    @property
    def generic_adaptor(self):
        return self.cls + "GenericAdaptor"

    @property
    def adaptor(self):
        return self.cls + "Adaptor"

    def dense_segment_position(self, segment_name):
        """Number of attribute fields whose names sort before the segment array's name."""
        return sum(1 for attr in self.attributes if attr.name < segment_name)

    @property
    def generates_asm_result_names(self):
        return self.asm_result_names == "groups" or (
            self.asm_result_names is False and OpAsmOpInterface.cpp in self.traits)


def _fail(location, message, *args):
    raise DefinitionError(location, message % args if args else message)


def _check_identifier(location, what, value, pattern=IDENTIFIER):
    if not isinstance(value, str) or not pattern.match(value):
        _fail(location, "%s must be an identifier, not %r", what, value)


def _check_constraint(location, owner, constraint, cls, what):
    if constraint is None:
        return
    if not isinstance(constraint, cls):
        _fail(location, "%s: the constraint must be a %s, not %r", owner, what,
              type(constraint).__name__)
    if not isinstance(constraint.name, str) or not QUALIFIED.match(constraint.name):
        _fail(constraint.location, "constraint name must be a C++ function name, not %r",
              constraint.name)
    if not isinstance(constraint.text, str):
        _fail(constraint.location, "constraint %s: the text must be a string", constraint.name)
    if constraint.external and constraint.shared:
        _fail(constraint.location, "constraint %s cannot be both external and shared",
              constraint.name)
    if constraint.external:
        if constraint.predicate is not None:
            _fail(constraint.location, "constraint %s is external and has a predicate: give one "
                  "or the other", constraint.name)
    else:
        if not isinstance(constraint.predicate, str) or not constraint.predicate.strip():
            _fail(constraint.location, "constraint %s needs a C++ predicate over '%s' "
                  "(or external=True)", constraint.name, constraint.subject)
        if "::" in constraint.name:
            _fail(constraint.location, "constraint %s is defined by the generator and cannot "
                  "have a qualified name", constraint.name)


def _trait_text(location, trait):
    if isinstance(trait, Trait):
        return trait.cpp
    if isinstance(trait, str) and trait.strip():
        return trait.strip()
    if callable(trait):
        _fail(location, "trait %s takes arguments: write it as %s(...)",
              getattr(trait, "__name__", trait), getattr(trait, "__name__", "it"))
    _fail(location, "a trait must be a trait object or a C++ template-id string, not %r", trait)


def _build_groups(op, decls, is_result):
    what = "result" if is_result else "operand"
    groups = []
    seen = set()
    for index, decl in enumerate(decls):
        if not isinstance(decl, dsl._ValueGroup) or decl.is_result != is_result:
            location = getattr(decl, "location", op.location)
            _fail(location, "%s: %ss must be declared with %s, not %r", op.cls, what,
                  "Result/OptionalResult/VariadicResult" if is_result
                  else "Operand/OptionalOperand/VariadicOperand", type(decl).__name__)
        _check_identifier(decl.location, "%s name" % what, decl.name)
        if decl.name in seen:
            _fail(decl.location, "%s: %s group '%s' is declared twice", op.cls, what, decl.name)
        seen.add(decl.name)
        _check_constraint(decl.location, "%s %s '%s'" % (op.cls, what, decl.name),
                          decl.constraint, TypeConstraint, "TypeConstraint")
        groups.append(GroupModel(decl, index))
    return groups


def _build_attributes(op, decls):
    seen = {}
    for decl in decls:
        if not isinstance(decl, dsl.Attr):
            _fail(getattr(decl, "location", op.location),
                  "%s: attributes must be declared with Attr, OptionalAttr or DefaultValuedAttr, "
                  "not %r", op.cls, type(decl).__name__)
        _check_identifier(decl.location, "attribute name", decl.name, ATTRIBUTE_NAME)
        if decl.name in RESERVED_ATTRIBUTE_NAMES:
            _fail(decl.location, "%s: '%s' is the name of the segment sizes; declare the trait "
                  "AttrSizedOperandSegments or AttrSizedResultSegments instead", op.cls, decl.name)
        if decl.name in seen:
            _fail(decl.location, "%s: attribute '%s' is declared twice", op.cls, decl.name)
        seen[decl.name] = decl
        if not isinstance(decl.kind, AttrKind):
            _fail(decl.location, "%s: attribute '%s' needs an attribute kind (such as StrAttr), "
                  "not %r", op.cls, decl.name, decl.kind)
        if decl.kind.unit and decl.presence == "default":
            _fail(decl.location, "%s: unit attribute '%s' cannot have a default value", op.cls,
                  decl.name)
        if decl.presence == "default" and (not isinstance(decl.default, str)
                                           or not decl.default.strip()):
            _fail(decl.location, "%s: attribute '%s' needs its default as C++ text", op.cls,
                  decl.name)
        _check_constraint(decl.location, "%s attribute '%s'" % (op.cls, decl.name),
                          decl.constraint, AttrConstraint, "AttrConstraint")
        _check_constraint(decl.kind.location, "attribute kind %s" % decl.kind.storage,
                          decl.kind.constraint, AttrConstraint, "AttrConstraint")
    storage = sorted(decls, key=lambda d: d.name.encode("utf-8"))
    models = {decl.name: AttrModel(decl, index) for index, decl in enumerate(storage)}
    return [models[d.name] for d in storage], [models[d.name] for d in decls]


def _build_regions(op, decls):
    regions, seen = [], set()
    for index, decl in enumerate(decls):
        if not isinstance(decl, dsl.Region):
            _fail(getattr(decl, "location", op.location),
                  "%s: regions must be declared with Region or VariadicRegion", op.cls)
        if decl.name:
            _check_identifier(decl.location, "region name", decl.name)
            if decl.name in seen:
                _fail(decl.location, "%s: region '%s' is declared twice", op.cls, decl.name)
            seen.add(decl.name)
        if decl.variadic and index != len(decls) - 1:
            _fail(decl.location, "%s: only the last region can be variadic", op.cls)
        if decl.variadic and not decl.name:
            _fail(decl.location, "%s: a variadic region needs a name", op.cls)
        _check_constraint(decl.location, "%s region '%s'" % (op.cls, decl.name), decl.constraint,
                          RegionConstraint, "RegionConstraint")
        regions.append(RegionModel(decl, index))
    return regions


def _build_successors(op, decls):
    successors, seen = [], set()
    for index, decl in enumerate(decls):
        if not isinstance(decl, dsl.Successor):
            _fail(getattr(decl, "location", op.location),
                  "%s: successors must be declared with Successor or VariadicSuccessor", op.cls)
        _check_identifier(decl.location, "successor name", decl.name)
        if decl.name in seen:
            _fail(decl.location, "%s: successor '%s' is declared twice", op.cls, decl.name)
        seen.add(decl.name)
        if decl.variadic and index != len(decls) - 1:
            _fail(decl.location, "%s: only the last successor can be variadic", op.cls)
        successors.append(SuccessorModel(decl, index))
    return successors


def _build_type_relations(op, model):
    singles = {g.name: g for g in model.operands + model.results if g.arity == "single"}
    everything = {g.name for g in model.operands + model.results}
    for relation in model.type_relations:
        if isinstance(relation, dsl.AllTypesMatch):
            if len(relation.names) < 2:
                _fail(relation.location, "%s: AllTypesMatch needs at least two names", op.cls)
            for name in relation.names:
                if name not in everything:
                    _fail(relation.location, "%s: AllTypesMatch names '%s', which is no operand "
                          "or result group", op.cls, name)
                if name not in singles:
                    _fail(relation.location, "%s: AllTypesMatch names '%s', which is not a "
                          "single-value group", op.cls, name)
        elif isinstance(relation, dsl.Predicate):
            if not isinstance(relation.summary, str) or not relation.summary:
                _fail(relation.location, "%s: a Predicate needs a summary", op.cls)
            if not isinstance(relation.expression, str) or not relation.expression.strip():
                _fail(relation.location, "%s: a Predicate needs a C++ expression", op.cls)
        else:
            _fail(getattr(relation, "location", op.location),
                  "%s: type relations are AllTypesMatch or Predicate, not %r", op.cls,
                  type(relation).__name__)


def _build_builders(op, decls):
    builders = []
    for decl in decls:
        if not isinstance(decl, dsl.Builder):
            _fail(getattr(decl, "location", op.location),
                  "%s: builders must be declared with Builder(...)", op.cls)
        params, names = [], set()
        for text in decl.params:
            parsed = parse_parameter(text) if isinstance(text, str) else None
            if parsed is None:
                _fail(decl.location, "%s: cannot read the builder parameter %r (write "
                      "\"Type name\" or \"Type name = default\")", op.cls, text)
            if parsed[1] in names or parsed[1] in ("builder", "state"):
                _fail(decl.location, "%s: builder parameter name '%s' is used twice or reserved",
                      op.cls, parsed[1])
            names.add(parsed[1])
            params.append(parsed)
        builders.append(BuilderModel(params))
    return builders


def _check_member_names(op, model):
    members = {}

    def claim(name, what):
        if name in RESERVED_MEMBERS or (name == SOLE_RESULT_GETTER and
                                        not what.startswith("result group")):
            _fail(op.location, "%s: the %s would be named %s, which the operation class already "
                  "has; rename it", op.cls, what, name)
        if name in members:
            _fail(op.location, "%s: the %s and the %s would both be named %s", op.cls,
                  members[name], what, name)
        members[name] = what

    for group in model.operands:
        if group.accessor == WHOLE_OPERAND_RANGE:
            # The adaptors' getter of all operands has this name: the group may take it only
            # when it is the one variadic group, so that both mean the same operands.
            if group.arity != "variadic" or len(model.operands) != 1:
                _fail(group.decl.location, "%s: operand group '%s' would be named %s, the getter "
                      "of all operands; only a sole variadic group may have that name", op.cls,
                      group.name, WHOLE_OPERAND_RANGE)
        claim(group.accessor, "operand group '%s'" % group.name)
        claim(group.accessor + "Mutable", "operand group '%s'" % group.name)
    for group in model.results:
        if group.accessor == SOLE_RESULT_GETTER:
            # The one-result traits answer getResult() with the operation's first result. A
            # single group named "result" that is the only result group means that same value,
            # so its getter takes the name (and hides the trait's); any other use would give the
            # name a second meaning.
            if group.arity != "single" or len(model.results) != 1:
                _fail(group.decl.location, "%s: result group '%s' would be named %s, the getter "
                      "of the sole result; only a single group that is the only result group "
                      "may have that name", op.cls, group.name, SOLE_RESULT_GETTER)
        claim(group.accessor, "result group '%s'" % group.name)
    for region in model.regions:
        if region.accessor:
            claim(region.accessor, "region '%s'" % region.name)
    for successor in model.successors:
        claim(successor.accessor, "successor '%s'" % successor.name)
    for attr in model.attributes:
        what = "attribute '%s'" % attr.name
        claim("get" + attr.suffix, what)
        claim("get" + attr.suffix + "Attr", what)
        claim("get" + attr.suffix + "AttrName", what)
        claim("set" + attr.suffix, what)
        claim("set" + attr.suffix + "Attr", what)


def build_op(decl, family):
    if not isinstance(decl, dsl.Op):
        _fail(family.location, "the operations list holds %r, which is not an Op", decl)
    _check_identifier(decl.location, "class name", decl.cls)
    if not isinstance(decl.name, str) or not decl.name.startswith(family.dialect + "."):
        _fail(decl.location, "%s: the operation name %r must start with the dialect prefix '%s.'",
              decl.cls, decl.name, family.dialect)
    mnemonic = decl.name[len(family.dialect) + 1:]
    if not mnemonic or any(ch.isspace() or ch in "\"'\\" for ch in mnemonic):
        _fail(decl.location, "%s: malformed operation name %r", decl.cls, decl.name)

    model = OpModel(decl, family)
    seen_traits = set()
    for trait in decl.traits:
        text = _trait_text(decl.location, trait)
        if isinstance(trait, Trait) and trait.header:
            model.trait_headers.append(trait.header)
        if text in seen_traits:
            _fail(decl.location, "%s: trait %s is listed twice", decl.cls, text)
        seen_traits.add(text)
        model.traits.append(text)
    if OpInvariants.cpp not in seen_traits:
        _fail(decl.location, "%s: the trait list must contain OpInvariants, the place where the "
              "generated invariant checks run", decl.cls)

    model.operands = _build_groups(decl, decl.operands, False)
    model.results = _build_groups(decl, decl.results, True)
    model.operand_segments = SEGMENT_TRAITS["operands"] in seen_traits
    model.result_segments = SEGMENT_TRAITS["results"] in seen_traits
    if model.operand_segments and not model.operands:
        _fail(decl.location, "%s: AttrSizedOperandSegments needs operand groups", decl.cls)
    if model.result_segments and not model.results:
        _fail(decl.location, "%s: AttrSizedResultSegments needs result groups", decl.cls)

    model.attributes, model.declared_attributes = _build_attributes(decl, decl.attributes)
    model.regions = _build_regions(decl, decl.regions)
    model.successors = _build_successors(decl, decl.successors)
    _build_type_relations(decl, model)
    model.builders = _build_builders(decl, decl.builders)

    if model.asm_result_names not in (False, True, "groups"):
        _fail(decl.location, "%s: asm_result_names must be True (hand-written) or \"groups\" "
              "(named after the result groups), not %r", decl.cls, decl.asm_result_names)
    if model.effects not in (False, True, "none"):
        _fail(decl.location, "%s: effects must be True (hand-written) or \"none\", not %r",
              decl.cls, decl.effects)
    if model.effects and MemoryEffectOpInterface.cpp not in model.traits:
        _fail(decl.location, "%s: effects needs MemoryEffectOpInterface among the traits", decl.cls)
    if model.generates_asm_result_names:
        model.asm_result_names = "groups"
    if model.fold not in (None, "single", "multi"):
        _fail(decl.location, "%s: fold must be True, \"single\" or \"multi\", not %r", decl.cls,
              decl.fold)
    if decl.syntax is not None and not isinstance(decl.syntax, str):
        _fail(decl.location, "%s: syntax must be a string", decl.cls)
    if model.custom_syntax not in (False, True, "parse", "print"):
        _fail(decl.location, "%s: custom_syntax must be True, \"parse\" or \"print\", not %r",
              decl.cls, decl.custom_syntax)
    if decl.syntax is not None and decl.custom_syntax:
        _fail(decl.location, "%s: give either a declarative syntax or custom_syntax=True",
              decl.cls)
    if not isinstance(model.extra_declarations, str):
        _fail(decl.location, "%s: extra_declarations must be C++ text", decl.cls)
    if model.parsed_properties and not model.has_record:
        _fail(decl.location, "%s: parsed_properties needs inherent attributes", decl.cls)
    if model.infer_result_types and not model.generic_builders:
        _fail(decl.location, "%s: infer_result_types gives inferring generic builders; it needs "
              "generic_builders=True", decl.cls)
    _check_member_names(decl, model)
    if model.syntax is not None:
        model.syntax_model = build_syntax(model)
    return model


def build_family(family, operations, source_path):
    if not isinstance(family, dsl.Family):
        raise DefinitionError(getattr(family, "location", None) or _file_location(source_path),
                              "'family' must be a Family(...)")
    _check_identifier(family.location, "family name", family.name)
    if not isinstance(family.namespace, str) or not QUALIFIED.match(family.namespace):
        _fail(family.location, "family namespace must be a C++ namespace such as zuvo::gpu, "
              "not %r", family.namespace)
    _check_identifier(family.location, "dialect name", family.dialect)
    for include in family.header_includes + family.source_includes:
        if not isinstance(include, str) or not include or include[0] in "<\"":
            _fail(family.location, "includes are paths without quotes or brackets, not %r",
                  include)
    if not isinstance(family.exported_constraints, list):
        _fail(family.location, "exported_constraints must be a list of constraints")
    for constraint in family.exported_constraints:
        if not isinstance(constraint, (TypeConstraint, AttrConstraint, RegionConstraint)):
            _fail(family.location, "exported_constraints holds %r, which is no constraint", constraint)
        _check_constraint(family.location, "family %s" % family.name, constraint, type(constraint),
                          type(constraint).__name__)
        if not constraint.shared or constraint.external:
            _fail(constraint.location, "constraint %s is exported, so it must be declared with "
                  "shared=True and a predicate", constraint.name)
    if not isinstance(operations, (list, tuple)) or (not operations and not family.exported_constraints):
        _fail(family.location, "'operations' must be a non-empty list of Op(...)")
    ops, classes, names = [], {}, {}
    for decl in operations:
        model = build_op(decl, family)
        if model.cls in classes:
            _fail(decl.location, "class %s is declared twice (first at %s)", model.cls,
                  classes[model.cls])
        if model.name in names:
            _fail(decl.location, "operation %s is declared twice (first at %s)", model.name,
                  names[model.name])
        classes[model.cls] = decl.location
        names[model.name] = decl.location
        ops.append(model)
    result = FamilyModel(family, ops, source_path)
    result.constraints = _collect_constraints(ops, family.exported_constraints)
    return result


def _collect_constraints(ops, exported):
    """Every checker the family uses, once per name, in order of first use.

    Two different constraints of one name would define one function twice (or
    call one external function for two meanings), so that is an error.
    """
    used = {}

    def add(constraint):
        if constraint is None:
            return
        key = (type(constraint).__name__, constraint.name)
        previous = used.get(key)
        if previous is None:
            used[key] = constraint
        elif previous is not constraint and (previous.text, previous.predicate, previous.external) \
                != (constraint.text, constraint.predicate, constraint.external):
            _fail(constraint.location, "two different constraints are named %s (the other is at "
                  "%s)", constraint.name, previous.location)

    for constraint in exported:
        add(constraint)
    for op in ops:
        for attr in op.declared_attributes:
            add(attr.constraint)
        for group in op.operands + op.results:
            add(group.constraint)
        for region in op.regions:
            add(region.constraint)
    return list(used.values())


def _file_location(path):
    from .source_location import SourceLocation
    return SourceLocation(path, 1)
