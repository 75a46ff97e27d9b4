"""Attribute kinds: how an inherent attribute is stored and how its value is seen.

An :class:`AttrKind` names
- ``storage``: the C++ class of the properties field (the handle type returned
  by ``getXAttr()``; ``::zuvo::Attribute`` for a field of no particular class);
- ``value_type``: what the value getter ``getX()`` returns (the storage handle
  itself when the kind has no unwrapped view);
- ``param_type``: what the value setter ``setX(...)`` takes (defaults to ``value_type``);
- ``to_value``: C++ text turning the non-null handle ``{attr}`` into the value;
- ``from_value``: C++ text building the handle from ``{value}`` in the context ``{ctx}``
  (a ``::zuvo::ZUVOContext *``);
- ``constraint``: the attribute checker used when a declaration names none
  (for example the width check of ``I32Attr``);
- ``unit``: a unit attribute, whose value is its presence (``bool``);
- ``enum``: an enumeration attribute, written by the declarative syntax as its bare keyword
  (its class offers ``static Attribute parse(AsmParser &, Type)`` and ``print(AsmPrinter &)``);
- ``attr_type``: C++ text of the one type the kind's values have (over ``{ctx}``), which the
  declarative syntax leaves out when it writes a value and gives the parser when it reads one.

Dialects declare their own kinds (one per enumeration attribute, say) with the
same constructor, for example::

    DimensionAttr = AttrKind("::zuvo::gpu::DimensionAttr", value_type="::zuvo::gpu::Dimension",
                             to_value="{attr}.getValue()",
                             from_value="::zuvo::gpu::DimensionAttr::get({ctx}, {value})")
"""

from .constraints import AttrConstraint
from .source_location import caller_location


class AttrKind:
    def __init__(self, storage, value_type=None, *, param_type=None, to_value="{attr}",
                 from_value="{value}", constraint=None, unit=False, description=None, enum=False,
                 attr_type=None):
        self.location = caller_location()
        self.storage = storage
        self.value_type = value_type if value_type is not None else storage
        self.param_type = param_type if param_type is not None else self.value_type
        self.to_value = to_value
        self.from_value = from_value
        self.constraint = constraint
        self.unit = unit
        self.description = description or storage
        # An enumeration attribute: the declarative syntax writes it as its bare keyword.
        self.enum = enum
        # C++ text of the type every value of the kind has, over the context `{ctx}`: the
        # declarative syntax writes the value without it and reads it with it.
        self.attr_type = attr_type

    @property
    def is_plain_attribute(self):
        """A field of no particular class: any attribute converts into it."""
        return self.storage == "::zuvo::Attribute"

    def value_expr(self, attr):
        return self.to_value.format(attr=attr)

    def storage_expr(self, ctx, value):
        return self.from_value.format(ctx=ctx, value=value)


def _kind_constraint(name, text, predicate):
    return AttrConstraint(name, text, predicate)


AnyAttr = AttrKind("::zuvo::Attribute", description="any attribute")

UnitAttr = AttrKind("::zuvo::UnitAttr", "bool", from_value="::zuvo::UnitAttr::get({ctx})", unit=True)

BoolAttr = AttrKind("::zuvo::BoolAttr", "bool", to_value="{attr}.getValue()",
                    from_value="::zuvo::BoolAttr::get({ctx}, {value})")

# A string's type is none: the declarative syntax writes it without one and does not read a
# `: type` after it, which would take the type that follows in the syntax.
StrAttr = AttrKind("::zuvo::StringAttr", "::wrax::StringRef", to_value="{attr}.getValue()",
                   from_value="::zuvo::StringAttr::get({ctx}, {value})",
                   attr_type="::zuvo::NoneType::get({ctx})")

SymbolNameAttr = StrAttr

FlatSymbolRefAttr = AttrKind("::zuvo::FlatSymbolRefAttr", "::wrax::StringRef",
                             to_value="{attr}.getValue()",
                             from_value="::zuvo::FlatSymbolRefAttr::get({ctx}, {value})")

SymbolRefAttr = AttrKind("::zuvo::SymbolRefAttr")

TypeAttr = AttrKind("::zuvo::TypeAttr", "::zuvo::Type", to_value="{attr}.getValue()",
                    from_value="::zuvo::TypeAttr::get({value})")

ArrayAttr = AttrKind("::zuvo::ArrayAttr")

DictionaryAttr = AttrKind("::zuvo::DictionaryAttr")


