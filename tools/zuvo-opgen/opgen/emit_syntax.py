"""Emits the `parse` and `print` members of operations declared with a declarative syntax."""

import re

from .emit_common import quote
from .model import OPERAND_SEGMENTS, RESULT_SEGMENTS
from .syntax import AttrDict, Custom, FunctionalType, Literal, OptionalGroup, Ref, TypeOf, _local

FAIL = "  return ::wrax::failure();"
UNRESOLVED = "::zuvo::OpAsmParser::UnresolvedOperand"


def _operand_local(group):
    return "%sOperand%s" % (_local(group.name), "" if group.arity == "single" else "s")


def _type_local(group):
    return "%sType%s" % (_local(group.name), "s" if group.arity == "variadic" else "")


def _loc_local(group):
    return "%sLoc" % _local(group.name)


def _region_local(region):
    return "%sRegion" % _local(region.name)


def _successor_local(successor):
    return "%sSuccessor" % _local(successor.name)


def _ctx(text):
    return text.format(ctx="context")


# --- Parse ---------------------------------------------------------------------------------------


class _ParseEmitter:
    def __init__(self, w, op):
        self.w = w
        self.op = op
        self.syntax = op.syntax_model
        self.anchor = None  # the anchor of the optional group being emitted
        self.built = {}     # C++ text of a built type -> the local that holds it

    @property
    def checks_attr_dict(self):
        """The dictionary's inherent attributes are checked at its position."""
        return bool(self.op.attributes) and self.syntax.attr_dict is not None

    def check(self, expression):
        self.w.line("if (%s)" % expression)
        self.w.line(FAIL)

    def emit(self):
        w, op, syntax = self.w, self.op, self.syntax
        w.line("::wrax::ParseResult %s::parse(::zuvo::OpAsmParser &parser, ::zuvo::OperationState &result) {"
               % op.cls)
        w.indent()
        context_line = w.position()
        w.line("[[maybe_unused]] ::zuvo::ZUVOContext *context = parser.getContext();")
        if op.has_record:
            w.line("[[maybe_unused]] Properties &properties = result.getOrAddProperties<Properties>();")
        for group in op.operands:
            if group.arity == "single":
                w.line("%s %s;" % (UNRESOLVED, _operand_local(group)))
            else:
                w.line("::wrax::SmallVector<%s, 4> %s;" % (UNRESOLVED, _operand_local(group)))
            if group.arity != "single":
                w.line("::wrax::SMLoc %s;" % _loc_local(group))
        for kind, groups, table in (("operand", op.operands, syntax.operand_types),
                                    ("result", op.results, syntax.result_types)):
            for group in groups:
                if table[group.name].how == "written":
                    if group.arity == "variadic":
                        w.line("::wrax::SmallVector<::zuvo::Type, 4> %s;" % _type_local(group))
                    else:
                        w.line("::zuvo::Type %s;" % _type_local(group))
        if syntax.all_operand_types:
            w.line("::wrax::SmallVector<::zuvo::Type, 4> allOperandTypes;")
            w.line("::wrax::SMLoc allOperandTypesLoc;")
        if syntax.all_result_types:
            w.line("::wrax::SmallVector<::zuvo::Type, 4> allResultTypes;")
        for region in op.regions:
            w.line("::zuvo::Region *%s = result.addRegion();" % _region_local(region))
        for successor in op.successors:
            w.line("::zuvo::Block *%s = nullptr;" % _successor_local(successor))
        if syntax.attr_dict is not None:
            w.line("::wrax::SMLoc attrDictLoc;")

        for element in syntax.elements:
            self.element(element)
        if syntax.attr_dict is not None:
            self.given_twice()

        # Each type built from a constraint is built once.
        built = []
        for table in (syntax.result_types, syntax.operand_types):
            for source in table.values():
                if source.how == "derived" and "(" in source.expression and source.expression not in built:
                    built.append(source.expression)
        for index, expression in enumerate(built):
            w.line("::zuvo::Type builtType%d = %s;" % (index, expression))
            self.built[expression] = "builtType%d" % index
        self.results()
        self.operands()
        for successor in op.successors:
            w.line("result.addSuccessors(%s);" % _successor_local(successor))
        if op.operand_segments:
            sizes = ", ".join("1" if g.arity == "single" else "static_cast<int32_t>(%s.size())" % _operand_local(g)
                              for g in op.operands)
            w.line("properties.%s = {%s};" % (OPERAND_SEGMENTS, sizes))
        if op.result_segments:
            sizes = []
            for group in op.results:
                if group.arity == "single":
                    sizes.append("1")
                elif group.arity == "optional":
                    sizes.append("%s ? 1 : 0" % _type_local(group))
                else:
                    sizes.append("static_cast<int32_t>(%s.size())" % _type_local(group))
            w.line("properties.%s = {%s};" % (RESULT_SEGMENTS, ", ".join(sizes)))
        if syntax.infers_results:
            w.line("::wrax::SmallVector<::zuvo::Type, 2> inferredTypes;")
            w.line("if (::wrax::failed(inferReturnTypes(context, result.location, "
                   "::zuvo::ValueRange(result.operands),")
            w.line("        result.attributes.getDictionary(context), result.getRawProperties(),")
            w.line("        ::zuvo::RegionRange(result.regions), inferredTypes)))")
            w.line("  return parser.emitError(parser.getNameLoc(), \"failed to infer the result types\");")
            w.line("result.addTypes(::zuvo::TypeRange(inferredTypes));")
        w.line("return ::wrax::success();")
        w.dedent()
        w.line("}")
        # The context is asked for only where something is built with it.
        if not any(re.search(r"\bcontext\b", text) for text in w.lines_from(context_line + 1)):
            w.remove(context_line)

    # Elements.
    def element(self, element):
        if isinstance(element, Literal):
            if element.punctuation:
                self.check("parser.parse%s()" % element.punctuation)
            else:
                self.check("parser.parseKeyword(%s)" % quote(element.text))
        elif isinstance(element, Ref):
            self.ref(element)
        elif isinstance(element, TypeOf):
            self.type_of(element)
        elif isinstance(element, FunctionalType):
            self.functional_type(element)
        elif isinstance(element, AttrDict):
            self.attr_dict(element)
        elif isinstance(element, Custom):
            self.custom(element)
        elif isinstance(element, OptionalGroup):
            self.group(element)

    def ref(self, ref):
        w = self.w
        target = ref.target
        if ref.kind == "operand":
            if target.arity == "single":
                self.check("parser.parseOperand(%s)" % _operand_local(target))
            else:
                # The anchor of a group that is present has at least one operand.
                w.line("%s = parser.getCurrentLocation();" % _loc_local(target))
                self.check("::zuvo::opgen::parseOperandGroup(parser, %s, %s, %s)"
                           % (_operand_local(target), "true" if target.arity == "variadic" else "false",
                              "true" if ref.anchor else "false"))
        elif ref.kind == "attribute":
            self.attribute(target)
        elif ref.kind == "region":
            self.check("parser.parseRegion(*%s)" % _region_local(target))
        elif ref.kind == "successor":
            self.check("parser.parseSuccessor(%s)" % _successor_local(target))

    def attribute(self, attr):
        kind = attr.kind
        field = "properties." + attr.member
        if attr.presence == "unit":
            self.w.line("%s = ::zuvo::UnitAttr::get(context);" % field)
        elif kind.enum:
            self.check("parser.parseCustomAttributeWithFallback(%s)" % field)
        elif kind.attr_type:
            self.check("parser.parseAttribute(%s, %s)" % (field, _ctx(kind.attr_type)))
        else:
            self.check("parser.parseAttribute(%s)" % field)

    def type_of(self, type_of):
        if isinstance(type_of.ref, str):
            if type_of.ref == "operands":
                self.w.line("allOperandTypesLoc = parser.getCurrentLocation();")
                self.check("::zuvo::parseOptionalTypeList(parser, allOperandTypes)")
            else:
                self.check("::zuvo::parseOptionalTypeList(parser, allResultTypes)")
            return
        group = type_of.ref.target
        local = _type_local(group)
        constraint = group.constraint
        if group.arity == "variadic" and self.anchor is not None and self.anchor.kind == "operand" \
                and self.anchor.target is group:
            # The types of the operands that anchor a present group: at least one.
            self.check("parser.parseTypeList(%s)" % local)
        elif group.arity == "variadic":
            self.check("::zuvo::parseOptionalTypeList(parser, %s)" % local)
        elif group.arity == "optional":
            self.check("::zuvo::opgen::parseOptionalTypeOf(parser, %s)" % local)
        elif constraint is not None and constraint.type_class:
            self.check("::zuvo::opgen::parseTypeOf<%s>(parser, %s)" % (constraint.type_class, local))
        else:
            self.check("parser.parseType(%s)" % local)

    def functional_type(self, element):
        w = self.w
        w.line("{")
        w.indent()
        w.line("[[maybe_unused]] ::wrax::SMLoc functionalLoc = parser.getCurrentLocation();")
        w.line("::wrax::SmallVector<::zuvo::Type, 4> functionalInputs, functionalResults;")
        self.check("parser.parseFunctionalType(functionalInputs, functionalResults)")
        for argument, local in ((element.inputs, "functionalInputs"), (element.results, "functionalResults")):
            if isinstance(argument.ref, str):
                target = "allOperandTypes" if argument.ref == "operands" else "allResultTypes"
                w.line("%s = std::move(%s);" % (target, local))
                if argument.ref == "operands":
                    w.line("allOperandTypesLoc = functionalLoc;")
                continue
            group = argument.ref.target
            if group.arity == "variadic":
                w.line("%s = std::move(%s);" % (_type_local(group), local))
            else:
                self.check("::zuvo::opgen::takeTypeOf(parser, functionalLoc, %s, %s, %s)"
                           % (local, _type_local(group), "true" if group.arity == "optional" else "false"))
        w.dedent()
        w.line("}")

    def attr_dict(self, element):
        w = self.w
        op = self.op
        w.line("attrDictLoc = parser.getCurrentLocation();")
        self.check("parser.parseOptionalAttrDict%s(result.attributes)"
                   % ("WithKeyword" if element.with_keyword else ""))
        if self.checks_attr_dict:
            w.line("if (::wrax::failed(verifyInherentAttrs(result.name, result.attributes, [&]() {")
            w.line("      return parser.emitError(attrDictLoc, %s);" % quote("'%s' op " % op.name))
            w.line("    })))")
            w.line(FAIL)

    def given_twice(self):
        """What the syntax set outside the dictionary may not be written in it as well, or one of
        the two values would silently be dropped: an attribute the syntax read, and the segment
        sizes, which the syntax always computes."""
        w, op = self.w, self.op
        checks = [("properties.%s && " % a.member, a.name) for a in self.syntax.spelled_attributes]
        if op.operand_segments:
            checks += [("", OPERAND_SEGMENTS), ("", "operand_segment_sizes")]
        if op.result_segments:
            checks += [("", RESULT_SEGMENTS), ("", "result_segment_sizes")]
        for condition, name in checks:
            w.line("if (%sresult.attributes.get(%s))" % (condition, quote(name)))
            w.line("  return parser.emitError(attrDictLoc, %s);"
                   % quote("'%s' op attribute '%s' is given both by the syntax and in the attribute "
                           "dictionary" % (op.name, name)))

    def custom(self, element):
        args = []
        for arg in element.args:
            if isinstance(arg, TypeOf):
                args.append(_type_local(arg.ref.target))
            elif arg.kind == "operand":
                if arg.target.arity != "single":
                    self.w.line("%s = parser.getCurrentLocation();" % _loc_local(arg.target))
                args.append(_operand_local(arg.target))
            elif arg.kind == "attribute":
                args.append("properties." + arg.target.member)
            elif arg.kind == "region":
                args.append("*" + _region_local(arg.target))
            else:
                args.append(_successor_local(arg.target))
        self.check("parse%s(%s)" % (element.name, ", ".join(["parser"] + args)))

    def group(self, group):
        w = self.w
        first = group.elements[0]
        rest = group.elements[1:]
        if isinstance(first, Literal):
            if first.punctuation:
                w.line("if (::wrax::succeeded(parser.parseOptional%s())) {" % first.punctuation)
            else:
                w.line("if (::wrax::succeeded(parser.parseOptionalKeyword(%s))) {" % quote(first.text))
        elif first.kind == "attribute" and first.target.presence == "unit":
            w.line("if (::wrax::succeeded(parser.parseOptionalKeyword(%s))) {" % quote(first.target.name))
        else:
            if first.kind == "operand":
                w.line("%s = parser.getCurrentLocation();" % _loc_local(first.target))
                test = "::zuvo::opgen::parseOptionalOperandGroup(parser, %s, %s)" % (
                    _operand_local(first.target), "true" if first.target.arity == "variadic" else "false")
            elif first.kind == "attribute":
                kind = first.target.kind
                field = "properties." + first.target.member
                if kind.attr_type:
                    test = "parser.parseOptionalAttribute(%s, %s)" % (field, _ctx(kind.attr_type))
                else:
                    test = "parser.parseOptionalAttribute(%s)" % field
            else:
                test = "parser.parseOptionalRegion(*%s)" % _region_local(first.target)
            w.line("if (::wrax::OptionalParseResult present = %s; present.has_value()) {" % test)
            w.indent()
            w.line("if (::wrax::failed(*present))")
            w.line(FAIL)
            w.dedent()
        w.indent()
        anchor = group.anchor
        self.anchor = anchor
        if anchor is first and isinstance(first, Ref) and first.kind == "attribute" \
                and first.target.presence == "unit":
            self.attribute(first.target)
        for element in rest:
            self.element(element)
        self.anchor = None
        w.dedent()
        w.line("}")

    # Resolution.
    def derived(self, source):
        return self.built.get(source.expression, source.expression)

    def results(self):
        w, op, syntax = self.w, self.op, self.syntax
        if syntax.infers_results:
            return
        if syntax.all_result_types:
            w.line("result.addTypes(::zuvo::TypeRange(allResultTypes));")
            return
        for group in op.results:
            source = syntax.result_types[group.name]
            if source.how == "derived":
                w.line("result.types.push_back(%s);" % self.derived(source))
            elif group.arity == "single":
                w.line("result.types.push_back(%s);" % _type_local(group))
            elif group.arity == "optional":
                w.line("if (%s)" % _type_local(group))
                w.line("  result.types.push_back(%s);" % _type_local(group))
            else:
                w.line("result.addTypes(::zuvo::TypeRange(%s));" % _type_local(group))

    def operands(self):
        w, op, syntax = self.w, self.op, self.syntax
        if syntax.all_operand_types:
            w.line("{")
            w.indent()
            w.line("::wrax::SmallVector<%s, 8> allOperands;" % UNRESOLVED)
            for group in op.operands:
                if group.arity == "single":
                    w.line("allOperands.push_back(%s);" % _operand_local(group))
                else:
                    w.line("allOperands.append(%s.begin(), %s.end());"
                           % (_operand_local(group), _operand_local(group)))
            self.check("parser.resolveOperands(::wrax::ArrayRef<%s>(allOperands), "
                       "::wrax::ArrayRef<::zuvo::Type>(allOperandTypes), allOperandTypesLoc, result.operands)"
                       % UNRESOLVED)
            w.dedent()
            w.line("}")
            return
        for group in op.operands:
            source = syntax.operand_types[group.name]
            operands = _operand_local(group)
            if source.how == "derived":
                if group.arity == "single":
                    self.check("parser.resolveOperand(%s, %s, result.operands)" % (operands, self.derived(source)))
                else:
                    self.check("parser.resolveOperands(%s, %s, result.operands)" % (operands, self.derived(source)))
            elif group.arity == "single":
                self.check("parser.resolveOperand(%s, %s, result.operands)" % (operands, _type_local(group)))
            elif group.arity == "optional":
                self.check("::zuvo::opgen::resolveOptionalOperand(parser, %s, %s, %s, result.operands)"
                           % (operands, _type_local(group), _loc_local(group)))
            else:
                self.check("parser.resolveOperands(::wrax::ArrayRef<%s>(%s), "
                           "::wrax::ArrayRef<::zuvo::Type>(%s), %s, result.operands)"
                           % (UNRESOLVED, operands, _type_local(group), _loc_local(group)))


