"""The two launch operations of the gpu dialect: the inline launch, whose kernel is its region,
and the launch of a kernel named by symbol."""

from opgen.dsl import *
from kernel_constraints import (AsyncToken, I32, Index, NonNegativeI64, NonToken, Unit, VariadicAsyncToken,
                                VariadicNonToken, WorkgroupAttributionCount)

family = Family(
    name="LaunchOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUConstraints.h", "gpu/kernel/KernelDim3.h", "gpu/kernel/KernelOps.h",
                     "zuvo/IR/Builders.h"],
    source_includes=["gpu/GPUTypes.h", "zuvo/IR/BuiltinTypes.h"],
)

IndexOrI32OrI64 = TypeConstraint(
    "typeConstraintIndexOrI32OrI64", "index or 32-bit signless integer or 64-bit signless integer",
    "type.isIndex() || type.isSignlessInteger(32) || type.isSignlessInteger(64)")
FlatSymbolRef = AttrConstraint(
    "attrConstraintFlatSymbolRef", "flat symbol reference attribute",
    "::wrax::isa<::zuvo::FlatSymbolRefAttr>(attr)")
SymbolRef = AttrConstraint("attrConstraintSymbolRef", "symbol reference attribute",
                           "::wrax::isa<::zuvo::SymbolRefAttr>(attr)")
AsyncOp = Interface("::zuvo::gpu::AsyncOpInterface", "gpu/GPUAsyncOpInterface.h")
IntRanges = InferIntRangeInterface


def sizes(prefix, constraint, arity=Operand):
    return [arity(prefix + axis, constraint) for axis in ("X", "Y", "Z")]


