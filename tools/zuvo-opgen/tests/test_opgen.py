"""Checks of the operation-definition generator: malformed definitions are rejected with a
message at the offending line, and well-formed ones give deterministic output that follows
the scheme's ordering rules.

Run with: python3 -m unittest discover -s tools/zuvo-opgen/tests
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

TOOL_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATOR = os.path.join(TOOL_DIR, "zuvo-opgen.py")
sys.path.insert(0, TOOL_DIR)

from opgen.loader import load_definitions  # noqa: E402
from opgen.source_location import DefinitionError  # noqa: E402

HEADER = """\
from opgen.dsl import *
family = Family(name="T", namespace="zuvo::t", dialect="t")
Str = AttrConstraint("attrConstraintString", "string attribute", "::wrax::isa<::zuvo::StringAttr>(attr)")
"""


def op_text(body):
    return HEADER + "operations = [\n" + textwrap.indent(textwrap.dedent(body).strip(), "    ") + ",\n]\n"


class GeneratorTestCase(unittest.TestCase):
    """A scratch folder for definition files, and running the generator on them."""

    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.directory.cleanup()

    def write(self, text, name="defs.ops.py"):
        path = os.path.join(self.directory.name, name)
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        return path

    def run_generator(self, path):
        header = os.path.join(self.directory.name, "out.h.inc")
        source = os.path.join(self.directory.name, "out.cpp.inc")
        result = subprocess.run([sys.executable, GENERATOR, path, "--header", header, "--source", source,
                                 "--source-root", self.directory.name],
                                capture_output=True, text=True)
        outputs = None
        if result.returncode == 0:
            with open(header, encoding="utf-8") as h, open(source, encoding="utf-8") as s:
                outputs = (h.read(), s.read())
        return result, outputs

    def assert_rejected(self, text, message, line=None):
        path = self.write(text)
        result, outputs = self.run_generator(path)
        self.assertNotEqual(result.returncode, 0, "the definition was accepted")
        self.assertIsNone(outputs)
        self.assertIn(message, result.stderr)
        self.assertIn("error:", result.stderr)
        if line is not None:
            self.assertIn("%s:%d: error:" % (path, line), result.stderr)



class GeneratorTest(GeneratorTestCase):
    def test_malformed_definitions_are_rejected(self):
        cases = [
            ('Op("A", "other.a", traits=[OpInvariants])', "must start with the dialect prefix 't.'"),
            ('Op("A", "t.a", traits=[ZeroOperands])', "must contain OpInvariants"),
            ('Op("A", "t.a", traits=[OpInvariants, OpInvariants])', "is listed twice"),
            ('Op("A", "t.a", traits=[OpInvariants, HasParent])', "takes arguments"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Operand("x"), Operand("x")])',
             "operand group 'x' is declared twice"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Result("x")])',
             "operands must be declared with Operand"),
            ('Op("A", "t.a", traits=[OpInvariants], attributes=[Attr("x", StrAttr), OptionalAttr("x", StrAttr)])',
             "attribute 'x' is declared twice"),
            ('Op("A", "t.a", traits=[OpInvariants], attributes=[Attr("operandSegmentSizes", DenseI32ArrayAttr)])',
             "is the name of the segment sizes"),
            ('Op("A", "t.a", traits=[OpInvariants], attributes=[Attr("x", "StringAttr")])',
             "needs an attribute kind"),
            ('Op("A", "t.a", traits=[OpInvariants], attributes=[DefaultValuedAttr("x", UnitAttr, "true")])',
             "cannot have a default value"),
            ('Op("A", "t.a", traits=[OpInvariants], attributes=[Attr("x", StrAttr, Str)], '
             'operands=[Operand("y", Str)])', "the constraint must be a TypeConstraint"),
            ('Op("A", "t.a", traits=[OpInvariants, AttrSizedOperandSegments])',
             "AttrSizedOperandSegments needs operand groups"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Operand("x")], results=[Result("y")], '
             'type_relations=[AllTypesMatch("x", "z")])', "which is no operand or result group"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Operand("x"), VariadicOperand("y")], '
             'type_relations=[AllTypesMatch("x", "y")])', "which is not a single-value group"),
            ('Op("A", "t.a", traits=[OpInvariants], builders=[Builder("int")])',
             "cannot read the builder parameter"),
            ('Op("A", "t.a", traits=[OpInvariants], builders=[Builder("int state")])',
             "is used twice or reserved"),
            ('Op("A", "t.a", traits=[OpInvariants], regions=[VariadicRegion("r"), Region("s")])',
             "only the last region can be variadic"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Operand("sym")], attributes=[Attr("sym", StrAttr)])',
             "would both be named getSym"),
            ('Op("A", "t.a", traits=[OpInvariants], attributes=[Attr("name", StrAttr)])',
             "which the operation class already has"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Operand("operands")])',
             "only a sole variadic group may have that name"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Operand("x"), VariadicOperand("operands")])',
             "only a sole variadic group may have that name"),
            ('Op("A", "t.a", traits=[OpInvariants], results=[VariadicResult("result")])',
             "only a single group that is the only result group may have that name"),
            ('Op("A", "t.a", traits=[OpInvariants], results=[Result("result"), Result("other")])',
             "only a single group that is the only result group may have that name"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Operand("result")])',
             "would be named getResult, which the operation class already has"),
            ('Op("A", "t.a", traits=[OpInvariants], attributes=[Attr("x", StrAttr), Attr("xAttr", StrAttr)])',
             "would both be named getXAttr"),
            ('Op("A", "t.a", traits=[OpInvariants], fold="sometimes")', "fold must be"),
            ('Op("A", "t.a", traits=[OpInvariants], custom_syntax="both")', "custom_syntax must be"),
            ('Op("A", "t.a", traits=[OpInvariants], effects="none")', "effects needs MemoryEffectOpInterface"),
            ('Op("A", "t.a", traits=[OpInvariants], syntax="$x attr-dict", custom_syntax=True)',
             "either a declarative syntax or custom_syntax"),
            ('Op("A", "t.a", traits=[OpInvariants], generic_builders=False, infer_result_types=True)',
             "needs generic_builders=True"),
            ('Op("A", "t.a", traits=[OpInvariants], operands=[Operand("x", '
             'TypeConstraint("c", "text"))])', "needs a C++ predicate"),
            ('Op("A", "t.a", traits=[OpInvariants], unknown_flag=True)', "unexpected keyword argument"),
        ]
        for body, message in cases:
            with self.subTest(message=message):
                # The offending declaration is on line 5, the first line of the list.
                self.assert_rejected(op_text(body), message, line=5)

    def test_file_level_mistakes(self):
        self.assert_rejected("from opgen.dsl import *\noperations = []\n", "defines no 'family'")
        self.assert_rejected(HEADER + "operations = []\n", "must be a non-empty list")
        self.assert_rejected(HEADER + "operations = [\n  Op('A', 't.a', traits=[OpInvariants]),\n"
                             "  Op('A', 't.b', traits=[OpInvariants]),\n]\n", "class A is declared twice", line=6)
        self.assert_rejected(HEADER + "def broken(:\n", "SyntaxError", line=4)
        self.assert_rejected(HEADER + "x = undefined_name\n", "NameError", line=4)
        conflicting = HEADER + textwrap.dedent("""\
            A = AttrConstraint("same", "one text", "true")
            B = AttrConstraint("same", "another text", "true")
            operations = [Op("X", "t.x", traits=[OpInvariants], attributes=[Attr("a", StrAttr, A), Attr("b", StrAttr, B)])]
            """)
        self.assert_rejected(conflicting, "two different constraints are named same")

    def test_output_is_deterministic_and_ordered(self):
        text = op_text("""
            Op("A", "t.a", traits=[OpInvariants, AttrSizedOperandSegments],
               operands=[VariadicOperand("deps"), Operand("x")],
               attributes=[Attr("zeta", StrAttr, Str), OptionalAttr("Alpha", I32Attr), Attr("pi", UnitAttr)])
            """)
        path = self.write(text)
        first, outputs = self.run_generator(path)
        self.assertEqual(first.returncode, 0, first.stderr)
        second, again = self.run_generator(path)
        self.assertEqual(outputs, again)
        header, source = outputs
        self.assertIn("Generated by zuvo-opgen from defs.ops.py. Do not edit", header)
        # Byte order: upper case first; the segment sizes come last among the names.
        self.assertIn('names[] = {"Alpha", "pi", "zeta", "operandSegmentSizes"}', source)
        alpha, pi, zeta = (header.index("::zuvo::IntegerAttr Alpha;"), header.index("::zuvo::UnitAttr pi;"),
                           header.index("::zuvo::StringAttr zeta;"))
        self.assertLess(alpha, pi)
        self.assertLess(pi, zeta)
        # "operandSegmentSizes" sorts after "Alpha" only: one field before the dense array.
        self.assertIn("SegmentField<Properties, 2>{&Properties::operandSegmentSizes, 1}", header)

    def test_sole_variadic_group_named_operands(self):
        path = self.write(op_text('Op("A", "t.a", traits=[OpInvariants], operands=[VariadicOperand("operands")])'))
        result, outputs = self.run_generator(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        header, _ = outputs
        # The adaptor's getter of all operands is the group's getter: declared once.
        self.assertEqual(header.count("RangeT getOperands() const"), 1)
        self.assertIn("::zuvo::OperandRange getOperands() const;", header)
        self.assertIn("::zuvo::MutableOperandRange getOperandsMutable() const;", header)

    def test_sole_result_group_named_result(self):
        path = self.write(op_text('Op("A", "t.a", traits=[OneResult, OneTypedResult("::zuvo::IntegerType"), '
                                  'OpInvariants], operands=[Operand("predicate")], results=[Result("result")])'))
        result, outputs = self.run_generator(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        header, source = outputs
        self.assertIn("::zuvo::Value getResult() const;", header)
        self.assertIn("::zuvo::Value A::getResult() const {", source)

    def test_group_checks_by_position_or_by_group(self):
        text = HEADER + textwrap.dedent("""\
            Int = TypeConstraint("typeConstraintInt", "integer", "true")
            operations = [
                Op("Fixed", "t.fixed", traits=[OpInvariants], operands=[Operand("a", Int), Operand("b")],
                   results=[Result("r", Int)]),
                Op("Open", "t.open", traits=[OpInvariants],
                   operands=[Operand("a", Int), VariadicOperand("rest", Int), Operand("z", Int)]),
                Op("Maybe", "t.maybe", traits=[OpInvariants], operands=[Operand("a", Int), OptionalOperand("b", Int)]),
                Op("Seg", "t.seg", traits=[OpInvariants, AttrSizedOperandSegments],
                   operands=[VariadicOperand("deps", Int), Operand("a", Int), OptionalOperand("b"), Operand("c")],
                   type_relations=[AllTypesMatch("a", "c")]),
            ]
            """)
        result, outputs = self.run_generator(self.write(text))
        self.assertEqual(result.returncode, 0, result.stderr)
        _, source = outputs
        fixed = source[source.index("Fixed::verifyInvariantsImpl"):source.index("Fixed::verifyInvariants()")]
        # Single groups only: the count decides the layout, and each value is checked at its
        # position with its own number; an unconstrained group needs no check.
        self.assertIn("if ((*this)->getNumOperands() != 2 && ::wrax::failed(::zuvo::opgen::verifyGroupLayout(", fixed)
        self.assertIn("const ::zuvo::Type operandType0 = (*this)->getOperand(0).getType();\n"
                      "  if (::wrax::failed(typeConstraintInt(getOperation(), operandType0, \"operand\", 0)))", fixed)
        self.assertNotIn("getOperand(1)", fixed)
        # The result has the checker of operand 0: a result of that operand's type needs no call.
        self.assertIn("const ::zuvo::Type resultType0 = (*this)->getResult(0).getType();\n"
                      "  if (resultType0 != operandType0 && ::wrax::failed(typeConstraintInt(getOperation(), "
                      "resultType0, \"result\", 0)))", fixed)
        self.assertNotIn("verifyValueGroup", fixed)
        self.assertNotIn("unsigned index", fixed)
        self.assertIn("if ((*this)->getNumRegions() != 0 && ::wrax::failed(::zuvo::opgen::verifyRegionCount(", fixed)
        # One variadic group among single ones: the count of the single groups decides the
        # layout, the groups before it stand at their numbers and those after it count back from
        # the end, and its values are checked in order with their numbers, a value of the type
        # the checker accepted last without a call.
        opened = source[source.index("Open::verifyInvariantsImpl"):source.index("Open::verifyInvariants()")]
        for expected in (
                "if ((*this)->getNumOperands() < 2 && ::wrax::failed(::zuvo::opgen::verifyGroupLayout(getOperation(), "
                "std::array<bool, 3>{false, true, false}, (*this)->getNumOperands(), \"operand\")))",
                "if (::wrax::failed(typeConstraintInt(getOperation(), operandType0, \"operand\", 0)))",
                "::zuvo::Type accepted = operandType0;\n"
                "    for (unsigned position = 1, end = (*this)->getNumOperands() - 1; position < end; ++position) {",
                "if (::wrax::failed(typeConstraintInt(getOperation(), type, \"operand\", position)))",
                "const ::zuvo::Type operandType2 = (*this)->getOperand((*this)->getNumOperands() - 1).getType();\n"
                "  if (operandType2 != operandType0 && ::wrax::failed(typeConstraintInt(getOperation(), operandType2, "
                "\"operand\", (*this)->getNumOperands() - 1)))"):
            self.assertIn(expected, opened)
        self.assertNotIn("GroupChecks", opened)
        # An optional group: a table of the groups, in order, walked by one call that checks the
        # layout and then each group, numbering the values across them.
        maybe = source[source.index("Maybe::verifyInvariantsImpl"):source.index("Maybe::verifyInvariants()")]
        self.assertIn("static constexpr ::zuvo::opgen::GroupCheck kOperandGroupChecks[] = {\n"
                      "      {::zuvo::opgen::GroupArity::Single, typeConstraintInt},\n"
                      "      {::zuvo::opgen::GroupArity::Optional, typeConstraintInt},\n"
                      "  };", maybe)
        self.assertIn("::zuvo::opgen::verifyOperandGroups(getOperation(), nullptr, kOperandGroupChecks)", maybe)
        self.assertNotIn("verifyValueGroup", maybe)
        # Segment sizes: the layout check, then one call a group in order, with its arity and
        # checker fixed, the groups of one checker sharing the type it accepted last.
        seg = source[source.index("Seg::verifyInvariantsImpl"):source.index("Seg::verifyInvariants()")]
        self.assertIn("if (::wrax::failed(::zuvo::opgen::verifySegmentLayout(getOperation(), operandSizes, "
                      "(*this)->getNumOperands(), \"operand\")))", seg)
        # Only checkers keep the type they accepted last; a group without one has its size checked.
        self.assertIn("::zuvo::Type accepted0;", seg)
        self.assertNotIn("accepted1", seg)
        for group, arity in enumerate(["Variadic", "Single"]):
            self.assertIn("verifySegmentGroup<::zuvo::opgen::GroupArity::%s, typeConstraintInt>(\n"
                          "            getOperation(), values, operandSizes, %d, start, \"operand\", accepted0)))"
                          % (arity, group), seg)
        for group, arity in [(2, "Optional"), (3, "Single")]:
            self.assertIn("verifySegmentGroup<::zuvo::opgen::GroupArity::%s>(\n"
                          "            getOperation(), values, operandSizes, %d, start, \"operand\")))"
                          % (arity, group), seg)
        self.assertNotIn("GroupChecks", seg)
        # The single groups a type relation compares: their places are noted on the walk, and
        # the relation reads the values there.
        self.assertIn("unsigned operandPlace1 = 0, operandPlace3 = 0;", seg)
        self.assertIn("    operandPlace3 = start;\n    if (::wrax::failed(::zuvo::opgen::verifySegmentGroup<"
                      "::zuvo::opgen::GroupArity::Single>(", seg)
        self.assertIn("allTypesEqual({(*this)->getOperand(operandPlace1), (*this)->getOperand(operandPlace3)})", seg)

    def test_attribute_handle_setters(self):
        path = self.write(op_text('Op("A", "t.a", traits=[OpInvariants], attributes=[Attr("name_x", StrAttr), '
                                  'OptionalAttr("flag", UnitAttr), DefaultValuedAttr("n", I32Attr, "4")])'))
        result, outputs = self.run_generator(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        header, source = outputs
        for declaration in ("void setNameXAttr(::zuvo::StringAttr attr);", "void setFlagAttr(::zuvo::UnitAttr attr);",
                            "void setNAttr(::zuvo::IntegerAttr attr);", "void setNameX(::wrax::StringRef value);"):
            self.assertIn(declaration, header)
        self.assertIn("void A::setFlagAttr(::zuvo::UnitAttr attr) { getProperties().flag = attr; }", source)
        # The checks of attributes written in a dictionary (those with a checker): a table, one call.
        listed = source[source.index("A::verifyInherentAttrs"):]
        listed = listed[:listed.index("\n}\n")]
        self.assertIn("static constexpr ::zuvo::opgen::ListedAttrCheck kListedAttrChecks[] = {\n"
                      "      {\"n\", kindConstraintI32Attr},\n  };", listed)
        self.assertIn("return ::zuvo::opgen::verifyListedAttributes(attrs, kListedAttrChecks, emitError);", listed)

    def test_shared_constraints_are_defined_once(self):
        self.write("from opgen.dsl import *\n"
                   "Shared = TypeConstraint('typeConstraintShared', 'any', 'true', shared=True)\n",
                   "shared_checkers.py")
        exporter = self.write(textwrap.dedent("""\
            from opgen.dsl import *
            from shared_checkers import Shared
            family = Family(name="Checkers", namespace="zuvo::t", dialect="t", exported_constraints=[Shared])
            operations = []
            """), "checkers.ops.py")
        result, outputs = self.run_generator(exporter)
        self.assertEqual(result.returncode, 0, result.stderr)
        header, source = outputs
        self.assertIn("::wrax::LogicalResult typeConstraintShared(::zuvo::Operation *op", header)
        self.assertIn("\n::wrax::LogicalResult typeConstraintShared(", source)
        self.assertNotIn("static ::wrax::LogicalResult typeConstraintShared(", source)

        user = self.write(HEADER.replace('dialect="t")', 'dialect="t", header_includes=["Checkers.h.inc"])')
                          + "from shared_checkers import Shared\n"
                          "operations = [Op('A', 't.a', traits=[OpInvariants], operands=[Operand('x', Shared)])]\n",
                          "user.ops.py")
        result, outputs = self.run_generator(user)
        self.assertEqual(result.returncode, 0, result.stderr)
        header, source = outputs
        self.assertNotIn("LogicalResult typeConstraintShared(", source)  # called, not defined
        self.assertIn("typeConstraintShared(getOperation(), ", source)

        self.assert_rejected(HEADER + "family.exported_constraints.append(Str)\noperations = []\n",
                             "must be declared with shared=True")

    def test_model_of_a_shared_module(self):
        self.write("from opgen.dsl import *\nShared = TypeConstraint('shared', 'any', 'true')\n", "shared_defs.py")
        path = self.write(HEADER + "from shared_defs import Shared\n"
                          "operations = [Op('A', 't.a', traits=[OpInvariants], operands=[Operand('x', Shared)])]\n")
        model, loaded = load_definitions(path)
        self.assertEqual([op.cls for op in model.ops], ["A"])
        self.assertIn(os.path.join(self.directory.name, "shared_defs.py"), loaded)

    def test_modules_of_a_module_path(self):
        # A module of another folder is found through the module path and becomes a dependency;
        # without the path the import fails at its line.
        shared_dir = os.path.join(self.directory.name, "core")
        os.mkdir(shared_dir)
        with open(os.path.join(shared_dir, "core_checks.py"), "w", encoding="utf-8") as handle:
            handle.write("from opgen.dsl import *\nCore = TypeConstraint('core', 'any', 'true')\n")
        path = self.write(HEADER + "from core_checks import Core\n"
                          "operations = [Op('A', 't.a', traits=[OpInvariants], operands=[Operand('x', Core)])]\n")
        model, loaded = load_definitions(path, [shared_dir])
        self.assertEqual([op.cls for op in model.ops], ["A"])
        self.assertIn(os.path.join(shared_dir, "core_checks.py"), loaded)
        sys.modules.pop("core_checks", None)
        with self.assertRaises(DefinitionError) as raised:
            load_definitions(path)
        self.assertIn("%s:4: error: ModuleNotFoundError" % path, str(raised.exception))

    def test_definition_error_formats_location(self):
        path = self.write(op_text('Op("A", "t.a")'))
        with self.assertRaises(DefinitionError) as raised:
            load_definitions(path)
        self.assertTrue(str(raised.exception).startswith("%s:5: error: " % path))


SYNTAX_HEADER = HEADER + """\
Idx = TypeConstraint("typeConstraintIndex", "index", "true", buildable="::zuvo::IndexType::get({ctx})")
Mem = TypeConstraint("typeConstraintMem", "memref", "true", type_class="::zuvo::MemRefType")
Dim = AttrKind("::zuvo::t::DimAttr", enum=True)
"""


def syntax_op(syntax, **fields):
    """An operation with one single, one optional and one variadic operand group, a result, a
    unit, an optional, a required enumeration and an integer attribute, and the given syntax."""
    parts = {
        "operands": '[Operand("x"), OptionalOperand("opt", Idx), VariadicOperand("rest", Idx)]',
        "results": '[Result("res")]',
        "attributes": '[OptionalAttr("flag", UnitAttr), OptionalAttr("bound", IndexAttr), Attr("dim", Dim), '
                      'Attr("n", I32Attr)]',
        "traits": "[OpInvariants, AttrSizedOperandSegments]",
        "type_relations": '[AllTypesMatch("x", "res")]',
    }
    parts.update(fields)
    body = ", ".join("%s=%s" % item for item in parts.items())
    return SYNTAX_HEADER + "operations = [\n    Op(\"A\", \"t.a\", %s,\n       syntax=%r),\n]\n" % (body, syntax)


FULL_SYNTAX = ("$x `,` $dim $n (`flag` $flag^)? (`opt` $opt^)? (`[` $rest^ `]`)? (`bound` $bound^)? "
               "attr-dict `:` type($x)")


class DeclarativeSyntaxTest(GeneratorTestCase):
    def generate(self, text):
        path = self.write(text)
        result, outputs = self.run_generator(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        return outputs

    def test_rejections_name_the_file_and_line(self):
        cases = [
            ("$x $x `,` $dim $n $opt $rest attr-dict `:` type($x)", "$x is written twice"),
            ("$x `,` $dim $n $rest attr-dict `:` type($x) type($x)", "the type of $x is written twice"),
            ("$x `,` $dim $n $rest attr-dict `:` type($x)", "operand group 'opt' is never written"),
            ("$x `,` $n (`opt` $opt^)? $rest `:` type($x)",
             "attribute 'bound' is never written and there is no attr-dict to hold it"),
            ("$x `,` $dim $n (`opt` $opt)? $rest attr-dict `:` type($x)", "an optional group has no anchor"),
            ("$x `,` $dim $n (`opt` $opt^ $rest^)? attr-dict `:` type($x)",
             "an optional group has more than one anchor"),
            ("$x `,` $dim $n (`opt` $opt^)? $rest attr-dict", "the type of operand group 'x' is neither written "
             "nor derivable"),
            ("$x `,` $dim $n $opt^ $rest attr-dict `:` type($x)", "an anchor belongs inside an optional group"),
            ("$x `,` $dim $n $opt $rest $nothing attr-dict `:` type($x)",
             "$nothing names no operand group, attribute, region or successor"),
            ("$x `,` $dim $n $opt $rest $res attr-dict `:` type($x)", "$res is a result"),
            ("$x `,` $dim $n $flag $opt $rest attr-dict `:` type($x)",
             "a unit attribute is written as the anchor of an optional group"),
            ("$x `,` $dim $n $bound $opt $rest attr-dict `:` type($x)", "an optional attribute may be absent"),
            ("$x `,` $dim $n (`a` (`b` $opt^)?)? $rest attr-dict `:` type($x)", "optional groups cannot nest"),
            ("$x `,` $dim $n (`opt` $opt^)? : (`none`)? $rest attr-dict `:` type($x)",
             "an optional group with an alternative, ( ... )? : ( ... ), is not supported"),
            ("$x `,` $dim $n (`opt` $opt type($opt)^)? $rest attr-dict `:` type($x)",
             "only a $reference can be the anchor of an optional group"),
            ("(`opt` $x^)? `,` $dim $n $opt $rest attr-dict `:` type($x)",
             "a single operand is always present and cannot anchor an optional group"),
            ("$x `,` $dim $n `(` (`opt` $opt^)? $rest `)` attr-dict `:` type($x)",
             "the spacing before $rest depends on whether an optional group before it is printed"),
            ("$x `,` $dim $n $opt $rest attr-dict attr-dict `:` type($x)", "attr-dict is written twice"),
            ("$x `,` $dim $n $opt $rest attr-dict `:` type($x) `%`", "is neither a keyword nor punctuation"),
            ("$x `,` $dim $n $opt $rest attr-dict `:` type($x) bogus", "unknown element 'bogus'"),
            ("$x `,` $n ($dim^)? $opt $rest attr-dict `:` type($x)", "a required attribute is always present"),
            ("$x `,` $dim $n (type($x) `opt` $opt^)? $rest attr-dict", "an optional group must begin with"),
            ("$x `,` $dim $n $opt $rest attr-dict `:` custom<C>(`x`)", "the arguments of custom<C> are"),
            ("$x `,` $dim $n ( $opt $rest attr-dict `:` type($x)", "an optional group is not closed with ')?'"),
            ("$x `,` $dim $n ($opt^) $rest attr-dict `:` type($x)", "a parenthesised group must be optional"),
        ]
        for syntax, message in cases:
            with self.subTest(message=message):
                # The operation is declared on line 8 of the file.
                self.assert_rejected(syntax_op(syntax), message, line=8)

    def test_operand_types_must_be_written_or_derivable(self):
        text = syntax_op("$x `,` $dim $n (`opt` $opt^)? $rest attr-dict `:` type($res)",
                         operands='[Operand("x"), OptionalOperand("opt"), VariadicOperand("rest", Idx)]')
        self.assert_rejected(text, "the type of operand group 'opt' is neither written nor derivable", line=8)
        text = syntax_op("$x `,` $dim $n (`opt` $opt^)? $rest attr-dict `:` type($x)", type_relations="[]")
        self.assert_rejected(text, "the type of result group 'res' is neither written nor derivable", line=8)

    def test_directives(self):
        header, source = self.generate(syntax_op(FULL_SYNTAX))
        self.assertIn("static ::wrax::ParseResult parse(::zuvo::OpAsmParser &parser, ::zuvo::OperationState &result);",
                      header)
        self.assertIn("void print(::zuvo::OpAsmPrinter &printer);", header)
        expected_parse = [
            "if (parser.parseOperand(xOperand))",
            "if (parser.parseComma())",
            # The enumeration keyword, the attribute of one type, the keyword of a unit attribute.
            "if (parser.parseCustomAttributeWithFallback(properties.dim))",
            "if (parser.parseAttribute(properties.n, ::zuvo::IntegerType::get(context, 32, ::zuvo::IntegerType::Signless)))",
            "if (::wrax::succeeded(parser.parseOptionalKeyword(\"flag\"))) {",
            "properties.flag = ::zuvo::UnitAttr::get(context);",
            "if (::zuvo::opgen::parseOperandGroup(parser, optOperands, false, true))",
            "if (::wrax::succeeded(parser.parseOptionalLSquare())) {",
            "if (::zuvo::opgen::parseOperandGroup(parser, restOperands, true, true))",
            "if (parser.parseAttribute(properties.bound, ::zuvo::IndexType::get(context)))",
            # The dictionary, checked at its position.
            "if (::wrax::failed(verifyInherentAttrs(result.name, result.attributes, [&]() {",
            "return parser.emitError(attrDictLoc, \"'t.a' op \");",
            # What the syntax read, and the segment sizes, may not be written in it as well.
            "if (properties.dim && result.attributes.get(\"dim\"))",
            "if (properties.n && result.attributes.get(\"n\"))",
            "if (properties.flag && result.attributes.get(\"flag\"))",
            "if (result.attributes.get(\"operandSegmentSizes\"))",
            "if (result.attributes.get(\"operand_segment_sizes\"))",
            # The written type, the types derived from the relation and from the constraint.
            "if (parser.parseType(xType))",
            "result.types.push_back(xType);",
            "if (parser.resolveOperand(xOperand, xType, result.operands))",
            "::zuvo::Type builtType0 = ::zuvo::IndexType::get(context);",  # built once, used twice
            "if (parser.resolveOperands(optOperands, builtType0, result.operands))",
            "if (parser.resolveOperands(restOperands, builtType0, result.operands))",
            "properties.operandSegmentSizes = {1, static_cast<int32_t>(optOperands.size()), "
            "static_cast<int32_t>(restOperands.size())};",
        ]
        for line in expected_parse:
            self.assertIn(line, source)
        expected_print = [
            # Fixed text is written at once: the comma and the space of the next element.
            # A single group after single groups only is read at its fixed position.
            "printer.getStream() << ' ';\n  printer.printOperand((*this)->getOperand(0));\n  printer.getStream() << \", \";",
            "printer.printType((*this)->getOperand(0).getType());",
            "::zuvo::opgen::printEnumAttribute(printer, getProperties().dim);",
            "printer.printAttributeWithoutType(getProperties().n);",
            "if (getProperties().flag) {\n    printer.getStream() << \" flag\";\n  }",
            "if (!getOperandGroup(1).empty()) {\n    printer.getStream() << \" opt \";",
            # No space after `[` nor before `]`.
            "printer.getStream() << \" [\";\n    printer.printOperands(getOperandGroup(2));\n"
            "    printer.getStream() << \"]\";\n  }",
            "static constexpr ::wrax::StringRef elidedAttrs[] = {\"bound\", \"dim\", \"flag\", \"n\", "
            "\"operandSegmentSizes\"};",
            "printer.printOptionalAttrDict((*this)->getDiscardableAttrs(), elidedAttrs);",
            "printer.getStream() << \" : \";",
        ]
        for line in expected_print:
            self.assertIn(line, source)
        self.assertIn('#include "zuvo/IR/OpGenSyntax.h"', source)

    def test_attribute_left_to_the_dictionary(self):
        _, source = self.generate(syntax_op(
            "$x `,` $dim (`opt` $opt^)? $rest attr-dict `:` type($x)"))
        # "n" is not spelled: the dictionary is the whole attribute dictionary, less the others.
        self.assertIn("printer.printOptionalAttrDict(getOperation(), elidedAttrs);", source)
        self.assertIn('elidedAttrs[] = {"dim", "operandSegmentSizes"};', source)

    def test_custom_functional_and_typed_directives(self):
        text = SYNTAX_HEADER + textwrap.dedent("""\
            operations = [
                Op("B", "t.b", traits=[OpInvariants, AttrSizedOperandSegments],
                   operands=[VariadicOperand("deps", Idx), Operand("m", Mem), VariadicOperand("args")],
                   results=[OptionalResult("token", Idx), VariadicResult("outs")],
                   attributes=[Attr("label", StrAttr)],
                   regions=[Region("body")], successors=[Successor("next")],
                   syntax="custom<Async>(type($token), $deps) $m `:` type($m) $args $label $body $next "
                          "attr-dict-with-keyword `:` functional-type($args, $outs)"),
            ]
            """)
        _, source = self.generate(text)
        for line in [
            "if (parseAsync(parser, tokenType, depsOperands))",
            "printAsync(printer, getOperation(), ::zuvo::opgen::soleType(getResultGroup(0)), getOperandGroup(0));",
            "if (::zuvo::opgen::parseTypeOf<::zuvo::MemRefType>(parser, mType))",
            "if (parser.parseFunctionalType(functionalInputs, functionalResults))",
            "argsTypes = std::move(functionalInputs);",
            "printer.printFunctionalType(getOperandGroup(2).getTypes(), getResultGroup(1).getTypes());",
            "if (parser.parseRegion(*bodyRegion))",
            "printer.printRegion((*this)->getRegion(0));",
            "if (parser.parseSuccessor(nextSuccessor))",
            "result.addSuccessors(nextSuccessor);",
            "if (parser.parseOptionalAttrDictWithKeyword(result.attributes))",
            "printer.printOptionalAttrDictWithKeyword(",
            "if (tokenType)\n    result.types.push_back(tokenType);",
        ]:
            self.assertIn(line, source)

    def test_states_the_syntax_cannot_write(self):
        header, source = self.generate(syntax_op(
            "$x `,` $dim $n (`opt` $opt^ `bound` $bound $rest)? $flag2 attr-dict `:` type($x)",
            attributes='[Attr("dim", Dim), Attr("n", I32Attr), OptionalAttr("bound", IndexAttr)]',
            operands='[Operand("x"), OptionalOperand("opt", Idx), VariadicOperand("rest", Idx), '
                     'VariadicOperand("flag2", Idx)]'))
        self.assertIn("bool canPrintCustomForm();", header)
        for line in ["bool anchored = static_cast<bool>(!getOperandGroup(1).empty());",
                     "if (static_cast<bool>(getProperties().bound) != anchored)",
                     "if (!anchored && (!getOperandGroup(2).empty()))"]:
            self.assertIn(line, source)
        # Without such a group there is nothing to decide.
        header, _ = self.generate(syntax_op(FULL_SYNTAX))
        self.assertNotIn("canPrintCustomForm", header)

    def test_inferred_result_types(self):
        _, source = self.generate(SYNTAX_HEADER + "operations = [Op('C', 't.c', traits=[OpInvariants], "
                                  "results=[Result('res')], infer_result_types=True, syntax='attr-dict')]\n")
        self.assertIn("if (::wrax::failed(inferReturnTypes(context, result.location,", source)
        self.assertIn("result.addTypes(::zuvo::TypeRange(inferredTypes));", source)


if __name__ == "__main__":
    unittest.main()
