/*
 * Implements the attributes that map loops and memory onto gpu processors, together with their
 * text forms. Attributes made of one enumeration value share a template that reads and writes a
 * keyword in angle brackets. The mask attribute also builds arithmetic that tests a physical id
 * against the mask or turns it into a dense logical id. The loop-dimension attribute stores a
 * processor and two affine maps in uniqued storage. Parsers return a null attribute on failure,
 * and a bad enumeration parameter is reported twice, first for the word and then for the
 * parameter.
 */
#include "gpu/GPUDeviceMappingAttrs.h"

#include "zuvo/Dialect/Arith/IR/ArithOps.h"
#include "zuvo/Dialect/Math/IR/MathOps.h"
#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OpImplementation.h"

#include "wrax/Support/ErrorHandling.h"

#include <optional>
#include <string>
#include <tuple>

namespace zuvo::gpu {
namespace detail {

/// The processor and the two maps; all three form the uniquing key.
struct ParallelLoopDimMappingAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<Processor, AffineMap, AffineMap>;
  explicit ParallelLoopDimMappingAttrStorage(const KeyTy &key)
      : processor(std::get<0>(key)), map(std::get<1>(key)), bound(std::get<2>(key)) {}
  // Equality and hashKey have to cover the same three parts. A field added to the key but left out
  // here would make different attributes share one storage object.
  bool operator==(const KeyTy &key) const { return key == KeyTy(processor, map, bound); }
  static hash_code hashKey(const KeyTy &key) {
    return hash_combine(static_cast<uint64_t>(std::get<0>(key)), std::get<1>(key), std::get<2>(key));
  }
  // The object is placed in memory from the uniquer's allocator, so nothing here owns it or
  // deletes it.
  static ParallelLoopDimMappingAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<ParallelLoopDimMappingAttrStorage>()) ParallelLoopDimMappingAttrStorage(key);
  }

  Processor processor;
  AffineMap map;
  AffineMap bound;
};

} // namespace detail

//===----------------------------------------------------------------------===//
// Parsing and printing helpers
//===----------------------------------------------------------------------===//

namespace {

/// Reports, at the parser's current position, which parameter of which class failed to read.
Attribute reportParameterFailure(AsmParser &parser, StringRef className, StringRef parameterName,
                                 StringRef typeText) {
  // The result is always null, which lets a parser report and fail in a single return statement.
  parser.emitError(parser.getCurrentLocation()) << "failed to parse " << className << " parameter '" << parameterName
                                                << "' which is to be a `" << typeText << "`";
  return Attribute();
}

/// "::zuvo::gpu::<Enum>", the enumeration's name as the messages spell it.
template <typename EnumT> std::string qualifiedEnumName() {
  return "::zuvo::gpu::" + GPUEnumInfo<EnumT>::name.str();
}

/// The keywords of `EnumT` in declaration (and value) order, separated by ", ".
template <typename EnumT> std::string keywordList() {
  std::string list;
  for (const GPUEnumCase<EnumT> &enumCase : GPUEnumInfo<EnumT>::cases) {
    // Testing the list itself puts a separator before each keyword but the first, so neither end
    // carries a stray comma.
    if (!list.empty()) list += ", ";
    list += enumCase.keyword.str();
  }
  return list;
}

/// Reads a keyword of `EnumT`, bare or as a quoted string. An unknown word is reported at its
/// position with the list of the valid keywords.
template <typename EnumT> std::optional<EnumT> parseEnumKeyword(AsmParser &parser) {
  // The position is taken before the word is consumed, so the error points at the word and not at
  // what follows it.
  SMLoc keywordLoc = parser.getCurrentLocation();
  std::string keyword;
  if (parser.parseKeywordOrString(&keyword)) return std::nullopt;
  std::optional<EnumT> value = symbolizeEnum<EnumT>(StringRef(keyword));
  if (!value)
    parser.emitError(keywordLoc) << "expected " << qualifiedEnumName<EnumT>() << " to be one of: "
                                 << keywordList<EnumT>();
  return value;
}

/// Reads an enumeration parameter; on failure also reports the parameter message and gives null.
template <typename EnumT>
std::optional<EnumT> parseEnumParameter(AsmParser &parser, StringRef className, StringRef parameterName) {
  // When the word is unknown, parseEnumKeyword has already listed the valid keywords; the second
  // message adds which parameter of which class was being read.
  std::optional<EnumT> value = parseEnumKeyword<EnumT>(parser);
  if (!value) reportParameterFailure(parser, className, parameterName, qualifiedEnumName<EnumT>());
  return value;
}

} // namespace

//===----------------------------------------------------------------------===//
// Mapping attributes and the memory-space attribute
//===----------------------------------------------------------------------===//

