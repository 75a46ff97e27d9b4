#ifndef ZUVO_LIB_BYTECODE_BUILTINBYTECODE_H
#define ZUVO_LIB_BYTECODE_BUILTINBYTECODE_H

// The compact encodings of builtin attributes, locations and types (BuiltinAttrKind and
// BuiltinTypeKind in Encoding.h).

#include "EntryCoding.h"

namespace zuvo::bytecode_detail {

/// Writes the compact encoding of `attr` (its kind, then its fields) and succeeds, or fails
/// without writing anything when the attribute has none and goes by its text.
LogicalResult writeBuiltinAttribute(Attribute attr, EntryWriter &writer);
LogicalResult writeBuiltinType(Type type, EntryWriter &writer);

/// Reads an entry written by `writeBuiltinAttribute` (`writeBuiltinType`); null after reporting
/// a malformed or invalid one.
Attribute readBuiltinAttribute(EntryReader &reader);
Type readBuiltinType(EntryReader &reader);

} // namespace zuvo::bytecode_detail

#endif // ZUVO_LIB_BYTECODE_BUILTINBYTECODE_H
