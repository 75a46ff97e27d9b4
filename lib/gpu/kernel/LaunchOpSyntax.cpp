// gpu.launch: its textual form and the conversion of a parsed properties dictionary.
//
//   %t = gpu.launch async [%dep] clusters(%cx, %cy, %cz) in (%csx = %a, %csy = %b, %csz = %c)
//            blocks(%bx, %by, %bz) in (%gx = %0, %gy = %1, %gz = %2)
//            threads(%tx, %ty, %tz) in (%sx = %3, %sy = %4, %sz = %5)
//            dynamic_shared_memory_size %bytes module(@m) function(@f) cooperative
//            workgroup(%w : memref<32xf32, 3>) private(%p : memref<1xf32, 5>) { ... } {attrs}

#include "gpu/kernel/LaunchOps.h"

#include "gpu/GPUAsyncDependencies.h"
#include "gpu/GPUTypes.h"
#include "gpu/kernel/MemoryAttributions.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/OpAsmPrinter.h"
#include "zuvo/IR/OpImplementation.h"
#include "zuvo/IR/Region.h"

#include <algorithm>
#include <array>

namespace zuvo::gpu {
namespace {

using UnresolvedOperand = OpAsmParser::UnresolvedOperand;
using Triple = std::array<UnresolvedOperand, 3>;

/// `(%x, %y, %z) in (%sx = %a, %sy = %b, %sz = %c)` after its keyword.
void printSizeAssignment(OpAsmPrinter &printer, KernelDim3 sizes, KernelDim3 operands, KernelDim3 ids) {
  raw_ostream &os = printer.getStream();
  os << "(";
  printer << ids.x << ", " << ids.y << ", " << ids.z;
  os << ") in (";
  printer << sizes.x << " = " << operands.x << ", " << sizes.y << " = " << operands.y << ", " << sizes.z
          << " = " << operands.z;
  os << ")";
}

/// Reads one size clause after its keyword: the identifier names, then each size argument name
/// with the operand it is bound to. `keyword` only names the clause in the count error.
ParseResult parseSizeAssignment(OpAsmParser &parser, Triple &sizeOperands, Triple &sizeNames, Triple &idNames,
                                StringRef keyword) {
  SmallVector<UnresolvedOperand, 3> ids;
  if (parser.parseOperandList(ids, OpAsmParser::Delimiter::Paren, /*allowResultNumber=*/false) ||
      parser.parseKeyword("in") || parser.parseLParen())
    return failure();
  if (ids.size() != 3)
    return parser.emitError(parser.getNameLoc()) << keyword << " expects 3 arguments, but got " << ids.size();
  std::copy(ids.begin(), ids.end(), idNames.begin());
  for (unsigned i = 0; i < 3; ++i) {
    if (i != 0 && parser.parseComma()) return failure();
    if (parser.parseOperand(sizeNames[i], /*allowResultNumber=*/false) || parser.parseEqual() ||
        parser.parseOperand(sizeOperands[i]))
      return failure();
  }
  return parser.parseRParen();
}

/// `keyword(@symbol)` into the attribute `name`, when the keyword is next.
ParseResult parseOptionalSymbolClause(OpAsmParser &parser, StringRef keyword, NamedAttrList &attributes) {
  if (parser.parseOptionalKeyword(keyword)) return success();
  FlatSymbolRefAttr symbol;
  return failure(parser.parseLParen() || parser.parseAttribute(symbol, keyword, attributes) || parser.parseRParen());
}

/// `keyword(%name : type, ...)` when the keyword is next. The launch keeps no per-attribution
/// dictionaries, so the list takes none rather than dropping what is written.
ParseResult parseLaunchAttributions(OpAsmParser &parser, StringRef keyword,
                                    SmallVectorImpl<OpAsmParser::Argument> &arguments) {
  if (failed(parser.parseOptionalKeyword(keyword))) return success();
  return parser.parseArgumentList(arguments, OpAsmParser::Delimiter::Paren, /*allowType=*/true,
                                  /*allowAttrs=*/false);
}

} // namespace

void LaunchOp::print(OpAsmPrinter &printer) {
  raw_ostream &os = printer.getStream();
  OperandRange dependencies = getAsyncDependencies();
  // A launch with dependencies but no token still writes them, so that they read back.
  if (getAsyncToken()) os << " async";
  if (!dependencies.empty()) {
    os << " [";
    printer.printOperands(dependencies);
    os << "]";
  }
  if (std::optional<KernelDim3> clusterOperands = getClusterSizeOperandValues()) {
    os << " clusters";
    printSizeAssignment(printer, *getClusterSize(), *clusterOperands, *getClusterIds());
  }
  os << " blocks";
  printSizeAssignment(printer, getGridSize(), getGridSizeOperandValues(), getBlockIds());
  os << " threads";
  printSizeAssignment(printer, getBlockSize(), getBlockSizeOperandValues(), getThreadIds());
  if (Value bytes = getDynamicSharedMemorySize()) printer << " dynamic_shared_memory_size " << bytes;
  if (FlatSymbolRefAttr module = getModuleAttr()) {
    os << " module(";
    printer.printSymbolName(module.getValue());
    os << ")";
  }
  if (FlatSymbolRefAttr function = getFunctionAttr()) {
    os << " function(";
    printer.printSymbolName(function.getValue());
    os << ")";
  }
  if (getCooperative()) os << " cooperative";
  printAttributions(printer, "workgroup", getWorkgroupAttributionBBArgs(), ArrayAttr());
  printAttributions(printer, "private", getPrivateAttributions(), ArrayAttr());
  os << " ";
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/true,
                      /*printEmptyBlock=*/false);
  printer.printOptionalAttrDict(getOperation(), {"operandSegmentSizes", "workgroup_attributions",
                                                             "cooperative", "module", "function"});
}

