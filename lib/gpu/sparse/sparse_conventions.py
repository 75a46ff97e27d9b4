"""The layout, syntax and checkers that the 21 sparse operations share, stated once.

Every sparse operation is a host-side request to a sparse linear-algebra runtime. It takes the
async dependencies as its operand group 0, then its own operands (handles, index values and
memrefs, one each, and in two operations one further variadic group); it returns its own results
(a handle, index values, or the variadic buffer sizes), then the optional async token. The
functions below build the `Op` declarations from a short description of what is particular to
each operation:

- `sparse_op` (the general form) takes the operands in operand order, the own results, the
  enumeration properties, the textual form after the async prefix and the builders;
- `handle_op` states an operation without properties (creation, release, queries);
- `compute_op` states one of the eight computation operations, whose builders take transpose
  modes and a compute type.

The textual forms use the shared directives of `gpu/sparse/SparseSyntax.h`:
`custom<AsyncDependencies>` (the async prefix), `custom<AsyncDependenciesAndFlag>` (the prefix
with an enumeration keyword in braces glued to it), `custom<OperandWithMode>` (a matrix operand
with its transpose mode in braces glued to it), `custom<OperandListOrEmpty>` and
`custom<TypeListOrEmpty>` (an operand or type list that may be empty and still keeps the space
before its place). Written memref types are read as memrefs through the memref checker's type
class.
"""

from opgen.dsl import *
from gpu_constraints import (AsyncToken, Index, NonTokenMemRef, Prune2To4SpMatFlagKind,
                             SpGEMMWorkEstimationOrComputeKindKind, TransposeModeKind, VariadicAsyncToken,
                             VariadicIndex)

# --- Checkers ------------------------------------------------------------------------------------

# The handle checkers: the identity of the type's class is the whole test.
SpMatHandle = TypeConstraint("typeConstraintSpMatHandle", "sparse matrix handle type",
                             "::wrax::isa<::zuvo::gpu::SparseSpMatHandleType>(type)",
                             buildable="::zuvo::gpu::SparseSpMatHandleType::get({ctx})")
DnTensorHandle = TypeConstraint("typeConstraintDnTensorHandle", "dense tensor handle type",
                                "::wrax::isa<::zuvo::gpu::SparseDnTensorHandleType>(type)",
                                buildable="::zuvo::gpu::SparseDnTensorHandleType::get({ctx})")
SpGEMMOpHandle = TypeConstraint("typeConstraintSpGEMMOpHandle", "SpGEMM operation handle type",
                                "::wrax::isa<::zuvo::gpu::SparseSpGEMMOpHandleType>(type)",
                                buildable="::zuvo::gpu::SparseSpGEMMOpHandleType::get({ctx})")
# The buffers of gpu.spmm: each a memref whose element type is not the framework's token type.
VariadicNonTokenMemRef = TypeConstraint(
    "typeConstraintVariadicNonTokenMemRef", "variadic of memref of any non-token type values",
    "::wrax::isa<::zuvo::MemRefType>(type) && "
    "!::wrax::isa<::zuvo::TokenType>(::wrax::cast<::zuvo::MemRefType>(type).getElementType())")


def _enum_constraint(name, attr_class, enum, text):
    """An enumeration attribute whose value is one of the enumeration's cases, so that verified
    IR never holds a value without a keyword."""
    return AttrConstraint(name, text,
                          "::wrax::isa<::zuvo::gpu::%s>(attr) && ::zuvo::gpu::symbolize%s("
                          "static_cast<uint32_t>(::wrax::cast<::zuvo::gpu::%s>(attr).getValue()))"
                          % (attr_class, enum, attr_class))


TransposeModeConstraint = _enum_constraint(
    "attrConstraintTransposeMode", "TransposeModeAttr", "TransposeMode",
    "transpose mode of sparse matrix supported by sparse tensor ops")
Prune2To4SpMatFlagConstraint = _enum_constraint(
    "attrConstraintPrune2To4SpMatFlag", "Prune2To4SpMatFlagAttr", "Prune2To4SpMatFlag",
    "pruning strategy for 2:4 sparse matrix")
SpGEMMKindConstraint = _enum_constraint(
    "attrConstraintSpGEMMWorkEstimationOrComputeKind", "SpGEMMWorkEstimationOrComputeKindAttr",
    "SpGEMMWorkEstimationOrComputeKind",
    "choose whether spgemm_work_estimation_or_compute does work estimation or compute")
AnyTypeConstraint = AttrConstraint("attrConstraintAnyType", "any type attribute",
                                   "::wrax::isa<::zuvo::TypeAttr>(attr)")


def mode(name):
    """A transpose mode: NON_TRANSPOSE unless another is written or set."""
    return DefaultValuedAttr(name, TransposeModeKind, "::zuvo::gpu::TransposeMode::NonTranspose",
                             TransposeModeConstraint)


