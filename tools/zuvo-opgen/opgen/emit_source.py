"""Emits the source (.cpp.inc) of a family: checkers and the members of every class."""

from .constraints import AttrConstraint, RegionConstraint, TypeConstraint
from .emit_common import (ATTRIBUTE, CONTEXT_PTR, EFFECTS, EMIT_ERROR_FN, constraint_signature,
                          operation_form_signature, GENERATED_NOTICE, GROUP_POSITION,
                          LOGICAL_RESULT, SET_NAME_FN, STRING_REF, all_builders, build_signature,
                          quote, setter_body, setter_parameter, value_getter_body,
                          value_return_type)
from .emit_syntax import emit_parse, emit_print
from .writer import CodeWriter
from . import dsl

_ARITY = {"single": "Single", "optional": "Optional", "variadic": "Variadic"}


def _emit_constraint(w, constraint, exported):
    w.line("%s%s {" % ("" if exported else "static ", constraint_signature(constraint)))
    w.indent()
    if isinstance(constraint, TypeConstraint):
        w.line("if (%s)" % constraint.predicate)
        w.line("  return ::wrax::success();")
        w.line("return ::zuvo::opgen::reportTypeMismatch(op, type, valueKind, index, %s);"
               % quote(constraint.text))
    elif isinstance(constraint, AttrConstraint):
        w.line("if (!attr || (%s))" % constraint.predicate)
        w.line("  return ::wrax::success();")
        w.line("return ::zuvo::opgen::reportAttributeMismatch(emitError, attrName, %s);"
               % quote(constraint.text))
    else:
        w.line("if (%s)" % constraint.predicate)
        w.line("  return ::wrax::success();")
        w.line("return ::zuvo::opgen::reportRegionMismatch(op, regionName, regionIndex, %s);"
               % quote(constraint.text))
    w.dedent()
    w.line("}")
    if exported and isinstance(constraint, AttrConstraint):
        w.line("%s {" % operation_form_signature(constraint))
        w.line("  return ::zuvo::opgen::verifyAttribute(op, attr, attrName, %s);" % constraint.name)
        w.line("}")
    w.blank()


def defined_constraints(family):
    """(constraint, exported) for every checker this family's source defines."""
    exported = {id(c) for c in family.exported_constraints}
    result = []
    for constraint in family.constraints:
        if constraint.external or (constraint.shared and id(constraint) not in exported):
            continue
        result.append((constraint, id(constraint) in exported))
    return result


def _flags(groups):
    return "std::array<bool, %d>{%s}" % (len(groups), ", ".join(
        "true" if g.is_variadic_like else "false" for g in groups))


def _emit_names(w, op):
    w.line("::wrax::ArrayRef<%s> %s::getAttributeNames() {" % (STRING_REF, op.cls))
    w.indent()
    names = op.attribute_names
    if names:
        w.line("static const %s names[] = {%s};" % (STRING_REF, ", ".join(quote(n) for n in names)))
        w.line("return names;")
    else:
        w.line("return {};")
    w.dedent()
    w.line("}")
    w.blank()


def _operand_position(op, sizes_expr, total_expr, index_expr="index"):
    if op.operand_segments:
        return "::zuvo::opgen::segmentGroupPosition(%s, %s, %s)" % (sizes_expr, index_expr, total_expr)
    return "::zuvo::opgen::variadicGroupPosition(%s, %s, %s)" % (_flags(op.operands), index_expr, total_expr)


def _result_position(op, total_expr, index_expr="index"):
    if op.result_segments:
        return "::zuvo::opgen::segmentGroupPosition(getProperties().resultSegmentSizes, %s, %s)" \
            % (index_expr, total_expr)
    return "::zuvo::opgen::variadicGroupPosition(%s, %s, %s)" % (_flags(op.results), index_expr, total_expr)


