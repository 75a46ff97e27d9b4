// Attribute and type interfaces: implemented by the class, defaulted by the trait, attached later
// as an external model, promised and unattached; traits asked by TypeID; the interface map.

#include "TypeTestDialect.h"

#include "zuvo/IR/DiagnosticCapture.h"
#include "zuvo/IR/DialectInterface.h"
#include "zuvo/Support/InterfaceSupport.h"

#include <gtest/gtest.h>

using namespace zuvo;
using namespace zuvo::attrtest;

namespace {

class InterfaceTest : public ::testing::Test {
protected:
  // The dialect has to be loaded before a test asks this context for one of its types or
  // attributes. Each test gets a fresh fixture, so a model attached in one is not visible in
  // another.
  InterfaceTest() { context.getOrLoadDialect<TestAttrDialect>(); }
  ZUVOContext context;
};

TEST_F(InterfaceTest, ImplementedAndDefaultedTypeInterfaces) {
  Type singleton = TestSingletonType::get(&context);
  Type defaulted = TestDefaultedType::get(&context);
  ASSERT_TRUE(isa<TestTypeInterface>(singleton));
  // The value comes from the type's own method, reached through the interface handle; 42 against
  // the default of 7 below shows which implementation ran.
  EXPECT_EQ(cast<TestTypeInterface>(singleton).getTestValue(), 42u);
  ASSERT_TRUE(isa<TestTypeInterface>(defaulted));
  EXPECT_EQ(cast<TestTypeInterface>(defaulted).getTestValue(), 7u) << "the trait's default method";
  EXPECT_EQ(TestDefaultedType::get(&context).getTestValue(), 7u) << "the class inherits the default";
  EXPECT_FALSE(isa<TestTypeInterface>(Type(IntegerType::get(&context, 8))));
  // Belonging to the same dialect is not enough: this type does not carry the interface, so the
  // cast gives null.
  EXPECT_FALSE(dyn_cast<TestTypeInterface>(Type(TestParamType::get(&context, 1, "t"))));
  // The interface handle is still the same type.
  EXPECT_EQ(Type(cast<TestTypeInterface>(singleton)), singleton);
  EXPECT_TRUE(singleton.hasPromiseOrImplementsInterface<TestTypeInterface>());
}

TEST_F(InterfaceTest, TraitsAreAskedByTypeID) {
  // Held as a plain Attribute so that the trait questions are answered from the registered
  // description at run time and not from the static class.
  Attribute flag = TestFlagAttr::get(&context);
  EXPECT_TRUE(flag.hasTrait<TestMarkerTrait>());
  EXPECT_TRUE(flag.getAbstractAttribute().hasTrait(TypeID::get<TestMarkerTrait>()));
  EXPECT_FALSE(Attribute(TestNumberAttr::get(&context, 1)).hasTrait<TestMarkerTrait>());
  // An interface's Trait counts as a trait too and is found by the same query.
  EXPECT_TRUE(Attribute(TestNumberAttr::get(&context, 1)).hasTrait<TestAttrInterface::Trait>());
  // An identifier that names no trait of the class is simply answered with false.
  EXPECT_FALSE(flag.hasTrait(TypeID::get<int>()));
}

TEST_F(InterfaceTest, InterfaceMapIsSortedAndOwnsItsConcepts) {
  const zuvo::detail::InterfaceMap &map = TestNumberAttr::get(&context, 1).getAbstractAttribute().getInterfaceMap();
  EXPECT_TRUE(map.contains(TestAttrInterface::getInterfaceID()));
  // The external interface is merely promised for this attribute, and a promise makes no entry in
  // the map.
  EXPECT_FALSE(map.contains(TestExternalAttrInterface::getInterfaceID()));
  EXPECT_NE(map.lookup<TestAttrInterface>(), nullptr);

  // The map is built from whatever traits are listed, even when they belong to different classes.
  // Of these three, the marker trait has no interface behind it, so two entries result.
  zuvo::detail::InterfaceMap built = zuvo::detail::InterfaceMap::get<TestAttrInterface::Trait<TestNumberAttr>,
                                                         TestMarkerTrait<TestNumberAttr>,
                                                         TestTypeInterface::Trait<TestSingletonType>>();
  EXPECT_EQ(built.size(), 2u) << "non-interface traits are ignored";
  SmallVector<TypeID, 4> ids = built.getInterfaceIDs();
  // Entries are kept in ascending TypeID order, whatever the order of the template arguments. The
  // order of TypeIDs is not known in advance, so the test compares neighbours and names no
  // expected first entry.
  EXPECT_TRUE(ids[0] < ids[1]);
  for (TypeID id : ids) EXPECT_NE(built.lookup(id), nullptr);
  // Identifiers that are not entries, wherever they fall among them, find nothing.
  for (TypeID absent : {TypeID::get<char>(), TypeID::get<long>(), TypeID::get<double>(), TypeID()})
    EXPECT_EQ(built.lookup(absent), nullptr);
  // An entry with a null concept is present but not implemented.
  built.insert(TypeID::get<int>(), nullptr, nullptr);
  // The size counts entries while contains asks for a concept that is not null, so the insertion
  // takes the size from 2 to 3 and contains still answers false.
  EXPECT_FALSE(built.contains(TypeID::get<int>()));
  EXPECT_EQ(built.size(), 3u);
}

TEST_F(InterfaceTest, PromisedThenAttached) {
  Attribute number = TestNumberAttr::get(&context, 3);
  Dialect &dialect = number.getDialect();
  // The same question is put in three ways, by identifiers, by template arguments and through the
  // extension helper, and they have to agree.
  EXPECT_TRUE(dialect.hasPromisedInterface(TestExternalAttrInterface::getInterfaceID(), TestNumberAttr::getTypeID()));
  EXPECT_TRUE((dialect.hasPromisedInterface<TestExternalAttrInterface, TestNumberAttr>()));
  EXPECT_TRUE(dialect_extension_detail::hasPromisedInterface(dialect, TestNumberAttr::getTypeID(),
                                                              TestExternalAttrInterface::getInterfaceID()));
  // Promised but not attached: the promise counts for the implements-or-promises test, a cast
  // gives null and nothing aborts.
  EXPECT_TRUE(number.hasPromiseOrImplementsInterface<TestExternalAttrInterface>());
  EXPECT_FALSE(isa<TestExternalAttrInterface>(number));
  EXPECT_FALSE(dyn_cast<TestExternalAttrInterface>(number));
  {
    ScopedDiagnosticCapture capture(&context);
    // Using a promised interface that has no model yet is an error, and its message must carry the
    // interface name passed in. After the attachment further down, the same call succeeds.
    EXPECT_TRUE(failed(dialect.handleUseOfUndefinedPromisedInterface(
        TestNumberAttr::getTypeID(), TestExternalAttrInterface::getInterfaceID(), "TestExternalAttrInterface")));
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_NE(capture.getMessages()[0].find("TestExternalAttrInterface"), std::string::npos);
  }
  // The promise is recorded for a pair of interface and attribute class, so another attribute of
  // the same dialect does not share it.
  EXPECT_FALSE(Attribute(TestFlagAttr::get(&context)).hasPromiseOrImplementsInterface<TestExternalAttrInterface>());

  // The model is attached to the attribute class within this context, not to one object. The
  // handle number was made earlier and still gains the interface, because casts look it up when
  // they are asked.
  TestNumberAttr::attachInterface<NumberDescribeModel>(context);
  EXPECT_FALSE(dialect.hasPromisedInterface(TestExternalAttrInterface::getInterfaceID(), TestNumberAttr::getTypeID()))
      << "attaching the model settles the promise";
  ASSERT_TRUE(isa<TestExternalAttrInterface>(number));
  EXPECT_EQ(cast<TestExternalAttrInterface>(number).describe(), "number 3");
  EXPECT_TRUE(number.hasPromiseOrImplementsInterface<TestExternalAttrInterface>());
  EXPECT_TRUE(succeeded(dialect.handleUseOfUndefinedPromisedInterface(TestNumberAttr::getTypeID(),
                                                                      TestExternalAttrInterface::getInterfaceID())));
  // The class's own interface keeps working next to the external one.
  EXPECT_EQ(cast<TestAttrInterface>(number).getNumber(), 3);
}

TEST_F(InterfaceTest, ModelsArePerContext) {
  TestNumberAttr::attachInterface<NumberDescribeModel>(context);
  // Both contexts load the same dialect, but the attachment was made in the first one alone, so
  // only attributes of that context pass the test.
  ZUVOContext other;
  other.getOrLoadDialect<TestAttrDialect>();
  EXPECT_FALSE(isa<TestExternalAttrInterface>(Attribute(TestNumberAttr::get(&other, 1))));
  EXPECT_TRUE(isa<TestExternalAttrInterface>(Attribute(TestNumberAttr::get(&context, 1))));
}

/// A dialect interface, owned by its dialect.
class TestDialectInterface : public DialectInterface::Base<TestDialectInterface> {
public:
  // Base keeps the link to the owning dialect, which getDialect and getContext answer from. The
  // answer field lets the test recognize the very object it added.
  explicit TestDialectInterface(Dialect *dialect, int answer) : Base(dialect), answer(answer) {}
  int answer;
};

TEST_F(InterfaceTest, DialectInterfaces) {
  Dialect *dialect = context.getLoadedDialect("testattr");
  EXPECT_EQ(dialect->getRegisteredInterface<TestDialectInterface>(), nullptr);
  // Ownership moves into the dialect here. The pointer fetched next is borrowed and must not be
  // deleted or used once the context, and the dialect with it, is gone.
  const_cast<Dialect *>(dialect)->addInterface(std::make_unique<TestDialectInterface>(dialect, 5));
  const TestDialectInterface *iface = dialect->getRegisteredInterface<TestDialectInterface>();
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->answer, 5);
  EXPECT_EQ(iface->getDialect(), dialect);
  EXPECT_EQ(iface->getContext(), &context);
  EXPECT_EQ(iface->getID(), TestDialectInterface::getInterfaceID());
  // Created after the interface was added so that it is included. Loaded dialects without this
  // interface are not counted, and asking for one of them, such as builtin, gives null.
  DialectInterfaceCollection<TestDialectInterface> collection(&context);
  EXPECT_EQ(collection.size(), 1u);
  EXPECT_EQ(collection.getInterfaceFor(dialect), iface);
  EXPECT_EQ(collection.getInterfaceFor(context.getLoadedDialect("builtin")), nullptr);
}

} // namespace