ParseResult LaunchOp::parse(OpAsmParser &parser, OperationState &result) {
  ZUVOContext *context = parser.getContext();
  Type tokenType;
  SmallVector<UnresolvedOperand, 4> dependencies;
  if (parseAsyncDependencies(parser, tokenType, dependencies)) return failure();
  // Dependencies are tokens also when written without `async` (a launch without a token result).
  if (parser.resolveOperands(dependencies, AsyncTokenType::get(context), result.operands)) return failure();
  if (parser.getNumResults() > 0) {
    if (!tokenType)
      return parser.emitError(parser.getNameLoc(), "gpu.launch requires 'async' keyword to return a value");
    result.addTypes(tokenType);
  }

  // Size operands: grid x, y, z, block x, y, z, then cluster x, y, z.
  // The argument names in triples of the layout: block ids, thread ids, grid sizes, block
  // sizes, cluster ids, cluster sizes.
  std::array<Triple, 3> sizeOperands;
  std::array<Triple, 6> names;
  bool hasClusters = succeeded(parser.parseOptionalKeyword("clusters"));
  if (hasClusters && parseSizeAssignment(parser, sizeOperands[2], names[5], names[4], "clusters")) return failure();
  if (parser.parseKeyword("blocks") || parseSizeAssignment(parser, sizeOperands[0], names[2], names[0], "blocks"))
    return failure();
  if (parser.parseKeyword("threads") || parseSizeAssignment(parser, sizeOperands[1], names[3], names[1], "threads"))
    return failure();
  Type index = parser.getBuilder().getIndexType();
  for (unsigned group = 0; group < (hasClusters ? 3u : 2u); ++group)
    if (parser.resolveOperands(ArrayRef<UnresolvedOperand>(sizeOperands[group]), index, result.operands))
      return failure();

  bool hasDynamicSharedMemory = succeeded(parser.parseOptionalKeyword("dynamic_shared_memory_size"));
  if (hasDynamicSharedMemory) {
    UnresolvedOperand bytes;
    if (parser.parseOperand(bytes) ||
        parser.resolveOperand(bytes, IntegerType::get(context, 32), result.operands))
      return failure();
  }
  if (parseOptionalSymbolClause(parser, "module", result.attributes) ||
      parseOptionalSymbolClause(parser, "function", result.attributes))
    return failure();
  if (succeeded(parser.parseOptionalKeyword("cooperative"))) result.addAttribute("cooperative", UnitAttr::get(context));

  unsigned configCount = hasClusters ? 18 : 12;
  SmallVector<OpAsmParser::Argument, 24> arguments;
  for (unsigned i = 0; i < configCount; ++i) {
    OpAsmParser::Argument &argument = arguments.emplace_back();
    argument.ssaName = names[i / 3][i % 3];
    argument.type = index;
  }
  if (parseLaunchAttributions(parser, "workgroup", arguments)) return failure();
  size_t workgroup = arguments.size() - configCount;
  if (parseLaunchAttributions(parser, "private", arguments)) return failure();

  Region *body = result.addRegion();
  if (parser.parseRegion(*body, arguments, /*enableNameShadowing=*/false)) return failure();
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes)) return failure();
  // Inherent attributes written in the dictionary must have their kinds; a wrong one would be
  // dropped silently when the operation is created. The counts follow from the clauses: given
  // here, they would regroup the operands or the attributions behind the text's back.
  auto emitAttrError = [&] { return parser.emitError(attrLoc) << "'" << getOperationName() << "' op "; };
  if (failed(verifyInherentAttrs(result.name, result.attributes, emitAttrError))) return failure();
  for (StringRef name : {"operandSegmentSizes", "operand_segment_sizes", "workgroup_attributions"})
    if (result.attributes.get(name))
      return emitAttrError() << "'" << name << "' follows from the clauses and cannot be given in the attribute dictionary";
  if (workgroup != 0)
    result.addAttribute("workgroup_attributions", parser.getBuilder().getI64IntegerAttr(int64_t(workgroup)));

  auto present = [](bool given) { return int32_t(given ? 1 : 0); };
  result.getOrAddProperties<Properties>().operandSegmentSizes = {
      int32_t(dependencies.size()), 1, 1, 1, 1, 1, 1, present(hasClusters), present(hasClusters),
      present(hasClusters), present(hasDynamicSharedMemory)};
  return success();
}