_ENUM_KINDS = (TransposeModeKind, Prune2To4SpMatFlagKind, SpGEMMWorkEstimationOrComputeKindKind)
COMPUTE_TYPE = Attr("computeType", TypeAttr, AnyTypeConstraint)
PRUNE_FLAG = DefaultValuedAttr("pruneFlag", Prune2To4SpMatFlagKind,
                               "::zuvo::gpu::Prune2To4SpMatFlag::PruneAndCheck", Prune2To4SpMatFlagConstraint)
KIND = Attr("kind", SpGEMMWorkEstimationOrComputeKindKind, SpGEMMKindConstraint)

# --- Operand and result groups ---------------------------------------------------------------------

# The checker of each single operand, by its role.
_HANDLE_CHECKERS = {"spmat": SpMatHandle, "dn": DnTensorHandle, "spgemm": SpGEMMOpHandle,
                    "index": Index, "memref": NonTokenMemRef}

ASYNC_OP = Interface("::zuvo::gpu::AsyncOpInterface", "gpu/GPUAsyncOpInterface.h")
DEPENDENCIES = "custom<AsyncDependencies>(type($asyncToken), $asyncDependencies)"


def operands(*entries):
    """Operand groups after the dependencies: "name:role" for a single operand (roles "spmat",
    "dn", "spgemm", "index", "memref"), "name:index*" and "name:memref*" for a variadic group."""
    groups = [VariadicOperand("asyncDependencies", VariadicAsyncToken)]
    for entry in entries:
        name, role = entry.split(":")
        if role == "index*":
            groups.append(VariadicOperand(name, VariadicIndex))
        elif role == "memref*":
            groups.append(VariadicOperand(name, VariadicNonTokenMemRef))
        else:
            groups.append(Operand(name, _HANDLE_CHECKERS[role]))
    return groups


def memref_types(*names):
    """The types of memref operands after the colon, separated by commas."""
    return " `,` ".join("type($%s)" % name for name in names)


def listed(*names):
    """Operands separated by commas; "name{mode}" is a matrix operand with its mode glued on, and
    an element with a directive stands as written."""
    pieces = []
    for name in names:
        if name.startswith("custom<"):
            pieces.append(name)
        elif "{" in name:
            operand, attr = name.rstrip("}").split("{")
            pieces.append("custom<OperandWithMode>($%s, $%s)" % (operand, attr))
        else:
            pieces.append("$" + name)
    return " `,` ".join(pieces)


# --- Builders ------------------------------------------------------------------------------------

VALUE = "::zuvo::Value "
RANGE = "::zuvo::ValueRange "
TYPE = "::zuvo::Type "
TYPES = "::zuvo::TypeRange "
DEPS = RANGE + "asyncDependencies"
TOKEN = TYPE + "asyncToken"


def operand_params(groups):
    """The builder parameters of the own operands, in operand order."""
    return [(RANGE if group.arity == "variadic" else VALUE) + group.name for group in groups[1:]]


def handle_builders(result_names, groups):
    """The two typed builders of an operation without properties: the own result types and the
    token type one by one, or every result type in a range."""
    own = operand_params(groups)
    return [Builder(*([TYPE + name for name in result_names] + [TOKEN, DEPS] + own)),
            Builder(*([TYPES + "resultTypes", DEPS] + own))]


# --- Operations ----------------------------------------------------------------------------------


def sparse_op(cls, mnemonic, summary, groups, results, syntax, attributes=(), builders=(),
              description="", extra_declarations=""):
    """One sparse operation. `groups` are the operand groups (with the dependencies first),
    `results` the own result groups; the token group is added after them. The traits follow
    from the layout: the count traits, the segment traits where a second variadic group needs
    them, the bytecode interface where there are properties, the async interface, and the
    result-name interface where there are own results."""
    own_single = [g for g in groups[1:] if g.arity == "single"]
    operand_segments = any(g.arity == "variadic" for g in groups[1:])
    result_segments = any(r.arity == "variadic" for r in results)
    traits = [ZeroRegions]
    single_results = [r for r in results if r.arity == "single"]
    traits.append(AtLeastNResults(len(single_results)) if single_results and not result_segments
                  else VariadicResults)
    traits.append(ZeroSuccessors)
    traits.append(AtLeastNOperands(len(own_single)) if own_single else VariadicOperands)
    if operand_segments:
        traits.append(AttrSizedOperandSegments)
    if result_segments:
        traits.append(AttrSizedResultSegments)
    traits.append(OpInvariants)
    if attributes or operand_segments or result_segments:
        traits.append(BytecodeOpInterface)
    traits.append(ASYNC_OP)
    if results:
        traits.append(OpAsmOpInterface)
    all_results = list(results) + [OptionalResult("asyncToken", AsyncToken)]
    return Op(cls, "gpu." + mnemonic, summary=summary, description=description, traits=traits,
              operands=groups, results=all_results,
              attributes=list(attributes), builders=list(builders),
              syntax=(syntax if syntax.startswith("custom<AsyncDependenciesAndFlag>")
                      else DEPENDENCIES + " " + syntax).strip(),
              extra_declarations=_custom_form_check(groups, all_results, attributes) + extra_declarations)