def _emit_attribute_getters(w, op, owner, field_of, const):
    suffix = " const" if const else ""
    for attr in op.attributes:
        field = field_of(attr)
        w.line("%s %s::get%sAttr()%s { return %s; }" % (attr.storage, owner, attr.suffix, suffix,
                                                         field))
        w.line("%s %s::get%s()%s {" % (value_return_type(attr), owner, attr.suffix, suffix))
        w.indent()
        w.lines(value_getter_body(attr, field))
        w.dedent()
        w.line("}")


def _emit_adaptors(w, op):
    base = "detail::" + op.adaptor_base
    w.line("%s::%s(::zuvo::Operation *op)" % (base, op.adaptor_base))
    w.line("    : discardableAttrs(op->getDiscardableAttrDictionary()), opName(op->getName()),")
    w.line("      properties(::zuvo::opgen::propertiesOf<Properties>(op)), regions(op->getRegions()) {}")
    w.blank()
    w.line("%s %s::getOperandGroupIndexAndLength(unsigned index, unsigned totalOperands) const {"
           % (GROUP_POSITION, base))
    w.line("  return %s;" % _operand_position(op, "properties.operandSegmentSizes", "totalOperands"))
    w.line("}")
    w.blank()
    _emit_attribute_getters(w, op, base, lambda attr: "properties." + attr.member, True)
    for region in op.regions:
        if region.accessor and not region.variadic:
            w.line("::zuvo::Region *%s::%s() const {" % (base, region.accessor))
            w.line("  return %d < regions.size() ? regions[%d] : nullptr;"
                   % (region.index, region.index))
            w.line("}")
    w.blank()
    w.line("%s::%s(%s op)" % (op.adaptor, op.adaptor, op.cls))
    w.line("    : %s(op->getOperands(), %s(op.getOperation())) {}" % (op.generic_adaptor, base))
    w.blank()
    w.line("%s %s::verify([[maybe_unused]] ::zuvo::Location location) {" % (LOGICAL_RESULT,
                                                                           op.adaptor))
    w.indent()
    required = [a for a in op.attributes if a.is_required]
    checked = [a for a in op.declared_attributes if a.constraint is not None]
    if required or checked:
        w.line("::zuvo::opgen::LocationDiagnostic emitError{location, %s};"
               % quote("'%s' op " % op.name))
        for attr in required:
            w.line("if (!properties.%s)" % attr.member)
            w.line("  return emitError.fail(%s);" % quote("requires attribute '%s'" % attr.name))
        for attr in checked:
            w.line("if (::wrax::failed(%s(properties.%s, %s, emitError)))"
                   % (attr.constraint.name, attr.member, quote(attr.name)))
            w.line("  return ::wrax::failure();")
    w.line("return ::wrax::success();")
    w.dedent()
    w.line("}")
    w.blank()


def _emit_value_accessors(w, cls, groups, range_type, group_range):
    """The getter of each group: its range, or its value (null unless it holds exactly one).
    `group_range(index)` is the expression of the group's range; it spells the position out with
    the group's index, so that the position folds in the getter."""
    for group in groups:
        if group.arity == "variadic":
            w.line("%s %s::%s() const { return %s; }"
                   % (range_type, cls, group.accessor, group_range(group.index)))
        else:
            w.line("::zuvo::Value %s::%s() const {" % (cls, group.accessor))
            w.line("  return ::zuvo::opgen::soleElement(%s);" % group_range(group.index))
            w.line("}")


