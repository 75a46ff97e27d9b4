"""Emits the header (.h.inc) of a family: adaptors, properties records and operation classes."""

from .emit_common import (ATTRIBUTE, CONTEXT_PTR, EFFECTS, EMIT_ERROR_FN, constraint_signature,
                          operation_form_signature, GENERATED_NOTICE, GROUP_POSITION,
                          LOGICAL_RESULT, SET_NAME_FN, STRING_REF, all_builders, build_signature,
                          parameter_list, quote, segment_arrays, setter_parameter,
                          value_return_type)
from .constraints import AttrConstraint
from .writer import CodeWriter
from .model import WHOLE_OPERAND_RANGE
from .emit_syntax import unwritable_states


def _doc_lines(op):
    lines = []
    if op.summary:
        lines.append("/// `%s`: %s" % (op.name, op.summary))
    else:
        lines.append("/// `%s`." % op.name)
    for text in (op.description or "").strip().splitlines():
        lines.append("/// " + text.strip() if text.strip() else "///")
    return lines


def _emit_properties_record(w, op):
    w.line("/// The properties record of `%s`: the inherent attributes in byte order of their" % op.name)
    w.line("/// names, then the segment sizes. Null handles mean \"not set\".")
    with w.block("struct %sProperties {" % op.cls, "};"):
        w.line("using Properties = %sProperties;" % op.cls)
        for attr in op.attributes:
            w.line("%s %s;" % (attr.storage, attr.member))
        for name, count, _, _ in segment_arrays(op):
            w.line("std::array<int32_t, %d> %s{};" % (count, name))
        w.blank()
        w.line("bool operator==(const Properties &other) const = default;")
        w.blank()
        w.line("/// Drives the shared property hooks of zuvo/IR/OpGenSupport.h.")
        with w.block("static constexpr auto schema() {"):
            w.line("return ::zuvo::opgen::PropertySchema{")
            w.indent()
            if op.attributes:
                w.line("std::tuple{")
                w.indent()
                for i, attr in enumerate(op.attributes):
                    presence = {"required": "Required", "optional": "Optional", "unit": "Unit",
                                "default": "DefaultValued"}[attr.presence]
                    w.line("::zuvo::opgen::AttrField<Properties, %s>{%s, &Properties::%s, "
                           "::zuvo::opgen::Presence::%s}%s"
                           % (attr.storage, quote(attr.name), attr.member, presence,
                              "," if i + 1 < len(op.attributes) else ""))
                w.dedent()
                w.line("},")
            else:
                w.line("std::tuple<>{},")
            pieces = []
            for name, count, legacy, kind in (
                    ("operandSegmentSizes", len(op.operands), "operand_segment_sizes", "operand"),
                    ("resultSegmentSizes", len(op.results), "result_segment_sizes", "result")):
                present = op.operand_segments if kind == "operand" else op.result_segments
                if present:
                    pieces.append("::zuvo::opgen::SegmentField<Properties, %d>{&Properties::%s, "
                                  "%d}" % (count, name, op.dense_segment_position(name)))
                else:
                    pieces.append("::zuvo::opgen::NoSegments{}")
            w.line(pieces[0] + ",")
            w.line(pieces[1] + "};")
            w.dedent()


def _emit_attribute_getter_declarations(w, op, const):
    suffix = " const" if const else ""
    for attr in op.attributes:
        w.line("%s get%sAttr()%s;" % (attr.storage, attr.suffix, suffix))
        w.line("%s get%s()%s;" % (value_return_type(attr), attr.suffix, suffix))


def _emit_adaptor_base(w, op):
    w.line("namespace detail {")
    if op.has_record:
        _emit_properties_record(w, op)
        w.blank()
    w.line("/// State shared by the adaptors of `%s`: the discardable attributes, the operation"
           % op.name)
    w.line("/// name (absent for an adaptor made from loose parts), a copy of the properties and")
    w.line("/// the regions.")
    with w.block("class %s {" % op.adaptor_base, "};"):
        w.dedent()
        w.line("public:")
        w.indent()
        if op.has_record:
            w.line("using Properties = %sProperties;" % op.cls)
        else:
            w.line("using Properties = ::zuvo::EmptyProperties;")
        w.blank()
        w.line("%s(::zuvo::DictionaryAttr attrs = {}, const Properties &properties = {},"
               % op.adaptor_base)
        w.line("    ::zuvo::RegionRange regions = {})")
        w.line("    : discardableAttrs(attrs), properties(properties), regions(regions) {}")
        w.line("%s(::zuvo::Operation *op);" % op.adaptor_base)
        w.blank()
        w.line("/// (start, length) of operand group `index` among `totalOperands` operands.")
        w.line("%s getOperandGroupIndexAndLength(unsigned index, unsigned totalOperands) const;"
               % GROUP_POSITION)
        w.line("const Properties &getProperties() const { return properties; }")
        w.line("::zuvo::DictionaryAttr getAttributes() const { return discardableAttrs; }")
        w.line("::zuvo::RegionRange getRegions() const { return regions; }")
        w.line("const std::optional<::zuvo::OperationName> &getOperationNameIfKnown() const "
               "{ return opName; }")
        _emit_attribute_getter_declarations(w, op, True)
        for region in op.regions:
            if region.accessor and not region.variadic:
                w.line("/// Null when the adaptor holds fewer regions.")
                w.line("::zuvo::Region *%s() const;" % region.accessor)
        w.blank()
        w.dedent()
        w.line("protected:")
        w.indent()
        w.line("::zuvo::DictionaryAttr discardableAttrs;")
        w.line("std::optional<::zuvo::OperationName> opName;")
        w.line("Properties properties;")
        w.line("::zuvo::RegionRange regions;")
    w.line("} // namespace detail")
    w.blank()