_ARITIES = {"single": "Single", "optional": "Optional", "variadic": "Variadic"}


def _custom_form_check(groups, results, attributes):
    """`canPrintCustomForm`: the groups have the counts the textual form writes, every required
    property is set and every enumeration property has a keyword; otherwise the operation prints
    in the generic form."""
    def arities(decls):
        return "{%s}" % ", ".join("::zuvo::gpu::sparse::Arity::" + _ARITIES[d.arity] for d in decls)
    conditions = "".join(" &&\n         getProperties().%s" % a.name
                         for a in attributes if a.presence == "required")
    conditions += "".join(" &&\n         ::zuvo::gpu::sparse::hasKeyword(getProperties().%s)" % a.name
                          for a in attributes if a.kind in _ENUM_KINDS)
    return ("/// False when the custom form cannot write this operation (see gpu/sparse/SparseCustomForm.h).\n"
            "bool canPrintCustomForm() {\n"
            "  return ::zuvo::gpu::sparse::groupsFit(*this, %s,\n"
            "                                        %s)%s;\n"
            "}\n" % (arities(groups), arities(results), conditions))


def handle_op(cls, mnemonic, summary, groups, result_names, syntax, description=""):
    """An operation without properties: its own results are `index` values when named rows,
    cols or nnz, else the handle of its checker."""
    results = [Result(name, Index if name in ("rows", "cols", "nnz") else checker)
               for name, checker in result_names]
    return sparse_op(cls, mnemonic, summary, groups, results, syntax,
                     builders=handle_builders([name for name, _ in result_names], groups),
                     description=description)


COMPUTE = "COMPUTE"
MODES = "MODES"
KIND_PARAM = "KIND"

_PLAIN_PARAMS = {"modeA": "::zuvo::gpu::TransposeMode modeA", "modeB": "::zuvo::gpu::TransposeMode modeB",
                 COMPUTE: TYPE + "computeType",
                 KIND_PARAM: "::zuvo::gpu::SpGEMMWorkEstimationOrComputeKind kind"}
_ATTR_PARAMS = {"modeA": "::zuvo::gpu::TransposeModeAttr modeA", "modeB": "::zuvo::gpu::TransposeModeAttr modeB",
                COMPUTE: "::zuvo::TypeAttr computeType",
                KIND_PARAM: "::zuvo::gpu::SpGEMMWorkEstimationOrComputeKindAttr kind"}


def compute_builders(layout, modes, groups, leading_types):
    """The five typed builders of a computation operation. `layout` lists the builder
    parameters after the dependencies: operand names, MODES (the transpose modes), COMPUTE (the
    compute type) and KIND; `leading_types` are the result-type parameters of the first three
    forms. The forms: the convenience builder (no modes, no kind), plain values, attributes,
    then a result-type range with attributes and with plain values."""
    kinds = {g.name: g for g in groups}

    def params(table, with_modes=True, with_kind=True):
        out = []
        for entry in layout:
            if entry == MODES:
                if with_modes:
                    out.extend(table[name] for name in modes)
            elif entry == KIND_PARAM:
                if with_kind:
                    out.append(table[KIND_PARAM])
            elif entry == COMPUTE:
                out.append(table[COMPUTE])
            else:
                out.append((RANGE if kinds[entry].arity == "variadic" else VALUE) + entry)
        return out

    convenience_types = [TYPE + "bufferSz" if t.endswith("bufferSzs") else t for t in leading_types]
    return [Builder(*(convenience_types + [DEPS] + params(_PLAIN_PARAMS, False, False))),
            Builder(*(leading_types + [DEPS] + params(_PLAIN_PARAMS))),
            Builder(*(leading_types + [DEPS] + params(_ATTR_PARAMS))),
            Builder(*([TYPES + "resultTypes", DEPS] + params(_ATTR_PARAMS))),
            Builder(*([TYPES + "resultTypes", DEPS] + params(_PLAIN_PARAMS)))]


def compute_op(cls, mnemonic, summary, groups, results, modes, layout, leading_types, syntax,
               extra_attributes=(), description=""):
    """A computation operation: its modes (declared first, in the order of their checks), the
    required compute type, and any further property."""
    attributes = [mode(name) for name in modes] + [COMPUTE_TYPE] + list(extra_attributes)
    return sparse_op(cls, mnemonic, summary, groups, results, syntax, attributes=attributes,
                     builders=compute_builders(layout, modes, groups, leading_types),
                     description=description)
