#include "zuvo/IR/BuiltinOps.h"

#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo {

ArrayRef<StringRef> ModuleOp::getAttributeNames() {
  static const StringRef names[] = {"sym_name", "sym_visibility"};
  return names;
}

void ModuleOp::build(OpBuilder &builder, OperationState &state, std::optional<StringRef> name) {
  state.addRegion()->push_back(new Block());
  if (name) state.getOrAddProperties<Properties>().sym_name = builder.getStringAttr(*name);
}

ModuleOp ModuleOp::create(Location loc, std::optional<StringRef> name) {
  OpBuilder builder(loc.getContext());
  OperationState state(loc, getOperationName());
  build(builder, state, name);
  return cast<ModuleOp>(Operation::create(state));
}

ModuleOp ModuleOp::create(OpBuilder &builder, Location loc, std::optional<StringRef> name) {
  return builder.create<ModuleOp>(loc, name);
}

std::optional<StringRef> ModuleOp::getSymName() const {
  if (StringAttr name = getSymNameAttr()) return name.getValue();
  return std::nullopt;
}

void ModuleOp::setSymName(std::optional<StringRef> name) {
  getProperties().sym_name = name ? StringAttr::get(getContext(), *name) : StringAttr();
}

std::optional<StringRef> ModuleOp::getSymVisibility() const {
  if (StringAttr visibility = getSymVisibilityAttr()) return visibility.getValue();
  return std::nullopt;
}

void ModuleOp::setSymVisibility(std::optional<StringRef> visibility) {
  getProperties().sym_visibility = visibility ? StringAttr::get(getContext(), *visibility) : StringAttr();
}

void ModuleOp::print(OpAsmPrinter &printer) {
  if (StringAttr name = getSymNameAttr()) {
    printer << " ";
    printer.printSymbolName(name.getValue());
  }
  printer.printOptionalAttrDictWithKeyword(getOperation()->getAttrs(), {"sym_name"});
  printer << " ";
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/false);
}

LogicalResult ModuleOp::verifyInvariantsImpl() {
  // Both attributes are optional strings, which the record's field classes guarantee already.
  return success();
}

namespace {
/// The (name, field) pairs of the record, in storage order.
template <typename PropertiesT, typename Fn> void forEachField(PropertiesT &props, Fn &&fn) {
  fn(StringRef("sym_name"), props.sym_name);
  fn(StringRef("sym_visibility"), props.sym_visibility);
}
} // namespace

LogicalResult ModuleOp::setPropertiesFromAttr(Properties &props, Attribute attr,
                                              function_ref<InFlightDiagnostic()> emitError) {
  auto dict = dyn_cast_or_null<DictionaryAttr>(attr);
  if (!dict) {
    if (emitError) emitError() << "expected DictionaryAttr to set properties";
    return failure();
  }
  LogicalResult result = success();
  forEachField(props, [&](StringRef name, StringAttr &field) {
    if (failed(result)) return;
    Attribute value = dict.get(name);
    if (!value) return;
    if (auto typed = dyn_cast<StringAttr>(value)) {
      field = typed;
      return;
    }
    if (emitError) emitError() << "Invalid attribute `" << name << "` in property conversion: " << value;
    result = failure();
  });
  return result;
}

Attribute ModuleOp::getPropertiesAsAttr(ZUVOContext *context, const Properties &props) {
  NamedAttrList attrs;
  populateInherentAttrs(context, props, attrs);
  if (attrs.empty()) return Attribute();
  return attrs.getDictionary(context);
}

hash_code ModuleOp::computePropertiesHash(const Properties &props) {
  return hash_combine(props.sym_name, props.sym_visibility);
}

std::optional<Attribute> ModuleOp::getInherentAttr(ZUVOContext *, const Properties &props, StringRef name) {
  std::optional<Attribute> result;
  forEachField(props, [&](StringRef fieldName, const StringAttr &field) {
    if (fieldName == name) result = field;
  });
  return result;
}

void ModuleOp::setInherentAttr(Properties &props, StringRef name, Attribute value) {
  forEachField(props, [&](StringRef fieldName, StringAttr &field) {
    if (fieldName == name) field = dyn_cast_or_null<StringAttr>(value);
  });
}

void ModuleOp::populateInherentAttrs(ZUVOContext *context, const Properties &props, NamedAttrList &attrs) {
  forEachField(props, [&](StringRef name, const StringAttr &field) {
    if (field) attrs.append(StringAttr::get(context, name), field);
  });
}

LogicalResult ModuleOp::verifyInherentAttrs(OperationName, NamedAttrList &attrs,
                                            function_ref<InFlightDiagnostic()> emitError) {
  for (StringRef name : getAttributeNames()) {
    Attribute value = attrs.get(name);
    if (value && !isa<StringAttr>(value)) {
      if (emitError) emitError() << "attribute '" << name << "' failed to satisfy constraint: string attribute";
      return failure();
    }
  }
  return success();
}

} // namespace zuvo
