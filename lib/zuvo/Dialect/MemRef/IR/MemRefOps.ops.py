"""The operations of the memref dialect: allocation, deallocation, dimensions, casts, loads and
stores of memory references."""

from opgen.dsl import *

family = Family(
    name="MemRefOps",
    namespace="zuvo::memref",
    dialect="memref",
    header_includes=[
        "zuvo/Interfaces/SideEffectInterfaces.h",
        "zuvo/Interfaces/SpeculationInterfaces.h",
    ],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
)

Speculation = Interface("::zuvo::ConditionallySpeculatable", "zuvo/Interfaces/SpeculationInterfaces.h")
Effects = Interface("::zuvo::MemoryEffectOpInterface", "zuvo/Interfaces/SideEffectInterfaces.h")
GET_EFFECTS = "void getEffects(::wrax::SmallVectorImpl<::zuvo::MemoryEffects::EffectInstance> &effects);\n"

Index = TypeConstraint("typeConstraintMemRefIndex", "index", "type.isIndex()",
                       buildable="::zuvo::IndexType::get({ctx})")
AnyMemRef = TypeConstraint("typeConstraintMemRefAny", "ranked or unranked memref",
                           "::wrax::isa<::zuvo::BaseMemRefType>(type)")
RankedMemRef = TypeConstraint("typeConstraintMemRefRanked", "ranked memref",
                              "::wrax::isa<::zuvo::MemRefType>(type)")


def leaf(cls, name, summary, traits, **kwargs):
    return Op(cls, name, summary=summary, traits=[ZeroRegions, ZeroSuccessors] + traits, **kwargs)


operations = [
    leaf("AllocOp", "memref.alloc", "allocates a memref; its dynamic sizes and layout symbols are operands",
         [OneResult, VariadicOperands, AttrSizedOperandSegments, OpInvariants, Effects],
         operands=[VariadicOperand("dynamicSizes", Index), VariadicOperand("symbolOperands", Index)],
         results=[Result("memref", RankedMemRef)],
         attributes=[OptionalAttr("alignment", I64Attr)],
         # Hand-written: the sizes follow the name without a space, `memref.alloc(%n)[%s]`.
         verify=True, custom_syntax=True,
         builders=[Builder("::zuvo::MemRefType type", "::zuvo::ValueRange dynamicSizes = {}",
                           "::zuvo::ValueRange symbolOperands = {}")],
         extra_declarations=GET_EFFECTS),

    leaf("DeallocOp", "memref.dealloc", "frees a memref made by an allocation",
         [ZeroResults, OneOperand, OpInvariants, Effects],
         operands=[Operand("memref", AnyMemRef)], syntax="$memref attr-dict `:` type($memref)",
         builders=[Builder("::zuvo::Value memref")], extra_declarations=GET_EFFECTS),

    leaf("DimOp", "memref.dim", "the size of one dimension of a memref",
         [OneResult, NOperands(2), OpInvariants, NoMemoryEffect, Speculation],
         operands=[Operand("source", AnyMemRef), Operand("index", Index)],
         results=[Result("output", Index)], syntax="$source `,` $index attr-dict `:` type($source)",
         builders=[Builder("::zuvo::Value source", "::zuvo::Value index")],
         extra_declarations="""
/// The dimension asked for, when the index is a constant.
std::optional<int64_t> getConstantIndex();
/// Speculatable when the index is a constant within the rank of a ranked source.
::zuvo::Speculation::Speculatability getSpeculatability();
"""),

    leaf("CastOp", "memref.cast", "views a memref as a compatible type, adding or erasing static information",
         [OneResult, OneOperand, OpInvariants, NoMemoryEffect, Speculation, AlwaysSpeculatableImplTrait],
         operands=[Operand("source", AnyMemRef)], results=[Result("dest", AnyMemRef)],
         syntax="$source attr-dict `:` type($source) `to` type($dest)",
         verify=True, fold="single",
         builders=[Builder("::zuvo::Type resultType", "::zuvo::Value source")],
         extra_declarations="""
/// Whether a value of type `from` can be cast to `to`: see `areCastCompatible` below.
static bool areCastCompatible(::zuvo::Type from, ::zuvo::Type to);
"""),

    leaf("LoadOp", "memref.load", "reads an element of a memref at indices",
         [OneResult, AtLeastNOperands(1), OpInvariants, Effects],
         operands=[Operand("memref", RankedMemRef), VariadicOperand("indices", Index)],
         # Hand-written: the result's type is the memref's element type.
         results=[Result("output")], verify=True, custom_syntax=True,
         builders=[Builder("::zuvo::Value memref", "::zuvo::ValueRange indices")],
         extra_declarations=GET_EFFECTS),

    leaf("StoreOp", "memref.store", "writes an element of a memref at indices",
         [ZeroResults, AtLeastNOperands(2), OpInvariants, Effects],
         operands=[Operand("value"), Operand("memref", RankedMemRef), VariadicOperand("indices", Index)],
         # Hand-written, as is the load: the value's type is the memref's element type.
         verify=True, custom_syntax=True,
         builders=[Builder("::zuvo::Value value", "::zuvo::Value memref", "::zuvo::ValueRange indices")],
         extra_declarations=GET_EFFECTS),
]
