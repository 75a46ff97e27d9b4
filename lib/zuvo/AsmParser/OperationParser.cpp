#include "zuvo/AsmParser/OperationParser.h"

#include "zuvo/IR/DialectGeneration.h"

#include "zuvo/AsmParser/AsmParserImpl.h"
#include "zuvo/AsmParser/DeferredRunFeed.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/RegionNesting.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace zuvo {

//===----------------------------------------------------------------------------------------===//
// The parser of custom operation syntax
//===----------------------------------------------------------------------------------------===//

namespace {
class CustomOpAsmParser final : public AsmParserImpl<OpAsmParser> {
public:
  CustomOpAsmParser(SMLoc nameLoc, ArrayRef<OperationParser::ResultRecord> results, bool isIsolated,
                    RegionDeferral deferral, OperationParser &parser)
      : AsmParserImpl<OpAsmParser>(nameLoc, parser), results(results), isIsolated(isIsolated), deferral(deferral),
        opParser(parser) {}

  size_t getNumResults() const override {
    size_t count = 0;
    for (const OperationParser::ResultRecord &record : results) count += record.count;
    return count;
  }

  ParseResult parseOperand(UnresolvedOperand &result, bool allowResultNumber = true) override {
    return opParser.parseSSAUse(result, allowResultNumber);
  }
  OptionalParseResult parseOptionalOperand(UnresolvedOperand &result, bool allowResultNumber = true) override {
    if (parser.getToken().isNot(Token::percent_identifier)) return std::nullopt;
    return parseOperand(result, allowResultNumber);
  }
  ParseResult parseOperandList(SmallVectorImpl<UnresolvedOperand> &result, Delimiter delimiter = Delimiter::None,
                               bool allowResultNumber = true, int requiredOperandCount = -1) override {
    SMLoc loc = getCurrentLocation();
    size_t before = result.size();
    auto parseOne = [&]() -> ParseResult {
      UnresolvedOperand operand;
      if (parseOperand(operand, allowResultNumber)) return failure();
      result.push_back(operand);
      return success();
    };
    // Without delimiters the list ends where no `%` follows, so it may be empty.
    if (delimiter != Delimiter::None || parser.getToken().is(Token::percent_identifier))
      if (parser.parseCommaSeparatedList(delimiter, parseOne)) return failure();
    size_t count = result.size() - before;
    if (requiredOperandCount >= 0 && count != size_t(requiredOperandCount)) {
      InFlightDiagnostic diag = emitError(loc, "expected ");
      diag << requiredOperandCount << " operands";
      return diag;
    }
    return success();
  }
  ParseResult resolveOperand(const UnresolvedOperand &operand, Type type, SmallVectorImpl<Value> &result) override {
    if (!type) return emitError(operand.location, "no type to resolve the operand '") << operand.name << "' against";
    Value value = opParser.resolveSSAUse(operand, type);
    if (!value) return failure();
    result.push_back(value);
    return success();
  }

  ParseResult parseArgument(Argument &result, bool allowType = false, bool allowAttrs = false) override {
    if (parseOperand(result.ssaName, /*allowResultNumber=*/false)) return failure();
    if (allowType && parseColonType(result.type)) return failure();
    // The attributes stay null unless a dictionary is written.
    if (allowAttrs && parser.getToken().is(Token::l_brace)) {
      NamedAttrList attrs;
      if (parser.parseAttributeDict(attrs)) return failure();
      result.attrs = attrs.getDictionary(getContext());
    }
    return parseOptionalLocationSpecifier(result.sourceLoc);
  }
  OptionalParseResult parseOptionalArgument(Argument &result, bool allowType = false, bool allowAttrs = false) override {
    if (parser.getToken().isNot(Token::percent_identifier)) return std::nullopt;
    return parseArgument(result, allowType, allowAttrs);
  }
  ParseResult parseArgumentList(SmallVectorImpl<Argument> &result, Delimiter delimiter = Delimiter::None,
                                bool allowType = false, bool allowAttrs = false) override {
    auto parseOne = [&]() -> ParseResult {
      Argument argument;
      if (parseArgument(argument, allowType, allowAttrs)) return failure();
      result.push_back(argument);
      return success();
    };
    if (delimiter == Delimiter::None && parser.getToken().isNot(Token::percent_identifier)) return success();
    return parser.parseCommaSeparatedList(delimiter, parseOne);
  }

  ParseResult parseRegion(Region &region, ArrayRef<Argument> arguments = {}, bool enableNameShadowing = false) override {
    for (const Argument &argument : arguments)
      if (!argument.type) return emitError(argument.ssaName.location, "region argument without a type");
    return opParser.parseRegion(region, arguments, isIsolated,
                                enableNameShadowing || parser.getState().config.allowsNameShadowing(), deferral);
  }
  OptionalParseResult parseOptionalRegion(Region &region, ArrayRef<Argument> arguments = {},
                                          bool enableNameShadowing = false) override {
    if (parser.getToken().isNot(Token::l_brace)) return std::nullopt;
    return parseRegion(region, arguments, enableNameShadowing);
  }

