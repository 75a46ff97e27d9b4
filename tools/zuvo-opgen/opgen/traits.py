"""Short names for the framework's operation traits and interface traits.

A trait is written in an operation's trait list either as one of these objects
or as the C++ template-id string itself (``"::zuvo::OpTrait::ZeroRegions"``).
Parameterised traits are functions: ``HasParent("LaunchOp")``,
``AtLeastNOperands(6)``, ``OneTypedResult("::zuvo::IndexType")``.
"""

_OPTRAIT = "::zuvo::OpTrait::"


class Trait:
    """A trait as the C++ template-id that goes into ``Op<Concrete, Traits...>``, with the
    header that declares it (included by the generated header) when it is not OpDefinition.h."""

    def __init__(self, cpp, header=None):
        self.cpp = cpp
        self.header = header

    def __repr__(self):
        return "Trait(%r)" % self.cpp

    def __eq__(self, other):
        return isinstance(other, Trait) and other.cpp == self.cpp

    def __hash__(self):
        return hash(self.cpp)


def _plain(name, header=None):
    return Trait(_OPTRAIT + name, header)


def _counted(name):
    def make(count):
        if not isinstance(count, int) or isinstance(count, bool) or count < 0:
            raise TypeError("%s takes a non-negative integer, not %r" % (name, count))
        return Trait("%s%s<%d>::Impl" % (_OPTRAIT, name, count))
    make.__name__ = name
    return make


def _parameterised(name, min_args=1, max_args=1):
    def make(*args):
        if not (min_args <= len(args) <= (max_args if max_args is not None else len(args))):
            raise TypeError("%s takes %s C++ class name(s)" % (name, min_args))
        for arg in args:
            if not isinstance(arg, str) or not arg:
                raise TypeError("%s takes C++ class names as strings, not %r" % (name, arg))
        return Trait("%s%s<%s>::Impl" % (_OPTRAIT, name, ", ".join(args)))
    make.__name__ = name
    return make


def Interface(cpp_interface, header=None):
    """The trait of an operation interface: ``Interface("::zuvo::gpu::AsyncOpInterface")``."""
    return Trait(cpp_interface + "::Trait", header)


# Counts.
ZeroOperands = _plain("ZeroOperands")
OneOperand = _plain("OneOperand")
NOperands = _counted("NOperands")
AtLeastNOperands = _counted("AtLeastNOperands")
VariadicOperands = _plain("VariadicOperands")
ZeroResults = _plain("ZeroResults")
OneResult = _plain("OneResult")
NResults = _counted("NResults")
AtLeastNResults = _counted("AtLeastNResults")
VariadicResults = _plain("VariadicResults")
ZeroRegions = _plain("ZeroRegions")
OneRegion = _plain("OneRegion")
NRegions = _counted("NRegions")
AtLeastNRegions = _counted("AtLeastNRegions")
VariadicRegions = _plain("VariadicRegions")
ZeroSuccessors = _plain("ZeroSuccessors")
OneSuccessor = _plain("OneSuccessor")
NSuccessors = _counted("NSuccessors")
AtLeastNSuccessors = _counted("AtLeastNSuccessors")
VariadicSuccessors = _plain("VariadicSuccessors")

# Structure.
OneTypedResult = _parameterised("OneTypedResult")
AttrSizedOperandSegments = _plain("AttrSizedOperandSegments")
AttrSizedResultSegments = _plain("AttrSizedResultSegments")
HasParent = _parameterised("HasParent", 1, None)
ParentOneOf = _parameterised("ParentOneOf", 1, None)
IsTerminator = _plain("IsTerminator")
ReturnLike = _plain("ReturnLike")
NoTerminator = _plain("NoTerminator")
SingleBlock = _plain("SingleBlock")
SingleBlockImplicitTerminator = _parameterised("SingleBlockImplicitTerminator")
NoRegionArguments = _plain("NoRegionArguments")
IsIsolatedFromAbove = _plain("IsIsolatedFromAbove")
SymbolTable = _plain("SymbolTable")
ConstantLike = _plain("ConstantLike")
AffineScope = _plain("AffineScope")
AutomaticAllocationScope = _plain("AutomaticAllocationScope")
HasRecursiveMemoryEffects = _plain("HasRecursiveMemoryEffects")
IsCommutative = _plain("IsCommutative")
SameOperandsAndResultType = _plain("SameOperandsAndResultType")
Elementwise = _plain("Elementwise")
IsIdempotent = _plain("IsIdempotent")
IsInvolution = _plain("IsInvolution")
Scalarizable = _plain("Scalarizable")
Vectorizable = _plain("Vectorizable")
Tensorizable = _plain("Tensorizable")
HasOnlyGraphRegion = _plain("HasOnlyGraphRegion")
AlwaysSpeculatableImplTrait = _plain("AlwaysSpeculatableImplTrait",
                                     "zuvo/Interfaces/SpeculationInterfaces.h")
HasDefaultBROQDataLayout = _plain("HasDefaultBROQDataLayout", "zuvo/Interfaces/DataLayoutInterfaces.h")
OpInvariants = _plain("OpInvariants")

# Interfaces of the framework.
BytecodeOpInterface = Interface("::zuvo::BytecodeOpInterface", "zuvo/Bytecode/BytecodeOpInterface.h")
OpAsmOpInterface = Interface("::zuvo::OpAsmOpInterface", "zuvo/IR/OpAsmInterface.h")
InferTypeOpInterface = Interface("::zuvo::InferTypeOpInterface", "zuvo/Interfaces/InferTypeOpInterface.h")
InferIntRangeInterface = Interface("::zuvo::InferIntRangeInterface",
                                   "zuvo/Interfaces/InferIntRangeInterface.h")
MemoryEffectOpInterface = Interface("::zuvo::MemoryEffectOpInterface",
                                    "zuvo/Interfaces/SideEffectInterfaces.h")
# Implements MemoryEffectOpInterface with no effects; listed instead of the interface's trait.
NoMemoryEffect = _plain("NoMemoryEffect", "zuvo/Interfaces/SideEffectInterfaces.h")
ConditionallySpeculatable = Interface("::zuvo::ConditionallySpeculatable",
                                      "zuvo/Interfaces/SpeculationInterfaces.h")
RegionKindInterface = Interface("::zuvo::RegionKindInterface", "zuvo/Interfaces/RegionKindInterface.h")
DataLayoutOpInterface = Interface("::zuvo::DataLayoutOpInterface",
                                  "zuvo/Interfaces/DataLayoutInterfaces.h")
RegionBranchOpInterface = Interface("::zuvo::RegionBranchOpInterface",
                                    "zuvo/Interfaces/ControlFlowInterfaces.h")
RegionBranchTerminatorOpInterface = Interface("::zuvo::RegionBranchTerminatorOpInterface",
                                              "zuvo/Interfaces/ControlFlowInterfaces.h")
SymbolOpInterface = Interface("::zuvo::SymbolOpInterface", "zuvo/IR/SymbolTable.h")
SymbolUserOpInterface = Interface("::zuvo::SymbolUserOpInterface", "zuvo/IR/SymbolTable.h")

# Traits whose presence changes what the generator emits.
SEGMENT_TRAITS = {
    "operands": AttrSizedOperandSegments.cpp,
    "results": AttrSizedResultSegments.cpp,
}

__all__ = [name for name, value in list(globals().items())
           if not name.startswith("_") and (isinstance(value, Trait) or callable(value))
           and name not in ("Trait",)]
