// The lookup of launch sizes known around an operation: the enclosing launch's constant size
// operands, then the enclosing kernel's known sizes, then the enclosing function's known-size
// attributes, each read on the nearest candidate only.

#include "../kernel/KernelTestSupport.h"

#include "gpu/ids/KnownLaunchSize.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/Walk.h"

#include <map>
#include <optional>
#include <string>

namespace zuvo::gpu::kerneltest {
namespace {

// The fixture turns IR text into a module, indexes the marked operations by name, and asks
// getKnownDimensionSizeAround about them. A test calls load before its first size query, because
// size only looks in the map that load fills.
class KnownLaunchSizeTest : public KernelTest {
protected:
  /// Parses `source` and keeps the operations marked with a `test.probe` string attribute.
  void load(StringRef source) {
    // ASSERT_TRUE returns from the function it stands in and so needs one returning void. That is
    // why load hands its results over in members instead of returning them.
    module = parse(source);
    ASSERT_TRUE(module) << (errors.empty() ? std::string() : errors.front());
    // The map holds raw pointers into the module. Replacing the module destroys the operations of
    // the earlier one, so a second load must start from an empty map.
    probes.clear();
    module->walk([&](Operation *op) {
      // Both a missing attribute and one that is not a string give null here, so such operations
      // are passed over. A function can be a probe as well as an operation inside it.
      if (auto name = dyn_cast_or_null<StringAttr>(op->getDiscardableAttr("test.probe")))
        probes[name.getValue().str()] = op;
    });
  }

  // An empty result means that the size is not known, which differs from a known size of 0. A
  // probe name that was never loaded makes `at` throw, where operator[] would insert a null
  // operation and pass it on.
  std::optional<uint32_t> size(const std::string &probe, DimensionKind kind, Dimension dimension) {
    Operation *op = probes.at(probe);
    return getKnownDimensionSizeAround(op, kind, dimension);
  }