  ParseResult parseSuccessor(Block *&dest) override { return opParser.parseSuccessor(dest); }
  OptionalParseResult parseOptionalSuccessor(Block *&dest) override {
    if (parser.getToken().isNot(Token::caret_identifier)) return std::nullopt;
    return parseSuccessor(dest);
  }
  ParseResult parseSuccessorAndUseList(Block *&dest, SmallVectorImpl<Value> &operands) override {
    if (parseSuccessor(dest)) return failure();
    if (parser.getToken().isNot(Token::l_paren)) return success();
    return opParser.parseSuccessorOperands(operands);
  }

private:
  ArrayRef<OperationParser::ResultRecord> results;
  bool isIsolated;
  RegionDeferral deferral;
  OperationParser &opParser;
};
/// Sorts `attributes` of an operation `name` into its inherent ones (its attribute names, and
/// the segment sizes of an operation with segments), appended to `inherent`, and the others,
/// appended to `discardable`.
void splitInherentAttributes(OperationName name, const NamedAttrList &attributes, NamedAttrList &inherent,
                             NamedAttrList &discardable) {
  ArrayRef<StringAttr> names = name.getAttributeNames();
  bool operandSegments = name.hasTrait<OpTrait::AttrSizedOperandSegments>();
  bool resultSegments = name.hasTrait<OpTrait::AttrSizedResultSegments>();
  for (const NamedAttribute &attr : attributes) {
    StringRef attrName = attr.getName().getValue();
    bool isInherent = std::find(names.begin(), names.end(), attr.getName()) != names.end() ||
                      (operandSegments && attrName == "operandSegmentSizes") ||
                      (resultSegments && attrName == "resultSegmentSizes");
    (isInherent ? inherent : discardable).append(attr);
  }
}

/// `module @name attributes {...} {body}`: the builtin module declares a print-only syntax, and
/// the framework reads it here. Inherent attributes written in the dictionary go to the
/// properties; a body written `{}` still gets its one block.
ParseResult parseModuleOp(OpAsmParser &parser, OperationState &state) {
  NamedAttrList properties, attributes;
  StringAttr name;
  if (succeeded(parser.parseOptionalSymbolName(name))) properties.append("sym_name", name);
  if (parser.parseOptionalAttrDictWithKeyword(attributes)) return failure();
  splitInherentAttributes(state.name, attributes, properties, state.attributes);
  Region *body = state.addRegion();
  if (parser.parseRegion(*body)) return failure();
  if (body->empty()) body->push_back(new Block());
  if (!properties.empty()) state.propertiesAttr = properties.getDictionary(parser.getContext());
  return success();
}

/// How the regions of an operation `name` may be set aside while its hook runs. A function's
/// hook does not look into its body, and what the body defines is visible in it alone. The hook
/// of a symbol container without terminator does not look into its blocks either, and what an
/// operation of them defines is visible to the others alone: when they define nothing, they
/// read alone as in place.
RegionDeferral deferralOf(OperationName name) {
  if (!name.hasTrait<OpTrait::IsIsolatedFromAbove>()) return RegionDeferral::None;
  if (name.hasInterface<FunctionOpInterface>()) return RegionDeferral::Body;
  if (name.hasTrait<OpTrait::SymbolTable>() && name.hasTrait<OpTrait::NoTerminator>())
    return RegionDeferral::Operations;
  return RegionDeferral::None;
}

/// A symbol container at least this large is read in place, so that its operations are set
/// aside in runs; a smaller one is set aside whole. So is any other operation, but one as large
/// is read in place.
constexpr size_t kMinSplitContainerBytes = size_t(1) << 16;

/// The parse hooks the framework provides for registered operations whose classes only print.
OperationName::ParseAssemblyFn getFrameworkParseHook(OperationName name) {
  if (name.getStringRef() == "builtin.module") return parseModuleOp;
  return nullptr;
}
} // namespace

//===----------------------------------------------------------------------------------------===//
// Construction and the top level
//===----------------------------------------------------------------------------------------===//

OperationParser::OperationParser(ParserState &state, ReaderTables *tables)
    : Parser(state), sharedTables(tables), knownOps(tables ? tables->knownOps : ownKnownOps) {
  if (tables) {
    isolatedScopes.swap(tables->isolatedScopes);
    regionScopes.swap(tables->regionScopes);
  }
  pushIsolatedScope();
}

OperationParser::~OperationParser() {
  // After a failure the partial IR is freed by its owner; cut every link into what we own first.
  for (Operation *placeholder : forwardRefPlaceholders) {
    placeholder->getResult(0).dropAllUses();
    placeholder->destroy();
  }
  for (Block *block : danglingBlocks) {
    block->dropAllUses();
    delete block;
  }
  // The scope objects go back for the next parser, which clears each before its use.
  if (sharedTables) {
    isolatedScopes.swap(sharedTables->isolatedScopes);
    regionScopes.swap(sharedTables->regionScopes);
  }
}

ParseResult OperationParser::parseTopLevel(Block *block) {
  topLevelArena.emplace(OperationArena::kUnknownCount);
  while (true) {
    switch (getToken().getKind()) {
    case Token::eof: return popIsolatedScope();
    case Token::error: return emitError(getToken().getErrorMessage());
    case Token::hash_identifier:
    case Token::exclamation_identifier:
      if (parseAliasDefinition()) return failure();
      break;
    default: {
      if (state.deferredOps && deferOperation(*block)) break;
      size_t bodiesBefore = state.deferredBodies ? state.deferredBodies->size() : 0;
      if (state.onlySetAsideAtTopLevel || parseOperation(block)) return failure();
      // The bodies the operation set aside (its own, or those of functions inside it) are
      // complete now that it is made, and the block holds it as long as the readers run: they
      // can be read at once. Every body is set aside by some top-level operation.
      if (state.runFeed)
        for (size_t i = bodiesBefore; i < state.deferredBodies->size(); ++i)
          state.runFeed->publish({nullptr, &(*state.deferredBodies)[i]});
      break;
    }
    }
  }
}

ParseResult OperationParser::parseAliasDefinition() {
  bool isType = getToken().is(Token::exclamation_identifier);
  StringRef name = getTokenSpelling().drop_front();
  if (name.find('.') != StringRef::npos)
    return emitError(isType ? "type names with a '.' are reserved for dialect-defined names"
                            : "attribute names with a '.' are reserved for dialect-defined names");
  std::string key = name.str();
  bool exists = isType ? state.symbols.typeAliases.count(key) : state.symbols.attributeAliases.count(key);
  if (exists) {
    InFlightDiagnostic diag = emitError(isType ? "redefinition of type alias id '" : "redefinition of attribute alias id '");
    diag << name << "'";
    return diag;
  }
  // Text set aside earlier would see this alias, which it could not have used in place. While
  // runs are read as they are set aside, the aliases are not changed under their readers: the
  // parse stops, as it would fail anyway.
  if ((state.deferredBodies && !state.deferredBodies->empty()) || (state.deferredOps && !state.deferredOps->empty())) {
    state.deferralInvalid = true;
    if (state.runFeed) return failure();
  }
  consumeToken();
  if (parseToken(Token::equal, isType ? "expected '=' in type alias definition"
                                      : "expected '=' in attribute alias definition"))
    return failure();
  if (isType) {
    Type type = parseType();
    if (!type) return failure();
    state.symbols.typeAliases.emplace(key, type);
  } else {
    Attribute attr = parseAttribute();
    if (!attr) return failure();
    state.symbols.attributeAliases.emplace(key, attr);
  }
  return success();
}

//===----------------------------------------------------------------------------------------===//
// Scopes
//===----------------------------------------------------------------------------------------===//

namespace {
/// The next entry of a stack whose entries past `count` are kept for reuse.
template <typename T> T &pushReused(std::vector<T> &stack, size_t &count) {
  if (count == stack.size()) stack.emplace_back();
  return stack[count++];
}
} // namespace

void OperationParser::pushIsolatedScope() {
  IsolatedScope &scope = pushReused(isolatedScopes, numIsolatedScopes);
  scope.values.clear();
  scope.bindings.clear();
  scope.freeBindings.clear();
  scope.firstRegion = numRegionScopes;
  pushRegionScope();
}