LogicalResult LaunchOp::setPropertiesFromParsedAttr(Properties &properties, Attribute attr,
                                                    function_ref<InFlightDiagnostic()> emitError) {
  // The generic conversion reads the four attributes and the segment sizes (which the
  // dictionary form of the record always holds) with their checks; this form also rejects keys
  // that the record does not hold. It reads `module` before `function`, so a wrong `module` is
  // reported first when `cooperative` is fine.
  if (auto dictionary = dyn_cast<DictionaryAttr>(attr)) {
    Attribute cooperative = dictionary.get("cooperative"), module = dictionary.get("module");
    if ((!cooperative || isa<UnitAttr>(cooperative)) && module && !isa<FlatSymbolRefAttr>(module)) {
      emitError() << "Invalid attribute `module` in property conversion: " << module;
      return failure();
    }
  }
  if (failed(setPropertiesFromAttr(properties, attr, emitError))) return failure();
  static constexpr StringRef known[] = {"cooperative", "module", "function", "workgroup_attributions",
                                        "operandSegmentSizes", "operand_segment_sizes"};
  for (const NamedAttribute &entry : cast<DictionaryAttr>(attr).getValue()) {
    StringRef name = entry.getName().getValue();
    if (std::find(std::begin(known), std::end(known), name) == std::end(known)) {
      emitError() << "unknown key '" << name << "' when parsing properties dictionary";
      return failure();
    }
  }
  return success();
}

} // namespace zuvo::gpu