  // Owns the operations that probes points to, so it has to stay in place while they are queried.
  OwningOpRef<ModuleOp> module;
  std::map<std::string, Operation *> probes;
};

constexpr auto X = Dimension::X;
constexpr auto Y = Dimension::Y;
constexpr auto Z = Dimension::Z;
constexpr auto kBlock = DimensionKind::Block;
constexpr auto kGrid = DimensionKind::Grid;
constexpr auto kCluster = DimensionKind::Cluster;
constexpr auto kOther = DimensionKind::Other;

TEST_F(KnownLaunchSizeTest, LaunchOperandsThenFunctionAttribute) {
  // The function's sizes differ from the launch constants in the dimensions where the source
  // matters, so each answer shows where it came from: block X is 128 from the first launch but 64
  // from the function.
  load(R"(
    func.func @f(%n: index) attributes {gpu.known_block_size = array<i32: 64, 1, 1>,
                                        gpu.known_grid_size = array<i32: 5, 6, 7>,
                                        gpu.known_cluster_size = array<i32: 2, 2, 2>} {
      %c128 = arith.constant 128 : index
      %c2 = arith.constant 2 : index
      %c1 = arith.constant 1 : index
      gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c1, %gz = %n)
                 threads(%tx, %ty, %tz) in (%sx = %c128, %sy = %c2, %sz = %c1) {
        "test.op"() {test.probe = "constant"} : () -> ()
        gpu.terminator
      }
      gpu.launch blocks(%bx, %by, %bz) in (%gx = %c1, %gy = %c1, %gz = %c1)
                 threads(%tx, %ty, %tz) in (%sx = %n, %sy = %c2, %sz = %c1) {
        "test.op"() {test.probe = "dynamic"} : () -> ()
        gpu.terminator
      }
      "test.op"() {test.probe = "outside"} : () -> ()
      func.return
    }
  )");
  // The `threads` clause gives the block size: %sx is the constant 128, which wins over the
  // function's 64.
  EXPECT_EQ(size("constant", kBlock, X), 128u);
  EXPECT_EQ(size("constant", kBlock, Y), 2u);
  EXPECT_EQ(size("constant", kBlock, Z), 1u);
  // The `blocks` clause gives the grid size: %gx is 1, so the function's 5 is not reached.
  EXPECT_EQ(size("constant", kGrid, X), 1u);
  // A non-constant size falls through to the function's attribute.
  EXPECT_EQ(size("constant", kGrid, Z), 7u);
  // Here %sx is the function argument %n, so X comes from the function while Y beside it still
  // comes from %c2. The fallback is decided for each dimension, not for the launch as a whole.
  EXPECT_EQ(size("dynamic", kBlock, X), 64u);
  EXPECT_EQ(size("dynamic", kBlock, Y), 2u);
  // A launch without cluster sizes answers nothing for clusters: the function does.
  EXPECT_EQ(size("dynamic", kCluster, Y), 2u);
  // This probe follows both launches but lies inside neither, so their constants do not count and
  // the function's attributes answer directly.
  EXPECT_EQ(size("outside", kBlock, X), 64u);
  EXPECT_EQ(size("outside", kGrid, Y), 6u);
}

TEST_F(KnownLaunchSizeTest, KindOtherKnowsNothing) {
  // The sizes given here are all 4, so a source that wrongly answered for the kind Other would
  // show up as a 4 instead of an empty result.
  load(R"(
    module attributes {gpu.container_module} {
      gpu.module @m {
        gpu.func @k() kernel attributes {known_block_size = array<i32: 4, 4, 4>, known_grid_size = array<i32: 4, 4, 4>,
                                         known_cluster_size = array<i32: 4, 4, 4>} {
          "test.op"() {test.probe = "kernel"} : () -> ()
          gpu.return
        }
      }
    }
    func.func @f() attributes {gpu.known_block_size = array<i32: 4, 4, 4>} {
      %c4 = arith.constant 4 : index
      gpu.launch clusters(%cx, %cy, %cz) in (%csx = %c4, %csy = %c4, %csz = %c4)
                 blocks(%bx, %by, %bz) in (%gx = %c4, %gy = %c4, %gz = %c4)
                 threads(%tx, %ty, %tz) in (%sx = %c4, %sy = %c4, %sz = %c4) {
        "test.op"() {test.probe = "launch"} : () -> ()
        gpu.terminator
      }
      "test.op"() {test.probe = "function"} : () -> ()
      func.return
    }
  )");
  // Nine queries: three probes, one for each kind of source, times three dimensions. The probe
  // name is printed on failure because the loop shares one line.
  for (const char *probe : {"kernel", "launch", "function"})
    for (Dimension dimension : {X, Y, Z}) EXPECT_FALSE(size(probe, kOther, dimension)) << probe;
  // Two of the same probes do answer for clusters. The empty results above therefore come from the
  // kind asked for and not from a launch or kernel that was never read.
  EXPECT_EQ(size("launch", kCluster, Z), 4u);
  EXPECT_EQ(size("kernel", kCluster, X), 4u);
}

TEST_F(KnownLaunchSizeTest, KernelPropertiesThenItsAttributes) {
  // In @k the grid size is given both ways with different values, the block size only as the
  // discardable `gpu.` attribute, and the cluster size not at all. That covers the three outcomes
  // of the lookup in one function.
  load(R"(
    module attributes {gpu.container_module} {
      gpu.module @m {
        gpu.func @k() kernel attributes {known_grid_size = array<i32: 8, 4, 2>,
                                         gpu.known_grid_size = array<i32: 100, 100, 100>,
                                         gpu.known_block_size = array<i32: 16, 8, 1>} {
          "test.op"() {test.probe = "inside"} : () -> ()
          gpu.return
        }
        gpu.func @self() kernel attributes {known_block_size = array<i32: 3, 3, 3>,
                                            gpu.known_block_size = array<i32: 3, 3, 3>,
                                            test.probe = "self"} {
          gpu.return
        }
      }
    }
  )");
  // The property answers first; the discardable attribute of the same gpu.func answers when
  // the property is not set.
  EXPECT_EQ(size("inside", kGrid, Z), 2u);
  // The property known_block_size is not set on @k, so the first entry of gpu.known_block_size
  // answers.
  EXPECT_EQ(size("inside", kBlock, X), 16u);
  // With neither form present the result is empty; no default such as 1 is made up.
  EXPECT_FALSE(size("inside", kCluster, X));
  // A kernel's own sizes are not read for itself.
  EXPECT_FALSE(size("self", kBlock, X));
}

TEST_F(KnownLaunchSizeTest, MalformedAttributesAnswerNothing) {
  // Each attribute of @short is wrong in its own way: an array with two entries, an array of i64
  // entries, and a plain integer where an array belongs.
  load(R"(
    func.func @short() attributes {gpu.known_block_size = array<i32: 4, 5>,
                                   gpu.known_grid_size = array<i64: 4, 5, 6>,
                                   gpu.known_cluster_size = 3 : i32} {
      "test.op"() {test.probe = "short"} : () -> ()
      func.return
    }
    func.func @edges() attributes {gpu.known_block_size = array<i32: -1, 0, 1>} {
      "test.op"() {test.probe = "edges"} : () -> ()
      func.return
    }
  )");
  // The length is not required to be three. An array of two still answers for X and Y, and only Z,
  // past its end, is unknown.
  EXPECT_EQ(size("short", kBlock, Y), 5u);
  EXPECT_FALSE(size("short", kBlock, Z));
  // The array has an entry for X, but its elements are i64 and only an i32 array is read.
  EXPECT_FALSE(size("short", kGrid, X));
  EXPECT_FALSE(size("short", kCluster, X));
  // The i32 entry is handed out as unsigned, so -1 becomes 2^32 - 1 and still counts as known.
  EXPECT_EQ(size("edges", kBlock, X), 0xFFFFFFFFu);
  // Zero is a known size. An empty optional would not compare equal to 0u, so this also shows that
  // a value is present.
  EXPECT_EQ(size("edges", kBlock, Y), 0u);
  // The value 3 selects no entry of a three-entry array, so it gets the same empty answer as a
  // dimension past a short one.
  EXPECT_FALSE(size("edges", kBlock, static_cast<Dimension>(3)));
}

TEST_F(KnownLaunchSizeTest, OnlyTheNearestFunctionIsRead) {
  load(R"(
    func.func @outer() attributes {gpu.known_block_size = array<i32: 64, 64, 64>} {
      "test.region"() ({
        func.func @inner() {
          "test.op"() {test.probe = "inner"} : () -> ()
          func.return
        }
      }) : () -> ()
      "test.region"() ({
        "test.op"() {test.probe = "below a region"} : () -> ()
      }) : () -> ()
      func.return
    }
  )");
  // The search ends at @inner even though it has no sizes; it does not climb on to the 64 of
  // @outer.
  EXPECT_FALSE(size("inner", kBlock, X));
  // The operation test.region is not a function, so the search passes through it and reaches
  // @outer.
  EXPECT_EQ(size("below a region", kBlock, X), 64u);
}

/// Launch sizes that do not fit in 32 bits unsigned are not known: the lookup goes on. Zero and
/// 2^32 - 1 are known.
TEST_F(KnownLaunchSizeTest, LaunchSizesBeyond32BitsAreNotKnown) {
  // The constants sit on both sides of the limit: 4294967296 is 2^32 and 4294967301 is 2^32 + 5.
  // Cut to 32 bits they would read as 0 and 5, which the function's 7, 8, 9 and 3 make easy to
  // tell apart.
  load(R"(
    func.func @f() attributes {gpu.known_block_size = array<i32: 7, 8, 9>, gpu.known_grid_size = array<i32: 3, 3, 3>} {
      %c0 = arith.constant 0 : index
      %big = arith.constant 4294967296 : index
      %big5 = arith.constant 4294967301 : index
      %m1 = arith.constant -1 : index
      %max = arith.constant 4294967295 : index
      gpu.launch blocks(%bx, %by, %bz) in (%gx = %max, %gy = %big, %gz = %c0)
                 threads(%tx, %ty, %tz) in (%sx = %big, %sy = %big5, %sz = %m1) {
        "test.op"() {test.probe = "limits"} : () -> ()
        gpu.terminator
      }
      func.return
    }
  )");
  EXPECT_EQ(size("limits", kBlock, X), 7u);
  EXPECT_EQ(size("limits", kBlock, Y), 8u);
  // A launch size of -1 is negative and does not fit, so the function's 9 answers. This differs
  // from an i32 -1 in a function attribute, which is read as 2^32 - 1.
  EXPECT_EQ(size("limits", kBlock, Z), 9u);
  EXPECT_EQ(size("limits", kGrid, X), 0xFFFFFFFFu);
  EXPECT_EQ(size("limits", kGrid, Y), 3u);
  // A launch size of 0 is an answer, so the function's 3 is not consulted.
  EXPECT_EQ(size("limits", kGrid, Z), 0u);
}

/// A splat constant is an integer constant too (only unverified IR gives a launch one).
TEST_F(KnownLaunchSizeTest, SplatConstantsAreKnown) {
  // The generic form lets a vector stand where an index is expected. Of the six operands the first
  // three are grid sizes and the last three block sizes, so %splat in fourth place is block X.
  load(R"(
    func.func @f() {
      %splat = arith.constant dense<6> : vector<2xindex>
      %c1 = arith.constant 1 : index
      "gpu.launch"(%c1, %c1, %c1, %splat, %c1, %c1) <{operandSegmentSizes = array<i32: 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0>}> ({
      ^bb0(%a0: index, %a1: index, %a2: index, %a3: index, %a4: index, %a5: index,
           %a6: index, %a7: index, %a8: index, %a9: index, %a10: index, %a11: index):
        "test.op"() {test.probe = "splat"} : () -> ()
        gpu.terminator
      }) : (index, index, index, vector<2xindex>, index, index) -> ()
      func.return
    }
  )");
  // The one value repeated in the splat is taken as the size.
  EXPECT_EQ(size("splat", kBlock, X), 6u);
  EXPECT_EQ(size("splat", kGrid, X), 1u);
}

TEST_F(KnownLaunchSizeTest, DetachedOperationKnowsNothing) {
  OpBuilder builder(&context);
  OperationState state(builder.getUnknownLoc(), "test.op");
  // An operation created this way sits in no block, so it has no parent for the search to start
  // from.
  Operation *op = Operation::create(state);
  // The lookup is called directly because size only knows operations found by load.
  EXPECT_FALSE(getKnownDimensionSizeAround(op, kBlock, X));
  // No block owns the operation, so the test has to free it itself.
  op->destroy();
}

} // namespace
} // namespace zuvo::gpu::kerneltest