ParseResult OperationParser::popIsolatedScope() {
  ParseResult result = popRegionScope();
  // What is still a forward reference here was never defined; every such name was bound in the
  // outermost region, whose scope object keeps its list until it is reused. Report in source
  // order. Without placeholders there is nothing to look for.
  IsolatedScope &isolated = currentIsolated();
  std::vector<std::pair<const char *, std::string>> undefined;
  if (!forwardRefPlaceholders.empty()) {
    for (const BoundName &bound : regionScopes[isolated.firstRegion].boundNames) {
      uint32_t *top = isolated.values.find(bound.name, bound.hash);
      if (!top) continue;
      for (uint32_t index = *top; index != NameIndexMap::kNone; index = isolated.bindings[index].shadowed) {
        const NameBinding &binding = isolated.bindings[index];
        for (size_t i = 0; i < binding.slots.size(); ++i)
          if (!binding.defined && binding.slots[i].value)
            undefined.emplace_back(binding.slots[i].loc.getPointer(),
                                   binding.slots.size() > 1 || i > 0 ? bound.name.str() + "#" + std::to_string(i)
                                                                     : bound.name.str());
      }
      // A name listed twice is reported once.
      *top = NameIndexMap::kNone;
    }
  }
  std::sort(undefined.begin(), undefined.end());
  for (auto &[ptr, name] : undefined) {
    emitError(SMLoc::getFromPointer(ptr), "use of undeclared SSA value name '") << name << "'";
    result = failure();
  }
  --numIsolatedScopes;
  return result;
}

void OperationParser::pushRegionScope() {
  RegionScope &scope = pushReused(regionScopes, numRegionScopes);
  scope.boundNames.clear();
  scope.blockIndices.clear();
  scope.blocks.clear();
}

ParseResult OperationParser::popRegionScope() {
  IsolatedScope &isolated = currentIsolated();
  RegionScope &scope = currentRegion();
  unsigned depth = currentDepth();
  ParseResult result = success();
  // The region's definitions end with it; its forward references may still be resolved by a
  // later definition around it. The outermost region's bindings end with their isolated scope,
  // which reports the forward references left (popIsolatedScope).
  if (depth > 0) {
    for (const BoundName &bound : scope.boundNames) {
      uint32_t *top = isolated.values.find(bound.name, bound.hash);
      if (!top || *top == NameIndexMap::kNone || isolated.bindings[*top].depth != depth) continue;
      if (isolated.bindings[*top].defined) popBinding(*top);
      else if (failed(moveForwardReferencesOut(bound, *top))) result = failure();
    }
  }

  std::vector<std::pair<const char *, StringRef>> undefined;
  for (const BlockEntry &entry : scope.blocks)
    if (!entry.defined) undefined.emplace_back(entry.loc.getPointer(), entry.name);
  std::sort(undefined.begin(), undefined.end(), [](const auto &a, const auto &b) {
    if (a.first != b.first) return std::less<const char *>()(a.first, b.first);
    return a.second.view() < b.second.view();
  });
  for (auto &[ptr, name] : undefined) {
    emitError(SMLoc::getFromPointer(ptr), "reference to an undefined block '") << name << "'";
    result = failure();
  }
  --numRegionScopes;
  return result;
}

ParseResult OperationParser::moveForwardReferencesOut(const BoundName &bound, uint32_t &top) {
  IsolatedScope &isolated = currentIsolated();
  NameBinding &inner = isolated.bindings[top];
  unsigned outerDepth = inner.depth - 1;
  uint32_t outerIndex = inner.shadowed;
  if (outerIndex == NameIndexMap::kNone || isolated.bindings[outerIndex].depth != outerDepth ||
      isolated.bindings[outerIndex].defined) {
    // The references become the outer region's own.
    inner.depth = outerDepth;
    regionScopes[isolated.firstRegion + outerDepth].boundNames.push_back(bound);
    return success();
  }
  // The outer region already refers to the name: the inner references join its placeholders.
  NameBinding &outer = isolated.bindings[outerIndex];
  if (outer.slots.size() < inner.slots.size()) outer.slots.resize(inner.slots.size());
  ParseResult result = success();
  for (size_t i = 0; i < inner.slots.size(); ++i) {
    ValueSlot &from = inner.slots[i];
    ValueSlot &to = outer.slots[i];
    if (!from.value) continue;
    if (!to.value) {
      to = from;
      continue;
    }
    if (from.value.getType() != to.value.getType()) {
      // The placeholder stays among those the parser frees.
      InFlightDiagnostic diag = emitError(from.loc, "use of value '");
      diag << bound.name << "' expects different type than prior uses: '" << from.value.getType() << "' vs '"
           << to.value.getType() << "'";
      diag.attachNote(getEncodedSourceLocation(to.loc)) << "prior use here";
      result = failure();
      continue;
    }
    from.value.replaceAllUsesWith(to.value);
    dropForwardReference(from.value);
  }
  popBinding(top);
  return result;
}

OperationParser::NameBinding *OperationParser::lookupBinding(StringRef name, uint32_t hash) {
  IsolatedScope &isolated = currentIsolated();
  uint32_t *index = isolated.values.find(name, hash);
  return !index || *index == NameIndexMap::kNone ? nullptr : &isolated.bindings[*index];
}

void OperationParser::popBinding(uint32_t &top) {
  IsolatedScope &isolated = currentIsolated();
  uint32_t index = top;
  NameBinding &binding = isolated.bindings[index];
  top = binding.shadowed;
  binding.slots.clear();
  isolated.freeBindings.push_back(index);
}

OperationParser::NameBinding &OperationParser::bindInCurrentRegion(StringRef name) {
  uint32_t hash = NameIndexMap::hash(name);
  name = keepName(name);
  return bindInCurrentRegion(name, hash, currentIsolated().values.insert(name, hash));
}

OperationParser::NameBinding &OperationParser::bindInCurrentRegion(StringRef name, uint32_t hash, uint32_t &top) {
  unsigned depth = currentDepth();
  IsolatedScope &isolated = currentIsolated();
  if (top != NameIndexMap::kNone && isolated.bindings[top].depth == depth) return isolated.bindings[top];
  uint32_t index;
  if (!isolated.freeBindings.empty()) {
    index = isolated.freeBindings.back();
    isolated.freeBindings.pop_back();
  } else {
    index = uint32_t(isolated.bindings.size());
    isolated.bindings.emplace_back();
  }
  NameBinding &binding = isolated.bindings[index];
  binding.name = name;
  binding.depth = depth;
  binding.defined = false;
  binding.shadowed = top;
  top = index;
  currentRegion().boundNames.push_back(BoundName{name, hash});
  return binding;
}

StringRef OperationParser::copyName(StringRef name, std::vector<std::unique_ptr<char[]>> &copies) {
  copies.push_back(std::make_unique<char[]>(name.size()));
  std::memcpy(copies.back().get(), name.data(), name.size());
  return StringRef(copies.back().get(), name.size());
}

