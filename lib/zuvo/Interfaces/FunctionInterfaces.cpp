/*
 * Holds the shared logic behind function operations: reading inputs and results from a function
 * type, reading and editing the arrays of argument and result attributes, and verifying the whole.
 * A null array stands for "no attributes at all", and the editing helper returns to that form when
 * the last attribute goes. Verification takes the type first, then the arrays, then the body,
 * since the later steps rely on the counts and types that the signature gives.
 */
#include "zuvo/Interfaces/FunctionInterfaces.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/ZUVOContext.h"

namespace zuvo {

// A null type, or one that is not a FunctionType, gives an empty list, which looks the same to the
// caller as a function type without inputs.
ArrayRef<Type> function_interface_impl::getFunctionTypeInputs(Type functionType) {
  auto type = dyn_cast_or_null<FunctionType>(functionType);
  return type ? type.getInputs() : ArrayRef<Type>();
}

ArrayRef<Type> function_interface_impl::getFunctionTypeResults(Type functionType) {
  auto type = dyn_cast_or_null<FunctionType>(functionType);
  return type ? type.getResults() : ArrayRef<Type>();
}

// A null array, an index past its end, an entry that is not a dictionary and an empty dictionary
// all give null, so callers have one form of "none" to test for.
DictionaryAttr function_interface_impl::getDictionaryAt(ArrayAttr attrs, unsigned index) {
  if (!attrs || index >= attrs.size()) return DictionaryAttr();
  auto dict = dyn_cast_or_null<DictionaryAttr>(attrs.getValue()[index]);
  return dict && !dict.empty() ? dict : DictionaryAttr();
}

// Builds a new array with one entry replaced and leaves `attrs` as it was; the caller must store
// the result. A null `dict` clears the entry.
ArrayAttr function_interface_impl::setDictionaryAt(ZUVOContext *context, ArrayAttr attrs, unsigned count,
                                                   unsigned index, DictionaryAttr dict) {
  DictionaryAttr empty = DictionaryAttr::get(context);
  SmallVector<Attribute, 4> entries;
  if (attrs) entries.append(attrs.getValue().begin(), attrs.getValue().end());
  // The array is padded to cover its old size, `count` and the index written. From a null array
  // with count 3 and index 1, three empty dictionaries are made and the middle one is replaced.
  size_t size = std::max<size_t>({entries.size(), count, size_t(index) + 1});
  while (entries.size() < size) entries.push_back(empty);
  entries[index] = dict ? Attribute(dict) : Attribute(empty);
  bool anyNonEmpty = false;
  for (Attribute entry : entries) {
    auto entryDict = dyn_cast_or_null<DictionaryAttr>(entry);
    // An entry that is not a dictionary counts as content, so it is kept rather than lost when the
    // array would otherwise collapse to null.
    anyNonEmpty |= !entryDict || !entryDict.empty();
  }
  return anyNonEmpty ? ArrayAttr::get(context, entries) : ArrayAttr();
}

// A null `value` removes the name and a non-null one adds or replaces it. A null `dict` is treated
// as empty, and the outcome is a new dictionary.
DictionaryAttr FunctionOpInterface::withEntry(DictionaryAttr dict, StringRef name, Attribute value) const {
  NamedAttrList entries = dict ? NamedAttrList(dict) : NamedAttrList();
  if (value) entries.set(name, value);
  else entries.erase(name);
  return entries.getDictionary(getOperation()->getContext());
}

namespace {
/// Checks one of the attribute arrays: as many dictionaries as `expected`, and each attribute
/// with a loaded dialect's prefix accepted by that dialect.
LogicalResult verifyAttrArray(Operation *op, ArrayAttr attrs, unsigned expected, bool forArguments) {
  // A null array is valid whatever the number of arguments or results.
  if (!attrs) return success();
  StringRef what = forArguments ? "argument" : "result";
  if (attrs.size() != expected)
    return op->emitOpError() << "expects " << what << " attribute array to have the same number of elements as the "
                             << "number of function " << what << "s, got " << attrs.size() << ", but expected "
                             << expected;
  ZUVOContext *context = op->getContext();
  for (unsigned index = 0; index < expected; ++index) {
    Attribute entry = attrs.getValue()[index];
    auto dict = dyn_cast_or_null<DictionaryAttr>(entry);
    // Null entries are rejected too: an argument without attributes needs an empty dictionary,
    // which is what setDictionaryAt pads with.
    if (!dict) {
      InFlightDiagnostic diag = op->emitOpError();
      diag << "expects " << what << " attribute dictionary to be a DictionaryAttr, but got ";
      if (entry) diag << "`" << entry << "`";
      else diag << "null";
      return diag;
    }
    for (const NamedAttribute &attr : dict.getValue()) {
      StringRef attrName = attr.getName().getValue();
      // The part before the first dot names the dialect: `foo.bar` is checked by `foo`. Names
      // without a dot, and prefixes whose dialect is not loaded, are accepted unchecked.
      size_t dot = attrName.find('.');
      if (dot == StringRef::npos) continue;
      Dialect *dialect = context->getLoadedDialect(attrName.substr(0, dot));
      if (!dialect) continue;
      LogicalResult checked = forArguments ? dialect->verifyRegionArgAttribute(op, 0, index, attr)
                                           : dialect->verifyRegionResultAttribute(op, 0, index, attr);
      if (failed(checked)) return failure();
    }
  }
  return success();
}
} // namespace

LogicalResult function_interface_impl::verifyTrait(FunctionOpInterface op) {
  if (failed(op.verifyType())) return failure();
  Operation *operation = op.getOperation();
  // The arrays are held through the attribute interface: one lookup of it serves both.
  auto attrs = dyn_cast<ArgAndResultAttrsOpInterface>(operation);
  if (failed(verifyAttrArray(operation, attrs ? attrs.getArgAttrsAttr() : ArrayAttr(), op.getNumArguments(),
                             /*forArguments=*/true)))
    return failure();
  if (failed(verifyAttrArray(operation, attrs ? attrs.getResAttrsAttr() : ArrayAttr(), op.getNumResults(),
                             /*forArguments=*/false)))
    return failure();
  // The body is checked only when there is exactly one region; with any other number, verification
  // ends here.
  if (operation->getNumRegions() != 1) return success();
  return op.verifyBody();
}

LogicalResult function_interface_impl::verifyBody(FunctionOpInterface op) {
  // This test must come first, since an external function has no entry block for front() to
  // return.
  if (op.isExternal()) return success();
  ArrayRef<Type> inputs = op.getArgumentTypes();
  Block &entry = op.front();
  unsigned numArguments = entry.getNumArguments();
  // The counts must match before the loop, which indexes the signature's inputs by the entry
  // block's argument number.
  if (numArguments != inputs.size())
    return op.getOperation()->emitOpError() << "entry block must have " << inputs.size()
                                            << " arguments to match function signature, got " << numArguments;
  for (unsigned index = 0; index < numArguments; ++index) {
    Type argType = entry.getArgument(index).getType();
    if (argType != inputs[index])
      return op.getOperation()->emitOpError()
             << "type of entry block argument #" << index << "(" << argType
             << ") must match the type of the corresponding argument in function signature(" << inputs[index] << ")";
  }
  return success();
}

} // namespace zuvo
