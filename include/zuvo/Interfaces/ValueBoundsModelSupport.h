#ifndef ZUVO_INTERFACES_VALUEBOUNDSMODELSUPPORT_H
#define ZUVO_INTERFACES_VALUEBOUNDSMODELSUPPORT_H

// Attaching value-bounds models to operations by name, from an extension that runs when a
// dialect (named by its namespace) is loaded. Models written against the generic operation API
// need no operation class, so a dialect's models can live outside the dialect's library.

#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/OperationName.h"

#include <string>
#include <vector>

namespace zuvo {

/// An extension over one dialect namespace that runs `attach(context)`.
class NamedDialectExtension : public DialectExtensionBase {
public:
  using AttachFn = void (*)(ZUVOContext *context);
  NamedDialectExtension(std::string dialectNamespace, AttachFn attach)
      : DialectExtensionBase({std::move(dialectNamespace)}), attach(attach) {}
  void applyToDialects(ZUVOContext *context, MutableArrayRef<Dialect *>) const override { attach(context); }
  std::unique_ptr<DialectExtensionBase> clone() const override {
    return std::make_unique<NamedDialectExtension>(getRequiredDialects().front(), attach);
  }

private:
  AttachFn attach;
};

/// Adds the extension `attach` over `dialectNamespace` to `registry`, identified by `IdentityT`
/// so that adding it again changes nothing.
template <typename IdentityT>
bool addNamedDialectExtension(DialectRegistry &registry, std::string dialectNamespace, NamedDialectExtension::AttachFn attach) {
  return registry.addExtension(TypeID::get<IdentityT>(),
                               std::make_unique<NamedDialectExtension>(std::move(dialectNamespace), attach));
}

} // namespace zuvo

#endif // ZUVO_INTERFACES_VALUEBOUNDSMODELSUPPORT_H