Value OperationParser::createForwardReference(Type type, SMLoc loc) {
  OperationName name("builtin.unresolved_forward_reference", getContext());
  Operation *placeholder = Operation::create(getEncodedSourceLocation(loc), name, TypeRange(ArrayRef<Type>(type)),
                                             ValueRange(), NamedAttrList(), OpaqueProperties(), {}, 0u);
  forwardRefPlaceholders.insert(placeholder);
  return placeholder->getResult(0);
}

bool OperationParser::isForwardReference(Value value) const {
  Operation *def = value.getDefiningOp();
  return def && forwardRefPlaceholders.count(def);
}

void OperationParser::dropForwardReference(Value value) {
  Operation *placeholder = value.getDefiningOp();
  forwardRefPlaceholders.erase(placeholder);
  placeholder->destroy();
}

//===----------------------------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------------------------===//

ParseResult OperationParser::parseSSAUse(UnresolvedOperand &result, bool allowResultNumber) {
  const Token &token = getToken();
  if (token.isNot(Token::percent_identifier)) return emitWrongTokenError("expected SSA operand");
  result.location = token.getLoc();
  result.name = token.getSpelling();
  result.number = 0;
  const char *nameEnd = token.getEndLoc().getPointer();
  consumeToken();
  // `%a#1`: a result number written right after the name.
  if (getToken().is(Token::hash_identifier) && getToken().getLoc().getPointer() == nameEnd) {
    std::optional<unsigned> number = getToken().getHashIdentifierNumber();
    if (!number) return emitError("invalid SSA value result number");
    if (!allowResultNumber) return emitError("result number not allowed in argument list");
    result.number = *number;
    consumeToken();
  }
  return success();
}

Value OperationParser::resolveSSAUse(const UnresolvedOperand &operand, Type type) {
  uint32_t hash = NameIndexMap::hash(operand.name);
  NameBinding *binding = lookupBinding(operand.name, hash);
  if (binding && binding->defined && operand.number >= binding->slots.size()) {
    InFlightDiagnostic diag = emitError(operand.location, "reference to invalid result number of '");
    diag << operand.name << "'";
    return Value();
  }
  // A name not defined yet is a forward reference of this region, which only a definition in
  // it or around it can resolve.
  if (!binding || !binding->defined) {
    StringRef name = keepName(operand.name);
    binding = &bindInCurrentRegion(name, hash, currentIsolated().values.insert(name, hash));
  }
  if (operand.number >= binding->slots.size()) {
    // Bound the number of slots a forward reference can open (a huge `#N` must not allocate).
    if (operand.number > 65535) {
      (void)emitError(operand.location, "result number too large");
      return Value();
    }
    binding->slots.resize(operand.number + 1);
  }
  ValueSlot &slot = binding->slots[operand.number];
  if (slot.value) {
    if (slot.value.getType() == type) return slot.value;
    InFlightDiagnostic diag = emitError(operand.location, "use of value '");
    diag << operand.name << "' expects different type than prior uses: '" << type << "' vs '"
         << slot.value.getType() << "'";
    diag.attachNote(getEncodedSourceLocation(slot.loc)) << "prior use here";
    return Value();
  }
  slot.value = createForwardReference(type, operand.location);
  slot.loc = operand.location;
  return slot.value;
}

ParseResult OperationParser::defineValues(StringRef name, ArrayRef<Value> values, SMLoc loc) {
  uint32_t hash = NameIndexMap::hash(name);
  name = keepName(name);
  IsolatedScope &isolated = currentIsolated();
  uint32_t &top = isolated.values.insert(name, hash);
  if (top != NameIndexMap::kNone && isolated.bindings[top].defined) {
    const NameBinding &previous = isolated.bindings[top];
    InFlightDiagnostic diag = emitError(loc, "redefinition of SSA value '");
    diag << name << "'";
    if (!previous.slots.empty())
      diag.attachNote(getEncodedSourceLocation(previous.slots[0].loc)) << "previously defined here";
    return diag;
  }
  // Forward references made in this region now get their values; those made outside it stay.
  NameBinding &binding = bindInCurrentRegion(name, hash, top);
  for (size_t i = 0; i < binding.slots.size(); ++i) {
    ValueSlot &slot = binding.slots[i];
    if (!slot.value) continue;
    if (i >= values.size()) {
      InFlightDiagnostic diag = emitError(slot.loc, "reference to invalid result number of '");
      diag << name << "'";
      return diag;
    }
    if (slot.value.getType() != values[i].getType()) {
      InFlightDiagnostic diag = emitError(slot.loc, "use of value '");
      diag << name << "' expects different type than prior uses: '" << slot.value.getType() << "' vs '"
           << values[i].getType() << "'";
      diag.attachNote(getEncodedSourceLocation(loc)) << "definition here";
      return diag;
    }
  }
  for (size_t i = 0; i < binding.slots.size(); ++i) {
    ValueSlot &slot = binding.slots[i];
    if (!slot.value) continue;
    slot.value.replaceAllUsesWith(values[i]);
    dropForwardReference(slot.value);
  }
  binding.slots.assign(values.size(), ValueSlot{Value(), loc});
  for (size_t i = 0; i < values.size(); ++i) binding.slots[i].value = values[i];
  binding.defined = true;
  return success();
}

ParseResult OperationParser::defineArgument(const Argument &argument, Value value, bool enableNameShadowing) {
  StringRef name = argument.ssaName.name;
  if (NameBinding *top = lookupBinding(name, NameIndexMap::hash(name)); top && top->defined) {
    // Shadowing hides a name of an outer region; two arguments of one region never share one.
    bool sameRegion = top->depth == currentDepth();
    if (!enableNameShadowing || sameRegion) {
      InFlightDiagnostic diag = emitError(argument.ssaName.location, "region entry argument '");
      diag << name << "' is already in use";
      if (!top->slots.empty())
        diag.attachNote(getEncodedSourceLocation(top->slots[0].loc)) << "previously referenced here";
      return diag;
    }
    bindInCurrentRegion(name);
  }
  return defineValues(argument.ssaName.name, value, argument.ssaName.location);
}

//===----------------------------------------------------------------------------------------===//
// Blocks
//===----------------------------------------------------------------------------------------===//

Block *OperationParser::getBlockNamed(StringRef name, SMLoc loc) {
  RegionScope &scope = currentRegion();
  name = keepName(name);
  uint32_t &index = scope.blockIndices[name];
  if (index == NameIndexMap::kNone) {
    index = uint32_t(scope.blocks.size());
    Block *block = new Block();
    scope.blocks.push_back(BlockEntry{name, block, loc, /*defined=*/false});
    danglingBlocks.insert(block);
  }
  return scope.blocks[index].block;
}