def _emit_groups(w, op):
    cls = op.cls
    w.line("%s %s::getOperandGroupIndexAndLength(unsigned index) const {" % (GROUP_POSITION, cls))
    w.line("  return %s;" % _operand_position(op, "getProperties().operandSegmentSizes",
                                             "(*this)->getNumOperands()"))
    w.line("}")
    w.line("::zuvo::OperandRange %s::getOperandGroup(unsigned index) const {" % cls)
    w.line("  return ::zuvo::opgen::operandGroup(getOperation(), "
           "getOperandGroupIndexAndLength(index));")
    w.line("}")
    w.line("%s %s::getResultGroupIndexAndLength(unsigned index) const {" % (GROUP_POSITION, cls))
    w.line("  return %s;" % _result_position(op, "(*this)->getNumResults()"))
    w.line("}")
    w.line("::zuvo::ResultRange %s::getResultGroup(unsigned index) const {" % cls)
    w.line("  return ::zuvo::opgen::resultGroup(getOperation(), getResultGroupIndexAndLength(index));")
    w.line("}")
    _emit_value_accessors(
        w, cls, op.operands, "::zuvo::OperandRange",
        lambda index: "::zuvo::opgen::operandGroup(getOperation(), %s)"
        % _operand_position(op, "getProperties().operandSegmentSizes", "(*this)->getNumOperands()", str(index)))
    for group in op.operands:
        w.line("::zuvo::MutableOperandRange %s::%sMutable() const {" % (cls, group.accessor))
        if op.operand_segments:
            w.line("  return ::zuvo::opgen::mutableOperandGroup(getOperation(), "
                   "getOperandGroupIndexAndLength(%d), %d);" % (group.index, group.index))
        else:
            w.line("  return ::zuvo::opgen::mutableOperandGroup(getOperation(), "
                   "getOperandGroupIndexAndLength(%d));" % group.index)
        w.line("}")
    _emit_value_accessors(
        w, cls, op.results, "::zuvo::ResultRange",
        lambda index: "::zuvo::opgen::resultGroup(getOperation(), %s)"
        % _result_position(op, "(*this)->getNumResults()", str(index)))
    for region in op.regions:
        if not region.accessor:
            continue
        if region.variadic:
            w.line("::wrax::MutableArrayRef<::zuvo::Region> %s::%s() const {" % (cls, region.accessor))
            w.line("  return ::zuvo::opgen::regionsFrom(getOperation(), %d);" % region.index)
        else:
            w.line("::zuvo::Region &%s::%s() const {" % (cls, region.accessor))
            w.line("  return (*this)->getRegion(%d);" % region.index)
        w.line("}")
    for successor in op.successors:
        if successor.variadic:
            w.line("::wrax::SmallVector<::zuvo::Block *, 2> %s::%s() const {" % (cls, successor.accessor))
            w.line("  return ::zuvo::opgen::successorsFrom(getOperation(), %d);" % successor.index)
        else:
            w.line("::zuvo::Block *%s::%s() const {" % (cls, successor.accessor))
            w.line("  return ::zuvo::opgen::successorAt(getOperation(), %d);" % successor.index)
        w.line("}")
    w.blank()


def _emit_attribute_members(w, op):
    cls = op.cls
    _emit_attribute_getters(w, op, cls, lambda attr: "getProperties()." + attr.member, True)
    for attr in op.attributes:
        w.line("void %s::set%s(%s) {" % (cls, attr.suffix, setter_parameter(attr)))
        w.indent()
        uses_context = "{ctx}" in attr.kind.from_value
        if uses_context:
            w.line("::zuvo::ZUVOContext *context = (*this)->getContext();")
        w.lines(setter_body(attr, "getProperties()." + attr.member, "context"))
        w.dedent()
        w.line("}")
        w.line("void %s::set%sAttr(%s attr) { getProperties().%s = attr; }"
               % (cls, attr.suffix, attr.storage, attr.member))
    if op.attributes:
        w.blank()


