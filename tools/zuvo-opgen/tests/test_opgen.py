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


class GeneratorTest(unittest.TestCase):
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
        self.assertIn("typeConstraintShared)))", source)

        self.assert_rejected(HEADER + "family.exported_constraints.append(Str)\noperations = []\n",
                             "must be declared with shared=True")

    def test_model_of_a_shared_module(self):
        self.write("from opgen.dsl import *\nShared = TypeConstraint('shared', 'any', 'true')\n", "shared_defs.py")
        path = self.write(HEADER + "from shared_defs import Shared\n"
                          "operations = [Op('A', 't.a', traits=[OpInvariants], operands=[Operand('x', Shared)])]\n")
        model, loaded = load_definitions(path)
        self.assertEqual([op.cls for op in model.ops], ["A"])
        self.assertIn(os.path.join(self.directory.name, "shared_defs.py"), loaded)

    def test_definition_error_formats_location(self):
        path = self.write(op_text('Op("A", "t.a")'))
        with self.assertRaises(DefinitionError) as raised:
            load_definitions(path)
        self.assertTrue(str(raised.exception).startswith("%s:5: error: " % path))


if __name__ == "__main__":
    unittest.main()
