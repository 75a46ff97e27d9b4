// gpu.func: the builder, the kernel test, attribution slices and dictionaries, and the
// conversion of a parsed property dictionary.

#include "KernelTestSupport.h"

#include "gpu/kernel/KernelOps.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Builders.h"
#include "zuvo/IR/BuiltinTypes.h"

namespace zuvo::gpu::kerneltest {
namespace {

// Functions are either built, into a gpu.module of `module`, or read from text, into `parsed`. The
// two live in separate modules, so a test can hold a built function and a parsed one side by side.
class GPUFuncOpTest : public KernelTest {
protected:
  // The member initializers have created the container by now. Moving the insertion point into it
  // makes each function that create builds land inside the gpu.module.
  GPUFuncOpTest() { builder.setInsertionPointToEnd(container.getBody()); }

  // The size has no meaning of its own; different sizes only keep the attributions of a test
  // apart.
  Type memref(int64_t size) { return MemRefType::get({size}, builder.getF32Type()); }

  // Builds a function that can be verified: the entry block gets its gpu.return here. Each
  // function is called `f`, whichever test asks for it.
  GPUFuncOp create(TypeRange inputs, TypeRange workgroup, TypeRange privates, ArrayRef<NamedAttribute> attrs = {}) {
    GPUFuncOp function = GPUFuncOp::create(builder, builder.getUnknownLoc(), "f",
                                           builder.getFunctionType(inputs, {}), workgroup, privates, attrs);
    // Restores the insertion point on return. Without it the next function would be built inside
    // the body of this one.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(&function.getBody().front());
    ReturnOp::create(builder, builder.getUnknownLoc(), ValueRange{});
    return function;
  }

  /// The first function of the first gpu.module of `source`.
  GPUFuncOp parseFunction(StringRef source) {
    // Replacing the module destroys the one parsed before, so a function returned by an earlier
    // call must not be used after this.
    parsed = parse(source);
    if (!parsed) return {};
    auto kernels = dyn_cast<GPUModuleOp>(&parsed->getBody()->front());
    // If the first operation is not a gpu.module, or its first operation is not a gpu.func, the
    // result is a null handle, which the callers assert on.
    return kernels ? dyn_cast<GPUFuncOp>(&kernels.getBodyRegion().front().front()) : GPUFuncOp();
  }