def _emit_generic_adaptor(w, op):
    base = "detail::" + op.adaptor_base
    w.line("/// The operands of `%s` as values of any range type (a `ValueRange`, or the" % op.name)
    w.line("/// constant operand attributes that folding receives), with the shared state.")
    w.line("template <typename RangeT>")
    with w.block("class %s : public %s {" % (op.generic_adaptor, base), "};"):
        w.line("using Base = %s;" % base)
        w.line("using ValueT = ::zuvo::opgen::RangeElementType<RangeT>;")
        w.blank()
        w.dedent()
        w.line("public:")
        w.indent()
        w.line("%s(RangeT values, ::zuvo::DictionaryAttr attrs = {}," % op.generic_adaptor)
        w.line("    const Properties &properties = {}, ::zuvo::RegionRange regions = {})")
        w.line("    : Base(attrs, properties, regions), operands(values) {}")
        w.line("%s(RangeT values, const Base &base) : Base(base), operands(values) {}"
               % op.generic_adaptor)
        w.line("template <typename OpT, typename = std::enable_if_t<std::is_same_v<OpT, %s>>>"
               % op.cls)
        w.line("%s(RangeT values, OpT op) : Base(op.getOperation()), operands(values) {}"
               % op.generic_adaptor)
        w.blank()
        w.line("%s getOperandGroupIndexAndLength(unsigned index) const {" % GROUP_POSITION)
        w.line("  return Base::getOperandGroupIndexAndLength(index, "
               "::zuvo::opgen::rangeSize(operands));")
        w.line("}")
        w.line("RangeT getOperandGroup(unsigned index) const {")
        w.line("  return ::zuvo::opgen::sliceRange(operands, getOperandGroupIndexAndLength(index));")
        w.line("}")
        w.line("RangeT getOperands() const { return operands; }")
        for group in op.operands:
            if group.accessor == WHOLE_OPERAND_RANGE:
                continue  # a sole variadic group: the getter above already returns it
            if group.arity == "variadic":
                w.line("RangeT %s() const { return getOperandGroup(%d); }"
                       % (group.accessor, group.index))
            else:
                w.line("ValueT %s() const { return ::zuvo::opgen::soleElement(getOperandGroup(%d)); }"
                       % (group.accessor, group.index))
        w.blank()
        w.dedent()
        w.line("private:")
        w.indent()
        w.line("RangeT operands;")
    w.blank()
    w.line("/// The adaptor over `ValueRange` operands, with the invariant checks of the attributes.")
    with w.block("class %s : public %s<::zuvo::ValueRange> {" % (op.adaptor, op.generic_adaptor),
                 "};"):
        w.dedent()
        w.line("public:")
        w.indent()
        w.line("using %s::%s;" % (op.generic_adaptor, op.generic_adaptor))
        w.line("%s(%s op);" % (op.adaptor, op.cls))
        w.blank()
        w.line("/// Reports at `location` a missing required attribute or one that fails its")
        w.line("/// constraint, with the operation's name in front.")
        w.line("%s verify(::zuvo::Location location);" % LOGICAL_RESULT)
    w.blank()


def _trait_list(op):
    return "".join(",\n    " + trait for trait in op.traits)


