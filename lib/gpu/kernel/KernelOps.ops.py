"""The operations of the gpu dialect that hold kernels and end kernel bodies: the kernel
container module, kernel functions, compiled binaries, and the two terminators."""

from opgen.dsl import *
from kernel_constraints import NonNegativeI64, OneBlock, String, Unit, VariadicNonToken, WorkgroupAttributionCount

family = Family(
    name="KernelOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUConstraints.h", "gpu/GPUTargetInterfaces.h", "gpu/kernel/KernelOpChecks.h", "gpu/kernel/MemoryAttributions.h",
                     "zuvo/Interfaces/CallInterfaces.h", "zuvo/Interfaces/FunctionInterfaces.h"],
    source_includes=["zuvo/IR/BuiltinTypes.h"],
    exported_constraints=[NonNegativeI64],
)

# Checkers that ask the target and offloading interfaces and the object attributes
# (gpu/kernel/KernelOpChecks.h).
TargetArray = AttrConstraint("attrConstraintTargetArray",
                             "array of GPU target attributes with at least 1 elements", external=True)
OffloadingHandler = AttrConstraint("attrConstraintOffloadingTranslationTrait",
                                   "any attribute with the `OffloadingTranslationAttrTrait` trait.", external=True)
ObjectArray = AttrConstraint("attrConstraintObjectArray",
                             "an array of GPU object attributes with at least 1 elements", external=True)

DictionaryArray = AttrConstraint(
    "attrConstraintDictionaryArray", "Array of dictionary attributes",
    "::wrax::isa<::zuvo::ArrayAttr>(attr) && ::wrax::all_of(::wrax::cast<::zuvo::ArrayAttr>(attr).getValue(), "
    "[](::zuvo::Attribute entry) { return entry && ::wrax::isa<::zuvo::DictionaryAttr>(entry); })")
FunctionTypeAttr = AttrConstraint(
    "attrConstraintFunctionType", "type attribute of function type",
    "::wrax::isa<::zuvo::TypeAttr>(attr) && "
    "::wrax::isa<::zuvo::FunctionType>(::wrax::cast<::zuvo::TypeAttr>(attr).getValue())")
Dim3PositiveI32Array = AttrConstraint(
    "attrConstraintDim3PositiveI32Array",
    "i32 dense array attribute with 3 elements (if present) and all elements >= 1",
    "::wrax::isa<::zuvo::DenseI32ArrayAttr>(attr) && ::wrax::cast<::zuvo::DenseI32ArrayAttr>(attr).size() == 3 && "
    "::wrax::all_of(::wrax::cast<::zuvo::DenseI32ArrayAttr>(attr).asArrayRef(), [](int32_t size) { return size >= 1; })")

ArgAndResultAttrs = Interface("::zuvo::ArgAndResultAttrsOpInterface", "zuvo/Interfaces/CallInterfaces.h")
Callable = Interface("::zuvo::CallableOpInterface", "zuvo/Interfaces/CallInterfaces.h")
Function = Interface("::zuvo::FunctionOpInterface", "zuvo/Interfaces/FunctionInterfaces.h")

NO_EFFECTS = [ConditionallySpeculatable, AlwaysSpeculatableImplTrait, MemoryEffectOpInterface]