def _emit_property_hooks(w, op):
    cls = op.cls
    w.line("%s %s::setPropertiesFromAttr(Properties &properties, %s attr," % (LOGICAL_RESULT, cls,
                                                                             ATTRIBUTE))
    w.line("                                 %s emitError) {" % EMIT_ERROR_FN)
    w.line("  return ::zuvo::opgen::setPropertiesFromAttr(properties, attr, emitError);")
    w.line("}")
    w.line("%s %s::getPropertiesAsAttr(%scontext, const Properties &properties) {"
           % (ATTRIBUTE, cls, CONTEXT_PTR))
    w.line("  return ::zuvo::opgen::getPropertiesAsAttr(context, properties);")
    w.line("}")
    w.line("::wrax::hash_code %s::computePropertiesHash(const Properties &properties) {" % cls)
    w.line("  return ::zuvo::opgen::computePropertiesHash(properties);")
    w.line("}")
    w.line("std::optional<%s> %s::getInherentAttr(%scontext, const Properties &properties,"
           % (ATTRIBUTE, cls, CONTEXT_PTR))
    w.line("                                     %s name) {" % STRING_REF)
    w.line("  return ::zuvo::opgen::getInherentAttr(context, properties, name);")
    w.line("}")
    w.line("void %s::setInherentAttr(Properties &properties, %s name, %s value) {"
           % (cls, STRING_REF, ATTRIBUTE))
    w.line("  ::zuvo::opgen::setInherentAttr(properties, name, value);")
    w.line("}")
    w.line("void %s::populateInherentAttrs(%scontext, const Properties &properties,"
           % (cls, CONTEXT_PTR))
    w.line("                                ::zuvo::NamedAttrList &attrs) {")
    w.line("  ::zuvo::opgen::populateInherentAttrs(context, properties, attrs);")
    w.line("}")

    checked = [a for a in op.attributes if a.constraint is not None]
    w.line("%s %s::verifyInherentAttrs([[maybe_unused]] ::zuvo::OperationName opName,"
           % (LOGICAL_RESULT, cls))
    w.line("                                [[maybe_unused]] ::zuvo::NamedAttrList &attrs,")
    w.line("                                [[maybe_unused]] %s emitError) {" % EMIT_ERROR_FN)
    w.indent()
    if checked:
        # One walk over the list finds the checked attributes it holds, which are then checked
        # in their declared order.
        w.line("static constexpr ::zuvo::opgen::ListedAttrCheck kListedAttrChecks[] = {")
        for attr in checked:
            w.line("    {%s, %s}," % (quote(attr.name), attr.constraint.name))
        w.line("};")
        w.line("return ::zuvo::opgen::verifyListedAttributes(attrs, kListedAttrChecks, emitError);")
    else:
        w.line("return ::wrax::success();")
    w.dedent()
    w.line("}")

    if op.default_valued:
        w.line("void %s::populateDefaultProperties(::zuvo::OperationName opName, "
               "Properties &properties) {" % cls)
        w.indent()
        w.line("[[maybe_unused]] ::zuvo::ZUVOContext *context = opName.getContext();")
        for attr in op.default_valued:
            w.line("if (!properties.%s)" % attr.member)
            w.line("  properties.%s = %s;" % (attr.member, attr.kind.storage_expr(
                "context", "%s(%s)" % (attr.kind.param_type, attr.default))))
        w.dedent()
        w.line("}")
    if op.parsed_properties:
        order = ", ".join(str(a.storage_index) for a in op.declared_attributes)
        w.line("%s %s::setPropertiesFromParsedAttr(Properties &properties, %s attr,"
               % (LOGICAL_RESULT, cls, ATTRIBUTE))
        w.line("                                       %s emitError) {" % EMIT_ERROR_FN)
        w.line("  static constexpr std::array<unsigned, %d> declarationOrder{%s};"
               % (len(op.declared_attributes), order))
        w.line("  return ::zuvo::opgen::setPropertiesFromParsedAttr(properties, attr, emitError,")
        w.line("                                                    declarationOrder);")
        w.line("}")
    if op.has_record:
        w.line("%s %s::readProperties(::zuvo::DialectBytecodeReader &reader,"
               % (LOGICAL_RESULT, cls))
        w.line("                          ::zuvo::OperationState &state) {")
        w.line("  return ::zuvo::opgen::readProperties<Properties>(reader, state);")
        w.line("}")
        w.line("void %s::writeProperties(::zuvo::DialectBytecodeWriter &writer) {" % cls)
        w.line("  ::zuvo::opgen::writeProperties(writer, (*this)->getContext(), getProperties());")
        w.line("}")
    w.blank()