Block *OperationParser::defineBlockNamed(StringRef name, SMLoc loc, Block *existing) {
  RegionScope &scope = currentRegion();
  name = keepName(name);
  uint32_t &index = scope.blockIndices[name];
  if (index == NameIndexMap::kNone) {
    Block *block = existing ? existing : new Block();
    if (!existing) danglingBlocks.insert(block);
    index = uint32_t(scope.blocks.size());
    scope.blocks.push_back(BlockEntry{name, block, loc, /*defined=*/true});
    return block;
  }
  BlockEntry &entry = scope.blocks[index];
  if (entry.defined) {
    InFlightDiagnostic diag = emitError(loc, "redefinition of block '");
    diag << name << "'";
    return nullptr;
  }
  entry.defined = true;
  entry.loc = loc;
  // A forward-referenced block cannot also be the implicit entry block.
  if (existing) {
    (void)emitError(loc, "the entry block of a region cannot be the target of an earlier branch");
    return nullptr;
  }
  return entry.block;
}

ParseResult OperationParser::parseSuccessor(Block *&dest) {
  if (getToken().isNot(Token::caret_identifier)) return emitWrongTokenError("expected block name");
  dest = getBlockNamed(getTokenSpelling(), getToken().getLoc());
  consumeToken();
  return success();
}

ParseResult OperationParser::parseSuccessorOperands(SmallVectorImpl<Value> &operands) {
  SMLoc loc = getToken().getLoc();
  SmallVector<UnresolvedOperand, 4> uses;
  SmallVector<Type, 4> types;
  if (parseToken(Token::l_paren, "expected '(' to start the successor operands")) return failure();
  if (consumeIf(Token::r_paren)) return success();
  if (parseCommaSeparatedList([&]() -> ParseResult {
        UnresolvedOperand use;
        if (parseSSAUse(use)) return failure();
        uses.push_back(use);
        return success();
      }) ||
      parseToken(Token::colon, "expected ':' and the types of the successor operands") ||
      parseTypeListNoParens(types) || parseToken(Token::r_paren, "expected ')' to end the successor operands"))
    return failure();
  if (uses.size() != types.size()) {
    InFlightDiagnostic diag = emitError(loc, "number of operands and types do not match: got ");
    diag << uses.size() << " operands and " << types.size() << " types";
    return diag;
  }
  for (size_t i = 0; i < uses.size(); ++i) {
    Value value = resolveSSAUse(uses[i], types[i]);
    if (!value) return failure();
    operands.push_back(value);
  }
  return success();
}

ParseResult OperationParser::parseBlock(Region &region, Block *entry) {
  SMLoc nameLoc = getToken().getLoc();
  StringRef name = getTokenSpelling();
  consumeToken(Token::caret_identifier);
  Block *block = defineBlockNamed(name, nameLoc, entry);
  if (!block) return failure();
  danglingBlocks.erase(block);
  region.push_back(block);

  if (getToken().is(Token::l_paren)) {
    consumeToken();
    if (parseCommaSeparatedListUntil(Token::r_paren, [&]() -> ParseResult {
          Argument argument;
          if (getToken().isNot(Token::percent_identifier)) return emitWrongTokenError("expected block argument name");
          if (parseSSAUse(argument.ssaName, /*allowResultNumber=*/false) ||
              parseToken(Token::colon, "expected ':' and type for block argument"))
            return failure();
          argument.type = parseType();
          if (!argument.type) return failure();
          Location loc = getEncodedSourceLocation(argument.ssaName.location);
          if (parseTrailingLocation(loc)) return failure();
          return defineValues(argument.ssaName.name, block->addArgument(argument.type, loc, state.arena),
                              argument.ssaName.location);
        }))
      return failure();
  }
  if (parseToken(Token::colon, "expected ':' after block name")) return failure();
  return parseBlockBody(block);
}

ParseResult OperationParser::parseBlockBody(Block *block, bool splitOps) {
  while (getToken().isNot(Token::caret_identifier, Token::r_brace)) {
    if (getToken().is(Token::eof)) return emitError("expected '}' to end the region");
    if (splitOps && deferOperation(*block)) continue;
    if (parseOperation(block)) return failure();
  }
  return success();
}

//===----------------------------------------------------------------------------------------===//
// Regions
//===----------------------------------------------------------------------------------------===//

ParseResult OperationParser::parseRegion(Region &region, ArrayRef<Argument> arguments, bool isIsolated,
                                         bool enableNameShadowing, RegionDeferral deferral) {
  // Regions have a limit of their own, the one of every reader of IR, apart from the nesting
  // of attributes and types within an operation.
  struct RegionDepth {
    unsigned &depth;
    explicit RegionDepth(unsigned &depth) : depth(++depth) {}
    ~RegionDepth() { --depth; }
  } regionDepth(state.regionDepth);
  state.deepestRegionDepth = std::max(state.deepestRegionDepth, regionDepth.depth);
  if (regionDepth.depth > kMaxRegionNestingDepth) {
    InFlightDiagnostic diag = emitError("the input nests too deeply: regions nest deeper than ");
    diag << kMaxRegionNestingDepth << " levels";
    return diag;
  }
  if (deferral == RegionDeferral::Body && state.deferredBodies && deferBody(region, arguments, enableNameShadowing))
    return success();
  if (parseToken(Token::l_brace, "expected '{' to begin a region")) return failure();
  // The explicit arguments make up the entry block, which exists even when the body is empty.
  Block *entry = arguments.empty() ? nullptr : addEntryBlock(region, arguments);
  return parseRegionBody(region, entry, arguments, isIsolated, enableNameShadowing,
                         deferral == RegionDeferral::Operations && state.deferredOps);
}

Block *OperationParser::addEntryBlock(Region &region, ArrayRef<Argument> arguments) {
  Block *entry = new Block();
  region.push_back(entry);
  entry->reserveArguments(unsigned(arguments.size()));
  for (const Argument &argument : arguments) {
    Location loc = argument.sourceLoc ? *argument.sourceLoc : Location(getEncodedSourceLocation(argument.ssaName.location));
    entry->addArgument(argument.type, loc, state.arena);
  }
  return entry;
}

namespace {
/// Moves the line cursor of `state` from `from`, when it stands there, to `to`, given the number
/// of line breaks between them (which the skim counted), so that the next location does not
/// search the bytes set aside for line breaks again.
void moveLineCursor(ParserState &state, const char *from, const char *to, size_t lineBreaks) {
  ParserState::LineCursor &cursor = state.lineCursor;
  const char *bufferBegin = state.lex.getBufferBegin();
  if (cursor.offset != size_t(from - bufferBegin)) return;
  if (lineBreaks) {
    const char *lastBreak = to - 1;
    while (*lastBreak != '\n') --lastBreak;
    cursor.earlierLine = cursor.line;
    cursor.earlierLineStart = cursor.lineStart;
    cursor.line += unsigned(lineBreaks);
    cursor.lineStart = size_t(lastBreak + 1 - bufferBegin);
  }
  cursor.offset = size_t(to - bufferBegin);
}
} // namespace

