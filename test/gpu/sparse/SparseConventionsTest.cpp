// The rules that all 21 sparse operations share, checked over one table: the dependencies
// first and the optional token last, with and without each; the async interface's view of
// them; adding a dependency; result names; the inherent attribute names and the interfaces.

#include "SparseTestSupport.h"

#include "gpu/GPUAsyncOpInterface.h"

#include "zuvo/Bytecode/BytecodeOpInterface.h"
#include "zuvo/IR/OpDefinition.h"

#include <algorithm>

namespace zuvo::gpu::sparsetest {
namespace {

/// One operation in the generic form: its own operands (arguments of the test function), its
/// own result types, its properties ("$D" stands for the number of dependencies, "$T" for the
/// number of tokens), the printed names of its own results and its inherent attribute names.
struct OpRow {
  const char *name;
  std::vector<const char *> operands;
  std::vector<const char *> results;
  const char *properties;
  const char *ownResultNames;
  std::vector<const char *> attributeNames;
};

const char *const kCompute = "computeType = f32";

const std::vector<OpRow> &rows() {
  static const std::vector<OpRow> table = {
      {"gpu.create_dn_tensor", {"%m", "%i", "%i"}, {"!gpu.sparse.dntensor_handle"},
       "operandSegmentSizes = array<i32: $D, 1, 2>", "dnTensor", {"operandSegmentSizes"}},
      {"gpu.destroy_dn_tensor", {"%dn"}, {}, "", "", {}},
      {"gpu.create_coo", {"%i", "%i", "%i", "%m", "%m", "%m"}, {"!gpu.sparse.spmat_handle"}, "", "spmat", {}},
      {"gpu.create_coo_aos", {"%i", "%i", "%i", "%m", "%m"}, {"!gpu.sparse.spmat_handle"}, "", "spmat", {}},
      {"gpu.create_csr", {"%i", "%i", "%i", "%m", "%m", "%m"}, {"!gpu.sparse.spmat_handle"}, "", "spmat", {}},
      {"gpu.create_csc", {"%i", "%i", "%i", "%m", "%m", "%m"}, {"!gpu.sparse.spmat_handle"}, "", "spmat", {}},
      {"gpu.create_bsr", {"%i", "%i", "%i", "%i", "%i", "%m", "%m", "%m"}, {"!gpu.sparse.spmat_handle"}, "",
       "spmat", {}},
      {"gpu.create_2to4_spmat", {"%i", "%i", "%m"}, {"!gpu.sparse.spmat_handle"}, "", "spMat", {"pruneFlag"}},
      {"gpu.destroy_sp_mat", {"%sp"}, {}, "", "", {}},
      {"gpu.set_csr_pointers", {"%sp", "%m", "%m", "%m"}, {}, "", "", {}},
      {"gpu.spmat_get_size", {"%sp"}, {"index", "index", "index"}, "", "rows, %cols, %nnz", {}},
      {"gpu.spmv_buffer_size", {"%sp", "%dn", "%dn"}, {"index"}, kCompute, "bufferSz", {"computeType", "modeA"}},
      {"gpu.spmv", {"%sp", "%dn", "%dn", "%m"}, {}, kCompute, "", {"computeType", "modeA"}},
      {"gpu.spmm_buffer_size", {"%sp", "%dn", "%dn"}, {"index", "index"},
       "computeType = f32, resultSegmentSizes = array<i32: 2, $T>", "bufferSzs:2", {"computeType", "modeA", "modeB"}},
      {"gpu.spmm", {"%sp", "%dn", "%dn", "%m", "%m"}, {},
       "computeType = f32, operandSegmentSizes = array<i32: $D, 1, 1, 1, 2>", "",
       {"computeType", "modeA", "modeB", "operandSegmentSizes"}},
      {"gpu.sddmm_buffer_size", {"%dn", "%dn", "%sp"}, {"index"}, kCompute, "bufferSz",
       {"computeType", "modeA", "modeB"}},
      {"gpu.sddmm", {"%dn", "%dn", "%sp", "%m"}, {}, kCompute, "", {"computeType", "modeA", "modeB"}},
      {"gpu.spgemm_create_descr", {}, {"!gpu.sparse.spgemmop_handle"}, "", "desc", {}},
      {"gpu.spgemm_destroy_descr", {"%desc"}, {}, "", "", {}},
      {"gpu.spgemm_work_estimation_or_compute", {"%desc", "%sp", "%sp", "%sp", "%i", "%m"}, {"index"},
       "computeType = f32, kind = #gpu<spgemm_work_estimation_or_compute_kind COMPUTE>", "bufferSzNew",
       {"computeType", "kind", "modeA", "modeB"}},
      {"gpu.spgemm_copy", {"%desc", "%sp", "%sp", "%sp"}, {}, kCompute, "", {"computeType", "modeA", "modeB"}},
  };
  return table;
}

std::string typeOf(StringRef operand) {
  if (operand.starts_with("%t")) return "!gpu.async.token";
  if (operand == "%sp") return "!gpu.sparse.spmat_handle";
  if (operand == "%dn") return "!gpu.sparse.dntensor_handle";
  if (operand == "%desc") return "!gpu.sparse.spgemmop_handle";
  if (operand == "%i") return "index";
  return "memref<?xf64>";
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string join(const std::vector<std::string> &pieces) {
  std::string out;
  for (const std::string &piece : pieces) out += (out.empty() ? "" : ", ") + piece;
  return out;
}

/// The generic text of `row` with `dependencies` tokens and, when `token`, a token result.
std::string genericText(const OpRow &row, unsigned dependencies, bool token) {
  std::vector<std::string> operands, operandTypes, resultTypes(row.results.begin(), row.results.end());
  for (unsigned i = 0; i < dependencies; ++i) operands.push_back("%t" + std::to_string(i));
  operands.insert(operands.end(), row.operands.begin(), row.operands.end());
  for (const std::string &operand : operands) operandTypes.push_back(typeOf(operand));
  if (token) resultTypes.push_back("!gpu.async.token");
  std::string properties = replaced(replaced(row.properties, "$D", std::to_string(dependencies)), "$T",
                                    token ? "1" : "0");
  std::string text = "  ";
  if (!resultTypes.empty()) text += "%r:" + std::to_string(resultTypes.size()) + " = ";
  text += "\"" + std::string(row.name) + "\"(" + join(operands) + ")";
  if (!properties.empty()) text += " <{" + properties + "}>";
  return text + " : (" + join(operandTypes) + ") -> (" + join(resultTypes) + ")";
}

class SparseConventionsTest : public SparseTest, public ::testing::WithParamInterface<OpRow> {};

// Dependencies come first and the token last; the async interface finds both, with and without
// each, and the printer names the own results and the token.
TEST_P(SparseConventionsTest, DependenciesAndToken) {
  const OpRow &row = GetParam();
  for (unsigned dependencies : {0u, 2u}) {
    for (bool token : {false, true}) {
      SCOPED_TRACE(genericText(row, dependencies, token));
      OwningOpRef<ModuleOp> module = parseBody(genericText(row, dependencies, token));
      ASSERT_TRUE(module) << firstError();
      Operation *op = find(*module, row.name);
      ASSERT_TRUE(op);
      EXPECT_TRUE(succeeded(verifyOp(op))) << firstError();
      auto async = dyn_cast<AsyncOpInterface>(op);
      ASSERT_TRUE(async);
      EXPECT_EQ(async.getAsyncDependencies().size(), dependencies);
      if (dependencies) {
        EXPECT_EQ(async.getAsyncDependencies().front(), op->getOperand(0));
      }
      EXPECT_EQ(async.getAsyncToken(), token ? op->getResults().back() : Value());

      // Own results carry their names; the token is "asyncToken" only beside named results.
      std::string text = printed(op);
      std::string names;
      if (*row.ownResultNames) names = std::string("%") + row.ownResultNames;
      if (token) names += *row.ownResultNames ? ", %asyncToken" : "%0";
      if (!names.empty()) {
        EXPECT_TRUE(StringRef(text).starts_with(names)) << text;
      }
    }
  }
}

// A dependency already listed is not added again; a new one becomes operand 0, and where the
// operation stores operand segments their first entry follows.
TEST_P(SparseConventionsTest, AddAsyncDependency) {
  const OpRow &row = GetParam();
  OwningOpRef<ModuleOp> module = parseBody(genericText(row, 1, true));
  ASSERT_TRUE(module) << firstError();
  Operation *op = find(*module, row.name);
  auto async = cast<AsyncOpInterface>(op);
  unsigned before = op->getNumOperands();
  async.addAsyncDependency(op->getOperand(0));
  EXPECT_EQ(op->getNumOperands(), before);

  Value spare = op->getBlock()->getArgument(2);
  async.addAsyncDependency(spare);
  EXPECT_EQ(op->getNumOperands(), before + 1);
  EXPECT_EQ(op->getOperand(0), spare);
  EXPECT_EQ(async.getAsyncDependencies().size(), 2u);
  EXPECT_TRUE(succeeded(verifyOp(op))) << firstError();
}

// The inherent attribute names; the bytecode interface exactly where there are properties and
// the result-name interface exactly where there are own results.
TEST_P(SparseConventionsTest, NamesAndInterfaces) {
  const OpRow &row = GetParam();
  std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(row.name, &context);
  ASSERT_TRUE(name);
  std::vector<std::string> names;
  for (StringAttr attr : name->getAttributeNames()) names.push_back(attr.getValue().str());
  EXPECT_EQ(names, std::vector<std::string>(row.attributeNames.begin(), row.attributeNames.end()));
  bool hasProperties = std::string(row.properties).size() || !row.attributeNames.empty();
  EXPECT_EQ(name->hasInterface<BytecodeOpInterface>(), hasProperties);
  EXPECT_EQ(name->hasInterface<OpAsmOpInterface>(), *row.ownResultNames != 0);
  EXPECT_TRUE(name->hasInterface<AsyncOpInterface>());
}

INSTANTIATE_TEST_SUITE_P(AllSparseOps, SparseConventionsTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<OpRow> &info) {
                           std::string name = StringRef(info.param.name).drop_front(4).str();
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

} // namespace
} // namespace zuvo::gpu::sparsetest
