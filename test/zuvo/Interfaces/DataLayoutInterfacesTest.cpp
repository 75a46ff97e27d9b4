// The default data-layout answers: the layout and target-system descriptions of a scope are the
// discardable attributes `broq.dl_spec` and `broq.target_system_spec`, null when absent.

#include "InterfacesTestSupport.h"

#include "zuvo/Interfaces/DataLayoutInterfaces.h"

namespace zuvo::test {
namespace {

class DataLayoutTest : public InterfacesTest {
public:
  /// A detached unregistered operation carrying `attributes`, destroyed with the test.
  Operation *makeScope(ArrayRef<NamedAttribute> attributes) {
    OperationState state(loc, "layout.scope");
    state.addAttributes(attributes);
    scopes.push_back(Operation::create(state));
    return scopes.back();
  }
  ~DataLayoutTest() override {
    for (Operation *scope : scopes) scope->destroy();
  }

  std::vector<Operation *> scopes;
};

TEST_F(DataLayoutTest, DefaultSpecificationsAreTheScopesAttributes) {
  Attribute layout = builder.getStringAttr("e-i64:64"), target = builder.getStringAttr("cpu");
  EXPECT_EQ(impl::kDataLayoutSpecAttrName, "broq.dl_spec");
  EXPECT_EQ(impl::kTargetSystemSpecAttrName, "broq.target_system_spec");

  struct Case {
    std::vector<NamedAttribute> attributes;
    Attribute expectedLayout, expectedTarget;
  };
  const Case cases[] = {
      {{}, nullptr, nullptr},
      {{named("broq.dl_spec", layout)}, layout, nullptr},
      {{named("broq.target_system_spec", target)}, nullptr, target},
      {{named("broq.dl_spec", layout), named("broq.target_system_spec", target)}, layout, target},
      // Names of the same tail under another prefix are not the scope's specifications.
      {{named("dl_spec", layout), named("other.target_system_spec", target)}, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    Operation *scope = makeScope(c.attributes);
    EXPECT_EQ(impl::getDataLayoutSpec(scope), c.expectedLayout);
    EXPECT_EQ(impl::getTargetSystemSpec(scope), c.expectedTarget);
  }
}

} // namespace
} // namespace zuvo::test
