#ifndef ZUVO_IR_BUILTINOPS_H
#define ZUVO_IR_BUILTINOPS_H

// The operations of the builtin dialect. Their classes are generated from
// lib/zuvo/IR/BuiltinOps.ops.py; the hand-written pieces are in BuiltinOps.cpp.
//
// "builtin.module" (`ModuleOp`): the top-level container. One region holding one block without a
// terminator; a symbol table, isolated from above, with an optional symbol name and visibility
// (the inherent attributes "sym_name" and "sym_visibility").

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/SymbolTable.h"

#include <optional>

#include "zuvo/IR/BuiltinOps.h.inc"

#endif // ZUVO_IR_BUILTINOPS_H
