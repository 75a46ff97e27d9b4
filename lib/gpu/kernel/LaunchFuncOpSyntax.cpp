// gpu.launch_func: its textual form.
//
//   %t = gpu.launch_func async [%dep] <%stream : !s.stream> @container::@kernel
//            clusters in (%cx, %cy, %cz) blocks in (%gx, %gy, %gz) threads in (%bx, %by, %bz) : i64
//            dynamic_shared_memory_size %bytes cooperative args(%a : f32, %b : memref<?xf32>) {attrs}
//
// The size type after the threads clause is left out for `index`; the cluster sizes take it too.
// Cluster sizes this form cannot write (see `canPrintCustomForm`) make the launch print generically.

#include "gpu/kernel/LaunchOps.h"

#include "gpu/GPUAsyncDependencies.h"
#include "gpu/GPUTypes.h"

#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"

#include <array>

namespace zuvo::gpu {
namespace {

using UnresolvedOperand = OpAsmParser::UnresolvedOperand;
/// An operand that may be left out: a list of at most one entry.
using OptionalOperandList = SmallVector<UnresolvedOperand, 1>;

/// Reads an operand into `list` when one is next.
ParseResult parseOptionalOperandInto(OpAsmParser &parser, OptionalOperandList &list) {
  // Absence is not an error: the list stays empty and the result is success. Callers therefore
  // tell a written operand from a missing one by the list's size, 0 or 1, which also becomes its
  // segment size.
  UnresolvedOperand operand;
  OptionalParseResult parsed = parser.parseOptionalOperand(operand);
  if (!parsed.has_value()) return success();
  if (failed(*parsed)) return failure();
  list.push_back(operand);
  return success();
}

/// `: type` of the grid and block sizes (index when absent); the cluster sizes take it only when
/// the cluster size in x was written.
ParseResult parseLaunchDimType(OpAsmParser &parser, Type &dimensionType, bool hasClusterX,
                               std::array<SmallVector<Type, 1>, 3> &clusterTypes) {
  if (succeeded(parser.parseOptionalColon())) {
    if (parser.parseType(dimensionType)) return failure();
  } else {
    dimensionType = parser.getBuilder().getIndexType();
  }
  // All three lists are filled once x was written, even where y or z was left blank; the caller
  // skips positions without an operand. With `(, %cy, )` nothing is filled, so y later reaches
  // `resolveOperands` as 1 operand against 0 types.
  if (hasClusterX)
    for (SmallVector<Type, 1> &types : clusterTypes) types.push_back(dimensionType);
  return success();
}

/// `args(%a : T, %b : U)` when the keyword is next.
ParseResult parseLaunchFuncOperands(OpAsmParser &parser, SmallVectorImpl<UnresolvedOperand> &operands,
                                    SmallVectorImpl<Type> &types) {
  // A parse result converts to true on failure, so this branch is the one where `args` is missing:
  // both lists stay empty and the launch has no kernel operands.
  if (parser.parseOptionalKeyword("args")) return success();
  return parser.parseCommaSeparatedList(
      AsmParser::Delimiter::Paren,
      [&]() -> ParseResult {
        UnresolvedOperand operand;
        Type type;
        if (parser.parseOperand(operand) || parser.parseColonType(type)) return failure();
        // Operand and type are pushed as a pair, which keeps the two lists equally long for the
        // resolution in `parse`.
        operands.push_back(operand);
        types.push_back(type);
        return success();
      },
      " in argument list");
}

/// `keyword in (%x, %y, %z)`.
ParseResult parseSizeTriple(OpAsmParser &parser, StringRef keyword, std::array<UnresolvedOperand, 3> &sizes) {
  // The chain stops at the first failure, so the tokens are demanded strictly in this order.
  // Unlike the cluster sizes, all three operands must be written.
  if (parser.parseKeyword(keyword) || parser.parseKeyword("in") || parser.parseLParen()) return failure();
  for (unsigned i = 0; i < 3; ++i)
    if ((i != 0 && parser.parseComma()) || parser.parseOperand(sizes[i])) return failure();
  return parser.parseRParen();
}

} // namespace

// Works in two phases. The clauses are read first, in textual order, into unresolved operands;
// only then are these resolved, in the order of the operand segments. The phases cannot be merged:
// the size type comes after the sizes it applies to, and the async object is written near the
// front but is the last operand.
ParseResult LaunchFuncOp::parse(OpAsmParser &parser, OperationState &result) {
  ZUVOContext *context = parser.getContext();
  Type tokenType;
  SmallVector<UnresolvedOperand, 4> dependencies;
  if (parseAsyncDependencies(parser, tokenType, dependencies)) return failure();

  OptionalOperandList asyncObject;
  SmallVector<Type, 1> asyncObjectType;
  SMLoc asyncObjectLoc;
  if (succeeded(parser.parseOptionalLess())) {
    asyncObjectLoc = parser.getCurrentLocation();
    if (parseOptionalOperandInto(parser, asyncObject) || parser.parseColon()) return failure();
    Type type;
    // The type is optional to the parser while the colon before it is not. The type list stays
    // empty when none is written, so an object without a type is resolved as 1 operand against 0
    // types.
    OptionalParseResult parsedType = parser.parseOptionalType(type);
    if (parsedType.has_value()) {
      if (failed(*parsedType)) return failure();
      asyncObjectType.push_back(type);
    }
    if (parser.parseGreater()) return failure();
  }

  SymbolRefAttr kernel;
  if (parser.parseAttribute(kernel, NoneType::get(context))) return failure();
  result.getOrAddProperties<Properties>().kernel = kernel;

  std::array<OptionalOperandList, 3> clusters;
  std::array<SMLoc, 3> clusterLocs;
  if (succeeded(parser.parseOptionalKeyword("clusters"))) {
    if (parser.parseKeyword("in") || parser.parseLParen()) return failure();
    // Each position may be blank but its commas may not, so `(%cx, , )` is read with only x
    // filled. The location is taken per position so that a failed resolution points at the size
    // concerned.
    for (unsigned i = 0; i < 3; ++i) {
      if (i != 0 && parser.parseComma()) return failure();
      clusterLocs[i] = parser.getCurrentLocation();
      if (parseOptionalOperandInto(parser, clusters[i])) return failure();
    }
    if (parser.parseRParen()) return failure();
  }

  std::array<UnresolvedOperand, 3> gridSizes, blockSizes;
  SMLoc gridLoc = parser.getCurrentLocation();
  if (parseSizeTriple(parser, "blocks", gridSizes) || parseSizeTriple(parser, "threads", blockSizes)) return failure();

  Type dimensionType;
  std::array<SmallVector<Type, 1>, 3> clusterTypes;
  // Must come after both triples, since the type is written behind the threads clause. Without a
  // colon all sizes become `index`; with `: i64` the grid, block and cluster sizes are all
  // resolved as i64.
  if (parseLaunchDimType(parser, dimensionType, !clusters[0].empty(), clusterTypes)) return failure();

  OptionalOperandList dynamicSharedMemorySize;
  if (succeeded(parser.parseOptionalKeyword("dynamic_shared_memory_size")) &&
      parseOptionalOperandInto(parser, dynamicSharedMemorySize))
    return failure();
  if (succeeded(parser.parseOptionalKeyword("cooperative")))
    result.getOrAddProperties<Properties>().cooperative = UnitAttr::get(context);

  SMLoc argsLoc = parser.getCurrentLocation();
  SmallVector<UnresolvedOperand, 8> kernelOperands;
  SmallVector<Type, 8> kernelTypes;
  if (parseLaunchFuncOperands(parser, kernelOperands, kernelTypes)) return failure();

  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes)) return failure();
  auto emitAttrError = [&] { return parser.emitError(attrLoc) << "'" << getOperationName() << "' op "; };
  // The dictionary may hold inherent attributes too; they are checked here, while the location of
  // the dictionary is at hand for the error.
  if (failed(verifyInherentAttrs(result.name, result.attributes, emitAttrError))) return failure();
  // The kernel reference and the segment sizes follow from the clauses: given here, they would
  // replace the written reference or regroup the operands.
  for (StringRef name : {"kernel", "operandSegmentSizes", "operand_segment_sizes"})
    if (result.attributes.get(name))
      return emitAttrError() << "'" << name << "' follows from the clauses and cannot be given in the attribute dictionary";

  // The order of these 13 entries must match the order in which operands are resolved below, or
  // the accessors would read the wrong ones. With one dependency, no clusters, no shared memory
  // size, two kernel arguments and an async object they are {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 2,
  // 1}, which add up to 10 operands.
  result.getOrAddProperties<Properties>().operandSegmentSizes = {
      int32_t(dependencies.size()), 1, 1, 1, 1, 1, 1,
      int32_t(clusters[0].size()), int32_t(clusters[1].size()), int32_t(clusters[2].size()),
      int32_t(dynamicSharedMemorySize.size()), int32_t(kernelOperands.size()), int32_t(asyncObject.size())};
  if (tokenType) result.addTypes(tokenType);

  // From here on each call appends to `result.operands`, dependencies first. The grid size in x
  // goes through the list form because that one takes a location, here the start of the blocks
  // clause.
  if (parser.resolveOperands(dependencies, AsyncTokenType::get(context), result.operands) ||
      parser.resolveOperands(ArrayRef<UnresolvedOperand>(gridSizes[0]), ArrayRef<Type>(dimensionType), gridLoc,
                             result.operands))
    return failure();
  for (const UnresolvedOperand &size : ArrayRef<UnresolvedOperand>(gridSizes).drop_front())
    if (parser.resolveOperand(size, dimensionType, result.operands)) return failure();
  for (const UnresolvedOperand &size : blockSizes)
    if (parser.resolveOperand(size, dimensionType, result.operands)) return failure();
  for (unsigned i = 0; i < 3; ++i)
    if (!clusters[i].empty() &&
        parser.resolveOperands(ArrayRef<UnresolvedOperand>(clusters[i]), ArrayRef<Type>(clusterTypes[i]),
                               clusterLocs[i], result.operands))
      return failure();
  // The type is fixed at i32, which is why the clause has no place for one and the printer writes
  // none.
  if (!dynamicSharedMemorySize.empty() &&
      parser.resolveOperand(dynamicSharedMemorySize[0], IntegerType::get(context, 32), result.operands))
    return failure();
  if (parser.resolveOperands(ArrayRef<UnresolvedOperand>(kernelOperands), ArrayRef<Type>(kernelTypes), argsLoc,
                             result.operands))
    return failure();
  // Comes last to match the final segment, although the object was read before the kernel
  // reference.
  if (!asyncObject.empty() &&
      parser.resolveOperands(ArrayRef<UnresolvedOperand>(asyncObject), ArrayRef<Type>(asyncObjectType),
                             asyncObjectLoc, result.operands))
    return failure();
  return success();
}

