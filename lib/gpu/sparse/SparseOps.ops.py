"""The sparse linear-algebra operations of the gpu dialect: 21 host-side requests to a sparse
runtime that create, query, update and destroy opaque handles (dense tensors, sparse matrices,
SpGEMM descriptors), ask for workspace sizes and request SpMV, SpMM, SDDMM and SpGEMM products.
Their common layout, checkers and textual conventions are built in `sparse_conventions.py`."""

from opgen.dsl import *
from sparse_conventions import (COMPUTE, DnTensorHandle, Index, KIND, KIND_PARAM, MODES, PRUNE_FLAG,
                                SpGEMMOpHandle, SpMatHandle, TOKEN, TYPE, TYPES, VariadicIndex, compute_op,
                                handle_op, listed, memref_types, operands, sparse_op)

family = Family(
    name="SparseOps",
    namespace="zuvo::gpu",
    dialect="gpu",
    header_includes=["gpu/GPUAttributes.h", "gpu/GPUConstraints.h", "gpu/GPUTypes.h", "gpu/sparse/SparseCustomForm.h",
                     "gpu/sparse/SparseSyntax.h", "zuvo/IR/Builders.h", "zuvo/IR/BuiltinAttributes.h"],
    source_includes=["gpu/GPUAsyncDependencies.h", "zuvo/IR/BuiltinTypes.h"],
)


def creation(cls, mnemonic, summary, index_names, memref_names):
    """A sparse matrix made from index values and memrefs, one operation per storage format."""
    groups = operands(*(["%s:index" % n for n in index_names] + ["%s:memref" % n for n in memref_names]))
    return handle_op(cls, mnemonic, summary, groups, [("spmat", SpMatHandle)],
                     "%s attr-dict `:` %s" % (listed(*(index_names + memref_names)), memref_types(*memref_names)),
                     description="""
           No relation between the operands is checked: the index values and the memrefs'
           shapes and element types are passed on as they are.""")


SPMV_GROUPS = operands("sparseA:spmat", "denseX:dn", "denseY:dn")
SPMM_GROUPS = operands("sparseA:spmat", "denseB:dn", "denseC:dn")
SDDMM_GROUPS = operands("denseA:dn", "denseB:dn", "sparseC:spmat")
SPGEMM_GROUPS = operands("desc:spgemm", "sparseA:spmat", "sparseB:spmat", "sparseC:spmat")

MODE_PITFALL = """
           A mode in braces belongs right after its matrix operand; braces after the last
           handle open the attribute dictionary instead."""

