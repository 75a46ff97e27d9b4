// Dialect registries: registration, copies, and extensions that run when their dialects load, at
// once when they are loaded already, and only once however often they are added.

#include "TypeTestDialect.h"

#include "zuvo/IR/DialectRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::attrtest;

namespace {

// A dialect that registers nothing of its own; it gives the registry a second name and the
// extensions a second dialect to wait for.
class SecondDialect : public Dialect {
public:
  explicit SecondDialect(ZUVOContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<SecondDialect>()) {}
  static StringRef getDialectNamespace() { return "second"; }
};

// Shared by every test in the process: the extensions are plain functions and a struct made
// without arguments, so they cannot be handed a log that belongs to one test.
std::vector<std::string> &getExtensionLog() {
  static std::vector<std::string> log;
  return log;
}

// The dialect parameter tells the registry what to wait for, here TestAttrDialect alone. Besides
// logging, it attaches an interface to an attribute, so a test can also see the effect on the
// context.
void attachDescribe(ZUVOContext *context, TestAttrDialect *dialect) {
  getExtensionLog().push_back("describe on " + dialect->getNamespace().str());
  TestNumberAttr::attachInterface<NumberDescribeModel>(*context);
}

// With two dialect parameters the function runs only once both are loaded.
void logPair(ZUVOContext *, TestAttrDialect *, SecondDialect *second) {
  getExtensionLog().push_back("pair with " + second->getNamespace().str());
}

struct ClassExtension : public DialectExtension<ClassExtension, SecondDialect> {
  void apply(ZUVOContext *, SecondDialect *) const override { getExtensionLog().push_back("class extension"); }
};

class RegistryTest : public ::testing::Test {
protected:
  // The log is static and outlives each test, so entries of an earlier test would break the exact
  // comparisons.
  void SetUp() override { getExtensionLog().clear(); }
};

TEST_F(RegistryTest, InsertAndNames) {
  DialectRegistry registry;
  registry.insert<TestAttrDialect, SecondDialect>();
  // Inserting a dialect again adds no second entry, and the names come back sorted: "second"
  // stands before "testattr" although it was inserted after it.
  registry.insert<TestAttrDialect>();
  EXPECT_EQ(registry.getDialectNames(), (std::vector<StringRef>{"second", "testattr"}));
  EXPECT_TRUE(registry.contains("second"));
  EXPECT_FALSE(registry.contains("third"));
  EXPECT_FALSE(registry.getDialectAllocator("third"));

  ZUVOContext context;
  // This context was made without a registry, so a name alone cannot load anything; calling the
  // registry's allocator directly does.
  EXPECT_EQ(context.getOrLoadDialect("testattr"), nullptr);
  registry.getDialectAllocator("testattr")(&context);
  EXPECT_NE(context.getLoadedDialect("testattr"), nullptr);

  DialectRegistry copy = registry;
  // Equal registries are subsets of each other. The smaller one below holds "second" only, so the
  // relation holds one way and not the other.
  EXPECT_TRUE(copy.isSubsetOf(registry));
  DialectRegistry smaller;
  smaller.insert<SecondDialect>();
  EXPECT_TRUE(smaller.isSubsetOf(registry));
  EXPECT_FALSE(registry.isSubsetOf(smaller));
}

TEST_F(RegistryTest, ExtensionRunsWhenItsDialectLoads) {
  DialectRegistry registry;
  registry.insert<TestAttrDialect>();
  EXPECT_TRUE(registry.addExtension(attachDescribe));
  EXPECT_FALSE(registry.addExtension(attachDescribe)) << "the same extension twice is ignored";
  ZUVOContext context(registry);
  EXPECT_TRUE(getExtensionLog().empty());
  context.getOrLoadDialect<TestAttrDialect>();
  EXPECT_EQ(getExtensionLog(), (std::vector<std::string>{"describe on testattr"}));
  EXPECT_TRUE(isa<TestExternalAttrInterface>(Attribute(TestNumberAttr::get(&context, 2))));
  context.getOrLoadDialect<TestAttrDialect>();
  EXPECT_EQ(getExtensionLog().size(), 1u) << "a loaded dialect does not run its extensions again";
}

TEST_F(RegistryTest, ExtensionRunsAtOnceWhenTheDialectIsLoaded) {
  ZUVOContext context;
  context.getOrLoadDialect<TestAttrDialect>();
  DialectRegistry registry;
  registry.addExtension(attachDescribe);
  context.appendDialectRegistry(registry);
  EXPECT_EQ(getExtensionLog(), (std::vector<std::string>{"describe on testattr"}));
  context.appendDialectRegistry(registry);
  EXPECT_EQ(getExtensionLog().size(), 1u) << "an extension the context has seen is ignored";
  DialectRegistry again;
  again.addExtension(attachDescribe);
  context.appendDialectRegistry(again);
  EXPECT_EQ(getExtensionLog().size(), 1u) << "identity is the function, not the registry";
}

TEST_F(RegistryTest, ExtensionOverSeveralDialectsWaitsForTheLast) {
  DialectRegistry registry;
  registry.insert<TestAttrDialect, SecondDialect>();
  registry.addExtension(logPair);
  EXPECT_TRUE(registry.addExtension<ClassExtension>());
  EXPECT_FALSE(registry.addExtension<ClassExtension>());
  ZUVOContext context(registry);
  context.getOrLoadDialect("testattr");
  EXPECT_TRUE(getExtensionLog().empty());
  context.getOrLoadDialect("second");
  // Loading "second" completes both extensions at once: logPair had been waiting for its second
  // dialect, ClassExtension for its only one. They run in the order they were added.
  EXPECT_EQ(getExtensionLog(), (std::vector<std::string>{"pair with second", "class extension"}));
}

TEST_F(RegistryTest, ContextsCopyTheirRegistry) {
  DialectRegistry registry;
  registry.insert<TestAttrDialect>();
  ZUVOContext context(registry);
  registry.insert<SecondDialect>();
  registry.addExtension(attachDescribe);
  EXPECT_EQ(context.getOrLoadDialect("second"), nullptr) << "later changes to the registry do not reach the context";
  context.getOrLoadDialect("testattr");
  // The extension was added after the context took its copy, so loading the dialect it names runs
  // nothing.
  EXPECT_TRUE(getExtensionLog().empty());
  EXPECT_EQ(context.getDialectRegistry().getDialectNames(), (std::vector<StringRef>{"testattr"}));
}

} // namespace