operations = [
    Op("LaunchOp", "gpu.launch",
       summary="launches the kernel written in its region on a grid of blocks of threads",
       description="""
           The entry block of the body receives the block and thread identifiers and the grid
           and block sizes (12 index values, 18 with cluster identifiers and sizes), then the
           workgroup attributions and the private attributions.""",
       traits=[OneRegion, VariadicResults, ZeroSuccessors, AtLeastNOperands(6), AttrSizedOperandSegments,
               OpInvariants, BytecodeOpInterface, AffineScope, AutomaticAllocationScope, IntRanges,
               AsyncOp, HasRecursiveMemoryEffects],
       operands=[VariadicOperand("asyncDependencies", VariadicAsyncToken)]
       + sizes("gridSize", Index) + sizes("blockSize", Index) + sizes("clusterSize", Index, OptionalOperand)
       + [OptionalOperand("dynamicSharedMemorySize", I32)],
       results=[OptionalResult("asyncToken", AsyncToken)],
       regions=[Region("body")],
       attributes=[OptionalAttr("cooperative", UnitAttr, Unit),
                   OptionalAttr("module", FlatSymbolRefAttr, FlatSymbolRef),
                   OptionalAttr("function", FlatSymbolRefAttr, FlatSymbolRef),
                   OptionalAttr("workgroup_attributions", WorkgroupAttributionCount, NonNegativeI64)],
       generic_builders=False,
       builders=[Builder("::zuvo::Value gridSizeX", "::zuvo::Value gridSizeY", "::zuvo::Value gridSizeZ",
                         "::zuvo::Value blockSizeX", "::zuvo::Value blockSizeY", "::zuvo::Value blockSizeZ",
                         "::zuvo::Value dynamicSharedMemorySize = nullptr",
                         "::zuvo::Type asyncTokenType = nullptr",
                         "::zuvo::ValueRange asyncDependencies = {}",
                         "::zuvo::TypeRange workgroupAttributions = {}",
                         "::zuvo::TypeRange privateAttributions = {}",
                         "::zuvo::Value clusterSizeX = nullptr", "::zuvo::Value clusterSizeY = nullptr",
                         "::zuvo::Value clusterSizeZ = nullptr",
                         "::zuvo::FlatSymbolRefAttr moduleSymbol = nullptr",
                         "::zuvo::FlatSymbolRefAttr functionSymbol = nullptr")],
       # Hand-written: the clauses name the body's block arguments (`blocks(%bx, ...) in (%gx =
       # %n, ...)`), which no element of the declarative syntax declares.
       verify=True, verify_regions=True, custom_syntax=True, canonicalizer=True,
       extra_declarations="""
// The body's entry-block arguments, in layout order.
KernelDim3 getBlockIds();
KernelDim3 getThreadIds();
KernelDim3 getGridSize();
KernelDim3 getBlockSize();
/// Arguments 12-14 and 15-17; empty unless the launch has cluster sizes.
std::optional<KernelDim3> getClusterIds();
std::optional<KernelDim3> getClusterSize();
/// The number of configuration arguments: 12, or 18 with cluster sizes.
unsigned getNumConfigRegionAttributes() { return hasClusterSize() ? 18 : 12; }
/// The workgroup attributions and the private ones after them. Each slice is clamped to the
/// entry block, so that a launch whose count exceeds its arguments reads nothing out of range.
::wrax::ArrayRef<::zuvo::BlockArgument> getWorkgroupAttributionBBArgs();
::wrax::ArrayRef<::zuvo::BlockArgument> getPrivateAttributions();
/// Inserts a workgroup attribution after the existing ones and counts it. Both return null and
/// change nothing when the body has no block.
::zuvo::BlockArgument addWorkgroupAttribution(::zuvo::Type type, ::zuvo::Location loc);
/// Appends a private attribution.
::zuvo::BlockArgument addPrivateAttribution(::zuvo::Type type, ::zuvo::Location loc);

// The size operands.
KernelDim3 getGridSizeOperandValues();
KernelDim3 getBlockSizeOperandValues();
std::optional<KernelDim3> getClusterSizeOperandValues();
/// All three cluster size operands are present.
bool hasClusterSize() { return getClusterSizeX() && getClusterSizeY() && getClusterSizeZ(); }

/// Integer ranges of the body's size and identifier arguments from the size operands.
void inferResultRanges(::wrax::ArrayRef<::zuvo::ConstantIntRanges> argRanges, ::zuvo::SetIntRangeFn setResultRange);

/// Properties from a parsed dictionary: the four attributes and the segment sizes.
static ::zuvo::LogicalResult setPropertiesFromParsedAttr(Properties &properties, ::zuvo::Attribute attr,
    ::wrax::function_ref<::zuvo::InFlightDiagnostic()> emitError);
"""),

    Op("LaunchFuncOp", "gpu.launch_func",
       summary="launches a kernel named by symbol on a grid of blocks of threads",
       description="""
           The kernel reference names the container first and the kernel last. Asynchrony is
           either the token model (dependencies and an optional token) or one explicit
           asynchronous object.""",
       traits=[ZeroRegions, VariadicResults, ZeroSuccessors, AtLeastNOperands(6), AttrSizedOperandSegments,
               OpInvariants, BytecodeOpInterface, AsyncOp, SymbolUserOpInterface],
       operands=[VariadicOperand("asyncDependencies", VariadicAsyncToken)]
       + sizes("gridSize", IndexOrI32OrI64) + sizes("blockSize", IndexOrI32OrI64)
       + sizes("clusterSize", IndexOrI32OrI64, OptionalOperand)
       + [OptionalOperand("dynamicSharedMemorySize", I32),
          VariadicOperand("kernelOperands", VariadicNonToken),
          OptionalOperand("asyncObject", NonToken)],
       results=[OptionalResult("asyncToken", AsyncToken)],
       attributes=[Attr("kernel", SymbolRefAttr, SymbolRef),
                   OptionalAttr("cooperative", UnitAttr, Unit)],
       type_relations=[AllTypesMatch("gridSizeX", "gridSizeY", "gridSizeZ", "blockSizeX", "blockSizeY",
                                     "blockSizeZ")],
       generic_builders=False,
       builders=[Builder("::zuvo::SymbolRefAttr kernel", "KernelDim3 gridSize", "KernelDim3 blockSize",
                         "::zuvo::Value dynamicSharedMemorySize", "::zuvo::ValueRange kernelOperands",
                         "::zuvo::Type asyncTokenType = nullptr", "::zuvo::ValueRange asyncDependencies = {}",
                         "std::optional<KernelDim3> clusterSize = std::nullopt"),
                 Builder("GPUFuncOp kernelFunc", "KernelDim3 gridSize", "KernelDim3 blockSize",
                         "::zuvo::Value dynamicSharedMemorySize", "::zuvo::ValueRange kernelOperands",
                         "::zuvo::Type asyncTokenType = nullptr", "::zuvo::ValueRange asyncDependencies = {}",
                         "std::optional<KernelDim3> clusterSize = std::nullopt"),
                 Builder("::zuvo::SymbolRefAttr kernel", "KernelDim3 gridSize", "KernelDim3 blockSize",
                         "::zuvo::Value dynamicSharedMemorySize", "::zuvo::ValueRange kernelOperands",
                         "::zuvo::Value asyncObject",
                         "std::optional<KernelDim3> clusterSize = std::nullopt")],
       # Hand-written: the kernel operands print as `args(%a : type, ...)`, values and types
       # interleaved, and the clauses carry the arithmetic of the launch sizes.
       verify=True, custom_syntax=True, verify_symbol_uses=True,
       extra_declarations="""
/// The container's symbol name (the root of the reference) and the kernel's (its leaf).
::zuvo::StringAttr getKernelModuleName();
::zuvo::StringAttr getKernelName();
unsigned getNumKernelOperands() { return getKernelOperands().size(); }
/// Kernel operand `i`; null when there is no such operand.
::zuvo::Value getKernelOperand(unsigned i);

KernelDim3 getGridSizeOperandValues();
KernelDim3 getBlockSizeOperandValues();
/// The three cluster sizes; a size that is absent is null.
KernelDim3 getClusterSizeOperandValues();
bool hasClusterSize() { return getClusterSizeX() && getClusterSizeY() && getClusterSizeZ(); }
/// False for cluster sizes that the textual form cannot write: some without the one in x, or
/// of another type than the grid and block sizes.
bool canPrintCustomForm();
"""),
]
