/*
 * Implements storage, text syntax and operation parsing for the `ptd` dialect. The constructor
 * registers the dialect's classes; type and attribute text goes through the dialect hooks, and
 * operation text through the parse and print members of each operation. Types and attributes are
 * built by `get` from a key, and their accessors read the fields back from the storage structs.
 * Operation parsers write what they read into the OperationState they are given. Parse calls are
 * chained with `||` because a parse result tests true on failure, so the first failure ends the
 * chain and the order of the calls is the grammar.
 */
#include "ParserTestDialect.h"

#include "zuvo/IR/Builders.h"
#include "zuvo/IR/OperationName.h"
#include "zuvo/IR/OptionalTypeList.h"
#include "zuvo/IR/ZUVOContext.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace zuvo::ptd {

//===----------------------------------------------------------------------===//
// Storage
//===----------------------------------------------------------------------===//

namespace detail {
// Identity is the whole tuple: two shape types are the same only if dimensions, element type and
// operand text all match. `shape<16x16xf16, "AOp">` and `shape<16x16xf16, "BOp">` are therefore
// different types.
struct ShapeTypeStorage : public TypeStorage {
  using KeyTy = std::tuple<ArrayRef<int64_t>, Type, StringRef>;
  ShapeTypeStorage(ArrayRef<int64_t> shape, Type elementType, StringRef operand)
      : shape(shape), elementType(elementType), operand(operand) {}
  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == shape && std::get<1>(key) == elementType && std::get<2>(key) == operand;
  }
  // Has to agree with operator==: keys that compare equal must hash equal. The dimensions are
  // hashed by content rather than by address, so a key over a temporary buffer can match the copy
  // held in storage.
  static hash_code hashKey(const KeyTy &key) {
    return hash_combine(hash_combine_range(std::get<0>(key).begin(), std::get<0>(key).end()), std::get<1>(key),
                        std::get<2>(key));
  }
  // The array and string in the key only refer to the caller's memory, such as the local buffers
  // in parseType. Both are copied into the allocator because the storage outlives those buffers.
  static ShapeTypeStorage *construct(StorageAllocator &allocator, KeyTy &&key) {
    return new (allocator.allocate<ShapeTypeStorage>()) ShapeTypeStorage(
        allocator.copyInto(std::get<0>(key)), std::get<1>(key), allocator.copyInto(std::get<2>(key)));
  }
  ArrayRef<int64_t> shape;
  Type elementType;
  StringRef operand;
};

struct SpaceAttrStorage : public AttributeStorage {
  using KeyTy = StringRef;
  explicit SpaceAttrStorage(StringRef space) : space(space) {}
  bool operator==(const KeyTy &key) const { return key == space; }
  // Copies the text because the key may refer to a short-lived string, as it does when
  // SpaceAttr::parse passes its local buffer.
  static SpaceAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<SpaceAttrStorage>()) SpaceAttrStorage(allocator.copyInto(key));
  }
  StringRef space;
};

// The key is a plain integer held by value, so construct has nothing to copy into the allocator.
struct LevelAttrStorage : public AttributeStorage {
  using KeyTy = int64_t;
  explicit LevelAttrStorage(int64_t level) : level(level) {}
  bool operator==(const KeyTy &key) const { return key == level; }
  static hash_code hashKey(const KeyTy &key) { return hash_value(key); }
  static LevelAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<LevelAttrStorage>()) LevelAttrStorage(key);
  }
  int64_t level;
};
} // namespace detail

// The arguments after the context follow the order of ShapeTypeStorage::KeyTy; change both
// together.
ShapeType ShapeType::get(ZUVOContext *context, ArrayRef<int64_t> shape, Type elementType, StringRef operand) {
  return Base::get(context, shape, elementType, operand);
}
ArrayRef<int64_t> ShapeType::getShape() const { return getImpl()->shape; }
Type ShapeType::getElementType() const { return getImpl()->elementType; }
StringRef ShapeType::getOperand() const { return getImpl()->operand; }

