#ifndef ZUVO_IR_BUILTINOPS_H
#define ZUVO_IR_BUILTINOPS_H

// The operations of the builtin dialect. Their classes are generated from
// lib/zuvo/IR/BuiltinOps.ops.py; the hand-written pieces are in BuiltinOps.cpp.
//
// "builtin.module" (`ModuleOp`): the top-level container. One region holding one block without a
// terminator; a symbol table, isolated from above, with an optional symbol name and visibility
// (the inherent attributes "sym_name" and "sym_visibility").

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/OwningOpRef.h"
#include "zuvo/IR/SymbolTable.h"

#include <optional>

#include "zuvo/IR/BuiltinOps.h.inc"

namespace zuvo {
/// The operations read into `block` as one module: the single module it holds, or a new module
/// at `loc` around all of them. A new module is one level of regions more: when that goes beyond
/// kMaxRegionNestingDepth, an error is reported at the operation too deep for it and the result
/// is null, with the operations left in `block`.
OwningOpRef<ModuleOp> takeOperationsAsModule(Block &block, Location loc);
/// The operations read into the body of `module` as one module, as takeOperationsAsModule
/// makes them: the single module the body holds, taken out of it, or else `module` itself.
/// Null, after the same report, when they nest too deeply for `module`. A reader that knows the
/// operations nest shallowly enough for it says so with `knownToFit`, which spares the walk
/// through all of them that finds out.
OwningOpRef<ModuleOp> takeBodyAsModule(OwningOpRef<ModuleOp> module, bool knownToFit = false);
} // namespace zuvo

#endif // ZUVO_IR_BUILTINOPS_H
