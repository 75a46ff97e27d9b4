#include "zuvo/Interfaces/InferTypeOpInterface.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Region.h"

#include "wrax/Support/ErrorHandling.h"

#include <string>

namespace zuvo {

namespace {
/// Appends `types` to `diag`, separated by ", ".
void appendTypes(InFlightDiagnostic &diag, TypeRange types) {
  for (size_t index = 0; index < types.size(); ++index) {
    if (index) diag << ", ";
    diag << types[index];
  }
}

/// The attributes an inference check hands over: the discardable dictionary. The inherent
/// attributes travel in the properties, which are handed over too, as builders and parsers hand
/// them; so no dictionary is merged and uniqued per operation for its check.
DictionaryAttr getAttributesForInference(Operation *op) { return op->getDiscardableAttrDictionary(); }

/// Whether `types` are the result types of `op`, one for one.
bool sameResultTypes(Operation *op, ArrayRef<Type> types) {
  if (types.size() != op->getNumResults()) return false;
  for (unsigned i = 0, e = unsigned(types.size()); i < e; ++i)
    if (types[i] != op->getResult(i).getType()) return false;
  return true;
}
} // namespace

LogicalResult detail::verifyInferredResultTypes(Operation *op) {
  auto *conceptImpl = InferTypeOpInterface::getInterfaceFor(op);
  if (!conceptImpl) return success();
  return verifyInferredResultTypes(op, conceptImpl->inferReturnTypes, conceptImpl->isCompatibleReturnTypes);
}

LogicalResult detail::verifyInferredResultTypes(Operation *op, InferReturnTypesFn inferReturnTypes,
                                                IsCompatibleReturnTypesFn isCompatibleReturnTypes) {
  SmallVector<Type, 4> inferred;
  if (failed(inferReturnTypes(op->getContext(), op->getLoc(), ValueRange(op->getOperands()),
                              getAttributesForInference(op), op->getPropertiesStorage(), RegionRange(op->getRegions()),
                              inferred)))
    return op->emitOpError() << "failed to infer returned types";
  TypeRange actual = op->getResultTypes();
  if (isCompatibleReturnTypes ? isCompatibleReturnTypes(TypeRange(inferred), actual) : sameResultTypes(op, inferred))
    return success();
  InFlightDiagnostic diag = op->emitOpError() << "inferred type(s) ";
  appendTypes(diag, TypeRange(inferred));
  diag << " are incompatible with return type(s) of operation ";
  appendTypes(diag, actual);
  return diag;
}

void detail::reportFatalInferReturnTypesError(OperationState &state) {
  std::string message;
  raw_string_ostream os(message);
  os << "Failed to infer result type(s):\n\"" << state.name.getStringRef() << "\"(";
  for (size_t index = 0; index < state.operands.size(); ++index) {
    if (index) os << ", ";
    // A builder may have been given a null value, which has no type to show.
    if (Value operand = state.operands[index]) os << operand.getType();
    else os << "<<null value>>";
  }
  os << ")";
  DictionaryAttr attributes = state.attributes.getDictionary(state.getContext());
  if (attributes && !attributes.empty()) os << " " << Attribute(attributes);
  os << " -> ( ??? )";
  wrax::report_fatal_error(StringRef(message));
}

detail::InferReturnTypesFn InferTypeOpInterface::lookupInferReturnTypes(OperationName name) {
  if (std::optional<RegisteredOperationName> info = name.getRegisteredInfo())
    if (auto *conceptImpl = info->getInterface<InferTypeOpInterface>()) return conceptImpl->inferReturnTypes;
  return nullptr;
}

LogicalResult inferReturnTypesForState(OperationState &state) {
  detail::InferReturnTypesFn infer = InferTypeOpInterface::lookupInferReturnTypes(state.name);
  if (!infer) return failure();
  SmallVector<Type, 4> types;
  if (failed(infer(state.getContext(), state.location, ValueRange(state.operands),
                   state.attributes.getDictionary(state.getContext()), state.getRawProperties(),
                   RegionRange(state.regions), types)))
    return failure();
  state.addTypes(TypeRange(types));
  return success();
}

void addInferredReturnTypesOrReport(OperationState &state) {
  if (failed(inferReturnTypesForState(state))) reportFatalInferReturnTypesError(state);
}

} // namespace zuvo
