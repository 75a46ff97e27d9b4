#ifndef ZUVO_IR_BUILTINOPS_H
#define ZUVO_IR_BUILTINOPS_H

#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/SymbolTable.h"

#include <optional>

namespace zuvo {

/// "builtin.module": the top-level container. One region holding one block without a
/// terminator; a symbol table, isolated from above, with an optional symbol name and
/// visibility. Its properties record follows the generated scheme: the inherent attributes
/// "sym_name" and "sym_visibility", in byte order of their names.
class ModuleOp : public Op<ModuleOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                           OpTrait::ZeroOperands, OpTrait::NoRegionArguments, OpTrait::NoTerminator,
                           OpTrait::SingleBlock, OpTrait::OpInvariants, OpTrait::AffineScope,
                           OpTrait::IsIsolatedFromAbove, OpTrait::SymbolTable> {
public:
  using Op::Op;

  struct Properties {
    StringAttr sym_name;
    StringAttr sym_visibility;
    friend bool operator==(const Properties &a, const Properties &b) {
      return a.sym_name == b.sym_name && a.sym_visibility == b.sym_visibility;
    }
  };

  static StringRef getOperationName() { return "builtin.module"; }
  static ArrayRef<StringRef> getAttributeNames();

  /// Adds the body block to `state`'s new region.
  static void build(OpBuilder &builder, OperationState &state, std::optional<StringRef> name = std::nullopt);
  /// A detached module owning an empty body block.
  static ModuleOp create(Location loc, std::optional<StringRef> name = std::nullopt);
  static ModuleOp create(OpBuilder &builder, Location loc, std::optional<StringRef> name = std::nullopt);

  Block *getBody() const { return &getOperation()->getRegion(0).front(); }
  Region &getBodyRegion() const { return getOperation()->getRegion(0); }
  /// Appends `op` to the body.
  void push_back(Operation *op) const { getBody()->push_back(op); }

  StringAttr getSymNameAttr() const { return getProperties().sym_name; }
  std::optional<StringRef> getSymName() const;
  void setSymName(std::optional<StringRef> name);
  StringAttr getSymVisibilityAttr() const { return getProperties().sym_visibility; }
  std::optional<StringRef> getSymVisibility() const;
  void setSymVisibility(std::optional<StringRef> visibility);

  LogicalResult verifyInvariantsImpl();

  /// The custom form: `module`, ` @name` when named, the other attributes in the keyword form,
  /// then the body: `module @m attributes {sym_visibility = "private"} {...}`.
  void print(OpAsmPrinter &printer);

  // Property hooks of the operation scheme.
  static LogicalResult setPropertiesFromAttr(Properties &props, Attribute attr,
                                             function_ref<InFlightDiagnostic()> emitError);
  static Attribute getPropertiesAsAttr(ZUVOContext *context, const Properties &props);
  static hash_code computePropertiesHash(const Properties &props);
  static std::optional<Attribute> getInherentAttr(ZUVOContext *context, const Properties &props, StringRef name);
  static void setInherentAttr(Properties &props, StringRef name, Attribute value);
  static void populateInherentAttrs(ZUVOContext *context, const Properties &props, NamedAttrList &attrs);
  static LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attrs,
                                           function_ref<InFlightDiagnostic()> emitError);
};

} // namespace zuvo

#endif // ZUVO_IR_BUILTINOPS_H
