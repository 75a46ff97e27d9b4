/*
 * Gives each family of builtin parametric types a record of its parameters and the key that
 * describes it. A record tells whether it equals a key, and a static construct builds one from a
 * key in memory taken from a StorageAllocator. Keys hold arrays as ArrayRef views of the caller's
 * elements, so construct passes them through copyInto and the record views the allocator's copy
 * instead. Equality and construct must cover the same fields: one left out of the comparison would
 * let two different types match one record.
 */
#ifndef ZUVO_LIB_IR_TYPEDETAIL_H
#define ZUVO_LIB_IR_TYPEDETAIL_H

// Storage of the builtin parametric types.

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/StorageUniquer.h"

#include <tuple>

namespace zuvo::detail {

struct IntegerTypeStorage : public TypeStorage {
  using KeyTy = std::tuple<unsigned, IntegerType::SignednessSemantics>;
  IntegerTypeStorage(unsigned width, IntegerType::SignednessSemantics signedness)
      : width(width), signedness(signedness) {}
  // The width alone does not decide: a key of width 32 with another signedness does not match.
  bool operator==(const KeyTy &key) const { return key == KeyTy(width, signedness); }
  static IntegerTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<IntegerTypeStorage>()) IntegerTypeStorage(std::get<0>(key), std::get<1>(key));
  }
  unsigned width;
  IntegerType::SignednessSemantics signedness;
};

/// Inputs followed by results in one array.
struct FunctionTypeStorage : public TypeStorage {
  using KeyTy = std::tuple<ArrayRef<Type>, ArrayRef<Type>>;
  // Takes the joined array as given and copies no elements, so the array must outlive the storage;
  // construct sees to that.
  FunctionTypeStorage(unsigned numInputs, ArrayRef<Type> inputsAndResults)
      : numInputs(numInputs), inputsAndResults(inputsAndResults) {}
  // Both halves are compared because the joined array alone is ambiguous: inputs a, b without
  // results and input a with result b both store [a, b], with numInputs 2 and 1.
  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == getInputs() && std::get<1>(key) == getResults();
  }
  static FunctionTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    // The two lists are joined in a local buffer that dies on return, so only its copy from the
    // allocator may be kept.
    SmallVector<Type, 8> all(std::get<0>(key).begin(), std::get<0>(key).end());
    all.append(std::get<1>(key).begin(), std::get<1>(key).end());
    return new (allocator.allocate<FunctionTypeStorage>())
        FunctionTypeStorage(static_cast<unsigned>(std::get<0>(key).size()), allocator.copyInto(ArrayRef<Type>(all)));
  }
  ArrayRef<Type> getInputs() const { return inputsAndResults.take_front(numInputs); }
  ArrayRef<Type> getResults() const { return inputsAndResults.drop_front(numInputs); }
  unsigned numInputs;
  ArrayRef<Type> inputsAndResults;
};

/// Vectors, ranked tensors and memrefs: a shape, an element type and up to two attributes
/// (tensor encoding; memref layout and memory space) plus scalable-dimension flags.
struct ShapedTypeStorage : public TypeStorage {
  using KeyTy = std::tuple<ArrayRef<int64_t>, Type, Attribute, Attribute, ArrayRef<bool>>;
  ShapedTypeStorage(ArrayRef<int64_t> shape, Type elementType, Attribute first, Attribute second,
                    ArrayRef<bool> scalableDims)
      : shape(shape), elementType(elementType), first(first), second(second), scalableDims(scalableDims) {}
  // An absent attribute takes part as a null one, so a type with an encoding or layout differs
  // from the same type without.
  bool operator==(const KeyTy &key) const {
    return key == KeyTy(shape, elementType, first, second, scalableDims);
  }
  static ShapedTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<ShapedTypeStorage>())
        ShapedTypeStorage(allocator.copyInto(std::get<0>(key)), std::get<1>(key), std::get<2>(key), std::get<3>(key),
                          allocator.copyInto(std::get<4>(key)));
  }
  ArrayRef<int64_t> shape;
  Type elementType;
  Attribute first;
  Attribute second;
  ArrayRef<bool> scalableDims;
};

/// Unranked tensors and memrefs, complex types: an element type and an optional attribute.
struct ElementTypeStorage : public TypeStorage {
  using KeyTy = std::tuple<Type, Attribute>;
  ElementTypeStorage(Type elementType, Attribute attr) : elementType(elementType), attr(attr) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(elementType, attr); }
  static ElementTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<ElementTypeStorage>()) ElementTypeStorage(std::get<0>(key), std::get<1>(key));
  }
  Type elementType;
  Attribute attr;
};

struct TupleTypeStorage : public TypeStorage {
  using KeyTy = ArrayRef<Type>;
  explicit TupleTypeStorage(ArrayRef<Type> types) : types(types) {}
  // The key is the element list itself: order and length both count, and an empty list is a key
  // too.
  bool operator==(const KeyTy &key) const { return key == types; }
  static TupleTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<TupleTypeStorage>()) TupleTypeStorage(allocator.copyInto(key));
  }
  ArrayRef<Type> types;
};

} // namespace zuvo::detail

#endif // ZUVO_LIB_IR_TYPEDETAIL_H
