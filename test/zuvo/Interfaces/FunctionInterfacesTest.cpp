// Function, callable and call interfaces over the func dialect: signatures as parsed, argument
// and result dictionaries, the dictionary helpers, callee resolution, the dialect hooks that
// check argument and result attributes, and dominance in graph regions.

#include "TestDialect.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/Dialect/Func/IR/FuncOps.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/OperationSupport.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Interfaces/CallInterfaces.h"
#include "zuvo/Interfaces/FunctionInterfaces.h"
#include "zuvo/Interfaces/RegionKindInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace zuvo {
namespace {

/// A dialect that records the argument and result attributes the verifier hands it and rejects
/// the ones named "probe.reject".
class ProbeDialect : public Dialect {
public:
  explicit ProbeDialect(ZUVOContext *context) : Dialect(getDialectNamespace(), context, TypeID::get<ProbeDialect>()) {}
  static StringRef getDialectNamespace() { return "probe"; }

  // Both hooks forward to `record`, which keeps argument and result calls in a single list in the
  // order the verifier makes them.
  LogicalResult verifyRegionArgAttribute(Operation *op, unsigned regionIndex, unsigned argIndex,
                                         NamedAttribute attribute) override {
    return record(op, "arg", regionIndex, argIndex, attribute);
  }
  LogicalResult verifyRegionResultAttribute(Operation *op, unsigned regionIndex, unsigned resultIndex,
                                            NamedAttribute attribute) override {
    return record(op, "result", regionIndex, resultIndex, attribute);
  }

  /// (kind, region, index, attribute name) per call.
  std::vector<std::tuple<std::string, unsigned, unsigned, std::string>> calls;

private:
  // The call is logged before the name is tested, so a rejected attribute still shows up in
  // `calls`. A test can therefore count how many attributes were handed over up to and including
  // the failure.
  LogicalResult record(Operation *op, StringRef kind, unsigned region, unsigned index, NamedAttribute attribute) {
    calls.emplace_back(std::string(kind), region, index, std::string(attribute.getName().getValue()));
    if (attribute.getName().getValue() == "probe.reject")
      return op->emitOpError() << "rejects the " << kind << " attribute of #" << index;
    return success();
  }
};

// The builder and the capture are both made from the address of the context, so the context must
// stay the first member. The probe dialect is not loaded here; a test that wants its hooks called
// loads it before parsing.
class FunctionInterfacesTest : public ::testing::Test {
public:
  FunctionInterfacesTest() : builder(&context), capture(&context) {
    context.loadDialect<func::FuncDialect>();
    context.loadDialect<test::TestDialect>();
    context.allowUnregisteredDialects();
  }

  /// Parses `source` into a module, verified unless `verify` is false.
  OwningOpRef<ModuleOp> parse(StringRef source, bool verify = true) {
    // A failed parse is reported at this point, but the null module is still returned, so callers
    // assert on it before they use it.
    OwningOpRef<ModuleOp> module = parseSourceString(source, ParserConfig(&context, verify));
    EXPECT_TRUE(module.get()) << "failed to parse:\n" << std::string(source) << errorsText();
    return module;
  }

  /// The first function named `name` in the module's body.
  static FunctionOpInterface lookup(ModuleOp module, StringRef name) {
    // The result is null both when no symbol has this name and when the symbol found does not
    // implement the function interface.
    return dyn_cast_or_null<FunctionOpInterface>(SymbolTable::lookupSymbolIn(module.getOperation(), name));
  }

  std::string errorsText() {
    std::string text;
    for (const std::string &error : capture.getErrors()) text += "\n" + error;
    return text;
  }