def _emit_op_class(w, op):
    w.lines(_doc_lines(op))
    w.line("class %s : public ::zuvo::Op<%s%s> {" % (op.cls, op.cls, _trait_list(op)))
    w.line("public:")
    w.indent()
    w.line("using Op::Op;")
    w.line("using Adaptor = %s;" % op.adaptor)
    w.line("template <typename RangeT> using GenericAdaptor = %s<RangeT>;" % op.generic_adaptor)
    w.line("using FoldAdaptor = GenericAdaptor<::wrax::ArrayRef<::zuvo::Attribute>>;")
    w.line("using Properties = detail::%s::Properties;" % op.adaptor_base)
    w.blank()
    w.line("static constexpr %s getOperationName() { return %s; }" % (STRING_REF, quote(op.name)))
    w.line("static constexpr %s getClassName() { return %s; }" % (STRING_REF, quote(op.cls)))
    w.line("/// The inherent attribute names in byte order%s."
           % (", then the operand segment sizes" if op.operand_segments else ""))
    w.line("static ::wrax::ArrayRef<%s> getAttributeNames();" % STRING_REF)
    for index, attr in enumerate(op.attributes):
        w.line("::zuvo::StringAttr get%sAttrName() const { return getAttributeNameAt(%d); }"
               % (attr.suffix, index))
        w.line("static ::zuvo::StringAttr get%sAttrName(::zuvo::OperationName name) {" % attr.suffix)
        w.line("  return ::zuvo::opgen::attributeNameAt(name, %d);" % index)
        w.line("}")
    w.blank()

    # Groups.
    w.line("%s getOperandGroupIndexAndLength(unsigned index) const;" % GROUP_POSITION)
    w.line("::zuvo::OperandRange getOperandGroup(unsigned index) const;")
    w.line("%s getResultGroupIndexAndLength(unsigned index) const;" % GROUP_POSITION)
    w.line("::zuvo::ResultRange getResultGroup(unsigned index) const;")
    for group in op.operands:
        if group.arity == "variadic":
            w.line("::zuvo::OperandRange %s() const;" % group.accessor)
        else:
            w.line("::zuvo::Value %s() const;" % group.accessor)
        w.line("::zuvo::MutableOperandRange %sMutable() const;" % group.accessor)
    for group in op.results:
        if group.arity == "variadic":
            w.line("::zuvo::ResultRange %s() const;" % group.accessor)
        else:
            w.line("::zuvo::Value %s() const;" % group.accessor)
    for region in op.regions:
        if not region.accessor:
            continue
        if region.variadic:
            w.line("::wrax::MutableArrayRef<::zuvo::Region> %s() const;" % region.accessor)
        else:
            w.line("::zuvo::Region &%s() const;" % region.accessor)
    for successor in op.successors:
        if successor.variadic:
            w.line("::wrax::SmallVector<::zuvo::Block *, 2> %s() const;" % successor.accessor)
        else:
            w.line("::zuvo::Block *%s() const;" % successor.accessor)
    if op.attributes:
        w.blank()
    _emit_attribute_getter_declarations(w, op, True)
    for attr in op.attributes:
        w.line("void set%s(%s);" % (attr.suffix, setter_parameter(attr)))
        w.line("void set%sAttr(%s attr);" % (attr.suffix, attr.storage))
    w.blank()

    # Property hooks.
    w.line("static %s setPropertiesFromAttr(Properties &properties, %s attr," % (LOGICAL_RESULT,
                                                                                ATTRIBUTE))
    w.line("                                              %s emitError);" % EMIT_ERROR_FN)
    w.line("static %s getPropertiesAsAttr(%scontext, const Properties &properties);"
           % (ATTRIBUTE, CONTEXT_PTR))
    w.line("static ::wrax::hash_code computePropertiesHash(const Properties &properties);")
    w.line("static std::optional<%s> getInherentAttr(%scontext, const Properties &properties,"
           % (ATTRIBUTE, CONTEXT_PTR))
    w.line("                                                   %s name);" % STRING_REF)
    w.line("static void setInherentAttr(Properties &properties, %s name, %s value);"
           % (STRING_REF, ATTRIBUTE))
    w.line("static void populateInherentAttrs(%scontext, const Properties &properties,"
           % CONTEXT_PTR)
    w.line("                                  ::zuvo::NamedAttrList &attrs);")
    w.line("static %s verifyInherentAttrs(::zuvo::OperationName opName, "
           "::zuvo::NamedAttrList &attrs," % LOGICAL_RESULT)
    w.line("                                                %s emitError);" % EMIT_ERROR_FN)
    if op.default_valued:
        w.line("static void populateDefaultProperties(::zuvo::OperationName opName, "
               "Properties &properties);")
    if op.parsed_properties:
        w.line("static %s setPropertiesFromParsedAttr(Properties &properties, %s attr,"
               % (LOGICAL_RESULT, ATTRIBUTE))
        w.line("                                                    %s emitError);" % EMIT_ERROR_FN)
    if op.has_record:
        w.line("static %s readProperties(::zuvo::DialectBytecodeReader &reader,"
               % LOGICAL_RESULT)
        w.line("                                           ::zuvo::OperationState &state);")
        w.line("void writeProperties(::zuvo::DialectBytecodeWriter &writer);")
    w.blank()

    # Builders and their create forms.
    for builder in all_builders(op):
        params = builder.params
        w.line("static void build(%s);" % build_signature(params, True))
        w.line("static %s create(%s);" % (op.cls, build_signature(
            params, True, ("::zuvo::OpBuilder &builder", "::zuvo::Location location"))))
        w.line("static %s create(%s);" % (op.cls, build_signature(
            params, True, ("::zuvo::ImplicitLocOpBuilder &builder",))))
    if op.infer_result_types:
        w.line("static %s inferReturnTypes(%scontext, std::optional<::zuvo::Location> location,"
               % (LOGICAL_RESULT, CONTEXT_PTR))
        w.line("    ::zuvo::ValueRange operands, ::zuvo::DictionaryAttr attributes,")
        w.line("    ::zuvo::PropertyRef properties, ::zuvo::RegionRange regions,")
        w.line("    ::wrax::SmallVectorImpl<::zuvo::Type> &inferredReturnTypes);")
    w.blank()

    # Verification and hand-written hooks.
    w.line("%s verifyInvariantsImpl();" % LOGICAL_RESULT)
    w.line("%s verifyInvariants();" % LOGICAL_RESULT)
    if op.verify:
        w.line("%s verify();" % LOGICAL_RESULT)
    if op.verify_regions:
        w.line("%s verifyRegions();" % LOGICAL_RESULT)
    if op.verify_symbol_uses:
        w.line("%s verifySymbolUses(::zuvo::SymbolTableCollection &symbolTable);" % LOGICAL_RESULT)
    if op.declares_parser:
        w.line("static ::wrax::ParseResult parse(::zuvo::OpAsmParser &parser, "
               "::zuvo::OperationState &result);")
    if op.declares_printer:
        w.line("void print(::zuvo::OpAsmPrinter &printer);")
    if op.syntax_model is not None and unwritable_states(op):
        w.line("/// False when the declared syntax cannot write the operation's state.")
        w.line("bool canPrintCustomForm();")
    if op.fold == "single":
        w.line("::zuvo::OpFoldResult fold(FoldAdaptor adaptor);")
    elif op.fold == "multi":
        w.line("%s fold(FoldAdaptor adaptor, ::wrax::SmallVectorImpl<::zuvo::OpFoldResult> "
               "&results);" % LOGICAL_RESULT)
    if op.canonicalizer:
        w.line("static void getCanonicalizationPatterns(::zuvo::RewritePatternSet &results, "
               "%scontext);" % CONTEXT_PTR)
    if op.asm_result_names:
        w.line("void getAsmResultNames(%s setNameFn);" % SET_NAME_FN)
    if op.effects:
        w.line("void getEffects(%s);" % EFFECTS)
    if op.extra_declarations.strip():
        w.blank()
        for text in op.extra_declarations.strip("\n").splitlines():
            w.line(text.rstrip())
    w.blank()
    w.dedent()
    w.line("private:")
    w.indent()
    w.line("::zuvo::StringAttr getAttributeNameAt(unsigned index) const {")
    w.line("  return ::zuvo::opgen::attributeNameAt((*this)->getName(), index);")
    w.line("}")
    w.dedent()
    w.line("};")
    w.blank()