SpaceAttr SpaceAttr::get(ZUVOContext *context, StringRef space) { return Base::get(context, space); }
StringRef SpaceAttr::getSpace() const { return getImpl()->space; }
// Reads only the word itself. The angle brackets of `space<...>` belong to parseAttribute, which
// lets this same body also serve the bare form. A null Attribute reports failure, and the type
// argument is ignored.
Attribute SpaceAttr::parse(AsmParser &parser, Type) {
  std::string space;
  if (parser.parseKeywordOrString(&space)) return Attribute();
  return SpaceAttr::get(parser.getContext(), space);
}
// Counterpart of parse: the same keyword-or-string choice is made when printing, so text that is
// not a valid keyword can still be read back.
void SpaceAttr::print(AsmPrinter &printer) const { printer.printKeywordOrString(getSpace()); }

LevelAttr LevelAttr::get(ZUVOContext *context, int64_t level) { return Base::get(context, level); }
int64_t LevelAttr::getLevel() const { return getImpl()->level; }

//===----------------------------------------------------------------------===//
// Dialect hooks
//===----------------------------------------------------------------------===//

ParserTestDialect::ParserTestDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<ParserTestDialect>()) {
  // A type or attribute added to these lists also needs a branch in the parse and print hooks
  // below; the print hooks write nothing for a class they do not recognise.
  addTypes<AsyncTokenType, ShapeType>();
  addAttributes<FlagAttr, SpaceAttr, LevelAttr>();
  addOperations<EmptyOp, AddOp, LoopOp, ShadowOp, IsolatedOp, ProbeOp, SilentFailOp>();
}

Type ParserTestDialect::parseType(DialectAsmParser &parser) const {
  StringRef mnemonic;
  // Taken before the keyword is consumed, so that the error for an unknown mnemonic points at the
  // mnemonic and not at what follows it.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseKeyword(&mnemonic)) return Type();
  // Relies on parseKeyword returning a dotted name as one keyword; if it stopped at the dot, this
  // comparison could not match.
  if (mnemonic == "async.token") return AsyncTokenType::get(getContext());
  if (mnemonic == "shape") {
    SmallVector<int64_t, 2> shape;
    Type elementType;
    std::string operand;
    // For `<16x16xf16, "AOp">` the dimension list yields {16, 16} and must also consume the `x`
    // before `f16`, because parseType starts directly at the element type. Dynamic dimensions are
    // not allowed here.
    if (parser.parseLess() || parser.parseDimensionList(shape, /*allowDynamic=*/false) ||
        parser.parseType(elementType) || parser.parseComma() || parser.parseString(&operand) ||
        parser.parseGreater())
      return Type();
    return ShapeType::get(getContext(), shape, elementType, operand);
  }
  // Fails without emitting a diagnostic of its own, unlike the unknown-mnemonic case below.
  if (mnemonic == "silent") return Type();
  return parser.emitError(loc, "unknown ptd type: ") << mnemonic;
}

void ParserTestDialect::printType(Type type, DialectAsmPrinter &printer) const {
  if (isa<AsyncTokenType>(type)) {
    printer << "async.token";
  } else if (auto shape = dyn_cast<ShapeType>(type)) {
    printer << "shape<";
    printer.printDimensionList(shape.getShape());
    // The `x` between the last dimension and the element type is written here. Dimensions {16,
    // 16}, element type f16 and operand AOp come out as `shape<16x16xf16, "AOp">`, the form
    // parseType reads.
    printer << "x" << shape.getElementType() << ", ";
    printer.printString(shape.getOperand());
    printer << ">";
  }
}

Attribute ParserTestDialect::parseAttribute(DialectAsmParser &parser, Type type) const {
  StringRef mnemonic;
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseKeyword(&mnemonic)) return Attribute();
  if (mnemonic == "flag") return FlagAttr::get(getContext());
  if (mnemonic == "space") {
    Attribute result;
    if (parser.parseLess()) return Attribute();
    result = SpaceAttr::parse(parser, type);
    // The null check comes first, so a failed body is not followed by a second attempt to read
    // `>`.
    if (!result || parser.parseGreater()) return Attribute();
    return result;
  }
  if (mnemonic == "level") {
    int64_t level;
    if (parser.parseInteger(level)) return Attribute();
    return LevelAttr::get(getContext(), level);
  }
  if (mnemonic == "silent") return Attribute();
  return parser.emitError(loc, "unknown ptd attribute: ") << mnemonic;
}

void ParserTestDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  if (isa<FlagAttr>(attr)) {
    printer << "flag";
  } else if (auto space = dyn_cast<SpaceAttr>(attr)) {
    printer << "space<";
    // Writes only the word; the brackets come from the lines around it, the same split as in
    // parseAttribute.
    space.print(printer);
    printer << ">";
  } else if (auto level = dyn_cast<LevelAttr>(attr)) {
    printer << "level " << level.getLevel();
  }
}

//===----------------------------------------------------------------------===//
// Operations
//===----------------------------------------------------------------------===//

ParseResult AddOp::parse(OpAsmParser &parser, OperationState &state) {
  SmallVector<OpAsmParser::UnresolvedOperand, 2> operands;
  Type type;
  // The operands are only names until a type is known, so they are resolved last. The single
  // written type serves both operands and the result: `%a, %b : i32` gives two i32 operands and
  // one i32 result.
  if (parser.parseOperandList(operands, 2) || parser.parseOptionalAttrDict(state.attributes) ||
      parser.parseColonType(type) || parser.resolveOperands(operands, type, state.operands))
    return failure();
  state.types.push_back(type);
  return success();
}

void AddOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperands(getOperation()->getOperands());
  printer.printOptionalAttrDict(getOperation()->getAttrs());
  // Printing the result type alone is enough, since parse applies that one type to the operands as
  // well.
  printer << " : " << getOperation()->getResult(0).getType();
}

namespace {
// Shared by LoopOp and ShadowOp, which differ only in the shadowing flag handed to parseRegion.
// The attribute dictionary uses the form with a leading keyword, because a bare `{` at that point
// would look like the start of the region.
ParseResult parseLoopLike(OpAsmParser &parser, OperationState &state, bool shadowing) {
  SmallVector<OpAsmParser::Argument, 2> arguments;
  if (parser.parseArgumentList(arguments, AsmParser::Delimiter::Paren, /*allowType=*/true) ||
      parser.parseOptionalAttrDictWithKeyword(state.attributes))
    return failure();
  // The arguments read from the parentheses become the region's entry arguments, so the body text
  // does not declare them again.
  return parser.parseRegion(*state.addRegion(), arguments, shadowing);
}

void printLoopLike(Operation *op, OpAsmPrinter &printer) {
  Region &body = op->getRegion(0);
  printer << " (";
  // An empty region has no front block to ask for arguments; it prints as `()`.
  if (!body.empty()) {
    bool first = true;
    for (BlockArgument arg : body.front().getArguments()) {
      if (!first) printer << ", ";
      first = false;
      printer.printRegionArgument(arg);
    }
  }
  printer << ")";
  printer.printOptionalAttrDictWithKeyword(op->getAttrs());
  printer << " ";
  // The entry arguments were already printed in the parentheses above, so the region leaves them
  // out. Printing them here too would give text that parseLoopLike does not expect.
  printer.printRegion(body, /*printEntryBlockArgs=*/false);
}
} // namespace

ParseResult LoopOp::parse(OpAsmParser &parser, OperationState &state) { return parseLoopLike(parser, state, false); }
void LoopOp::print(OpAsmPrinter &printer) { printLoopLike(getOperation(), printer); }
ParseResult ShadowOp::parse(OpAsmParser &parser, OperationState &state) { return parseLoopLike(parser, state, true); }
void ShadowOp::print(OpAsmPrinter &printer) { printLoopLike(getOperation(), printer); }

ParseResult IsolatedOp::parse(OpAsmParser &parser, OperationState &state) {
  return parser.parseRegion(*state.addRegion());
}
void IsolatedOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printRegion(getOperation()->getRegion(0));
}