def _emit_builders(w, op):
    cls = op.cls
    regions = len(op.regions)
    for builder in all_builders(op):
        params = builder.params
        names = [name for _, name, _ in params]
        tag = builder.generated
        if tag is not None:
            w.line("void %s::build(%s) {" % (cls, build_signature(params, False)))
            w.indent()
            if tag == "empty":
                w.line("::zuvo::opgen::buildEmpty<%s>(builder, state, %d);" % (cls, regions))
            elif tag == "generic":
                w.line("::zuvo::opgen::buildGeneric<%s>(builder, state, resultTypes, operands, "
                       "attributes, %d);" % (cls, regions))
            elif tag == "properties":
                w.line("::zuvo::opgen::buildWithProperties<%s>(builder, state, resultTypes, "
                       "operands, properties," % cls)
                w.line("                                       discardableAttributes, %d);"
                       % regions)
            elif tag == "infer":
                w.line("::zuvo::opgen::buildInferred<%s>(builder, state, operands, attributes, %d);"
                       % (cls, regions))
            elif tag == "infer_properties":
                w.line("::zuvo::opgen::buildInferredWithProperties<%s>(builder, state, operands, "
                       "properties," % cls)
                w.line("                                               discardableAttributes, %d);"
                       % regions)
            w.dedent()
            w.line("}")
        w.line("%s %s::create(%s) {" % (cls, cls, build_signature(
            params, False, ("::zuvo::OpBuilder &builder", "::zuvo::Location location"))))
        w.line("  return ::zuvo::opgen::createOperation<%s>(%s);"
               % (cls, ", ".join(["builder", "location"] + names)))
        w.line("}")
        w.line("%s %s::create(%s) {" % (cls, cls, build_signature(
            params, False, ("::zuvo::ImplicitLocOpBuilder &builder",))))
        w.line("  return ::zuvo::opgen::createOperation<%s>(%s);"
               % (cls, ", ".join(["builder", "builder.getLoc()"] + names)))
        w.line("}")
    w.blank()


def _is_fixed_layout(groups, segmented):
    """True when every group holds exactly one value: group i is then value i."""
    return not segmented and all(group.arity == "single" for group in groups)


def _sole_variadic_group(groups, segmented):
    """The one variadic group among single ones, without segments, else None: each single group
    then sits at a position known from the count, and the variadic one takes what they leave."""
    if segmented:
        return None
    others = [group for group in groups if group.arity != "single"]
    if len(others) != 1 or others[0].arity != "variadic":
        return None
    return others[0]


def _emit_single_check(w, group, kind, position_expr, value_getter, last_checked):
    """Checks the value of a single group at `position_expr`, numbered so. A checker judges the
    type alone, so a value of the type the same checker accepted last (operands and results of
    one type, mostly) passes without a call."""
    if group.constraint is None:
        return
    variable = "%sType%d" % (kind, group.index)
    w.line("const ::zuvo::Type %s = (*this)->%s(%s).getType();" % (variable, value_getter, position_expr))
    previous = last_checked.get(group.constraint.name)
    skip = ("%s != %s && " % (variable, previous)) if previous else ""
    w.line("if (%s::wrax::failed(%s(getOperation(), %s, %s, %s)))"
           % (skip, group.constraint.name, variable, quote(kind), position_expr))
    w.line("  return ::wrax::failure();")
    last_checked[group.constraint.name] = variable