  // Reduces a slice of arguments to their positions in the block, so that a test can state the
  // expected layout as plain numbers.
  static std::vector<unsigned> indices(ArrayRef<BlockArgument> arguments) {
    std::vector<unsigned> result;
    for (BlockArgument argument : arguments) result.push_back(argument.getArgNumber());
    return result;
  }

  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  OpBuilder builder{&context};
  // The initializer uses both the module and the builder, so this member has to be declared after
  // them.
  GPUModuleOp container = [&] {
    builder.setInsertionPointToEnd(module->getBody());
    return GPUModuleOp::create(builder, builder.getUnknownLoc(), "kernels", ArrayAttr());
  }();
  OwningOpRef<ModuleOp> parsed;
};

TEST_F(GPUFuncOpTest, BuilderLaysOutTheEntryBlock) {
  // One input, two workgroup attributions and one private one give four arguments in that order: 0
  // is the input, 1 and 2 are workgroup, 3 is private.
  GPUFuncOp function = create({builder.getIndexType()}, {memref(1), memref(2)}, {memref(3)});
  ASSERT_TRUE(function);
  EXPECT_EQ(function.getWorkgroupAttributions(), 2u);
  EXPECT_EQ(function.getBody().front().getNumArguments(), 4u);
  EXPECT_EQ(indices(function.getWorkgroupAttributionBBArgs()), (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(indices(function.getPrivateAttributions()), (std::vector<unsigned>{3}));
  EXPECT_TRUE(succeeded(verifyOp(function))) << (errors.empty() ? "" : errors.front());

  // Built without workgroup attributions, the count is stored as 0; parsed, it is absent.
  GPUFuncOp none = create({}, {}, {});
  ASSERT_TRUE(none.getWorkgroupAttributions());
  EXPECT_EQ(*none.getWorkgroupAttributions(), 0u);
  // A stored count of 0 leaves no trace in the text: no empty workgroup clause is printed.
  EXPECT_EQ(printed(none), "gpu.func @f() {\n  gpu.return\n}");
  // An empty `workgroup()` clause reads the same as no clause, leaving neither a count nor an
  // array of dictionaries.
  GPUFuncOp parsedNone = parseFunction("gpu.module @m {\n gpu.func @f() workgroup() {\n gpu.return\n }\n}");
  ASSERT_TRUE(parsedNone) << (errors.empty() ? "" : errors.front());
  EXPECT_FALSE(parsedNone.getWorkgroupAttributions());
  EXPECT_FALSE(parsedNone.getWorkgroupAttribAttrsAttr());
}

TEST_F(GPUFuncOpTest, AddingAttributionsKeepsTheLayout) {
  GPUFuncOp function = create({builder.getIndexType()}, {memref(1)}, {memref(2)});
  // Set before the insertion below, so that the test can see whether the dictionary stays with its
  // attribution when the argument moves.
  function.setPrivateAttributionAttrs(0, builder.getDictionaryAttr({builder.getNamedAttr("p", builder.getUnitAttr())}));
  // The new argument goes after the last workgroup attribution and before the first private one.
  // It takes position 2, and the private attribution that was there moves to 3.
  BlockArgument added = function.addWorkgroupAttribution(memref(4), builder.getUnknownLoc());
  EXPECT_EQ(added.getArgNumber(), 2u);
  // The stored count has to grow along with the block. Left at 1, it would make the new argument
  // read as a private attribution.
  EXPECT_EQ(function.getWorkgroupAttributions(), 2u);
  EXPECT_EQ(indices(function.getWorkgroupAttributionBBArgs()), (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(indices(function.getPrivateAttributions()), (std::vector<unsigned>{3}));
  // The private dictionaries keep their indices.
  EXPECT_TRUE(function.getPrivateAttributionAttr(0, builder.getStringAttr("p")));

  // A private attribution goes at the very end and moves nothing. No count is kept for this kind:
  // whatever follows the workgroup attributions is private.
  BlockArgument appended = function.addPrivateAttribution(memref(5), builder.getUnknownLoc());
  EXPECT_EQ(appended.getArgNumber(), 4u);
  EXPECT_EQ(indices(function.getPrivateAttributions()), (std::vector<unsigned>{3, 4}));
  EXPECT_TRUE(succeeded(verifyOp(function))) << (errors.empty() ? "" : errors.front());
}

TEST_F(GPUFuncOpTest, AttributionDictionaries) {
  GPUFuncOp function = create({}, {memref(1), memref(2), memref(3), memref(4)}, {memref(5)});
  StringAttr name = builder.getStringAttr("test.name");
  // Without an array there is no dictionary at all, so the result is null and not an empty
  // dictionary.
  EXPECT_FALSE(function.getworkgroupAttributionAttrs(3));

  // Setting dictionary 3 pads the array with empty dictionaries.
  function.setworkgroupAttributionAttrs(3, builder.getDictionaryAttr({NamedAttribute(name, builder.getUnitAttr())}));
  ASSERT_TRUE(function.getWorkgroupAttribAttrsAttr());
  // Index 3 needs four entries, so 0 to 2 are filled with empty dictionaries.
  EXPECT_EQ(function.getWorkgroupAttribAttrsAttr().size(), 4u);
  EXPECT_TRUE(function.getworkgroupAttributionAttrs(0).empty());
  EXPECT_TRUE(function.getWorkgroupAttributionAttr(3, name));

  // Removing an entry that is not there changes nothing and creates no array.
  function.setPrivateAttributionAttr(0, name, Attribute());
  EXPECT_FALSE(function.getPrivateAttribAttrsAttr());

  // Entries are kept in name order; removing the only entry leaves an empty dictionary.
  function.setPrivateAttributionAttr(0, builder.getStringAttr("zeta"), builder.getUnitAttr());
  // Added in reverse name order on purpose, so that the order checked below cannot be the order of
  // insertion.
  function.setPrivateAttributionAttr(0, builder.getStringAttr("alpha"), builder.getI64IntegerAttr(1));
  DictionaryAttr privateAttrs = function.getPrivateAttributionAttrs(0);
  ASSERT_EQ(privateAttrs.size(), 2u);
  EXPECT_EQ(privateAttrs.getValue()[0].getName().getValue(), "alpha");
  // Setting a name that is already there replaces its value; the second entry stays as it is.
  function.setPrivateAttributionAttr(0, builder.getStringAttr("alpha"), builder.getI64IntegerAttr(2));
  EXPECT_EQ(function.getPrivateAttributionAttr(0, builder.getStringAttr("alpha")), builder.getI64IntegerAttr(2));
  // A null value removes the entry.
  function.setPrivateAttributionAttr(0, builder.getStringAttr("alpha"), Attribute());
  function.setPrivateAttributionAttr(0, builder.getStringAttr("zeta"), Attribute());
  // The dictionary still exists after its last entry is gone, so it is empty and not null, unlike
  // one that was never set.
  ASSERT_TRUE(function.getPrivateAttributionAttrs(0));
  EXPECT_TRUE(function.getPrivateAttributionAttrs(0).empty());

  // An index past the attributions of its kind grows the array all the same; the function still
  // verifies, and prints so that it reads back with the array as it is.
  function.setPrivateAttributionAttrs(2, builder.getDictionaryAttr({NamedAttribute(name, builder.getUnitAttr())}));
  // The function has one private attribution, yet index 2 makes an array of three.
  ASSERT_EQ(function.getPrivateAttribAttrsAttr().size(), 3u);
  EXPECT_TRUE(function.getPrivateAttributionAttrs(1).empty());
  EXPECT_TRUE(function.getPrivateAttributionAttr(2, name));
  // Setting a single entry grows the array in the same way as setting a whole dictionary: index 4
  // gives five.
  function.setPrivateAttributionAttr(4, name, builder.getUnitAttr());
  EXPECT_EQ(function.getPrivateAttribAttrsAttr().size(), 5u);
  expectRoundTrips(*module);
}

TEST_F(GPUFuncOpTest, DictionaryOfAWorkgroupAttributionThatDoesNotExist) {
  // The function has no attributions, so no argument matches any dictionary of the array made
  // below.
  GPUFuncOp function = create({}, {}, {});
  StringAttr name = builder.getStringAttr("test.name");
  function.setworkgroupAttributionAttrs(3, builder.getDictionaryAttr({NamedAttribute(name, builder.getUnitAttr())}));
  ArrayAttr dictionaries = function.getWorkgroupAttribAttrsAttr();
  ASSERT_TRUE(dictionaries);
  // The size follows from the index alone, 3 + 1, and not from the count of attributions, which is
  // 0.
  ASSERT_EQ(dictionaries.size(), 4u);
  for (unsigned index = 0; index < 3; ++index) EXPECT_TRUE(cast<DictionaryAttr>(dictionaries[index]).empty());
  EXPECT_TRUE(function.getWorkgroupAttributionAttr(3, name));
  expectRoundTrips(*module);
}

// The attribution clauses read back one dictionary per attribution, or no array when none has
// an entry; a function whose arrays are otherwise prints in the generic form, and each reads back
// equal through text, generic form and bytecode.
TEST_F(GPUFuncOpTest, EveryAttributionDictionaryStateReadsBackEqual) {
  struct Case {
    const char *name;
    const char *workgroup, *privates; // the arrays, or null for none
    bool generic;
  } cases[] = {
      {"no arrays", nullptr, nullptr, false},
      {"one dictionary per attribution", "[{}, {test.a}]", "[{test.b = 1 : i32}]", false},
      {"only empty dictionaries", "[{}, {}]", nullptr, true},
      {"shorter than the attributions", "[{test.a}]", nullptr, true},
      {"past the last workgroup attribution", "[{}, {}, {test.a}]", nullptr, true},
      {"past the last private attribution", nullptr, "[{test.b}, {}]", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // With two workgroup attributions and one private, the matching arrays have two dictionaries
    // and one. The cases vary the lengths around these.
    GPUFuncOp function = create({builder.getIndexType()}, {memref(1), memref(2)}, {memref(3)});
    // The arrays are set by attribute name, past the setters that grow and pad them, so that the
    // short and the all-empty arrays arise exactly as written.
    if (c.workgroup) function->setAttr(function.getWorkgroupAttribAttrsAttrName(), parseAttribute(c.workgroup, &context));
    if (c.privates) function->setAttr(function.getPrivateAttribAttrsAttrName(), parseAttribute(c.privates, &context));
    expectRoundTrips(*module);
    // The generic form is told by its quoted operation name. It is needed for `[{}, {}]`, for
    // example: clauses without an entry read back as no array, so the custom form would lose this
    // one.
    EXPECT_EQ(printed(function).starts_with("\"gpu.func\""), c.generic) << printed(function);
    // The next case builds another `f` in the same gpu.module, so this one is removed first and
    // each round trip sees a single function.
    function->erase();
  }
}

TEST_F(GPUFuncOpTest, KernelTestAndItsKeyword) {
  GPUFuncOp plain = create({}, {}, {});
  EXPECT_FALSE(plain.isKernel());
  plain->setAttr("gpu.kernel", builder.getI32IntegerAttr(1));
  EXPECT_FALSE(plain.isKernel()); // only a unit attribute marks a kernel
  // Because the integer does not mark a kernel, it is printed among the ordinary attributes and
  // not turned into the keyword.
  EXPECT_EQ(printed(plain), "gpu.func @f() attributes {gpu.kernel = 1 : i32} {\n  gpu.return\n}");

  plain->setAttr("gpu.kernel", builder.getUnitAttr());
  EXPECT_TRUE(plain.isKernel());
  // The two queries differ: getKernel reads only the property, while isKernel also accepts the
  // discardable unit attribute set above.
  EXPECT_FALSE(plain.getKernel());
  // The unit attribute is printed as the keyword and is not repeated in the attribute list.
  EXPECT_EQ(printed(plain), "gpu.func @f() kernel {\n  gpu.return\n}");

  // Read back, the keyword sets the property and no discardable attribute.
  GPUFuncOp reread = parseFunction("gpu.module @m {\n" + printed(plain) + "\n}");
  ASSERT_TRUE(reread) << (errors.empty() ? "" : errors.front());
  EXPECT_TRUE(reread.getKernel());
  EXPECT_FALSE(reread->getDiscardableAttr("gpu.kernel"));
}

TEST_F(GPUFuncOpTest, ParsedAttributionDictionaries) {
  GPUFuncOp function = parseFunction(
      "gpu.module @m {\n gpu.func @f() workgroup(%a : memref<1xf32>, %b : memref<1xf32> {test.x}, %c : memref<1xf32>)"
      " private(%d : memref<1xf32> {}) {\n gpu.return\n }\n}");
  ASSERT_TRUE(function) << (errors.empty() ? "" : errors.front());
  ArrayAttr workgroupAttrs = function.getWorkgroupAttribAttrsAttr();
  ASSERT_TRUE(workgroupAttrs);
  // One entry, on %b, is enough to store an array for the whole clause, and it then has a
  // dictionary for each of the three attributions.
  ASSERT_EQ(workgroupAttrs.size(), 3u);
  EXPECT_TRUE(cast<DictionaryAttr>(workgroupAttrs[0]).empty());
  EXPECT_EQ(cast<DictionaryAttr>(workgroupAttrs[1]).size(), 1u);
  // A clause whose dictionaries are all empty stores no array.
  EXPECT_FALSE(function.getPrivateAttribAttrsAttr());
  EXPECT_EQ(function.getWorkgroupAttributions(), 3u);
}

TEST_F(GPUFuncOpTest, ParsedPropertyDictionary) {
  // Builds the dictionary from name and value pairs, so that a row of the table can state just the
  // keys it is about.
  auto dictionary = [&](std::vector<std::pair<const char *, Attribute>> entries) {
    SmallVector<NamedAttribute, 4> list;
    for (auto &[name, value] : entries) list.push_back(builder.getNamedAttr(name, value));
    return builder.getDictionaryAttr(list);
  };
  // The function type is required, so the rows about other keys include a valid one; otherwise its
  // absence would be reported in place of the error they look for.
  Attribute type = TypeAttr::get(builder.getFunctionType({}, {}));
  struct Case {
    const char *label;
    Attribute attr;
    const char *error; // empty: accepted
  } cases[] = {
      {"not a dictionary", builder.getUnitAttr(), "expected DictionaryAttr to set properties"},
      {"no function type", dictionary({}), "expected key entry for function_type in DictionaryAttr to set Properties."},
      {"function type of another kind", dictionary({{"function_type", builder.getUnitAttr()}}),
       "Invalid attribute `function_type` in property conversion: unit"},
      {"known size of another kind", dictionary({{"function_type", type}, {"known_grid_size", builder.getUnitAttr()}}),
       "Invalid attribute `known_grid_size` in property conversion: unit"},
      {"stray key", dictionary({{"function_type", type}, {"sym_name", builder.getStringAttr("f")}}),
       "unknown key 'sym_name' when parsing properties dictionary"},
      {"complete", dictionary({{"function_type", type}, {"kernel", builder.getUnitAttr()}}), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Fresh properties and a fresh capture for each row keep values and messages of one row out of
    // the next.
    GPUFuncOp::Properties properties;
    ScopedDiagnosticCapture capture(&context);
    // This conversion refuses keys it does not know. The symbol name is such a key: it is not
    // among the properties of gpu.func, although it is one of gpu.binary.
    LogicalResult result = GPUFuncOp::setPropertiesFromParsedAttr(
        properties, c.attr, [&] { return zuvo::emitError(UnknownLoc::get(&context)); });
    if (*c.error == '\0') {
      EXPECT_TRUE(succeeded(result));
      // The one accepted row sets `kernel`, and this shows that the value arrived. A further
      // accepted row would have to set it too.
      EXPECT_TRUE(properties.kernel);
      continue;
    }
    EXPECT_TRUE(failed(result));
    ASSERT_EQ(capture.getDiagnostics().size(), 1u);
    EXPECT_EQ(capture.getDiagnostics().front().message, c.error);
  }
}

TEST_F(GPUFuncOpTest, SurplusArgumentsArePrivateAttributions) {
  // The function type has one input and the count is 1, so argument 0 is the input and 1 the
  // workgroup attribution. Arguments 2 and 3 are left over and count as private.
  GPUFuncOp function = parseFunction(R"(gpu.module @m {
    "gpu.func"() <{function_type = (f32) -> (), workgroup_attributions = 1 : i64}> ({
    ^bb0(%x: f32, %w: memref<1xf32>, %p: memref<1xf32>, %q: memref<2xf32>):
      gpu.return
    }) {sym_name = "f"} : () -> ()
  })");
  ASSERT_TRUE(function) << (errors.empty() ? "" : errors.front());
  EXPECT_TRUE(succeeded(verifyOp(function))) << (errors.empty() ? "" : errors.front());
  EXPECT_EQ(indices(function.getWorkgroupAttributionBBArgs()), (std::vector<unsigned>{1}));
  EXPECT_EQ(indices(function.getPrivateAttributions()), (std::vector<unsigned>{2, 3}));

  // A count larger than the block reads only what is there.
  function.setWorkgroupAttributions(uint64_t(1) << 40);
  EXPECT_EQ(indices(function.getWorkgroupAttributionBBArgs()), (std::vector<unsigned>{1, 2, 3}));
  // The workgroup slice now takes everything after the input, which leaves nothing for the private
  // one.
  EXPECT_TRUE(function.getPrivateAttributions().empty());
  EXPECT_TRUE(failed(verifyOp(function)));
  ASSERT_FALSE(errors.empty());
  // The expected minimum is one input plus 2^40 attributions: 1 + 1099511627776 = 1099511627777.
  // The sum is made in 64 bits, so it does not wrap.
  EXPECT_EQ(errors.front(), "'gpu.func' op expected at least 1099511627777 arguments to body region");
}

} // namespace
} // namespace zuvo::gpu::kerneltest