operations = [
    # Dense tensor handles.
    sparse_op("CreateDnTensorOp", "create_dn_tensor", "makes a dense tensor handle of a memref and its dimension sizes",
              operands("memref:memref", "dims:index*"), [Result("dnTensor", DnTensorHandle)],
              "$memref `,` custom<OperandListOrEmpty>($dims) attr-dict `:` "
              "custom<TypeListOrEmpty>(type($dims)) `into` type($memref)",
              builders=[Builder(TYPE + "dnTensor", TOKEN, "::zuvo::ValueRange asyncDependencies",
                                "::zuvo::Value memref", "::zuvo::ValueRange dims"),
                        Builder(TYPES + "resultTypes", "::zuvo::ValueRange asyncDependencies", "::zuvo::Value memref",
                                "::zuvo::ValueRange dims")]),
    handle_op("DestroyDnTensorOp", "destroy_dn_tensor", "releases a dense tensor handle",
              operands("dense:dn"), [], "$dense attr-dict"),

    # Sparse matrix creation.
    creation("CreateCooOp", "create_coo", "makes a sparse matrix handle of coordinate lists",
             ["rows", "cols", "nnz"], ["rowIndices", "colIndices", "values"]),
    creation("CreateCooAoSOp", "create_coo_aos", "makes a sparse matrix handle of interleaved coordinates",
             ["rows", "cols", "nnz"], ["indices", "values"]),
    creation("CreateCsrOp", "create_csr", "makes a sparse matrix handle of compressed sparse rows",
             ["rows", "cols", "nnz"], ["rowPositions", "colIndices", "values"]),
    creation("CreateCscOp", "create_csc", "makes a sparse matrix handle of compressed sparse columns",
             ["rows", "cols", "nnz"], ["colPositions", "rowIndices", "values"]),
    creation("CreateBsrOp", "create_bsr", "makes a sparse matrix handle of block compressed sparse rows",
             ["blockRows", "blockCols", "blockNnz", "rowBlockSize", "colBlockSize"],
             ["rowPositions", "colIndices", "values"]),

    # 2:4 structured sparse matrices.
    sparse_op("Create2To4SpMatOp", "create_2to4_spmat",
              "makes a handle of a 2:4 structured sparse matrix, with a pruning strategy",
              operands("rows:index", "cols:index", "memref:memref"), [Result("spMat", SpMatHandle)],
              "custom<AsyncDependenciesAndFlag>(type($asyncToken), $asyncDependencies, $pruneFlag) "
              "$rows `,` $cols `,` $memref attr-dict `:` type($memref)",
              attributes=[PRUNE_FLAG],
              builders=[Builder(TYPE + "spMat", TOKEN, "::zuvo::ValueRange asyncDependencies", "::zuvo::Value rows",
                                "::zuvo::Value cols", "::zuvo::gpu::Prune2To4SpMatFlagAttr pruneFlag",
                                "::zuvo::Value memref"),
                        Builder(TYPES + "resultTypes", "::zuvo::ValueRange asyncDependencies", "::zuvo::Value rows",
                                "::zuvo::Value cols", "::zuvo::gpu::Prune2To4SpMatFlagAttr pruneFlag",
                                "::zuvo::Value memref"),
                        Builder(TYPE + "spMat", TOKEN, "::zuvo::ValueRange asyncDependencies", "::zuvo::Value rows",
                                "::zuvo::Value cols", "::zuvo::gpu::Prune2To4SpMatFlag pruneFlag",
                                "::zuvo::Value memref"),
                        Builder(TYPES + "resultTypes", "::zuvo::ValueRange asyncDependencies", "::zuvo::Value rows",
                                "::zuvo::Value cols", "::zuvo::gpu::Prune2To4SpMatFlag pruneFlag",
                                "::zuvo::Value memref")]),

    # Release, pointer update and size query.
    handle_op("DestroySpMatOp", "destroy_sp_mat", "releases a sparse matrix handle",
              operands("sparse:spmat"), [], "$sparse attr-dict"),
    handle_op("SetCsrPointersOp", "set_csr_pointers", "hands the runtime new compressed-row arrays of a matrix",
              operands("sparse:spmat", "positions:memref", "coordinates:memref", "values:memref"), [],
              "%s attr-dict `:` %s" % (listed("sparse", "positions", "coordinates", "values"),
                                        memref_types("positions", "coordinates", "values"))),
    handle_op("SpMatGetSizeOp", "spmat_get_size", "asks for the rows, columns and stored elements of a matrix",
              operands("sparse:spmat"), [("rows", None), ("cols", None), ("nnz", None)], "$sparse attr-dict"),

    # SpMV: y = op(A) x.
    compute_op("SpMVBufferSizeOp", "spmv_buffer_size", "asks for the workspace size of a sparse matrix-vector product",
               SPMV_GROUPS, [Result("bufferSz", Index)], ["modeA"],
               [MODES, "sparseA", "denseX", "denseY", COMPUTE], [TYPE + "bufferSz", TOKEN],
               "%s attr-dict `into` $computeType" % listed("sparseA{modeA}", "denseX", "denseY"),
               description=MODE_PITFALL),
    compute_op("SpMVOp", "spmv", "requests a sparse matrix-vector product",
               operands("sparseA:spmat", "denseX:dn", "denseY:dn", "buffer:memref"), [], ["modeA"],
               [MODES, "sparseA", "denseX", "denseY", COMPUTE, "buffer"], [TOKEN],
               "%s attr-dict `:` type($buffer) `into` $computeType"
               % listed("sparseA{modeA}", "denseX", "denseY", "buffer")),

    # SpMM: C = op(A) op(B).
    compute_op("SpMMBufferSizeOp", "spmm_buffer_size", "asks for the workspace sizes of a sparse matrix-matrix product",
               SPMM_GROUPS, [VariadicResult("bufferSzs", VariadicIndex)], ["modeA", "modeB"],
               [MODES, "sparseA", "denseB", "denseC", COMPUTE], [TYPES + "bufferSzs", TOKEN],
               "%s attr-dict `:` custom<TypeListOrEmpty>(type($bufferSzs)) `into` $computeType"
               % listed("sparseA{modeA}", "denseB{modeB}", "denseC"),
               description=MODE_PITFALL),
    compute_op("SpMMOp", "spmm", "requests a sparse matrix-matrix product",
               operands("sparseA:spmat", "denseB:dn", "denseC:dn", "buffers:memref*"), [], ["modeA", "modeB"],
               [MODES, "sparseA", "denseB", "denseC", COMPUTE, "buffers"], [TOKEN],
               "%s attr-dict `:` custom<TypeListOrEmpty>(type($buffers)) `into` $computeType"
               % listed("sparseA{modeA}", "denseB{modeB}", "denseC", "custom<OperandListOrEmpty>($buffers)")),

    # SDDMM: op(A) op(B) sampled at the entries of C.
    compute_op("SDDMMBufferSizeOp", "sddmm_buffer_size", "asks for the workspace size of a sampled dense-dense product",
               SDDMM_GROUPS, [Result("bufferSz", Index)], ["modeA", "modeB"],
               [MODES, "denseA", "denseB", "sparseC", COMPUTE], [TYPE + "bufferSz", TOKEN],
               "%s attr-dict `into` $computeType" % listed("denseA{modeA}", "denseB{modeB}", "sparseC"),
               description=MODE_PITFALL),
    compute_op("SDDMMOp", "sddmm", "requests a sampled dense-dense product",
               operands("denseA:dn", "denseB:dn", "sparseC:spmat", "buffer:memref"), [], ["modeA", "modeB"],
               [MODES, "denseA", "denseB", "sparseC", COMPUTE, "buffer"], [TOKEN],
               "%s attr-dict `:` type($buffer) `into` $computeType"
               % listed("denseA{modeA}", "denseB{modeB}", "sparseC", "buffer")),

    # SpGEMM descriptors.
    sparse_op("SpGEMMCreateDescrOp", "spgemm_create_descr", "creates the descriptor of a sparse-sparse product",
              operands(), [Result("desc", SpGEMMOpHandle)], "attr-dict",
              builders=[Builder(TYPE + "desc", TOKEN, "::zuvo::ValueRange asyncDependencies")]),
    handle_op("SpGEMMDestroyDescrOp", "spgemm_destroy_descr", "releases the descriptor of a sparse-sparse product",
              operands("desc:spgemm"), [], "$desc attr-dict"),

    # SpGEMM work estimation, compute and copy.
    compute_op("SpGEMMWorkEstimationOrComputeOp", "spgemm_work_estimation_or_compute",
               "requests the work-estimation or the compute phase of a sparse-sparse product",
               SPGEMM_GROUPS + operands("bufferSz:index", "buffer:memref")[1:], [Result("bufferSzNew", Index)],
               ["modeA", "modeB"],
               ["desc", MODES, "sparseA", "sparseB", "sparseC", COMPUTE, "bufferSz", "buffer", KIND_PARAM],
               [TYPE + "bufferSzNew", TOKEN],
               "custom<AsyncDependenciesAndFlag>(type($asyncToken), $asyncDependencies, $kind) "
               "%s attr-dict `:` $computeType `into` type($buffer)"
               % listed("sparseA{modeA}", "sparseB{modeB}", "sparseC", "desc", "bufferSz", "buffer"),
               extra_attributes=[KIND]),
    compute_op("SpGEMMCopyOp", "spgemm_copy", "requests the copy step of a sparse-sparse product",
               SPGEMM_GROUPS, [], ["modeA", "modeB"],
               ["desc", MODES, "sparseA", "sparseB", "sparseC", COMPUTE], [TOKEN],
               "%s attr-dict `:` $computeType" % listed("sparseA{modeA}", "sparseB{modeB}", "sparseC", "desc"),
               description=MODE_PITFALL),
]
