/*
 * Registers the builtin types, attributes and locations with their dialect, then the module
 * operation, all from the constructor. Locations pass through the same registration call as
 * attributes.
 */
#include "zuvo/IR/BuiltinDialect.h"

#include "AttributeDetail.h"
#include "TypeDetail.h"

#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Location.h"

namespace zuvo {

BuiltinDialect::BuiltinDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<BuiltinDialect>()) {
  registerTypes();
  registerAttributes();
  registerLocations();
  addOperations<ModuleOp>();
}

BuiltinDialect::~BuiltinDialect() = default;

void BuiltinDialect::registerTypes() {
  addTypes<IndexType, IntegerType, BFloat16Type, Float16Type, FloatTF32Type, Float32Type, Float64Type, Float80Type,
           Float128Type, NoneType, TokenType, FunctionType, VectorType, RankedTensorType, UnrankedTensorType,
           MemRefType, UnrankedMemRefType, ComplexType, TupleType>();
}

void BuiltinDialect::registerAttributes() {
  // BoolAttr and FlatSymbolRefAttr are not listed because they have no storage of their own: they
  // are IntegerAttr and SymbolRefAttr values recognized by their classof().
  addAttributes<UnitAttr, StringAttr, TypeAttr, ArrayAttr, DictionaryAttr, SymbolRefAttr, IntegerAttr, FloatAttr,
                DenseArrayAttr, DenseElementsAttr, AffineMapAttr, StridedLayoutAttr>();
}

void BuiltinDialect::registerLocations() {
  addAttributes<UnknownLoc, FileLineColLoc, NameLoc, CallSiteLoc, FusedLoc>();
}

} // namespace zuvo
