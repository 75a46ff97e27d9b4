/*
 * Registers the gpu dialect's types, operations, attributes and interfaces with a context, and
 * turns its types and attributes into text and back. The constructor interns the launch-size
 * attribute names, has arith loaded unless that is already under way, and then runs initialize.
 * Reading starts from one keyword: types go through matching keyword chains in parseType and
 * printType, attributes through the AttrDispatch class list, which leaves the body to the chosen
 * class. verifyOperationAttribute checks gpu attributes put on operations, using the interned
 * names, and the address-space queries look only at the memory space they are given.
 */
#include "gpu/GPUDialect.h"

#include "gpu/GPUAttributes.h"
#include "gpu/GPUDeviceMappingAttrs.h"
#include "gpu/GPUKernelMetadataAttrs.h"
#include "gpu/GPUObjectAttrs.h"
#include "gpu/GPUPromisedOps.h"
#include "gpu/GPUTypes.h"
#include "gpu/collectives/BarrierOps.h"
#include "gpu/collectives/CollectiveOps.h"
#include "gpu/ids/IdOps.h"
#include "gpu/kernel/KernelOps.h"
#include "gpu/kernel/LaunchOps.h"
#include "gpu/memory/MemoryOps.h"
#include "gpu/mma/MatrixOps.h"
#include "gpu/sparse/SparseOps.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/Interfaces/PromisedInterfaces.h"
#include "zuvo/Interfaces/ValueBoundsOpInterface.h"
#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OpGenSupport.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/Transforms/InliningUtils.h"

#include <array>
#include <string>

namespace zuvo::gpu {

namespace {

/// Every gpu operation may be inlined into any region, cloned or moved, whatever the value
/// mapping; calls and whole regions keep the conservative defaults.
struct GPUInlinerInterface final : public DialectInlinerInterface {
  using DialectInlinerInterface::DialectInlinerInterface;
  using DialectInlinerInterface::isLegalToInline;
  // An override hides the other overloads of its name, so the using-declaration above keeps them
  // callable through this type.
  bool isLegalToInline(Operation *, Region *, bool, IRMapping &) const override { return true; }
};

/// The attribute classes whose text the dialect dispatches, in registration order, which is
/// also the order in which mnemonics are compared and offered for completion.
template <typename... Attrs> struct AttrDispatch {
  static constexpr std::array<StringRef, sizeof...(Attrs)> mnemonics = {Attrs::mnemonic...};

  /// The parse of the class whose mnemonic is `keyword`; false when none matches.
  static bool parse(StringRef keyword, AsmParser &parser, Attribute &result) {
    // The fold stops at the first match. The comma expression makes a match count as true even
    // when Attrs::parse returned null, so parseAttribute hands back that null instead of also
    // reporting an unknown attribute.
    return (... || (keyword == Attrs::mnemonic && (result = Attrs::parse(parser, Type()), true)));
  }

  /// Writes the mnemonic and the body; false for an attribute of none of the classes.
  static bool print(Attribute attr, AsmPrinter &printer) { return (... || printOne<Attrs>(attr, printer)); }

  // Returns false without writing for an attribute of another class, which lets the fold in print
  // go on to the next one.
  template <typename AttrT> static bool printOne(Attribute attr, AsmPrinter &printer) {
    auto typed = dyn_cast<AttrT>(attr);
    if (!typed) return false;
    printer.getStream() << AttrT::mnemonic;
    // Bare enumeration keywords are separated from the mnemonic by one space.
    if constexpr (requires { AttrT::isBracketed; }) {
      // Nested rather than joined with `&&`, so that isBracketed is named only for classes that
      // have it. The enumeration calls inside are likewise instantiated only for unbracketed
      // classes.
      if constexpr (!AttrT::isBracketed) {
        printer.getStream() << " " << stringifyEnum(typed.getValue());
        return true;
      }
    }
    // Nothing is written between mnemonic and body, so an opening bracket has to come from the
    // class, as in KernelMetadataAttr::print, which starts with `<`.
    typed.print(printer);
    return true;
  }
};

using DialectAttrs =
    AttrDispatch<AddressSpaceAttr, BarrierScopeAttr, DimensionAttr,
                 KernelMetadataAttr, KernelTableAttr, ObjectAttr, SelectObjectAttr,
                 GPUBlockMappingAttr, GPUWarpgroupMappingAttr, GPUWarpMappingAttr, GPUThreadMappingAttr,
                 GPULaneMappingAttr, GPUMappingMaskAttr, GPUMemorySpaceMappingAttr, ParallelLoopDimMappingAttr,
                 AllReduceOperationAttr, ShuffleModeAttr,
                 MMAElementwiseOpAttr, Prune2To4SpMatFlagAttr, TransposeModeAttr,
                 SpGEMMWorkEstimationOrComputeKindAttr, BroadcastTypeAttr>;

/// A known launch size must be a dense i32 array of three elements.
LogicalResult verifyKnownLaunchSizeAttr(Operation *op, NamedAttribute attribute) {
  // The same test serves all three launch-size names: 8, 4, 1 passes, 8, 4 fails on the count, and
  // a dense i64 array fails on the kind.
  auto array = dyn_cast<DenseI32ArrayAttr>(attribute.getValue());
  if (!array) return op->emitOpError() << attribute.getName().getValue() << " must be a dense i32 array";
  if (array.size() != 3)
    return op->emitOpError() << attribute.getName().getValue() << " must contain exactly 3 elements";
  return success();
}

// False for a null memory space and for one given as another kind of attribute, such as an
// integer, because both make the cast yield null.
bool hasAddressSpace(Attribute memorySpace, AddressSpace space) {
  auto attr = dyn_cast_if_present<AddressSpaceAttr>(memorySpace);
  return attr && attr.getValue() == space;
}

} // namespace

// Interning the names here lets verifyOperationAttribute compare handles instead of comparing text
// for each attribute it checks.
GPUDialect::GPUDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<GPUDialect>()),
      knownBlockSizeAttrName(StringAttr::get(context, "gpu.known_block_size")),
      knownGridSizeAttrName(StringAttr::get(context, "gpu.known_grid_size")),
      knownClusterSizeAttrName(StringAttr::get(context, "gpu.known_cluster_size")) {
  // arith is the one dependent dialect; while arith itself is loading (and loads gpu), it is
  // left to finish on its own.
  if (!context->isDialectLoading(arith::ArithDialect::getDialectNamespace()))
    context->getOrLoadDialect<arith::ArithDialect>();
  initialize();
}