def emit_header(family, source_name):
    w = CodeWriter()
    w.line(GENERATED_NOTICE % source_name)
    w.line("// The operation classes of the %s family." % family.name)
    w.blank()
    w.line('#include "zuvo/IR/OpGenSupport.h"')
    for include in family.all_header_includes:
        w.line('#include "%s"' % include)
    w.blank()
    w.line("namespace %s {" % family.namespace)
    for op in family.ops:
        w.line("class %s;" % op.cls)
    for constraint in family.exported_constraints:
        w.line("/// Checker of \"%s\"." % constraint.text)
        w.line("%s;" % constraint_signature(constraint).replace("[[maybe_unused]] ", ""))
        if isinstance(constraint, AttrConstraint):
            w.line("%s;" % operation_form_signature(constraint))
    w.line("} // namespace %s" % family.namespace)
    w.blank()
    for op in family.ops:
        w.line("namespace %s {" % family.namespace)
        w.blank()
        _emit_adaptor_base(w, op)
        _emit_generic_adaptor(w, op)
        _emit_op_class(w, op)
        w.line("} // namespace %s" % family.namespace)
        w.blank()
    w.line("namespace %s {" % family.namespace)
    w.line("/// The operation classes of this family in declaration order, for")
    w.line("/// `Dialect::addOperations` or `::zuvo::opgen::registerOperations`.")
    w.line("using %sList = ::zuvo::opgen::OpList<%s>;" % (family.name, ", ".join(
        op.cls for op in family.ops)))
    w.line("} // namespace %s" % family.namespace)
    return w.text()
