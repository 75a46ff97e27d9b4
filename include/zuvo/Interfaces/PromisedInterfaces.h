#ifndef ZUVO_INTERFACES_PROMISEDINTERFACES_H
#define ZUVO_INTERFACES_PROMISEDINTERFACES_H

// Operation interfaces that dialects may promise for their operations but whose models live in
// libraries outside this framework. They have identities (so that promises can name them, and
// an attached model can settle a promise) and no methods: code here never calls them.

#include "zuvo/IR/OpDefinition.h"

namespace zuvo {
namespace detail {
/// The traits of an interface without methods.
struct MarkerInterfaceTraits {
  struct Concept {};
  template <typename ConcreteOp> struct Model : Concept {};
  template <typename ConcreteModel> struct FallbackModel : Concept {};
};
} // namespace detail

namespace bufferization {
/// How an operation takes part in buffer deallocation.
class BufferDeallocationOpInterface
    : public OpInterface<BufferDeallocationOpInterface, detail::MarkerInterfaceTraits> {
public:
  using OpInterface::OpInterface;
};
} // namespace bufferization

namespace memref {
/// An operation that accesses a memref at indices.
class IndexedAccessOpInterface : public OpInterface<IndexedAccessOpInterface, ::zuvo::detail::MarkerInterfaceTraits> {
public:
  using OpInterface::OpInterface;
};
} // namespace memref

} // namespace zuvo

#endif // ZUVO_INTERFACES_PROMISEDINTERFACES_H