bool OperationParser::deferBody(Region &region, ArrayRef<Argument> arguments, bool enableNameShadowing) {
  if (getToken().isNot(Token::l_brace)) return false;
  const char *begin = getToken().getLoc().getPointer();
  bool onlyBlanks = skimmedBraces.onlyBlanks;
  size_t lineBreaks = skimmedBraces.lineBreaks;
  const char *end =
      begin == skimmedBraces.open ? skimmedBraces.end : state.lex.findClosingBrace(begin, onlyBlanks, &lineBreaks);
  // An empty body, or braces the bytes alone cannot match, are read in place.
  if (!end || onlyBlanks) return false;
  Block *entry = addEntryBlock(region, arguments);
  // The line cursor moves to the `{`, so that the body's reader starts counting lines there.
  (void)getLineAndColumn(getToken().getLoc());
  DeferredBody &body = state.deferredBodies->emplace_back();
  body.entry = entry;
  body.arguments.assign(arguments.begin(), arguments.end());
  body.enableNameShadowing = enableNameShadowing;
  body.begin = begin;
  body.end = end;
  body.lineCursor = state.lineCursor;
  body.nestingDepth = state.nestingDepth;
  body.regionDepth = state.regionDepth - 1;
  body.defaultDialectStack = state.defaultDialectStack;
  moveLineCursor(state, begin, end, lineBreaks);
  resetToken(end);
  return true;
}

ParseResult OperationParser::parseDeferredBody(const DeferredBody &body) {
  Region *region = body.entry->getParent();
  if (!region) return failure();
  // Without arguments the body makes its entry block itself, as in place: it may be labelled
  // and take arguments of its own.
  Block *entry = body.entry;
  if (body.arguments.empty()) {
    entry->erase();
    entry = nullptr;
  }
  state.deepestRegionDepth = std::max(state.deepestRegionDepth, ++state.regionDepth);
  if (parseToken(Token::l_brace, "expected '{' to begin a region") ||
      parseRegionBody(*region, entry, body.arguments, /*isIsolated=*/true, body.enableNameShadowing))
    return failure();
  // Where the bytes alone put the end is where the top level went on: the parse in place would
  // have gone on from here only if the two agree.
  return failure(state.lastTokenEnd != body.end);
}

bool OperationParser::deferOperation(Block &block) {
  const Token &token = getToken();
  if (token.isNot(Token::string) && !token.isKeyword()) return false;
  // Once a name is bound in the region of `block`, its operations read in place: one set aside
  // could neither see it nor tell that it hides it.
  if (!currentRegion().boundNames.empty()) return false;
  const char *begin = token.getLoc().getPointer();
  // An operation that starts before where the bytes put the end of the last one looked at
  // follows a guess that failed: it is read in place, and so is the rest of the guessed
  // stretch, whose bytes are not looked at again.
  if (std::less<const char *>()(begin, skimmedTo)) return false;
  size_t maxBytes = SIZE_MAX;
  if (token.isKeyword()) {
    const KnownOpInfo *info = lookupCustomOp(token.getSpelling());
    if (!info) return false;
    // A large symbol container is read in place, so that its operations are set aside in runs
    // in turn; telling that it is large needs no look further.
    if (info->deferral == RegionDeferral::Operations) maxBytes = kMinSplitContainerBytes - 1;
  }
  skimmedBraces = {};
  size_t lineBreaks = 0;
  const char *end = state.lex.findOperationEnd(begin, maxBytes, &skimmedBraces, &lineBreaks);
  if (!end) return false;
  skimmedTo = end;
  // A large operation is read in place as well: its header costs little beside it, and a
  // function body in it is still set aside.
  if (size_t(end - begin) >= kMinSplitContainerBytes) return false;
  // The line cursor moves to the operation, so that its reader starts counting lines there.
  (void)getLineAndColumn(token.getLoc());
  Operation *after = block.empty() ? nullptr : &block.back();
  std::deque<DeferredOps> &runs = *state.deferredOps;
  if (runs.empty() || runs.back().dest != &block || runs.back().after != after || runs.back().end != begin ||
      size_t(begin - runs.back().begin) >= state.deferredRunBytes) {
    // The last run takes no more operations: it can be read now.
    if (state.runFeed && !runs.empty()) state.runFeed->publish({&runs.back(), nullptr});
    DeferredOps &run = runs.emplace_back();
    run.dest = &block;
    run.after = after;
    run.begin = begin;
    run.lineCursor = state.lineCursor;
    run.nestingDepth = state.nestingDepth;
    run.regionDepth = state.regionDepth;
    run.defaultDialectStack = state.defaultDialectStack;
  }
  // The skim counted the line breaks of an operation with braces, whose body the cursor would
  // otherwise search.
  if (skimmedBraces.open) moveLineCursor(state, begin, end, lineBreaks);
  if (state.topLevelSpellings && state.topLevelSpellings->insert(token.getSpelling().view()).second)
    state.lastRunWithNewSpelling = runs.size() - 1;
  resetToken(end);
  runs.back().end = getToken().getLoc().getPointer();
  return true;
}

ParseResult OperationParser::parseDeferredOperations(DeferredOps &piece) {
  piece.ops = std::make_unique<Block>();
  topLevelArena.emplace(OperationArena::kUnknownCount);
  while (std::less<const char *>()(getToken().getLoc().getPointer(), piece.end)) {
    // A name defined here would be one of `dest`, where the others would see it.
    if (getToken().is(Token::percent_identifier) || parseOperation(piece.ops.get())) return failure();
  }
  // Where the bytes alone put the end is where the parse of `dest` went on: the parse in place
  // would have read the same operations only if the two agree. A name used and never defined
  // would have been one of `dest`, which is reported here.
  if (getToken().getLoc().getPointer() != piece.end) return failure();
  return popIsolatedScope();
}

ParseResult OperationParser::parseRegionBody(Region &region, Block *entry, ArrayRef<Argument> arguments,
                                             bool isIsolated, bool enableNameShadowing, bool splitOps) {
  if (isIsolated) pushIsolatedScope();
  else pushRegionScope();
  auto finish = [&](ParseResult result) -> ParseResult {
    ParseResult popped = isIsolated ? popIsolatedScope() : popRegionScope();
    return failure(failed(result) || failed(popped));
  };
  if (entry)
    for (size_t i = 0; i < arguments.size(); ++i)
      if (defineArgument(arguments[i], entry->getArgument(unsigned(i)), enableNameShadowing)) return finish(failure());
  if (consumeIf(Token::r_brace)) return finish(success());

  if (getToken().is(Token::caret_identifier)) {
    // With explicit arguments the label names the entry block itself, which may not declare
    // arguments of its own then.
    if (entry) {
      SMLoc labelLoc = getToken().getLoc();
      StringRef name = getTokenSpelling();
      consumeToken();
      if (getToken().is(Token::l_paren))
        return finish(emitError(labelLoc, "invalid block name in region with named arguments"));
      if (!defineBlockNamed(name, labelLoc, entry) || parseToken(Token::colon, "expected ':' after block name") ||
          parseBlockBody(entry, splitOps))
        return finish(failure());
    }
  } else {
    if (!entry) {
      entry = new Block();
      region.push_back(entry);
    }
    if (parseBlockBody(entry, splitOps)) return finish(failure());
  }
  while (getToken().is(Token::caret_identifier))
    if (parseBlock(region, nullptr)) return finish(failure());
  if (parseToken(Token::r_brace, "expected '}' to end the region")) return finish(failure());
  return finish(success());
}