// Writes the clauses in the order in which `parse` reads them; a change to one needs the same
// change in the other.
void LaunchFuncOp::print(OpAsmPrinter &printer) {
  raw_ostream &os = printer.getStream();
  os << " ";
  Value token = getAsyncToken();
  printAsyncDependencies(printer, getOperation(), token ? token.getType() : Type(), getAsyncDependencies());
  if (Value object = getAsyncObject()) {
    os << "<";
    printer << object << " : " << object.getType();
    os << ">";
  }
  os << " ";
  printer.printAttribute(getKernel());
  // The whole clause hangs on x. A launch with only y or z would lose them here, which is the case
  // `canPrintCustomForm` turns away. A missing y or z after a present x leaves a blank between the
  // commas, which the parser accepts.
  if (Value clusterX = getClusterSizeX()) {
    os << " clusters in (";
    printer << clusterX;
    os << ", ";
    if (Value clusterY = getClusterSizeY()) printer << clusterY;
    os << ", ";
    if (Value clusterZ = getClusterSizeZ()) printer << clusterZ;
    os << ")";
  }
  os << " blocks in (";
  printer << getGridSizeX() << ", " << getGridSizeY() << ", " << getGridSizeZ();
  os << ") threads in (";
  printer << getBlockSizeX() << ", " << getBlockSizeY() << ", " << getBlockSizeZ();
  os << ") ";
  // The grid size in x may be missing from IR that was not verified.
  if (Value gridX = getGridSizeX(); gridX && !gridX.getType().isIndex()) printer << ": " << gridX.getType();
  if (Value bytes = getDynamicSharedMemorySize()) printer << " dynamic_shared_memory_size " << bytes;
  if (getCooperative()) os << " cooperative";
  os << " ";
  OperandRange operands = getKernelOperands();
  // Without kernel operands the keyword is dropped too, and the parser reads its absence as an
  // empty list.
  if (!operands.empty()) {
    os << "args(";
    for (size_t i = 0; i < operands.size(); ++i) {
      if (i != 0) os << ", ";
      printer << operands[i] << " : " << operands[i].getType();
    }
    os << ")";
  }
  // The first two names are refused by the parser inside the dictionary, and `cooperative` has
  // already been written as a keyword, so none of them may appear here.
  printer.printOptionalAttrDict(getOperation(), {"operandSegmentSizes", "kernel", "cooperative"});
}

} // namespace zuvo::gpu