# --- Print ---------------------------------------------------------------------------------------


class _PrintEmitter:
    def __init__(self, w, op):
        self.w = w
        self.op = op
        self.syntax = op.syntax_model
        self.pending = ""  # fixed text not written yet, joined into one write

    # Fixed text is gathered and written at once before the next statement.
    def text(self, text):
        self.pending += text

    def flush(self):
        if self.pending:
            self.w.line("printer.getStream() << %s;" % (
                "'%s'" % self.pending if self.pending == " " else quote(self.pending)))
            self.pending = ""

    def line(self, text):
        self.flush()
        self.w.line(text)

    def indent(self):
        self.flush()
        self.w.indent()

    def dedent(self):
        self.flush()
        self.w.dedent()

    def emit(self):
        op = self.op
        self.line("void %s::print(::zuvo::OpAsmPrinter &printer) {" % op.cls)
        self.indent()
        for element in self.syntax.elements:
            self.element(element)
        self.dedent()
        self.line("}")

    def space(self, element):
        if element.space_before:
            self.text(" ")

    def element(self, element, first_in_group=None):
        if isinstance(element, Literal):
            self.text((" " if element.space_before else "") + element.text)
        elif isinstance(element, Ref):
            self.ref(element, first_in_group)
        elif isinstance(element, TypeOf):
            self.type_of(element)
        elif isinstance(element, FunctionalType):
            self.space(element)
            self.line("printer.printFunctionalType(%s, %s);" % (self.types(element.inputs), self.types(element.results)))
        elif isinstance(element, AttrDict):
            self.attr_dict(element)
        elif isinstance(element, Custom):
            self.space(element)
            args = ["printer", "getOperation()"] + [self.custom_arg(arg) for arg in element.args]
            self.line("print%s(%s);" % (element.name, ", ".join(args)))
        elif isinstance(element, OptionalGroup):
            self.group(element)

    def fixed_position(self, kind, group):
        """The value index of a single group whose position does not depend on the sizes of
        other groups (every group before it is single), or None. The printer runs on verified
        operations, whose value counts match the groups."""
        groups = self.op.operands if kind == "operand" else self.op.results
        if group.arity != "single" or any(g.arity != "single" for g in groups[:group.index]):
            return None
        return group.index

    def value(self, kind, group):
        """C++ text of the one value of a single group."""
        position = self.fixed_position(kind, group)
        if position is not None:
            return "(*this)->get%s(%d)" % ("Operand" if kind == "operand" else "Result", position)
        getter = "getOperandGroup" if kind == "operand" else "getResultGroup"
        return "::zuvo::opgen::soleElement(%s(%d))" % (getter, group.index)

    def types(self, type_of):
        if type_of.ref == "operands":
            return "(*this)->getOperandTypes()"
        if type_of.ref == "results":
            return "(*this)->getResultTypes()"
        group = type_of.ref.target
        getter = "getOperandGroup" if type_of.ref.kind == "operand" else "getResultGroup"
        return "%s(%d).getTypes()" % (getter, group.index)

    def ref(self, ref, first_in_group):
        target = ref.target
        if ref.kind == "operand":
            if target.arity == "single" and self.fixed_position("operand", target) is not None:
                self.space(ref)
                self.line("printer.printOperand(%s);" % self.value("operand", target))
            elif target.arity == "single":
                self.space(ref)
                self.line("printer.printOperands(getOperandGroup(%d));" % target.index)
            elif ref.anchor:
                self.space(ref)  # the group prints only when its anchor holds operands
                self.line("printer.printOperands(getOperandGroup(%d));" % target.index)
            else:
                self.line("if (!getOperandGroup(%d).empty()) {" % target.index)
                self.indent()
                self.space(ref)
                self.line("printer.printOperands(getOperandGroup(%d));" % target.index)
                self.dedent()
                self.line("}")
        elif ref.kind == "attribute":
            field = "getProperties().%s" % target.member
            if target.presence == "unit":
                if first_in_group:
                    self.text((" " if ref.space_before else "") + target.name)
                return
            self.space(ref)
            if target.kind.enum:
                self.line("::zuvo::opgen::printEnumAttribute(printer, %s);" % field)
            elif target.kind.attr_type:
                self.line("printer.printAttributeWithoutType(%s);" % field)
            else:
                self.line("printer.printAttribute(%s);" % field)
        elif ref.kind == "region":
            self.space(ref)
            self.line("printer.printRegion((*this)->getRegion(%d));" % target.index)
        elif ref.kind == "successor":
            self.space(ref)
            self.line("printer.printSuccessor(::zuvo::opgen::successorAt(getOperation(), %d));" % target.index)

    def type_of(self, type_of):
        if not isinstance(type_of.ref, str) and type_of.ref.target.arity == "single":
            self.space(type_of)
            if self.fixed_position(type_of.ref.kind, type_of.ref.target) is not None:
                self.line("printer.printType(%s.getType());" % self.value(type_of.ref.kind, type_of.ref.target))
            else:
                self.line("printer << %s;" % self.types(type_of))
            return
        types = self.types(type_of)
        self.line("if (::zuvo::TypeRange types = %s; !types.empty()) {" % types)
        self.indent()
        self.space(type_of)
        self.line("printer << types;")
        self.dedent()
        self.line("}")

    def custom_arg(self, arg):
        if isinstance(arg, TypeOf):
            group = arg.ref.target
            getter = "getOperandGroup" if arg.ref.kind == "operand" else "getResultGroup"
            if group.arity == "variadic":
                return "%s(%d).getTypes()" % (getter, group.index)
            return "::zuvo::opgen::soleType(%s(%d))" % (getter, group.index)
        if arg.kind == "operand":
            if arg.target.arity == "single":
                return "::zuvo::opgen::soleElement(getOperandGroup(%d))" % arg.target.index
            return "getOperandGroup(%d)" % arg.target.index
        if arg.kind == "attribute":
            return "getProperties().%s" % arg.target.member
        if arg.kind == "region":
            return "(*this)->getRegion(%d)" % arg.target.index
        return "::zuvo::opgen::successorAt(getOperation(), %d)" % arg.target.index

    def attr_dict(self, element):
        op, syntax = self.op, self.syntax
        elided = [a.name for a in syntax.spelled_attributes]
        if op.operand_segments:
            elided.append(OPERAND_SEGMENTS)
        if op.result_segments:
            elided.append(RESULT_SEGMENTS)
        # The inherent attributes the syntax does not spell go to the dictionary with the
        # discardable ones (the printer gathers both from the operation, without building their
        # dictionary); when it spells them all, the discardable ones are the dictionary.
        every_attribute_spelled = len(syntax.spelled_attributes) == len(op.attributes)
        attrs = "(*this)->getDiscardableAttrs()" if every_attribute_spelled else "getOperation()"
        method = "printOptionalAttrDict%s" % ("WithKeyword" if element.with_keyword else "")
        if elided:
            self.line("static constexpr ::wrax::StringRef elidedAttrs[] = {%s};"
                   % ", ".join(quote(name) for name in elided))
            self.line("printer.%s(%s, elidedAttrs);" % (method, attrs))
        else:
            self.line("printer.%s(%s);" % (method, attrs))

    def group(self, group):
        self.line("if (%s) {" % presence(group.anchor))
        self.indent()
        for index, element in enumerate(group.elements):
            self.element(element, first_in_group=(index == 0))
        self.dedent()
        self.line("}")