GPUDialect::~GPUDialect() = default;

void GPUDialect::initialize() {
  // parseType and printType have one branch for each of these six types, so a new type needs a
  // branch in both.
  addTypes<AsyncTokenType, MMAMatrixType, NamedBarrierType, SparseDnTensorHandleType, SparseSpMatHandleType,
           SparseSpGEMMOpHandleType>();
  opgen::registerOperationsInClassNameOrder<BarrierOpsList, CollectiveOpsList, IdOpsList, KernelOpsList, LaunchOpsList,
                                            MatrixOpsList, MemoryOpsList, SparseOpsList>(*this);
  // The same 22 classes as in DialectAttrs. A class added only here is registered but can't be
  // read or written by the dialect; one added only there is parsed without being registered here.
  addAttributes<AddressSpaceAttr, BarrierScopeAttr, DimensionAttr,
                KernelMetadataAttr, KernelTableAttr, ObjectAttr, SelectObjectAttr,
                GPUBlockMappingAttr, GPUWarpgroupMappingAttr, GPUWarpMappingAttr, GPUThreadMappingAttr,
                GPULaneMappingAttr, GPUMappingMaskAttr, GPUMemorySpaceMappingAttr, ParallelLoopDimMappingAttr,
                AllReduceOperationAttr, ShuffleModeAttr,
                MMAElementwiseOpAttr, Prune2To4SpMatFlagAttr, TransposeModeAttr,
                SpGEMMWorkEstimationOrComputeKindAttr, BroadcastTypeAttr>();
  addInterfaces<GPUInlinerInterface>();
  declarePromisedInterface<bufferization::BufferDeallocationOpInterface, TerminatorOp>();
  declarePromisedInterfaces<ValueBoundsOpInterface, ClusterDimOp, ClusterDimBlocksOp, ClusterIdOp, ClusterBlockIdOp,
                            BlockDimOp, BlockIdOp, GridDimOp, ThreadIdOp, LaneIdOp, SubgroupIdOp, GlobalIdOp,
                            NumSubgroupsOp, SubgroupSizeOp, LaunchOp, SubgroupBroadcastOp>();
  declarePromisedInterfaces<memref::IndexedAccessOpInterface, SubgroupMmaLoadMatrixOp, SubgroupMmaStoreMatrixOp>();
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

namespace {
/// `mma_matrix` has been read: `<16x16xf16, "AOp">`.
Type parseMMAMatrixType(AsmParser &parser, SMLoc nameLoc) {
  SmallVector<int64_t, 2> shape;
  Type elementType;
  std::string operand;
  // The chain stops at the first failure. For `<16x16xf16, "AOp">` the dimension list takes
  // `16x16x` with its trailing x, leaving shape {16, 16}; then f16 is read as the element type and
  // AOp as the operand. Dynamic sizes are refused.
  if (parser.parseLess() || parser.parseDimensionList(shape, /*allowDynamic=*/false, /*withTrailingX=*/true) ||
      parser.parseType(elementType) || parser.parseComma() || parser.parseOptionalString(&operand) ||
      parser.parseGreater())
    return Type();
  // A combination the type rejects is reported at nameLoc and yields a null type, the same result
  // as a syntax failure.
  return MMAMatrixType::getChecked([&] { return parser.emitError(nameLoc); }, shape, elementType, operand);
}
} // namespace

Type GPUDialect::parseType(DialectAsmParser &parser) const {
  // Taken before the keyword, so later errors point at the type name and not past it.
  SMLoc nameLoc = parser.getCurrentLocation();
  StringRef keyword;
  if (parser.parseKeyword(&keyword)) return Type();
  ZUVOContext *context = getContext();
  // The only type with a body; the others are complete once the keyword is read.
  if (keyword == "mma_matrix") return parseMMAMatrixType(parser, nameLoc);
  if (keyword == "named_barrier") return NamedBarrierType::get(context);
  if (keyword == "async.token") return AsyncTokenType::get(context);
  // The sparse spellings come from the function printType also uses, so reading and writing share
  // one source.
  if (keyword == getSparseHandleKeyword(SparseHandleKind::DnTensor)) return SparseDnTensorHandleType::get(context);
  if (keyword == getSparseHandleKeyword(SparseHandleKind::SpMat)) return SparseSpMatHandleType::get(context);
  if (keyword == getSparseHandleKeyword(SparseHandleKind::SpGEMMOp)) return SparseSpGEMMOpHandleType::get(context);
  parser.emitError(nameLoc) << "unknown gpu type: " << keyword;
  return Type();
}

void GPUDialect::printType(Type type, DialectAsmPrinter &printer) const {
  raw_ostream &os = printer.getStream();
  if (isa<AsyncTokenType>(type)) os << "async.token";
  else if (isa<NamedBarrierType>(type)) os << "named_barrier";
  else if (isa<SparseDnTensorHandleType>(type)) os << getSparseHandleKeyword(SparseHandleKind::DnTensor);
  else if (isa<SparseSpMatHandleType>(type)) os << getSparseHandleKeyword(SparseHandleKind::SpMat);
  else if (isa<SparseSpGEMMOpHandleType>(type)) os << getSparseHandleKeyword(SparseHandleKind::SpGEMMOp);
  else if (auto matrix = dyn_cast<MMAMatrixType>(type)) {
    // Each size is followed by x, and the last x joins the element type: sizes 16 and 16 with f16
    // give `16x16xf16`, the form parseMMAMatrixType reads.
    os << "mma_matrix<";
    for (int64_t dim : matrix.getShape()) os << dim << "x";
    printer.printType(matrix.getElementType());
    os << ", ";
    // Escaped, so that a role made by an unchecked get still reads back as one string.
    printer.printString(matrix.getOperand());
    os << ">";
  }
}

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

Attribute GPUDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  SMLoc mnemonicLoc = parser.getCurrentLocation();
  StringRef keyword;
  if (parser.parseOptionalKeyword(&keyword)) return Attribute();
  if (keyword.empty()) parser.codeCompleteExpectedTokens(DialectAttrs::mnemonics);
  Attribute result;
  if (DialectAttrs::parse(keyword, parser, result)) return result;
  parser.emitError(mnemonicLoc) << "unknown attribute `" << keyword << "` in dialect `" << getNamespace() << "`";
  return Attribute();
}

void GPUDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  DialectAttrs::print(attr, printer);
}

//===----------------------------------------------------------------------===//
// Verification and queries
//===----------------------------------------------------------------------===//

LogicalResult GPUDialect::verifyOperationAttribute(Operation *op, NamedAttribute attribute) {
  StringAttr name = attribute.getName();
  // The launch-size check is chosen by name, on whatever operation, before the value is looked at,
  // so a value of the wrong kind is reported and not skipped.
  if (name == knownBlockSizeAttrName || name == knownGridSizeAttrName || name == knownClusterSizeAttrName)
    return verifyKnownLaunchSizeAttr(op, attribute);
  // From here only a unit-valued gpu.container_module can fail: on a ModuleOp it passes, on
  // another operation it is an error. Other names and other kinds of value are accepted.
  if (!isa<UnitAttr>(attribute.getValue())) return success();
  if (name.getValue() != "gpu.container_module") return success();
  if (isa<ModuleOp>(op)) return success();
  return op->emitError() << "expected '" << name.getValue() << "' attribute to be attached to '"
                         << ModuleOp::getOperationName() << "'";
}

bool GPUDialect::isWorkgroupMemoryAddressSpace(Attribute memorySpace) {
  return hasAddressSpace(memorySpace, AddressSpace::Workgroup);
}
bool GPUDialect::isConstantMemoryAddressSpace(Attribute memorySpace) {
  return hasAddressSpace(memorySpace, AddressSpace::Constant);
}
// A null type answers false, so callers may pass the result of a failed cast.
bool GPUDialect::hasWorkgroupMemoryAddressSpace(MemRefType type) {
  return type && isWorkgroupMemoryAddressSpace(type.getMemorySpace());
}
bool GPUDialect::hasConstantMemoryAddressSpace(MemRefType type) {
  return type && isConstantMemoryAddressSpace(type.getMemorySpace());
}

void registerGPUDialect(DialectRegistry &registry) { registry.insert<GPUDialect>(); }

} // namespace zuvo::gpu
