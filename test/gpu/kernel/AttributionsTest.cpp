// The checks of memory attributions, on the entry-block arguments of an operation parsed from
// text.

#include "KernelTestSupport.h"

#include "gpu/kernel/MemoryAttributions.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"

namespace zuvo::gpu::kerneltest {
namespace {

// Builds the smallest operation that has an entry block with chosen argument types, so that
// verifyAttributions can be tried on its arguments without a kernel around them.
class AttributionsTest : public KernelTest {
protected:
  /// The operation `test.body` whose entry block has arguments of `argumentTypes`.
  Operation *bodyWith(StringRef argumentTypes) {
    // The types are separated by semicolons because a type may itself contain a comma, as in
    // `memref<4xf32, 5>`. For example `memref<1xf32>;f32` becomes `%a0: memref<1xf32>, %a1: f32`.
    std::string source = "\"test.body\"() ({\n^bb0(";
    SmallVector<StringRef, 4> types;
    StringRef rest = argumentTypes;
    unsigned index = 0;
    while (!rest.empty()) {
      // After the last type there is no separator left, so the tail is empty and the loop ends. An
      // empty list never enters the loop and gives a block without arguments.
      auto [type, tail] = rest.split(';');
      if (index) source += ", ";
      source += "%a" + std::to_string(index++) + ": " + type.str();
      rest = tail;
    }
    source += "):\n  \"test.end\"() : () -> ()\n}) : () -> ()\n";
    // The module is kept in the fixture because the returned operation lives inside it. The next
    // call replaces the module and ends the life of the operation returned before.
    module = parse(source);
    if (!module) return nullptr;
    return &module->getBody()->front();
  }

  OwningOpRef<ModuleOp> module;
};

TEST_F(AttributionsTest, MemorySpaceRules) {
  // A memref with no memory space, or with a plain integer such as 5, is accepted for workgroup
  // memory. A GPU address space has to be the one asked for, and an empty argument list passes.
  struct Case {
    const char *types;
    AddressSpace space;
    const char *error; // empty: accepted
  } cases[] = {
      {"memref<4xf32>", AddressSpace::Workgroup, ""},
      {"memref<4xf32, 5>", AddressSpace::Workgroup, ""},
      {"memref<4xf32, #gpu.address_space<workgroup>>", AddressSpace::Workgroup, ""},
      {"memref<4xf32, #gpu.address_space<private>>", AddressSpace::Private, ""},
      {"memref<4xf32, #gpu.address_space<private>>", AddressSpace::Workgroup,
       "'test.body' op expected memory space workgroup in attribution"},
      {"memref<4xf32, #gpu.address_space<workgroup>>", AddressSpace::Private,
       "'test.body' op expected memory space private in attribution"},
      {"memref<4xf32, #gpu.address_space<global>>", AddressSpace::Private,
       "'test.body' op expected memory space private in attribution"},
      {"f32", AddressSpace::Workgroup, "'test.body' op expected memref type in attribution"},
      // Only the first offender is reported: the later memref in the wrong space is not reached.
      {"memref<1xf32>;f32;memref<1xf32, #gpu.address_space<private>>", AddressSpace::Workgroup,
       "'test.body' op expected memref type in attribution"},
      {"", AddressSpace::Private, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.types);
    Operation *op = bodyWith(c.types);
    ASSERT_NE(op, nullptr) << (errors.empty() ? "" : errors.front());
    // The capture starts after parsing, so it holds only what verifyAttributions reports.
    ScopedDiagnosticCapture capture(&context);
    LogicalResult result = verifyAttributions(op, op->getRegion(0).front().getArguments(), c.space);
    if (*c.error == '\0') {
      EXPECT_TRUE(succeeded(result));
      // Success must also be silent: a diagnostic without a failure would be caught here.
      EXPECT_TRUE(capture.getDiagnostics().empty());
      continue;
    }
    EXPECT_TRUE(failed(result));
    // The count is asserted before front() is read, and it holds the check to one report even
    // where two arguments are wrong.
    ASSERT_EQ(capture.getDiagnostics().size(), 1u);
    EXPECT_EQ(capture.getDiagnostics().front().message, c.error);
  }
}

} // namespace
} // namespace zuvo::gpu::kerneltest