//===----------------------------------------------------------------------------------------===//
// Operations
//===----------------------------------------------------------------------------------------===//

ParseResult OperationParser::parseTrailingLocation(Location &location) {
  std::optional<Location> parsed;
  if (parseOptionalLocationSpecifier(parsed)) return failure();
  if (parsed) location = *parsed;
  return success();
}

ParseResult OperationParser::checkOperationAllowed(OperationName name, SMLoc loc) {
  if (name.isRegistered() || allowsUnregisteredDialects()) return success();
  Dialect *dialect = name.getDialect();
  if (dialect && dialect->allowsUnknownOperations()) return success();
  InFlightDiagnostic diag = emitError(loc, "operation '");
  diag << name.getStringRef() << "' is not registered";
  if (!dialect) diag << " (its dialect '" << name.getDialectNamespace() << "' is not loaded)";
  return diag;
}

ParseResult OperationParser::parseOperation(Block *block) {
  SmallVector<ResultRecord, 2> results;
  size_t numResults = 0;
  if (getToken().is(Token::percent_identifier)) {
    if (parseCommaSeparatedList([&]() -> ParseResult {
          if (getToken().isNot(Token::percent_identifier)) return emitWrongTokenError("expected valid ssa identifier");
          ResultRecord record{getTokenSpelling(), 1, getToken().getLoc()};
          consumeToken();
          if (consumeIf(Token::colon)) {
            std::optional<uint64_t> count = getToken().getUnsignedIntegerValue();
            if (getToken().isNot(Token::integer) || !count) return emitWrongTokenError("expected integer number of results");
            if (*count < 1) return emitError("expected named operation to have at least 1 result");
            if (*count > 65535) return emitError("too many results in one name group");
            record.count = unsigned(*count);
            consumeToken();
          }
          numResults += record.count;
          results.push_back(record);
          return success();
        }) ||
        parseToken(Token::equal, "expected '=' after SSA name"))
      return failure();
  }

  Operation *op = nullptr;
  const Token &token = getToken();
  if (token.is(Token::string)) op = parseGenericOperation();
  else if (token.isKeyword()) op = parseCustomOperation(results);
  else return emitWrongTokenError("expected operation name in quotes");
  if (!op) return failure();
  block->push_back(op);

  if (results.empty()) return success();
  if (op->getNumResults() != numResults) {
    InFlightDiagnostic diag = emitError(results.front().loc, "operation defines ");
    diag << op->getNumResults() << " results but was provided " << numResults << " to bind";
    return diag;
  }
  unsigned next = 0;
  for (const ResultRecord &record : results) {
    SmallVector<Value, 4> values;
    for (unsigned i = 0; i < record.count; ++i) values.push_back(op->getResult(next++));
    if (defineValues(record.name, values, record.loc)) return failure();
  }
  return success();
}

Operation *OperationParser::createOperation(OperationState &opState, Attribute properties, SMLoc propertiesLoc) {
  bool holdsBodies = topLevelArena && !opState.regions.empty();
  Operation *op = Operation::create(opState, holdsBodies ? &*topLevelArena : &state.arena);
  if (!properties) return op;
  unsigned errorsBefore = state.numErrorsReported;
  if (succeeded(op->setPropertiesFromAttribute(properties, [&] { return emitError(propertiesLoc); }))) return op;
  if (state.numErrorsReported == errorsBefore) {
    InFlightDiagnostic diag = emitError(propertiesLoc, "invalid properties for '");
    diag << op->getName().getStringRef() << "'";
  }
  op->destroy();
  return nullptr;
}

std::optional<OperationName> OperationParser::parseGenericOperationName() {
  SMLoc nameLoc = getToken().getLoc();
  StringRef spelling = getTokenSpelling();
  uint32_t hash = NameIndexMap::hash(spelling);
  // An unregistered name may yet be registered, by a dialect that loads later in the parse or an
  // operation registered later: its record holds while the context's dialects are as they were
  // when it was made (read before the name is looked up, so that a change during the lookup
  // shows).
  uint64_t generation = detail::getDialectGeneration(getContext());
  uint32_t *index = knownOps.indices.find(spelling, hash);
  if (index && (knownOps.ops[*index].name.isRegistered() || knownOps.ops[*index].dialectGeneration == generation)) {
    consumeToken(Token::string);
    return knownOps.ops[*index].name;
  }
  std::string name = getToken().getStringValue();
  consumeToken(Token::string);
  if (name.empty()) return (void)emitError(nameLoc, "empty operation name is invalid"), std::nullopt;
  OperationName opName(name, getContext());
  KnownOpInfo info{opName, nullptr, {}, opName.hasTrait<OpTrait::IsIsolatedFromAbove>(), deferralOf(opName)};
  info.dialectGeneration = generation;
  if (index) {
    // The record of a name the dialects may have changed since: made again.
    info.spelling = knownOps.ops[*index].spelling;
    knownOps.ops[*index] = std::move(info);
    return opName;
  }
  info.spelling = keepSpelling(spelling);
  knownOps.indices.insert(info.spelling, hash) = uint32_t(knownOps.ops.size());
  knownOps.ops.push_back(std::move(info));
  return opName;
}