  ZUVOContext context;
  Builder builder;
  ScopedDiagnosticCapture capture;
};

TEST_F(FunctionInterfacesTest, ParsedSignatureGivesTypesDictionariesAndBody) {
  OwningOpRef<ModuleOp> module = parse(R"(
    func.func @defined(%a: i32 {test.tag = 7 : i64}, %b: f32) -> (i64 {test.result}, f32) {
      %0 = "test.value"() : () -> i64
      func.return %0, %b : i64, f32
    }
    func.func private @declared(index)
  )");
  ASSERT_TRUE(module.get());
  FunctionOpInterface defined = lookup(module.get(), "defined");
  ASSERT_TRUE(defined);
  Type i32 = builder.getIntegerType(32), i64 = builder.getIntegerType(64), f32 = builder.getF32Type();
  EXPECT_EQ(defined.getName(), "defined");
  EXPECT_EQ(defined.getNumArguments(), 2u);
  EXPECT_EQ(defined.getNumResults(), 2u);
  EXPECT_EQ(defined.getArgumentTypes()[0], i32);
  EXPECT_EQ(defined.getArgumentTypes()[1], f32);
  EXPECT_EQ(defined.getResultTypes()[0], i64);
  EXPECT_EQ(defined.getFunctionType(), builder.getFunctionType({i32, f32}, {i64, f32}));
  EXPECT_EQ(defined.getArgAttr(0, "test.tag"), builder.getI64IntegerAttr(7));
  // Argument 1 was written without a dictionary, so the accessor gives null and the attribute list
  // is empty, even though argument 0 has attributes.
  EXPECT_FALSE(defined.getArgAttrDict(1));
  EXPECT_TRUE(defined.getArgAttrs(1).empty());
  EXPECT_EQ(defined.getResultAttr(0, "test.result"), builder.getUnitAttr());
  EXPECT_FALSE(defined.getResultAttrDict(1));
  EXPECT_FALSE(defined.isExternal());
  EXPECT_EQ(defined.front().getNumArguments(), 2u);
  EXPECT_EQ(defined.getArgument(1).getType(), f32);

  auto callable = dyn_cast<CallableOpInterface>(defined.getOperation());
  ASSERT_TRUE(callable);
  // The callable view hands out the function's own body region, not a copy. For the declaration
  // below the same query gives null, which tells a caller that there is no body to enter.
  EXPECT_EQ(callable.getCallableRegion(), &defined.getFunctionBody());
  EXPECT_EQ(callable.getResultTypes().size(), 2u);

  FunctionOpInterface declared = lookup(module.get(), "declared");
  ASSERT_TRUE(declared);
  EXPECT_TRUE(declared.isExternal());
  // No argument of this function has attributes, so the array is absent altogether instead of
  // holding one empty dictionary.
  EXPECT_FALSE(declared.getArgAttrsAttr());
  EXPECT_EQ(dyn_cast<CallableOpInterface>(declared.getOperation()).getCallableRegion(), nullptr);
  auto symbol = dyn_cast<SymbolOpInterface>(declared.getOperation());
  ASSERT_TRUE(symbol);
  EXPECT_TRUE(symbol.isDeclaration());
  EXPECT_TRUE(symbol.isPrivate());
  EXPECT_FALSE(dyn_cast<SymbolOpInterface>(defined.getOperation()).isDeclaration());
}

TEST_F(FunctionInterfacesTest, SettingArgumentAndResultAttributesKeepsTheArraysMinimal) {
  OwningOpRef<ModuleOp> module = parse("func.func private @f(i32, i32, i32) -> (i32, i32)");
  ASSERT_TRUE(module.get());
  FunctionOpInterface function = lookup(module.get(), "f");
  ASSERT_TRUE(function);

  // Setting one attribute on a function without an array creates the array at full length, because
  // the verifier wants as many dictionaries as arguments: for three arguments that is [{},
  // {test.k}, {}].
  function.setArgAttr(1, "test.k", builder.getUnitAttr());
  ArrayAttr args = function.getArgAttrsAttr();
  ASSERT_TRUE(args);
  ASSERT_EQ(args.size(), 3u) << "one dictionary per argument";
  EXPECT_TRUE(cast<DictionaryAttr>(args.getValue()[0]).empty());
  EXPECT_EQ(function.getArgAttr(1, "test.k"), builder.getUnitAttr());
  EXPECT_TRUE(cast<DictionaryAttr>(args.getValue()[2]).empty());

  function.setArgAttr(1, "test.other", builder.getI64IntegerAttr(3));
  EXPECT_EQ(function.getArgAttrs(1).size(), 2u);
  // A null attribute as the value removes the entry. After the first removal test.other still
  // keeps the array alive; the second empties the last dictionary that had content, and the array
  // is dropped.
  function.setArgAttr(1, "test.k", Attribute());
  function.setArgAttr(1, "test.other", Attribute());
  EXPECT_FALSE(function.getArgAttrsAttr()) << "the array goes when every dictionary is empty";

  function.setResultAttr(1, "test.r", builder.getUnitAttr());
  ASSERT_TRUE(function.getResAttrsAttr());
  EXPECT_EQ(function.getResAttrsAttr().size(), 2u);
  // The array has a slot for result 0, yet the accessor gives null for a result without
  // attributes, so callers test for null and need not look for an empty dictionary.
  EXPECT_FALSE(function.getResultAttrDict(0));
  EXPECT_TRUE(succeeded(verify(module->getOperation()))) << errorsText();
}

TEST_F(FunctionInterfacesTest, SetTypeReplacesTheFunctionType) {
  OwningOpRef<ModuleOp> module = parse("func.func private @f(i32) -> i32");
  ASSERT_TRUE(module.get());
  FunctionOpInterface function = lookup(module.get(), "f");
  Type index = builder.getIndexType();
  // The new type is built from the given inputs and results and put on the function by `setType`,
  // which takes the counts from 1 and 1 to 2 and 0. The function is a declaration, so no entry
  // block arguments have to be kept in step with its type.
  Type cloned = function.cloneTypeWith({index, index}, {});
  EXPECT_EQ(cloned, builder.getFunctionType({index, index}, {}));
  function.setType(cloned);
  EXPECT_EQ(function.getNumArguments(), 2u);
  EXPECT_EQ(function.getNumResults(), 0u);
  // The concrete class has to see the type that was set through the interface.
  EXPECT_EQ(cast<func::FuncOp>(function.getOperation()).getFunctionType(), cloned);
}

TEST_F(FunctionInterfacesTest, AddArgAndResultAttrsOmitsAllEmptyArrays) {
  StringAttr argName = builder.getStringAttr("arg_attrs"), resName = builder.getStringAttr("res_attrs");
  DictionaryAttr empty = builder.getDictionaryAttr({});
  DictionaryAttr tagged = builder.getDictionaryAttr({builder.getNamedAttr("test.k", builder.getUnitAttr())});
  struct Case {
    const char *what;
    std::vector<DictionaryAttr> args, results;
    bool expectArgs, expectResults;
  };
  // One rule explains all the expected flags: an array is added if at least one of its
  // dictionaries has content, and arguments and results are decided separately. Null and empty
  // dictionaries count the same.
  std::vector<Case> cases = {
      {"nothing at all", {}, {}, false, false},
      {"only null and empty dictionaries", {DictionaryAttr(), empty}, {empty}, false, false},
      {"one argument dictionary", {DictionaryAttr(), tagged}, {DictionaryAttr()}, true, false},
      {"one result dictionary", {empty}, {tagged, DictionaryAttr()}, false, true},
  };
  for (const Case &c : cases) {
    // Each case starts from a fresh state; otherwise an array added by an earlier case would still
    // be found.
    OperationState state(UnknownLoc::get(&context), "test.state");
    call_interface_impl::addArgAndResultAttrs(builder, state, c.args, c.results, argName, resName);
    Attribute args = state.attributes.get(argName), results = state.attributes.get(resName);
    EXPECT_EQ(bool(args), c.expectArgs) << c.what;
    EXPECT_EQ(bool(results), c.expectResults) << c.what;
    // An absent array passes here because its absence was compared with the expectation above. In
    // a present one, null dictionaries have become empty ones, so {null, tagged} is stored as [{},
    // {test.k}] and positions still match the arguments. The assertion leaves only the lambda, so
    // the other array is still checked.
    auto checkArray = [&](Attribute attr, const std::vector<DictionaryAttr> &dicts) {
      auto array = dyn_cast_or_null<ArrayAttr>(attr);
      if (!array) return;
      ASSERT_EQ(array.size(), dicts.size()) << c.what;
      for (size_t i = 0; i < dicts.size(); ++i)
        EXPECT_EQ(array.getValue()[i], dicts[i] ? Attribute(dicts[i]) : Attribute(empty)) << c.what << " #" << i;
    };
    checkArray(args, c.args);
    checkArray(results, c.results);
  }

  // The form taking parsed arguments reads their dictionaries.
  OpAsmParser::Argument named, plain;
  // `plain` keeps its null dictionary and comes first, so the check below also shows that it still
  // takes up slot 0 of the array.
  named.attrs = tagged;
  OperationState state(UnknownLoc::get(&context), "test.state");
  std::vector<OpAsmParser::Argument> arguments = {plain, named};
  call_interface_impl::addArgAndResultAttrs(builder, state, arguments, {}, argName, resName);
  auto array = dyn_cast_or_null<ArrayAttr>(state.attributes.get(argName));
  ASSERT_TRUE(array);
  EXPECT_EQ(array.getValue()[0], Attribute(empty));
  EXPECT_EQ(array.getValue()[1], Attribute(tagged));
}

TEST_F(FunctionInterfacesTest, CallsResolveTheirCalleeInTheNearestSymbolTable) {
  OwningOpRef<ModuleOp> module = parse(R"(
    func.func private @callee(i32) -> i32
    func.func @caller(%a: i32) -> i32 {
      %0 = func.call @callee(%a) : (i32) -> i32
      func.return %0 : i32
    }
  )");
  ASSERT_TRUE(module.get());
  Operation *callee = lookup(module.get(), "callee").getOperation();
  // The call is the first operation in the caller's entry block, hence the two `front()` calls.
  Operation *call = &lookup(module.get(), "caller").front().front();
  auto callOp = dyn_cast<CallOpInterface>(call);
  ASSERT_TRUE(callOp);
  EXPECT_EQ(callOp.getArgOperands().size(), 1u);
  // A direct call names its callee by symbol, so the symbol side of the callable is set and the
  // value side is null.
  EXPECT_EQ(callOp.getCallableForCallee().getSymbol(), SymbolRefAttr(FlatSymbolRefAttr::get(&context, "callee")));
  EXPECT_FALSE(callOp.getCallableForCallee().getValue());
  EXPECT_EQ(callOp.resolveCallable(), callee);
  // Resolution has to give the same operation with and without a collection of symbol tables to
  // look through.
  SymbolTableCollection tables;
  EXPECT_EQ(callOp.resolveCallable(&tables), callee);

  // After the callee is renamed the call refers to nothing.
  SymbolTable::setSymbolName(callee, builder.getStringAttr("renamed"));
  // The rename changes the callee's symbol but not the reference held by the call. It also does
  // not go through `tables`, so this lookup uses a collection that has seen nothing of the earlier
  // state.
  SymbolTableCollection fresh;
  EXPECT_EQ(callOp.resolveCallable(&fresh), nullptr);
  EXPECT_TRUE(failed(verify(module->getOperation())));
  EXPECT_NE(errorsText().find("'callee' does not reference a valid function"), std::string::npos);
}

TEST_F(FunctionInterfacesTest, DialectsCheckTheArgumentAndResultAttributesTheyPrefix) {
  // The probe has to be loaded before the parse: parsing verifies by default, and that run is what
  // fills `calls`. The context owns the dialect, so the pointer is good for the whole test.
  auto *probe = context.getOrLoadDialect<ProbeDialect>();
  OwningOpRef<ModuleOp> module = parse(R"(
    func.func private @accepted(i32 {probe.one, test.other}, i32 {probe.two}) -> (i32 {probe.three})
  )");
  ASSERT_TRUE(module.get());
  using Call = std::tuple<std::string, unsigned, unsigned, std::string>;
  // Arguments are handed over first, by index, and results after them. The region number is 0
  // throughout, as the function has a single region.
  std::vector<Call> expected = {Call{"arg", 0, 0, "probe.one"}, Call{"arg", 0, 1, "probe.two"},
                                Call{"result", 0, 0, "probe.three"}};
  EXPECT_EQ(probe->calls, expected) << "attributes of other or unloaded dialects are not handed over";

  probe->calls.clear();
  // Verification is off during the parse so that the hooks run once, in the explicit call below,
  // and the counts of errors and calls belong to that run alone.
  OwningOpRef<ModuleOp> rejected =
      parse("func.func private @rejected(i32, i32 {probe.reject}) -> (i32 {probe.reject})", /*verify=*/false);
  ASSERT_TRUE(rejected.get());
  EXPECT_TRUE(failed(verify(rejected->getOperation())));
  std::vector<std::string> errors = capture.getErrors();
  ASSERT_EQ(errors.size(), 1u) << "the first failure of a function ends its verification";
  EXPECT_NE(errors[0].find("rejects the arg attribute of #1"), std::string::npos) << errors[0];
  // Argument 0 has no attributes, so the first hook call is for argument 1 and it fails. The
  // result's probe.reject is then never handed over, which leaves one recorded call.
  EXPECT_EQ(probe->calls.size(), 1u);
}

/// Makes the region of `test.region_branch` a graph region.
struct GraphRegionModel : RegionKindInterface::ExternalModel<GraphRegionModel, test::RegionBranchOp> {
  // The answer does not depend on the region index, so the parameter stays unnamed.
  static RegionKind getRegionKind(unsigned) { return RegionKind::Graph; }
};

TEST_F(FunctionInterfacesTest, GraphRegionsAllowUsesBeforeDefinitions) {
  // %0 is used one operation before it is defined, which the parser accepts but SSA dominance
  // forbids. Both halves of the test read this same text, so the attached interface is the only
  // difference between them.
  const char *source = R"(
    "test.region_branch"() ({
      "test.sink"(%0) : (i32) -> ()
      %0 = "test.value"() : () -> i32
      "test.region_yield"() : () -> ()
    }) : () -> ()
  )";
  OwningOpRef<ModuleOp> cfg = parse(source, /*verify=*/false);
  ASSERT_TRUE(cfg.get());
  EXPECT_TRUE(failed(verify(cfg->getOperation()))) << "a region without a kind keeps SSA dominance";
  EXPECT_NE(errorsText().find("is used before it is defined"), std::string::npos) << errorsText();
  capture.clear();