def _emit_group_checks(w, op, groups, kind, segmented, sizes_expr, count_expr, value_getter, last_checked,
                       related, places):
    """Emits the checks of the groups; `places` gets, for single groups whose value then stands
    at a place the checks know (with segments, those named in `related`), the C++ expression
    of that place."""
    if _is_fixed_layout(groups, segmented):
        for group in groups:
            places[group.name] = str(group.index)
        # The count alone says whether the values fit the groups (the layout check reports it
        # when they do not), and each value is checked where it stands, with its own number.
        w.line("if (%s != %d && ::wrax::failed(::zuvo::opgen::verifyGroupLayout(getOperation(), %s, %s, %s)))"
               % (count_expr, len(groups), _flags(groups), count_expr, quote(kind)))
        w.line("  return ::wrax::failure();")
        for group in groups:
            _emit_single_check(w, group, kind, str(group.index), value_getter, last_checked)
        return
    variadic = _sole_variadic_group(groups, segmented)
    if variadic is not None:
        # One variadic group: the layout holds when the single groups have their values, the
        # groups before it stand at their own numbers, it takes what those after it leave, and
        # each value is checked in order with its number, as the walk of the groups would.
        num_singles = len(groups) - 1
        after = len(groups) - 1 - variadic.index
        if num_singles:
            w.line("if (%s < %d && ::wrax::failed(::zuvo::opgen::verifyGroupLayout(getOperation(), %s, %s, %s)))"
                   % (count_expr, num_singles, _flags(groups), count_expr, quote(kind)))
            w.line("  return ::wrax::failure();")
        for group in groups[:variadic.index]:
            places[group.name] = str(group.index)
            _emit_single_check(w, group, kind, str(group.index), value_getter, last_checked)
        if variadic.constraint is not None:
            end = "%s - %d" % (count_expr, after) if after else count_expr
            name = variadic.constraint.name
            # A value of the type the checker accepted last passes without a call.
            w.line("{")
            w.indent()
            previous = last_checked.get(name)
            w.line("::zuvo::Type accepted%s;" % (" = %s" % previous if previous else ""))
            w.line("for (unsigned position = %d, end = %s; position < end; ++position) {" % (variadic.index, end))
            w.line("  const ::zuvo::Type type = (*this)->%s(position).getType();" % value_getter)
            w.line("  if (type == accepted && accepted)")
            w.line("    continue;")
            w.line("  if (::wrax::failed(%s(getOperation(), type, %s, position)))" % (name, quote(kind)))
            w.line("    return ::wrax::failure();")
            w.line("  accepted = type;")
            w.line("}")
            w.dedent()
            w.line("}")
        for offset, group in enumerate(groups[variadic.index + 1:]):
            places[group.name] = "%s - %d" % (count_expr, after - offset)
            _emit_single_check(w, group, kind, places[group.name], value_getter, last_checked)
        return
    if segmented:
        # Segment sizes: the layout check, then each group in order, its size and its values'
        # types, by one call a group with the group's arity and checker fixed; a checker's last
        # accepted type is kept for its next values.
        sizes = "%sSizes" % kind
        # The places of the single groups that type relations compare, noted on the walk.
        noted = [group for group in groups if group.arity == "single" and group.name in related]
        for group in noted:
            places[group.name] = "%sPlace%d" % (kind, group.index)
        if noted:
            w.line("unsigned %s;" % ", ".join("%s = 0" % places[group.name] for group in noted))
        w.line("const ::wrax::ArrayRef<int32_t> %s(%s);" % (sizes, sizes_expr))
        w.line("if (::wrax::failed(::zuvo::opgen::verifySegmentLayout(getOperation(), %s, %s, %s)))"
               % (sizes, count_expr, quote(kind)))
        w.line("  return ::wrax::failure();")
        if not groups:
            return
        w.line("{")
        w.indent()
        w.line("const auto values = (*this)->%ss();" % value_getter)
        w.line("unsigned start = 0;")
        # The type each checker accepted last, per checker.
        accepted = {}
        for group in groups:
            if group.constraint is not None and group.constraint.name not in accepted:
                accepted[group.constraint.name] = "accepted%d" % len(accepted)
        if accepted:
            w.line("::zuvo::Type %s;" % ", ".join(accepted.values()))
        for position, group in enumerate(groups):
            assert group.index == position, "groups are checked in their order"
            if group in noted:
                w.line("%s = start;" % places[group.name])
            arity = "::zuvo::opgen::GroupArity::%s" % _ARITY[group.arity]
            if group.constraint is None:
                w.line("if (::wrax::failed(::zuvo::opgen::verifySegmentGroup<%s>(" % arity)
                w.line("        getOperation(), values, %s, %d, start, %s)))" % (sizes, position, quote(kind)))
            else:
                w.line("if (::wrax::failed(::zuvo::opgen::verifySegmentGroup<%s, %s>("
                       % (arity, group.constraint.name))
                w.line("        getOperation(), values, %s, %d, start, %s, %s)))"
                       % (sizes, position, quote(kind), accepted[group.constraint.name]))
            w.line("  return ::wrax::failure();")
        w.dedent()
        w.line("}")
        return
    # Otherwise (optional groups, several variadic ones) one call walks a table of the groups:
    # the layout check, then each group's size and its values' types in order, the values
    # numbered across the groups.
    table = "k%sGroupChecks" % kind.capitalize() if groups else "{}"
    if groups:
        w.line("static constexpr ::zuvo::opgen::GroupCheck %s[] = {" % table)
        for position, group in enumerate(groups):
            assert group.index == position, "groups are checked in their order"
            checker = group.constraint.name if group.constraint is not None else "nullptr"
            w.line("    {::zuvo::opgen::GroupArity::%s, %s}," % (_ARITY[group.arity], checker))
        w.line("};")
    w.line("if (::wrax::failed(::zuvo::opgen::verify%sGroups(getOperation(), nullptr, %s)))"
           % (kind.capitalize(), table))
    w.line("  return ::wrax::failure();")