Operation *OperationParser::parseGenericOperation() {
  SMLoc nameLoc = getToken().getLoc();
  std::optional<OperationName> parsedName = parseGenericOperationName();
  if (!parsedName) return nullptr;
  OperationName opName = *parsedName;
  if (checkOperationAllowed(opName, nameLoc)) return nullptr;
  OperationState opState(getEncodedSourceLocation(nameLoc), opName);
  bool isIsolated = opName.hasTrait<OpTrait::IsIsolatedFromAbove>();
  RegionDeferral deferral = deferralOf(opName);

  SmallVector<UnresolvedOperand, 8> operands;
  if (parseToken(Token::l_paren, "expected '(' to start operand list") ||
      parseCommaSeparatedListUntil(Token::r_paren, [&]() -> ParseResult {
        UnresolvedOperand operand;
        if (parseSSAUse(operand)) return failure();
        operands.push_back(operand);
        return success();
      }))
    return nullptr;

  // Successors, each with optional operands that follow the regular ones.
  SmallVector<Value, 4> successorOperands;
  if (consumeIf(Token::l_square)) {
    if (parseCommaSeparatedListUntil(Token::r_square, [&]() -> ParseResult {
          Block *dest;
          if (parseSuccessor(dest)) return failure();
          opState.addSuccessors(dest);
          if (getToken().is(Token::l_paren)) return parseSuccessorOperands(successorOperands);
          return success();
        }, /*allowEmpty=*/false))
      return nullptr;
  }

  Attribute properties;
  SMLoc propertiesLoc = getToken().getLoc();
  if (consumeIf(Token::less)) {
    propertiesLoc = getToken().getLoc();
    properties = parseAttribute();
    if (!properties || parseToken(Token::greater, "expected '>' to close properties")) return nullptr;
  }

  if (consumeIf(Token::l_paren)) {
    if (parseCommaSeparatedListUntil(Token::r_paren, [&]() -> ParseResult {
          return parseRegion(*opState.addRegion(), {}, isIsolated, state.config.allowsNameShadowing(), deferral);
        }, /*allowEmpty=*/false))
      return nullptr;
  }

  if (getToken().is(Token::l_brace)) {
    SMLoc dictLoc = getToken().getLoc();
    NamedAttrList attributes;
    if (parseAttributeDict(attributes)) return nullptr;
    // Without a properties dictionary, the inherent attributes of a registered operation may be
    // written among the others; they go to its properties.
    if (!properties && opName.isRegistered()) {
      NamedAttrList inherent;
      splitInherentAttributes(opName, attributes, inherent, opState.attributes);
      if (!inherent.empty()) {
        properties = inherent.getDictionary(getContext());
        propertiesLoc = dictLoc;
      }
    } else {
      opState.attributes.append(attributes.begin(), attributes.end());
    }
  }

  if (parseToken(Token::colon, "expected ':' followed by operation type")) return nullptr;
  SMLoc typeLoc = getToken().getLoc();
  Type type = parseType();
  if (!type) return nullptr;
  auto functionType = dyn_cast<FunctionType>(type);
  if (!functionType) return (void)emitError(typeLoc, "expected function type"), nullptr;
  if (functionType.getNumInputs() != operands.size()) {
    InFlightDiagnostic diag = emitError(typeLoc, "expected ");
    diag << operands.size() << " operand type" << (operands.size() == 1 ? "" : "s") << " but had "
         << functionType.getNumInputs();
    return nullptr;
  }
  for (size_t i = 0; i < operands.size(); ++i) {
    Value value = resolveSSAUse(operands[i], functionType.getInput(unsigned(i)));
    if (!value) return nullptr;
    opState.operands.push_back(value);
  }
  opState.addOperands(successorOperands);
  opState.addTypes(functionType.getResults());

  if (parseTrailingLocation(opState.location)) return nullptr;
  return createOperation(opState, properties, propertiesLoc);
}

const OperationParser::KnownOpInfo *OperationParser::lookupCustomOp(StringRef spelling) {
  // A spelling with its dialect prefix names the same operation wherever it stands: only such
  // spellings are kept, so a hit needs no look at the prefix. Operations of one name often come
  // in a row: the last one found is compared first.
  if (spelling == lastKnownOpSpelling && lastKnownOp != SIZE_MAX) return &knownOps.ops[lastKnownOp];
  uint32_t hash = NameIndexMap::hash(spelling);
  if (uint32_t *index = knownOps.indices.find(spelling, hash)) {
    lastKnownOp = *index;
    lastKnownOpSpelling = knownOps.ops[*index].spelling;
    return &knownOps.ops[*index];
  }
  bool qualified = spelling.find('.') != StringRef::npos;
  std::string name = spelling.str();
  if (!qualified && !state.defaultDialectStack.empty()) name = state.defaultDialectStack.back() + "." + name;
  OperationName opName(name, getContext());

  KnownOpInfo info{opName, nullptr, {}, false, RegionDeferral::None};
  if (opName.isRegistered()) {
    info.parse = opName.getParseAssemblyFn();
    if (!info.parse) info.parse = getFrameworkParseHook(opName);
  } else if (Dialect *dialect = opName.getDialect()) {
    if (std::optional<Dialect::ParseOpHook> hook = dialect->getParseOperationHook(name)) info.dialectParse = *hook;
  }
  if (!info.parse && !info.dialectParse) {
    InFlightDiagnostic diag = emitError(getToken().getLoc(), "custom op '");
    diag << spelling << (opName.isRegistered() ? "' has no custom assembly form" : "' is unknown");
    return nullptr;
  }
  info.isolated = opName.hasTrait<OpTrait::IsIsolatedFromAbove>();
  info.deferral = deferralOf(opName);
  // Only a registered operation keeps its record and hooks: an unregistered name may yet be
  // registered by a dialect that loads later in the parse.
  if (!qualified || !opName.isRegistered()) {
    uncachedOp = std::move(info);
    return &*uncachedOp;
  }
  info.spelling = keepSpelling(spelling);
  knownOps.indices.insert(info.spelling, hash) = uint32_t(knownOps.ops.size());
  knownOps.ops.push_back(std::move(info));
  return &knownOps.ops.back();
}

Operation *OperationParser::parseCustomOperation(ArrayRef<ResultRecord> results) {
  SMLoc nameLoc = getToken().getLoc();
  const KnownOpInfo *info = lookupCustomOp(getTokenSpelling());
  if (!info) return nullptr;
  OperationName opName = info->name;
  // The hook may parse nested custom operations, which reuse the parser's slot of uncached
  // hooks: keep what this operation needs.
  OperationName::ParseAssemblyFn parseFn = info->parse;
  std::function<ParseResult(OpAsmParser &, OperationState &)> dialectParse;
  if (!parseFn) dialectParse = info->dialectParse;
  bool isolated = info->isolated;
  RegionDeferral deferral = info->deferral;
  consumeToken();

  OperationState opState(getEncodedSourceLocation(nameLoc), opName);
  CustomOpAsmParser opParser(nameLoc, results, isolated, deferral, *this);
  unsigned errorsBefore = state.numErrorsReported;
  if (failed(parseFn ? parseFn(opParser, opState) : dialectParse(opParser, opState))) {
    if (state.numErrorsReported == errorsBefore) {
      InFlightDiagnostic diag = emitError(nameLoc, "failed to parse the custom form of '");
      diag << opName.getStringRef() << "'";
    }
    return nullptr;
  }
  if (parseTrailingLocation(opState.location)) return nullptr;
  Attribute properties = opState.propertiesAttr;
  opState.propertiesAttr = Attribute();
  return createOperation(opState, properties, nameLoc);
}

} // namespace zuvo