namespace detail {

// ConcreteT supplies the class and parameter names for the messages and the get that builds the
// result, so a new class needs no parser of its own.
template <typename ConcreteT, typename EnumT>
Attribute GPUEnumMappingAttrBase<ConcreteT, EnumT>::parse(AsmParser &parser, Type) {
  if (parser.parseLess()) return Attribute();
  std::optional<EnumT> value = parseEnumParameter<EnumT>(parser, ConcreteT::className, ConcreteT::parameterName);
  // The value is tested first, so after a bad keyword there is no further complaint about the
  // closing bracket.
  if (!value || parser.parseGreater()) return Attribute();
  return ConcreteT::get(parser.getContext(), *value);
}

template <typename ConcreteT, typename EnumT>
void GPUEnumMappingAttrBase<ConcreteT, EnumT>::print(AsmPrinter &printer) const {
  printer.getStream() << "<" << stringifyEnum(getValue()) << ">";
}

#define GPU_INSTANTIATE_MAPPING_ID_ATTR(Class, Mnemonic, Accessor) template class GPUEnumMappingAttrBase<Class, MappingId>;
// The template bodies live in this source file, so each class needs an explicit instantiation here
// for other files to link. A class added to the list macro gets its own without an edit here.
GPU_MAPPING_ID_ATTRS(GPU_INSTANTIATE_MAPPING_ID_ATTR)
#undef GPU_INSTANTIATE_MAPPING_ID_ATTR
template class GPUEnumMappingAttrBase<GPUMemorySpaceMappingAttr, AddressSpace>;

} // namespace detail

// This relies on the order of the enumeration: LinearDim0 must be the lowest linear id, and no
// other kind of id may be placed after it.
bool isLinearMappingId(MappingId id) {
  return static_cast<int64_t>(id) >= static_cast<int64_t>(MappingId::LinearDim0);
}

// Linear ids are counted from LinearDim0, so LinearDim0 itself gives 0 and the id two values later
// gives 2. Other ids give their enumeration value unchanged.
int64_t getRelativeMappingIndex(MappingId id) {
  int64_t value = static_cast<int64_t>(id);
  return isLinearMappingId(id) ? value - static_cast<int64_t>(MappingId::LinearDim0) : value;
}

// A memory space has no linear form, so asking for one ends the program instead of returning a
// made-up answer. The same holds for getRelativeIndex below.
bool GPUMemorySpaceMappingAttr::isLinearMapping() const {
  wrax::report_fatal_error("GPUMemorySpaceMappingAttr does not implement isLinearMapping");
}

int64_t GPUMemorySpaceMappingAttr::getRelativeIndex() const {
  wrax::report_fatal_error("GPUMemorySpaceMappingAttr does not implement getRelativeIndex");
}

//===----------------------------------------------------------------------===//
// GPUMappingMaskAttr
//===----------------------------------------------------------------------===//

namespace {
/// An arith.constant of `value` as a signless i64.
Value createI64Constant(OpBuilder &builder, Location loc, int64_t value) {
  return builder.create<arith::ConstantOp>(loc, builder.getI64IntegerAttr(value));
}

/// The first three operations of both builders: the mask, the constant 1, and 1 shifted left
/// by the id (the id's bit).
struct MaskAndIdBit {
  Value mask;
  Value one;
  Value bit;
};
// The operations are created in the order of the fields, since the shift uses the constant 1. With
// id 3 the bit is 1 << 3 = 8.
MaskAndIdBit createMaskAndIdBit(OpBuilder &builder, Location loc, uint64_t mask, Value physicalLinearId) {
  MaskAndIdBit values;
  // The cast keeps all 64 bits; a mask with its top bit set merely shows up as a negative
  // constant.
  values.mask = createI64Constant(builder, loc, static_cast<int64_t>(mask));
  values.one = createI64Constant(builder, loc, 1);
  values.bit = builder.create<arith::ShLIOp>(loc, values.one, physicalLinearId);
  return values;
}
} // namespace

// Counts the active ids below the given one. With mask 13 (binary 1101) and id 3, the bit is 8,
// the bits below are 7, 13 & 7 is 5, and its two set bits give logical id 2. Ids 0 and 2 get 0 and
// 1. The inactive id 1 also gets 1, so the result means something only where
// createIsActiveIdPredicate holds.
Value GPUMappingMaskAttr::createLogicalLinearMappingId(OpBuilder &builder, Value physicalLinearId) const {
  Location loc = physicalLinearId.getLoc();
  MaskAndIdBit values = createMaskAndIdBit(builder, loc, getMask(), physicalLinearId);
  // Subtracting one from a single bit sets all lower bits and clears the bit itself, so an id
  // never counts itself.
  Value bitsBelow = builder.create<arith::SubIOp>(loc, values.bit, values.one);
  Value activeBelow = builder.create<arith::AndIOp>(loc, values.mask, bitsBelow);
  // Only arith is loaded with the gpu dialect; the population count needs math.
  builder.getContext()->getOrLoadDialect<math::MathDialect>();
  return builder.create<math::CountPopulationOp>(loc, activeBelow);
}

