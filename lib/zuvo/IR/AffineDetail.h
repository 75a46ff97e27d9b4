/*
 * Declares the storage objects behind affine expressions and maps. Each type pairs a key with an
 * equality test and a `construct` function, so the uniquer can look for an existing object and
 * build one only when none matches. Objects live in the uniquer's allocator, and handles point at
 * them.
 */
#ifndef ZUVO_LIB_IR_AFFINEDETAIL_H
#define ZUVO_LIB_IR_AFFINEDETAIL_H

// Storage of affine expressions and maps, uniqued in the context's affine uniquer.

#include "zuvo/IR/AffineExpr.h"
#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/StorageUniquer.h"

#include <tuple>

namespace zuvo::detail {

// `construct` does not set `context`, and it is not part of the keys; for expressions, the
// creation helper in AffineExpr.cpp fills it in through a callback.
struct AffineExprStorage : public StorageUniquer::BaseStorage {
  ZUVOContext *context = nullptr;
  AffineExprKind kind = AffineExprKind::Constant;
};

// Operands are compared as handles, which is enough because they are uniqued themselves. Operand
// order counts, so d0 + d1 and d1 + d0 are different entries.
struct AffineBinaryOpExprStorage : public AffineExprStorage {
  using KeyTy = std::tuple<unsigned, AffineExpr, AffineExpr>;
  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == static_cast<unsigned>(kind) && std::get<1>(key) == lhs && std::get<2>(key) == rhs;
  }
  static AffineBinaryOpExprStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    auto *storage = new (allocator.allocate<AffineBinaryOpExprStorage>()) AffineBinaryOpExprStorage();
    storage->kind = static_cast<AffineExprKind>(std::get<0>(key));
    storage->lhs = std::get<1>(key);
    storage->rhs = std::get<2>(key);
    return storage;
  }
  AffineExpr lhs, rhs;
};

/// Dimension and symbol identifiers.
struct AffineDimExprStorage : public AffineExprStorage {
  using KeyTy = std::tuple<unsigned, unsigned>;
  // The kind is part of the key because dimensions and symbols share this type: d0 and s0 have the
  // same position but must stay distinct.
  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == static_cast<unsigned>(kind) && std::get<1>(key) == position;
  }
  static AffineDimExprStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    auto *storage = new (allocator.allocate<AffineDimExprStorage>()) AffineDimExprStorage();
    storage->kind = static_cast<AffineExprKind>(std::get<0>(key));
    storage->position = std::get<1>(key);
    return storage;
  }
  unsigned position = 0;
};

struct AffineConstantExprStorage : public AffineExprStorage {
  using KeyTy = int64_t;
  // No kind is needed in the key, since this storage type holds constants only.
  bool operator==(const KeyTy &key) const { return key == constant; }
  static AffineConstantExprStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    auto *storage = new (allocator.allocate<AffineConstantExprStorage>()) AffineConstantExprStorage();
    storage->kind = AffineExprKind::Constant;
    storage->constant = key;
    return storage;
  }
  int64_t constant = 0;
};

struct AffineMapStorage : public StorageUniquer::BaseStorage {
  using KeyTy = std::tuple<unsigned, unsigned, ArrayRef<AffineExpr>>;
  // The result lists are compared element by element, not by address, so equal lists held in
  // different arrays find the same map.
  bool operator==(const KeyTy &key) const { return key == KeyTy(numDims, numSymbols, results); }
  static AffineMapStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    auto *storage = new (allocator.allocate<AffineMapStorage>()) AffineMapStorage();
    storage->numDims = std::get<0>(key);
    storage->numSymbols = std::get<1>(key);
    // The key may refer to the caller's temporary array, so the results are copied into memory
    // that lives as long as the storage.
    storage->results = allocator.copyInto(std::get<2>(key));
    return storage;
  }
  ZUVOContext *context = nullptr;
  unsigned numDims = 0, numSymbols = 0;
  ArrayRef<AffineExpr> results;
};

} // namespace zuvo::detail

#endif // ZUVO_LIB_IR_AFFINEDETAIL_H