def TypeAttrOf(type_class, description=None):
    """A ``TypeAttr`` whose type is of ``type_class``; the value getter returns that class."""
    description = description or ("type attribute of " + type_class.split("::")[-1])
    return AttrKind("::zuvo::TypeAttr", type_class,
                    to_value="::wrax::dyn_cast<%s>({attr}.getValue())" % type_class,
                    from_value="::zuvo::TypeAttr::get({value})",
                    constraint=_kind_constraint(
                        "kindConstraintTypeAttrOf" + type_class.split("::")[-1], description,
                        "::wrax::isa<::zuvo::TypeAttr>(attr) && ::wrax::isa<%s>("
                        "::wrax::cast<::zuvo::TypeAttr>(attr).getValue())" % type_class),
                    description=description)


def IntegerAttrKind(width, signedness="Signless", value_type=None):
    """An ``IntegerAttr`` of one integer type (``width`` bits, or ``"index"``).

    The value is the low bits of the integer: unsigned for signless and unsigned
    types, signed for signed ones; an ``index`` attribute answers its ``APInt``.
    """
    if width == "index":
        return AttrKind("::zuvo::IntegerAttr", "::wrax::APInt", to_value="{attr}.getValue()",
                        attr_type="::zuvo::IndexType::get({ctx})",
                        from_value="::zuvo::opgen::makeIndexAttr({ctx}, {value})",
                        constraint=_kind_constraint(
                            "kindConstraintIndexAttr", "index attribute",
                            "::zuvo::opgen::isIndexAttr(attr)"),
                        description="index attribute")
    signed = signedness == "Signed"
    bits = 8 if width <= 8 else 16 if width <= 16 else 32 if width <= 32 else 64
    if value_type is None:
        value_type = ("int%d_t" if signed else "uint%d_t") % bits
    text = "%d-bit %s integer attribute" % (width, signedness.lower())
    tag = {"Signless": "I", "Signed": "SI", "Unsigned": "UI"}[signedness]
    return AttrKind("::zuvo::IntegerAttr", value_type,
                    to_value="::zuvo::opgen::integerValue<%s>({attr})" % value_type,
                    attr_type="::zuvo::IntegerType::get({ctx}, %d, ::zuvo::IntegerType::%s)"
                              % (width, signedness),
                    from_value="::zuvo::opgen::makeIntegerAttr({ctx}, %d, "
                               "::zuvo::opgen::IntegerSignedness::%s, {value})" % (width, signedness),
                    constraint=_kind_constraint(
                        "kindConstraint%s%dAttr" % (tag, width), text,
                        "::zuvo::opgen::isIntegerAttrOf(attr, %d, "
                        "::zuvo::opgen::IntegerSignedness::%s)" % (width, signedness)),
                    description=text)


I1Attr = IntegerAttrKind(1)
I8Attr = IntegerAttrKind(8)
I16Attr = IntegerAttrKind(16)
I32Attr = IntegerAttrKind(32)
I64Attr = IntegerAttrKind(64)
SI32Attr = IntegerAttrKind(32, "Signed")
SI64Attr = IntegerAttrKind(64, "Signed")
UI32Attr = IntegerAttrKind(32, "Unsigned")
UI64Attr = IntegerAttrKind(64, "Unsigned")
IndexAttr = IntegerAttrKind("index")
# An integer attribute of any type, seen as the handle itself.
AnyIntegerAttr = AttrKind("::zuvo::IntegerAttr")


def _dense_array(element, cls):
    return AttrKind("::zuvo::%s" % cls, "::wrax::ArrayRef<%s>" % element,
                    to_value="{attr}.asArrayRef()",
                    from_value="::zuvo::%s::get({ctx}, {value})" % cls)


DenseBoolArrayAttr = _dense_array("bool", "DenseBoolArrayAttr")
DenseI8ArrayAttr = _dense_array("int8_t", "DenseI8ArrayAttr")
DenseI16ArrayAttr = _dense_array("int16_t", "DenseI16ArrayAttr")
DenseI32ArrayAttr = _dense_array("int32_t", "DenseI32ArrayAttr")
DenseI64ArrayAttr = _dense_array("int64_t", "DenseI64ArrayAttr")
DenseF32ArrayAttr = _dense_array("float", "DenseF32ArrayAttr")
DenseF64ArrayAttr = _dense_array("double", "DenseF64ArrayAttr")

__all__ = [name for name, value in list(globals().items())
           if isinstance(value, AttrKind)] + ["TypeAttrOf", "IntegerAttrKind", "AttrKind"]