  // The model is attached to the operation in this context, so this must come after the check that
  // expects a failure. Other tests are not affected, as each has its own context.
  test::RegionBranchOp::attachInterface<GraphRegionModel>(context);
  OwningOpRef<ModuleOp> graph = parse(source, /*verify=*/false);
  ASSERT_TRUE(graph.get());
  EXPECT_TRUE(succeeded(verify(graph->getOperation()))) << errorsText();
}

TEST_F(FunctionInterfacesTest, BuiltFunctionsAndCallsVerify) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder opBuilder(&context);
  opBuilder.setInsertionPointToEnd(module->getBody());
  Location loc = UnknownLoc::get(&context);
  Type i32 = builder.getIntegerType(32);

  auto callee = func::FuncOp::create(opBuilder, loc, "callee", builder.getFunctionType({i32, i32}, {i32}));
  // The entry block takes its arguments from the inputs of the function type, so a function of
  // type (i32, i32) -> i32 gets two i32 arguments. Without this call the function would have no
  // body and count as a declaration.
  Block *entry = callee.addEntryBlock();
  ASSERT_EQ(entry->getNumArguments(), 2u);
  EXPECT_EQ(entry->getArgument(1).getType(), i32);
  opBuilder.setInsertionPointToEnd(entry);
  // The empty type range says that the return itself has no results; its one operand has to match
  // the callee's i32 result.
  func::ReturnOp::create(opBuilder, loc, TypeRange(), ValueRange{entry->getArgument(0)});

  // The builder still points into the callee's entry block. Without moving it back, the caller
  // would be created inside the callee, after its return.
  opBuilder.setInsertionPointToEnd(module->getBody());
  auto caller = func::FuncOp::create(opBuilder, loc, "caller", builder.getFunctionType({i32}, {}));
  Block *callerEntry = caller.addEntryBlock();
  opBuilder.setInsertionPointToEnd(callerEntry);
  Value argument = callerEntry->getArgument(0);
  // The call is built from the function itself, which supplies both the callee name and the result
  // types, as the next two checks show.
  auto call = func::CallOp::create(opBuilder, loc, callee, ValueRange{argument, argument});
  EXPECT_EQ(call.getOperation()->getNumResults(), 1u);
  EXPECT_EQ(call.getCalleeAttr().getValue(), "callee");
  // The caller's type has no results, so its return takes no operands.
  func::ReturnOp::create(opBuilder, loc, TypeRange(), ValueRange());
  EXPECT_TRUE(succeeded(verify(module->getOperation()))) << errorsText();

  // A built declaration must not stay public.
  opBuilder.setInsertionPointToEnd(module->getBody());
  // No entry block is added, so this is a declaration, and it stays public unless told otherwise.
  // The module that verified just above now fails because of this one operation.
  auto declaration = func::FuncOp::create(opBuilder, loc, "declaration", builder.getFunctionType({}, {}));
  EXPECT_TRUE(failed(verify(module->getOperation())));
  EXPECT_NE(errorsText().find("symbol declaration cannot have public visibility"), std::string::npos);
  capture.clear();
  // Changing the visibility in place is enough for the same module to verify again.
  declaration.setVisibility(SymbolTable::Visibility::Private);
  EXPECT_TRUE(succeeded(verify(module->getOperation()))) << errorsText();
}

} // namespace
} // namespace zuvo