operations = [
    Op("GPUModuleOp", "gpu.module",
       summary="a named container of device code, isolated from the host code around it",
       description="""
           One block without terminator holds the kernels and what they need. The module may
           name the compilation targets it is meant for and an offloading handler.""",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, ZeroOperands, NoRegionArguments, NoTerminator, SingleBlock,
               OpInvariants, BytecodeOpInterface, IsIsolatedFromAbove, DataLayoutOpInterface,
               HasDefaultBROQDataLayout, SymbolTable, SymbolOpInterface, RegionKindInterface, HasOnlyGraphRegion],
       regions=[Region("bodyRegion", OneBlock)],
       attributes=[Attr("sym_name", StrAttr, String),
                   OptionalAttr("targets", ArrayAttr, TargetArray),
                   OptionalAttr("offloadingHandler", AnyAttr, OffloadingHandler)],
       generic_builders=False,
       builders=[Builder("::wrax::StringRef name", "::zuvo::ArrayAttr targets = {}",
                         "::zuvo::Attribute offloadingHandler = {}"),
                 Builder("::wrax::StringRef name", "::wrax::ArrayRef<::zuvo::Attribute> targets",
                         "::zuvo::Attribute offloadingHandler = {}")],
       verify=True,
       # Hand-written: the symbol name, the optional handler in angle brackets, the optional
       # target list in brackets and the body with its implicit terminator.
       custom_syntax=True,
       extra_declarations="""
/// True when `target` is (by identity) one of the targets.
bool hasTarget(::zuvo::Attribute target);
/// Replaces the targets with `targets`, in order (an empty list stores an empty array).
void setTargets(::wrax::ArrayRef<TargetAttrInterface> targets);
"""),

    Op("GPUFuncOp", "gpu.func",
       summary="a function that runs on the device, a kernel when it carries the kernel flag",
       description="""
           The entry block receives the function's inputs, then the workgroup attributions
           (as many as workgroup_attributions says), then the private attributions.""",
       traits=[OneRegion, ZeroResults, ZeroSuccessors, ZeroOperands, HasParent("GPUModuleOp"), OpInvariants,
               BytecodeOpInterface, AutomaticAllocationScope, SymbolOpInterface, ArgAndResultAttrs, Callable,
               Function, IsIsolatedFromAbove, AffineScope],
       regions=[Region("body")],
       attributes=[Attr("function_type", TypeAttrOf("::zuvo::FunctionType"), FunctionTypeAttr),
                   OptionalAttr("arg_attrs", ArrayAttr, DictionaryArray),
                   OptionalAttr("res_attrs", ArrayAttr, DictionaryArray),
                   OptionalAttr("workgroup_attrib_attrs", ArrayAttr, DictionaryArray),
                   OptionalAttr("private_attrib_attrs", ArrayAttr, DictionaryArray),
                   OptionalAttr("known_block_size", DenseI32ArrayAttr, Dim3PositiveI32Array),
                   OptionalAttr("known_grid_size", DenseI32ArrayAttr, Dim3PositiveI32Array),
                   OptionalAttr("known_cluster_size", DenseI32ArrayAttr, Dim3PositiveI32Array),
                   OptionalAttr("workgroup_attributions", WorkgroupAttributionCount, NonNegativeI64),
                   OptionalAttr("kernel", UnitAttr, Unit)],
       generic_builders=False,
       builders=[Builder("::wrax::StringRef name", "::zuvo::FunctionType type",
                         "::zuvo::TypeRange workgroupAttributions = {}", "::zuvo::TypeRange privateAttributions = {}",
                         "::wrax::ArrayRef<::zuvo::NamedAttribute> attrs = {}")],
       # Hand-written: the function signature with argument attributes, the workgroup and private
       # attribution lists and the `kernel` keyword are no sequence of elements.
       custom_syntax=True,
       parsed_properties=True,
       extra_declarations="""
/// A kernel: the kernel flag is set, or else a unit attribute "gpu.kernel" is attached.
bool isKernel();

// The callable, function and argument-attribute interfaces.
::zuvo::Region *getCallableRegion() { return &getBody(); }
::zuvo::Attribute removeArgAttrsAttr();
::zuvo::Attribute removeResAttrsAttr();
::zuvo::LogicalResult verifyType();
::zuvo::LogicalResult verifyBody();
/// False when an attribution dictionary array would not read back from the attribution
/// clauses; the function then prints in the generic form.
bool canPrintCustomForm();

// Memory attributions: the entry-block arguments after the inputs, the workgroup ones first.
::wrax::ArrayRef<::zuvo::BlockArgument> getWorkgroupAttributionBBArgs();
::wrax::ArrayRef<::zuvo::BlockArgument> getPrivateAttributions();
/// Inserts a workgroup attribution after the last one and counts it (null without a body).
::zuvo::BlockArgument addWorkgroupAttribution(::zuvo::Type type, ::zuvo::Location loc);
/// Appends a private attribution at the end of the entry block (null without a body).
::zuvo::BlockArgument addPrivateAttribution(::zuvo::Type type, ::zuvo::Location loc);
/// The dictionary of workgroup (private) attribution `index`, or null.
::zuvo::DictionaryAttr getworkgroupAttributionAttrs(unsigned index);
::zuvo::DictionaryAttr getPrivateAttributionAttrs(unsigned index);
/// Replaces that dictionary (null stands for an empty one), growing the array as needed.
void setworkgroupAttributionAttrs(unsigned index, ::zuvo::DictionaryAttr value);
void setPrivateAttributionAttrs(unsigned index, ::zuvo::DictionaryAttr value);
/// One entry of that dictionary, or null.
::zuvo::Attribute getWorkgroupAttributionAttr(unsigned index, ::zuvo::StringAttr name);
::zuvo::Attribute getPrivateAttributionAttr(unsigned index, ::zuvo::StringAttr name);
/// Sets the entry, or removes it when `value` is null.
void setWorkgroupAttributionAttr(unsigned index, ::zuvo::StringAttr name, ::zuvo::Attribute value);
void setPrivateAttributionAttr(unsigned index, ::zuvo::StringAttr name, ::zuvo::Attribute value);
"""),

    Op("BinaryOp", "gpu.binary",
       summary="compiled kernel code: a named symbol holding objects made for one or more targets",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, ZeroOperands, OpInvariants, BytecodeOpInterface,
               SymbolOpInterface],
       attributes=[Attr("sym_name", StrAttr, String),
                   OptionalAttr("offloadingHandler", AnyAttr, OffloadingHandler),
                   Attr("objects", ArrayAttr, ObjectArray)],
       generic_builders=False,
       builders=[Builder("::wrax::StringRef name", "::zuvo::Attribute offloadingHandler", "::zuvo::ArrayAttr objects"),
                 Builder("::wrax::StringRef name", "::zuvo::Attribute offloadingHandler",
                         "::wrax::ArrayRef<::zuvo::Attribute> objects")],
       # Hand-written: the objects list reads the dialect's object attributes in a short form.
       custom_syntax=True,
       extra_declarations="""
/// The offloading handler that a binary has when none is given: a select-object handler
/// without a parameter.
static ::zuvo::Attribute getDefaultOffloadingHandler(::zuvo::ZUVOContext *context);
"""),

    Op("ReturnOp", "gpu.return",
       summary="returns from the enclosing kernel function the values it passes",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, VariadicOperands, HasParent("GPUFuncOp"), OpInvariants]
       + NO_EFFECTS + [IsTerminator],
       operands=[VariadicOperand("operands", VariadicNonToken)],
       effects="none",
       syntax="attr-dict ($operands^ `:` type($operands))?",
       verify=True,
       builders=[Builder("::zuvo::ValueRange operands = {}")]),

    Op("TerminatorOp", "gpu.terminator",
       summary="ends a block of the body of an inline launch",
       traits=[ZeroRegions, ZeroResults, ZeroSuccessors, ZeroOperands, HasParent("LaunchOp"),
               OpInvariants] + NO_EFFECTS + [IsTerminator],
       effects="none",
       syntax="attr-dict",
       builders=[Builder("::zuvo::TypeRange resultTypes")]),
]