def presence(ref):
    """C++ condition: the value `ref` writes is there (a group holds values, an attribute is
    set, a region has blocks)."""
    target = ref.target
    if ref.kind == "operand":
        return "!getOperandGroup(%d).empty()" % target.index
    if ref.kind == "attribute":
        return "getProperties().%s" % target.member
    return "!(*this)->getRegion(%d).empty()" % target.index


def unwritable_states(op):
    """(anchor, others) per optional group that holds values besides its anchor that may be
    there while the anchor is not: a state the printer cannot write."""
    result = []
    for element in op.syntax_model.elements:
        if not isinstance(element, OptionalGroup):
            continue
        others = [e for e in element.elements if isinstance(e, Ref) and e is not element.anchor
                  and e.kind in ("operand", "attribute", "region")]
        if others:
            result.append((element.anchor, others))
    return result


def emit_can_print(w, op):
    """`canPrintCustomForm`: false where an optional group would drop a value because its
    anchor is absent, or print a missing attribute because its anchor is present; the printer
    then writes the generic form."""
    w.line("bool %s::canPrintCustomForm() {" % op.cls)
    w.indent()
    for anchor, others in unwritable_states(op):
        w.line("{")
        w.indent()
        w.line("bool anchored = static_cast<bool>(%s);" % presence(anchor))
        for other in others:
            if other.kind == "attribute":
                # Printed and read whenever the group is: it is there exactly with the anchor.
                w.line("if (static_cast<bool>(%s) != anchored)" % presence(other))
            else:
                # May be empty in a printed group, but is lost in one that is not printed.
                w.line("if (!anchored && (%s))" % presence(other))
            w.line("  return false;")
        w.dedent()
        w.line("}")
    w.line("return true;")
    w.dedent()
    w.line("}")


def emit_parse(w, op):
    _ParseEmitter(w, op).emit()


def emit_print(w, op):
    _PrintEmitter(w, op).emit()
    if unwritable_states(op):
        emit_can_print(w, op)