// The first keyword selects a branch, and each branch exercises one parser call or a small group
// of them. Most results go into the attribute `value`; a few branches fill operands, result types
// or the attribute list directly instead.
ParseResult ProbeOp::parse(OpAsmParser &parser, OperationState &state) {
  Builder builder(parser.getContext());
  StringRef mode;
  if (parser.parseKeyword(&mode)) return failure();
  // Returns success so that a branch can record its result and finish in one return statement.
  auto store = [&](Attribute value) {
    state.addAttribute("value", value);
    return success();
  };
  // The int8_t target makes the parser work at that width, which holds -128 to 127. The value is
  // widened to 64 bits only for storage.
  if (mode == "int8") {
    int8_t value;
    if (parser.parseInteger(value)) return failure();
    return store(builder.getI64IntegerAttr(value));
  }
  if (mode == "int64") {
    int64_t value;
    if (parser.parseInteger(value)) return failure();
    return store(builder.getI64IntegerAttr(value));
  }
  if (mode == "uint64") {
    uint64_t value;
    if (parser.parseInteger(value)) return failure();
    // Stored as decimal text because the upper half of the range does not fit a signed 64-bit
    // integer: 18446744073709551615 would become -1.
    return store(builder.getStringAttr(std::to_string(value)));
  }
  if (mode == "optional_int") {
    FailureOr<std::optional<int32_t>> value = FieldParser<std::optional<int32_t>>::parse(parser);
    if (failed(value)) return failure();
    // There are two layers: the outer one reports a parse error, the inner one says whether an
    // integer was present. Presence is tested rather than the number, so a written 0 is stored as
    // an integer and only absence becomes a unit attribute.
    return store(*value ? Attribute(builder.getI32IntegerAttr(**value)) : Attribute(builder.getUnitAttr()));
  }
  if (mode == "fields") {
    FailureOr<SmallVector<int64_t>> values = FieldParser<SmallVector<int64_t>>::parse(parser);
    if (failed(values)) return failure();
    return store(builder.getDenseI64ArrayAttr(*values));
  }
  if (mode == "keyword") {
    StringRef keyword;
    if (parser.parseKeyword(&keyword)) return failure();
    return store(builder.getStringAttr(keyword));
  }
  if (mode == "keyword_or_string") {
    std::string text;
    if (parser.parseKeywordOrString(&text)) return failure();
    return store(builder.getStringAttr(text));
  }
  if (mode == "one_of") {
    StringRef keyword;
    // Saved before the keyword is tried, so the error emitted here points at the word that should
    // have been `alpha` or `beta`.
    SMLoc loc = parser.getCurrentLocation();
    if (parser.parseOptionalKeyword(&keyword, {"alpha", "beta"}))
      return parser.emitError(loc, "expected 'alpha' or 'beta'");
    return store(builder.getStringAttr(keyword));
  }
  if (mode == "index_type") {
    // The variable's class states which kind of type is wanted, so the parser can check the class
    // as well as the syntax.
    IndexType type;
    if (parser.parseType(type)) return failure();
    return store(TypeAttr::get(type));
  }
  if (mode == "memref_type") {
    MemRefType type;
    if (parser.parseColonType(type)) return failure();
    return store(TypeAttr::get(type));
  }
  if (mode == "string_attr") {
    StringAttr attr;
    if (parser.parseAttribute(attr, builder.getNoneType())) return failure();
    return store(attr);
  }
  if (mode == "int_attr_i32") {
    IntegerAttr attr;
    if (parser.parseAttribute(attr, builder.getI32Type())) return failure();
    return store(attr);
  }
  if (mode == "typed_attr_none") {
    // Passes the same none type as `string_attr`, but the target is a plain Attribute, so no
    // particular attribute class is asked for.
    Attribute attr;
    if (parser.parseAttribute(attr, builder.getNoneType())) return failure();
    return store(attr);
  }
  if (mode == "type_list" || mode == "type_list_or_empty") {
    // The types, then the keyword `end`, as in `: into f32`; stored as type attributes.
    SmallVector<Type> types;
    // Requiring `end` right after the list shows that the list parser stopped at its last type and
    // left the following keyword unread.
    if ((mode == "type_list" ? parser.parseTypeList(types) : parseOptionalTypeList(parser, types)) ||
        parser.parseKeyword("end"))
      return failure();
    SmallVector<Attribute> attrs;
    for (Type type : types) attrs.push_back(TypeAttr::get(type));
    return store(builder.getArrayAttr(attrs));
  }
  if (mode == "space") {
    SpaceAttr attr;
    if (parser.parseCustomAttributeWithFallback(attr)) return failure();
    return store(attr);
  }
  if (mode == "delimited" || mode == "operand_list") {
    // The next keyword names the delimiter; the words (or operands) read are stored.
    static const std::pair<StringRef, AsmParser::Delimiter> delimiters[] = {
        {"none", AsmParser::Delimiter::None},
        {"paren", AsmParser::Delimiter::Paren},
        {"square", AsmParser::Delimiter::Square},
        {"less", AsmParser::Delimiter::LessGreater},
        {"braces", AsmParser::Delimiter::Braces},
        {"opt_paren", AsmParser::Delimiter::OptionalParen},
        {"opt_square", AsmParser::Delimiter::OptionalSquare},
        {"opt_less", AsmParser::Delimiter::OptionalLessGreater},
        {"opt_braces", AsmParser::Delimiter::OptionalBraces},
    };
    StringRef name;
    if (parser.parseKeyword(&name)) return failure();
    const auto *found = std::find_if(std::begin(delimiters), std::end(delimiters),
                                     [&](const auto &entry) { return entry.first == name; });
    // Reported at the position given by getNameLoc, not at the unrecognised delimiter word.
    if (found == std::end(delimiters)) return parser.emitError(parser.getNameLoc(), "unknown delimiter");
    SmallVector<Attribute, 4> read;
    if (mode == "operand_list") {
      SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
      if (parser.parseOperandList(operands, found->second)) return failure();
      // These operands are never resolved: only name and result number are recorded, and
      // state.operands stays untouched. An operand with number 0 is stored as its name followed by
      // `#0`.
      for (const OpAsmParser::UnresolvedOperand &operand : operands)
        read.push_back(builder.getStringAttr(operand.name.str() + "#" + std::to_string(operand.number)));
      return store(builder.getArrayAttr(read));
    }
    // The callback reads one word per element; separators and delimiters are left to
    // parseCommaSeparatedList.
    if (parser.parseCommaSeparatedList(found->second, [&]() -> ParseResult {
          StringRef word;
          if (parser.parseKeyword(&word)) return failure();
          read.push_back(builder.getStringAttr(word));
          return success();
        }))
      return failure();
    return store(builder.getArrayAttr(read));
  }
  if (mode == "space_or_level") {
    // The callback form: `#...` generically, anything else as a level number.
    Attribute attr;
    // The callback plays the part that SpaceAttr::parse plays in `space` mode. It hands its
    // attribute back through `result` and reports only success or failure, so the text `3` is
    // stored as level 3.
    if (parser.parseCustomAttributeWithFallback(attr, Type(), [&](Attribute &result, Type) -> ParseResult {
          int64_t level;
          if (parser.parseInteger(level)) return failure();
          result = LevelAttr::get(parser.getContext(), level);
          return success();
        }))
      return failure();
    return store(attr);
  }
  if (mode == "colon_types") {
    SmallVector<Type, 2> types;
    if (parser.parseOptionalColonTypeList(types)) return failure();
    return store(builder.getTypeArrayAttr(types));
  }
  if (mode == "keyword_type") {
    Type type;
    if (parser.parseKeywordType("into", type)) return failure();
    return store(TypeAttr::get(type));
  }
  if (mode == "optional_array") {
    ArrayAttr attr;
    OptionalParseResult parsed = parser.parseOptionalAttribute(attr);
    // Three outcomes are kept apart: no value means no attribute was there and a unit attribute is
    // stored, a failed value means one was started but is malformed, and otherwise the array is
    // stored. The has_value test must come before the dereference.
    if (parsed.has_value() && failed(*parsed)) return failure();
    return store(parsed.has_value() ? Attribute(attr) : Attribute(builder.getUnitAttr()));
  }
  if (mode == "dims") {
    SmallVector<int64_t, 4> dims;
    // With withTrailingX off, the list ends at its last dimension: `4x?x8` is complete after the
    // 8. The shape type instead needs the `x` consumed, because an element type follows.
    if (parser.parseDimensionList(dims, /*allowDynamic=*/true, /*withTrailingX=*/false)) return failure();
    return store(builder.getDenseI64ArrayAttr(dims));
  }
  if (mode == "paren_list") {
    SmallVector<Attribute, 4> words;
    // Differs from `delimited` with `paren` in passing a context text for the parser's
    // diagnostics.
    if (parser.parseCommaSeparatedList(
            AsmParser::Delimiter::Paren,
            [&]() -> ParseResult {
              StringRef word;
              if (parser.parseKeyword(&word)) return failure();
              words.push_back(builder.getStringAttr(word));
              return success();
            },
            " in argument list"))
      return failure();
    return store(builder.getArrayAttr(words));
  }
  if (mode == "operands") {
    SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
    SmallVector<Type, 4> types;
    // Taken before the operand list, to give resolveOperands a source position for its errors.
    // Each operand is paired with the type at the same index, so `[%a, %b] : i32, f32` makes %a an
    // i32 and %b an f32.
    SMLoc loc = parser.getCurrentLocation();
    if (parser.parseOperandList(operands, AsmParser::Delimiter::OptionalSquare) || parser.parseColonTypeList(types) ||
        parser.resolveOperands(operands, types, loc, state.operands))
      return failure();
    return success();
  }
  if (mode == "operand_no_number") {
    OpAsmParser::UnresolvedOperand operand;
    // With result numbers disallowed, `%a` is accepted but the `%a#1` form is not. No type is
    // written in this mode; the operand is always resolved as i32.
    if (parser.parseOperand(operand, /*allowResultNumber=*/false) ||
        parser.resolveOperand(operand, builder.getI32Type(), state.operands))
      return failure();
    return success();
  }
  if (mode == "results") {
    // Gives every name bound on the left an i32 result: three names produce three types and a
    // stored value of 3.
    for (size_t i = 0; i < parser.getNumResults(); ++i) state.types.push_back(builder.getI32Type());
    return store(builder.getI64IntegerAttr(int64_t(parser.getNumResults())));
  }
  if (mode == "mismatch") {
    // Creates one result more than the names bound.
    for (size_t i = 0; i <= parser.getNumResults(); ++i) state.types.push_back(builder.getI32Type());
    return success();
  }
  if (mode == "arguments") {
    SmallVector<OpAsmParser::Argument, 4> arguments;
    if (parser.parseArgumentList(arguments, AsmParser::Delimiter::Paren, /*allowType=*/true, /*allowAttrs=*/true))
      return failure();
    SmallVector<Attribute, 4> described;
    // Each argument becomes a triple of name, type and attributes. The attribute entry is a unit
    // attribute when the argument has none, so every triple has three elements.
    for (const OpAsmParser::Argument &argument : arguments)
      described.push_back(builder.getArrayAttr({builder.getStringAttr(argument.ssaName.name),
                                                TypeAttr::get(argument.type),
                                                argument.attrs ? Attribute(argument.attrs) : builder.getUnitAttr()}));
    return store(builder.getArrayAttr(described));
  }
  if (mode == "affine") {
    AffineMap map;
    if (parser.parseAffineMap(map)) return failure();
    return store(AffineMapAttr::get(map));
  }
  if (mode == "location") {
    std::optional<Location> loc;
    if (parser.parseOptionalLocationSpecifier(loc)) return failure();
    // An absent location is not an error; it is recorded as a unit attribute.
    return store(loc ? Attribute(LocationAttr(*loc)) : Attribute(builder.getUnitAttr()));
  }
  if (mode == "symbol") {
    StringAttr name;
    if (parser.parseSymbolName(name)) return failure();
    return store(name);
  }
  // The entries go straight into the operation's attribute list, so no `value` is stored unless
  // the text itself names one.
  if (mode == "attr_dict_kw") return parser.parseOptionalAttrDictWithKeyword(state.attributes);
  if (mode == "functional") {
    SmallVector<Type, 2> inputs, results;
    if (parser.parseFunctionalType(inputs, results)) return failure();
    // The two lists are joined into one function type, so `(i32) -> f32` is stored as a single
    // type attribute.
    return store(TypeAttr::get(builder.getFunctionType(inputs, results)));
  }
  if (mode == "name_loc") {
    // Reads no further input; it only converts the position of the operation's name into a
    // location.
    Location loc = parser.getEncodedSourceLoc(parser.getNameLoc());
    return store(LocationAttr(loc));
  }
  return parser.emitError(parser.getNameLoc(), "unknown probe mode '") << mode << "'";
}

} // namespace zuvo::ptd
