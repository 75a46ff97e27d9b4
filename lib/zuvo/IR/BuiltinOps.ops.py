"""The operations of the builtin dialect."""

from opgen.dsl import *

family = Family(
    name="BuiltinOps",
    namespace="zuvo",
    dialect="builtin",
    header_includes=["zuvo/IR/SymbolTable.h"],
)

operations = [
    Op("ModuleOp", "builtin.module",
       summary="the top-level container: a symbol table of one block without a terminator",
       description="""
           Its body is isolated from above. The optional symbol name and visibility are
           inherent attributes.""",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, ZeroOperands, NoRegionArguments,
               NoTerminator, SingleBlock, OpInvariants, AffineScope, IsIsolatedFromAbove,
               SymbolTable],
       regions=[Region("bodyRegion")],
       attributes=[OptionalAttr("sym_name", StrAttr), OptionalAttr("sym_visibility", StrAttr)],
       # `module @name attributes {...} {body}`; it is parsed by the framework's parser.
       custom_syntax="print",
       generic_builders=False,
       # Adds the body region with its block.
       builders=[Builder("std::optional<::wrax::StringRef> name = std::nullopt")],
       extra_declarations="""
/// A detached module owning an empty body block.
static ModuleOp create(::zuvo::Location loc, std::optional<::wrax::StringRef> name = std::nullopt);
::zuvo::Block *getBody() const { return &getOperation()->getRegion(0).front(); }
/// Appends `op` to the body.
void push_back(::zuvo::Operation *op) const { getBody()->push_back(op); }
"""),
]