// True when the id's own bit is set in the mask. With mask 13, id 1 gives 13 & 2 = 0 and so false,
// while id 3 gives 13 & 8 = 8 and so true.
Value GPUMappingMaskAttr::createIsActiveIdPredicate(OpBuilder &builder, Value physicalLinearId) const {
  Location loc = physicalLinearId.getLoc();
  MaskAndIdBit values = createMaskAndIdBit(builder, loc, getMask(), physicalLinearId);
  Value selected = builder.create<arith::AndIOp>(loc, values.mask, values.bit);
  Value zero = createI64Constant(builder, loc, 0);
  // The comparison is for inequality because the selected bit keeps its place: for id 3 it is 8,
  // not 1.
  return builder.create<arith::CmpIOp>(loc, arith::CmpIPredicate::ne, selected, zero);
}

Attribute GPUMappingMaskAttr::parse(AsmParser &parser, Type) {
  if (parser.parseLess()) return Attribute();
  // The mask is read as unsigned, matching print, so that a mask using the top bit survives a
  // round trip.
  uint64_t mask = 0;
  if (parser.parseInteger(mask)) return reportParameterFailure(parser, "GPUMappingMaskAttr", "mask", "uint64_t");
  if (parser.parseGreater()) return Attribute();
  return get(parser.getContext(), mask);
}

void GPUMappingMaskAttr::print(AsmPrinter &printer) const { printer.getStream() << "<" << getMask() << ">"; }

//===----------------------------------------------------------------------===//
// ParallelLoopDimMappingAttr
//===----------------------------------------------------------------------===//

ParallelLoopDimMappingAttr ParallelLoopDimMappingAttr::get(ZUVOContext *context, Processor processor, AffineMap map,
                                                           AffineMap bound) {
  // The three parts form the key, so equal parts in one context give the same attribute.
  return Base::get(context, detail::ParallelLoopDimMappingAttrStorage::KeyTy(processor, map, bound));
}

Processor ParallelLoopDimMappingAttr::getProcessor() const { return getImpl()->processor; }
AffineMap ParallelLoopDimMappingAttr::getMap() const { return getImpl()->map; }
AffineMap ParallelLoopDimMappingAttr::getBound() const { return getImpl()->bound; }

// The three parameters may come in any order, but each must be given exactly once.
Attribute ParallelLoopDimMappingAttr::parse(AsmParser &parser, Type) {
  constexpr StringRef className = "ParallelLoopDimMappingAttr";
  std::optional<Processor> processor;
  AffineMap map;
  AffineMap bound;
  if (parser.parseLess()) return Attribute();
  // Three rounds that each accept only a parameter not yet read must fill all three, which is why
  // the processor can be dereferenced after the loop without a test.
  for (unsigned read = 0; read < 3; ++read) {
    if (read > 0 && parser.parseComma()) return Attribute();
    StringRef parameter;
    if (parser.parseKeyword(&parameter)) {
      parser.emitError(parser.getCurrentLocation()) << "expected a parameter name in struct";
      return Attribute();
    }
    if (parser.parseEqual()) return Attribute();
    // The test for an unset value sends a repeated name to the last branch, where it is reported
    // along with unknown names.
    if (parameter == "processor" && !processor) {
      processor = parseEnumParameter<Processor>(parser, className, "processor");
      if (!processor) return Attribute();
    } else if (parameter == "map" && !map) {
      if (parser.parseAffineMap(map)) return reportParameterFailure(parser, className, "map", "AffineMap");
    } else if (parameter == "bound" && !bound) {
      if (parser.parseAffineMap(bound)) return reportParameterFailure(parser, className, "bound", "AffineMap");
    } else {
      parser.emitError(parser.getCurrentLocation()) << "duplicate or unknown struct parameter name: " << parameter;
      return Attribute();
    }
  }
  if (parser.parseGreater()) return Attribute();
  return get(parser.getContext(), *processor, map, bound);
}

void ParallelLoopDimMappingAttr::print(AsmPrinter &printer) const {
  raw_ostream &os = printer.getStream();
  // The order written is fixed, whatever order the text was read in, so equal attributes print
  // alike.
  os << "<processor = " << stringifyEnum(getProcessor()) << ", map = ";
  // A map left null by an unchecked `get` writes nothing rather than failing.
  if (AffineMap value = getMap()) value.print(os);
  os << ", bound = ";
  if (AffineMap value = getBound()) value.print(os);
  os << ">";
}

} // namespace zuvo::gpu