def _emit_verification(w, op):
    cls = op.cls
    w.line("%s %s::verifyInvariantsImpl() {" % (LOGICAL_RESULT, cls))
    w.indent()
    if op.has_record:
        w.line("[[maybe_unused]] const Properties &properties = getProperties();")
    for attr in op.attributes:
        if attr.is_required:
            w.line("if (!properties.%s)" % attr.member)
            w.line("  return ::zuvo::opgen::fail(emitOpError() << %s);"
                   % quote("requires attribute '%s'" % attr.name))
    for attr in op.declared_attributes:
        if attr.constraint is not None:
            w.line("if (::wrax::failed(::zuvo::opgen::verifyAttribute(getOperation(), "
                   "properties.%s, %s, %s)))" % (attr.member, quote(attr.name),
                                                  attr.constraint.name))
            w.line("  return ::wrax::failure();")
    last_checked = {}
    # Once the groups passed, a single group's value stands where its check found it: the type
    # relations read it there rather than through its accessor, which finds its place anew.
    related = {name for relation in op.type_relations if isinstance(relation, dsl.AllTypesMatch)
               for name in relation.names}
    operand_places, result_places = {}, {}
    _emit_group_checks(w, op, op.operands, "operand", op.operand_segments,
                       "properties.operandSegmentSizes" if op.operand_segments else None,
                       "(*this)->getNumOperands()", "getOperand", last_checked, related, operand_places)
    _emit_group_checks(w, op, op.results, "result", op.result_segments,
                       "properties.resultSegmentSizes" if op.result_segments else None,
                       "(*this)->getNumResults()", "getResult", last_checked, related, result_places)
    variadic_regions = bool(op.regions) and op.regions[-1].variadic
    if variadic_regions:
        w.line("if (::wrax::failed(::zuvo::opgen::verifyRegionCount(getOperation(), %d, true)))"
               % len(op.regions))
    else:
        w.line("if ((*this)->getNumRegions() != %d && "
               "::wrax::failed(::zuvo::opgen::verifyRegionCount(getOperation(), %d, false)))"
               % (len(op.regions), len(op.regions)))
    w.line("  return ::wrax::failure();")
    for region in op.regions:
        if region.constraint is None:
            continue
        if region.variadic:
            w.line("for (unsigned i = %d, e = (*this)->getNumRegions(); i < e; ++i)" % region.index)
            w.line("  if (::wrax::failed(%s(getOperation(), (*this)->getRegion(i), %s, i)))"
                   % (region.constraint.name, quote(region.name)))
            w.line("    return ::wrax::failure();")
        else:
            w.line("if (::wrax::failed(%s(getOperation(), (*this)->getRegion(%d), %s, %d)))"
                   % (region.constraint.name, region.index, quote(region.name or ""),
                      region.index))
            w.line("  return ::wrax::failure();")
    for relation in op.type_relations:
        message = quote("failed to verify that " + relation.summary)
        if isinstance(relation, dsl.AllTypesMatch):
            groups = {g.name: g for g in op.operands + op.results}
            def value(name):
                if name in operand_places:
                    return "(*this)->getOperand(%s)" % operand_places[name]
                if name in result_places:
                    return "(*this)->getResult(%s)" % result_places[name]
                return "%s()" % groups[name].accessor
            values = ", ".join(value(name) for name in relation.names)
            w.line("if (!::zuvo::opgen::allTypesEqual({%s}))" % values)
            w.line("  return ::zuvo::opgen::fail(emitOpError() << %s);" % message)
        else:
            w.line("{")
            w.line("  [[maybe_unused]] %s op = *this;" % cls)
            w.line("  if (!(%s))" % relation.expression)
            w.line("    return ::zuvo::opgen::fail(emitOpError() << %s);" % message)
            w.line("}")
    w.line("return ::wrax::success();")
    w.dedent()
    w.line("}")
    w.line("%s %s::verifyInvariants() {" % (LOGICAL_RESULT, cls))
    if op.verify:
        w.line("  if (::wrax::failed(verifyInvariantsImpl()))")
        w.line("    return ::wrax::failure();")
        w.line("  return verify();")
    else:
        w.line("  return verifyInvariantsImpl();")
    w.line("}")
    if op.effects == "none":
        w.line("void %s::getEffects(%s) { (void)effects; }" % (cls, EFFECTS))
    if op.generates_asm_result_names:
        w.line("void %s::getAsmResultNames(%s setNameFn) {" % (cls, SET_NAME_FN))
        for group in op.results:
            w.line("  ::zuvo::opgen::nameResultGroup(getResultGroup(%d), %s, setNameFn);"
                   % (group.index, quote(group.name)))
        w.line("}")
    w.blank()


def emit_source(family, source_name):
    w = CodeWriter()
    w.line(GENERATED_NOTICE % source_name)
    w.line("// Members of the operation classes of the %s family; include it in the family's"
           % family.name)
    w.line("// source file, at namespace scope, after the family's header.")
    w.blank()
    w.line('#include "zuvo/IR/OpGenSupport.h"')
    if any(op.syntax_model for op in family.ops):
        w.line('#include "zuvo/IR/OpGenSyntax.h"')
    for include in family.source_includes:
        w.line('#include "%s"' % include)
    w.blank()
    w.line("namespace %s {" % family.namespace)
    w.blank()
    local = defined_constraints(family)
    if local:
        w.line("// Checkers defined by this family.")
        for constraint, exported in local:
            _emit_constraint(w, constraint, exported)
    for op in family.ops:
        w.line("//===--- %s (%s) ---===//" % (op.cls, op.name))
        w.blank()
        _emit_names(w, op)
        _emit_adaptors(w, op)
        _emit_groups(w, op)
        _emit_attribute_members(w, op)
        _emit_property_hooks(w, op)
        _emit_builders(w, op)
        _emit_verification(w, op)
        if op.syntax_model is not None:
            emit_parse(w, op)
            emit_print(w, op)
            w.blank()
    w.line("} // namespace %s" % family.namespace)
    return w.text()
