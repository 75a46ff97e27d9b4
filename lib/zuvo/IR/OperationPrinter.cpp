// The operation printer: SSA names assigned in one pass before printing, then the operations
// in their custom or generic forms.

#include "zuvo/IR/OpAsmPrinter.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/OpDefinition.h"
#include "zuvo/IR/Operation.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zuvo {

OpAsmPrinter::~OpAsmPrinter() = default;

void OpAsmPrinter::printFunctionalType(Operation *op) {
  printFunctionalType(op->getOperandTypes(), op->getResultTypes());
}

namespace {

//===----------------------------------------------------------------------===//
// SSA names
//===----------------------------------------------------------------------===//

/// Makes a result-name hint usable after `%`: characters outside `[A-Za-z0-9_$.-]` become `_`,
/// and a hint that could be taken for a generated name (all digits, or `arg` and digits) gets a
/// trailing `_`, so that hinted names never collide with numbered ones.
std::string sanitizeHint(StringRef hint) {
  std::string name;
  name.reserve(hint.size() + 1);
  for (char c : hint) {
    bool valid = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.' || c == '-';
    name.push_back(valid ? c : '_');
  }
  auto allDigits = [](StringRef text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  StringRef view(name);
  if (std::isdigit(static_cast<unsigned char>(view.front())) ||
      (view.starts_with("arg") && allDigits(view.drop_front(3))))
    name.insert(name.begin(), '_');
  return name;
}

/// The names of one printing run. Every value and block gets its name before anything is
/// written, so that a custom printer may show the names of region arguments before the region.
///
/// Values are numbered per isolated-from-above scope: within one, every value has its own
/// number or name, so the text never depends on the reader's shadowing rules; an isolated
/// operation's regions start again at `%0` and `%arg0`. Block labels are numbered per region,
/// from `^bb0` in each.
class SSANameState {
public:
  enum class Kind : uint8_t { Number, Argument, Hinted };
  struct Name {
    Kind kind;
    uint32_t id; // the number, or the index into `hintedNames`
  };

  SSANameState(Operation *root) {
    Scope scope;
    numberOperation(*root, scope);
  }

  /// `%name`, with `#k` when `value` is member k of a result group of several.
  void printValue(Value value, raw_ostream &os) const {
    if (!value) {
      os << "<<NULL VALUE>>";
      return;
    }
    unsigned groupMember = 0;
    bool inGroup = false;
    Value named = value;
    if (auto result = dyn_cast<OpResult>(value)) {
      Operation *owner = result.getOwner();
      unsigned number = result.getResultNumber();
      unsigned start = 0, size = owner->getNumResults();
      if (auto groups = resultGroups.find(owner); groups != resultGroups.end()) {
        const std::vector<unsigned> &starts = groups->second;
        auto next = std::upper_bound(starts.begin(), starts.end(), number);
        start = *(next - 1);
        size = (next == starts.end() ? owner->getNumResults() : *next) - start;
      }
      if (size > 1) {
        inGroup = true;
        groupMember = number - start;
      }
      named = owner->getResult(start);
    }
    auto found = names.find(named.getImpl());
    if (found == names.end()) {
      os << "<<UNKNOWN SSA VALUE>>";
      return;
    }
    printName(found->second, os);
    if (inGroup) os << "#" << groupMember;
  }

  /// The result names of `op` as its definition shows them: `%a:2, %b`.
  void printResultNames(Operation *op, raw_ostream &os) const {
    unsigned numResults = op->getNumResults();
    std::vector<unsigned> single{0};
    const std::vector<unsigned> *starts = &single;
    if (auto groups = resultGroups.find(op); groups != resultGroups.end()) starts = &groups->second;
    for (size_t i = 0; i < starts->size(); ++i) {
      unsigned start = (*starts)[i];
      unsigned end = i + 1 < starts->size() ? (*starts)[i + 1] : numResults;
      if (i) os << ", ";
      auto found = names.find(op->getResult(start).getImpl());
      if (found == names.end()) os << "<<UNKNOWN SSA VALUE>>";
      else printName(found->second, os);
      if (end - start > 1) os << ":" << (end - start);
    }
  }

  void printBlock(Block *block, raw_ostream &os) const {
    auto found = blockIds.find(block);
    if (found == blockIds.end()) os << "^INVALID_BLOCK";
    else os << "^bb" << found->second;
  }

  /// Gives the entry arguments of `region` the names of `namesToUse`.
  void shadowRegionArgs(Region &region, ValueRange namesToUse) {
    if (region.empty()) return;
    ArrayRef<BlockArgument> args = region.front().getArguments();
    for (size_t i = 0; i < args.size() && i < namesToUse.size(); ++i) {
      auto found = names.find(namesToUse[i].getImpl());
      if (found != names.end()) names[args[i].getImpl()] = found->second;
    }
  }

private:
  /// The counters and the hinted names taken within one isolated-from-above scope.
  struct Scope {
    uint32_t nextValue = 0;
    uint32_t nextArgument = 0;
    std::unordered_set<std::string> usedHints;
    /// Per hint, the next suffix to try, so that uniquing a popular hint stays cheap.
    std::unordered_map<std::string, uint32_t> nextSuffix;
  };

  void printName(const Name &name, raw_ostream &os) const {
    switch (name.kind) {
    case Kind::Number: os << "%" << name.id; break;
    case Kind::Argument: os << "%arg" << name.id; break;
    case Kind::Hinted: os << "%" << hintedNames[name.id]; break;
    }
  }

  void numberRegion(Region &region, Scope &scope) {
    // Block labels are scoped by their region (a successor never leaves it), so every region
    // counts its blocks from ^bb0.
    uint32_t nextBlock = 0;
    for (Block &block : region) {
      blockIds.emplace(&block, nextBlock++);
      bool entry = &block == &region.front();
      for (BlockArgument arg : block.getArguments())
        names.emplace(arg.getImpl(), entry ? Name{Kind::Argument, scope.nextArgument++}
                                           : Name{Kind::Number, scope.nextValue++});
      for (Operation &op : block) numberOperation(op, scope);
    }
  }

  void numberOperation(Operation &op, Scope &scope) {
    if (op.getNumResults()) numberResults(op, scope);
    if (!op.getNumRegions()) return;
    if (op.hasTrait<OpTrait::IsIsolatedFromAbove>()) {
      Scope inner;
      for (Region &region : op.getRegions()) numberRegion(region, inner);
    } else {
      for (Region &region : op.getRegions()) numberRegion(region, scope);
    }
  }

  void numberResults(Operation &op, Scope &scope) {
    // The hints, as (result number, name), latest hint per result winning.
    SmallVector<std::pair<unsigned, std::string>, 2> hints;
    op.getName().getImpl()->getAsmResultNames(&op, [&](Value value, StringRef hint) {
      auto result = dyn_cast<OpResult>(value);
      if (!result || result.getOwner() != &op || hint.empty()) return;
      hints.emplace_back(result.getResultNumber(), sanitizeHint(hint));
    });
    if (hints.empty()) {
      names.emplace(op.getResult(0).getImpl(), Name{Kind::Number, scope.nextValue++});
      return;
    }
    std::stable_sort(hints.begin(), hints.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Each hinted result starts a group that runs to the next hinted one; results before the
    // first hint form a numbered group.
    std::vector<unsigned> starts;
    if (hints.front().first != 0) {
      starts.push_back(0);
      names.emplace(op.getResult(0).getImpl(), Name{Kind::Number, scope.nextValue++});
    }
    for (size_t i = 0; i < hints.size(); ++i) {
      if (i + 1 < hints.size() && hints[i + 1].first == hints[i].first) continue;
      starts.push_back(hints[i].first);
      names[op.getResult(hints[i].first).getImpl()] = Name{Kind::Hinted, uniqueHint(std::move(hints[i].second), scope)};
    }
    if (starts.size() > 1) resultGroups.emplace(&op, std::move(starts));
  }

  uint32_t uniqueHint(std::string hint, Scope &scope) {
    if (scope.usedHints.insert(hint).second) {
      hintedNames.push_back(std::move(hint));
      return uint32_t(hintedNames.size() - 1);
    }
    uint32_t &suffix = scope.nextSuffix[hint];
    std::string candidate;
    do {
      candidate = hint + "_" + std::to_string(suffix++);
    } while (!scope.usedHints.insert(candidate).second);
    hintedNames.push_back(std::move(candidate));
    return uint32_t(hintedNames.size() - 1);
  }

  std::unordered_map<const void *, Name> names;
  std::unordered_map<const Block *, uint32_t> blockIds;
  /// For operations whose results form several groups (or one that does not start at result 0),
  /// the first result number of each group, ascending.
  std::unordered_map<const Operation *, std::vector<unsigned>> resultGroups;
  std::vector<std::string> hintedNames;
};

//===----------------------------------------------------------------------===//
// The printer
//===----------------------------------------------------------------------===//

class OperationPrinter final : public OpAsmPrinter {
public:
  OperationPrinter(raw_ostream &os, Operation *root, const OpPrintingFlags &flags)
      : streamImpl(os), os(os), flags(flags), nameState(root) {
    impl = &streamImpl;
  }

  /// Prints `op` whole at the current indentation (the caller has written the indentation).
  void printOperation(Operation *op) {
    if (op->getNumResults()) {
      nameState.printResultNames(op, os);
      os << " = ";
    }
    if (!printCustomForm(op)) printGenericOp(op, /*printOpName=*/true);
    if (flags.shouldPrintDebugInfo()) {
      os << " ";
      streamImpl.printLocation(op->getLoc());
    }
  }

  // OpAsmPrinter.
  raw_ostream &getStream() const override { return os; }
  void printNewline() override {
    os << "\n";
    os.indent(indent);
  }
  void increaseIndent() override { indent += kIndentWidth; }
  void decreaseIndent() override { indent = indent >= kIndentWidth ? indent - kIndentWidth : 0; }

  void printOperand(Value value) override { nameState.printValue(value, os); }
  void printOperand(Value value, raw_ostream &target) override { nameState.printValue(value, target); }

  void printSuccessor(Block *successor) override { nameState.printBlock(successor, os); }
  void printSuccessorAndUseList(Block *successor, ValueRange succOperands) override {
    printSuccessor(successor);
    if (succOperands.empty()) return;
    os << "(";
    printOperands(succOperands);
    os << " : ";
    *this << TypeRange(succOperands);
    os << ")";
  }

  void printRegion(Region &region, bool printEntryBlockArgs, bool printBlockTerminators,
                   bool printEmptyBlock) override {
    os << "{\n";
    increaseIndent();
    for (Block &block : region) {
      bool entry = &block == &region.front();
      bool header = !entry || (printEntryBlockArgs && (!block.args_empty() || (printEmptyBlock && block.empty())));
      printBlock(block, header, printBlockTerminators);
    }
    decreaseIndent();
    os.indent(indent);
    os << "}";
  }

  void printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs, bool omitType) override {
    printOperand(arg);
    if (!omitType) {
      os << ": ";
      printType(arg.getType());
    }
    printAttrDict(argAttrs, {}, /*withKeyword=*/false);
    printOptionalLocationSpecifier(arg.getLoc());
  }

  void shadowRegionArgs(Region &region, ValueRange namesToUse) override {
    nameState.shadowRegionArgs(region, namesToUse);
  }

  void printOptionalAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elidedAttrs) override {
    printAttrDict(attrs, elidedAttrs, /*withKeyword=*/false);
  }
  void printOptionalAttrDictWithKeyword(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elidedAttrs) override {
    printAttrDict(attrs, elidedAttrs, /*withKeyword=*/true);
  }

  void printOptionalLocationSpecifier(Location loc) override {
    if (!flags.shouldPrintDebugInfo()) return;
    os << " ";
    streamImpl.printLocation(loc);
  }

  void printGenericOp(Operation *op, bool printOpName) override {
    if (printOpName) {
      os << "\"";
      os.write_escaped(op->getName().getStringRef());
      os << "\"";
    }
    os << "(";
    printOperands(op->getOperands());
    os << ")";
    if (unsigned numSuccessors = op->getNumSuccessors()) {
      os << "[";
      for (unsigned i = 0; i < numSuccessors; ++i) {
        if (i) os << ", ";
        printSuccessor(op->getSuccessor(i));
      }
      os << "]";
    }
    if (Attribute props = op->getPropertiesAsAttribute()) {
      os << " <";
      printAttribute(props);
      os << ">";
    }
    if (op->getNumRegions()) {
      os << " (";
      bool first = true;
      for (Region &region : op->getRegions()) {
        if (!first) os << ", ";
        first = false;
        printRegion(region, /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/true, /*printEmptyBlock=*/true);
      }
      os << ")";
    }
    printOptionalAttrDict(op->getDiscardableAttrs(), {});
    os << " : ";
    printFunctionalType(op);
  }

  void printCustomOrGenericOp(Operation *op) override { printOperation(op); }

private:
  static constexpr unsigned kIndentWidth = 2;

  /// Writes the operation name and its custom form; false (having written nothing) when the
  /// generic form is to be used.
  bool printCustomForm(Operation *op) {
    if (flags.shouldPrintGenericOpForm()) return false;
    OperationName name = op->getName();
    if (std::optional<RegisteredOperationName> info = op->getRegisteredInfo()) {
      if (!name.hasCustomAssemblyFormat() || !name.canPrintCustomForm(op)) return false;
      printOpName(name);
      info->printAssembly(op, *this, /*defaultDialect=*/"");
      return true;
    }
    if (Dialect *dialect = name.getDialect()) {
      if (std::optional<Dialect::OperationPrinter> printer = dialect->getOperationPrinter(op)) {
        printOpName(name);
        (*printer)(op, *this);
        return true;
      }
    }
    return false;
  }

  /// The name of an operation in its custom form; builtin operations go without the prefix.
  void printOpName(OperationName name) {
    StringRef text = name.getStringRef();
    if (text.starts_with("builtin.")) text = text.drop_front(8);
    os << text;
  }

  void printBlock(Block &block, bool printHeader, bool printBlockTerminators) {
    if (printHeader) {
      os.indent(indent >= kIndentWidth ? indent - kIndentWidth : 0);
      printSuccessor(&block);
      if (!block.args_empty()) {
        os << "(";
        bool first = true;
        for (BlockArgument arg : block.getArguments()) {
          if (!first) os << ", ";
          first = false;
          printRegionArgument(arg, {}, /*omitType=*/false);
        }
        os << ")";
      }
      os << ":\n";
    }
    for (Operation &op : block) {
      // Only a known terminator is left out: an unregistered operation may be anything.
      if (!printBlockTerminators && &op == &block.back() && op.hasTrait<OpTrait::IsTerminator>()) continue;
      os.indent(indent);
      printOperation(&op);
      os << "\n";
    }
  }

  void printAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elidedAttrs, bool withKeyword) {
    SmallVector<NamedAttribute, 8> kept;
    for (const NamedAttribute &attr : attrs) {
      StringRef attrName = attr.getName().getValue();
      if (std::find(elidedAttrs.begin(), elidedAttrs.end(), attrName) == elidedAttrs.end()) kept.push_back(attr);
    }
    if (kept.empty()) return;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const NamedAttribute &a, const NamedAttribute &b) { return a < b; });
    os << (withKeyword ? " attributes {" : " {");
    bool first = true;
    for (const NamedAttribute &attr : kept) {
      if (!first) os << ", ";
      first = false;
      printKeywordOrString(attr.getName().getValue());
      if (isa<UnitAttr>(attr.getValue())) continue;
      os << " = ";
      printAttribute(attr.getValue());
    }
    os << "}";
  }

  AsmPrinter::Impl streamImpl;
  raw_ostream &os;
  OpPrintingFlags flags;
  SSANameState nameState;
  unsigned indent = 0;
};

/// True when `op` verifies; its diagnostics are swallowed, since printing reports nothing. The
/// handler is the printing thread's own: other threads' diagnostics still reach the context's.
bool verifiesQuietly(Operation *op) {
  ScopedThreadDiagnosticHandler silence(op->getContext(), [](Diagnostic &) { return success(); });
  return succeeded(verify(op));
}

} // namespace

void Operation::print(raw_ostream &os, const OpPrintingFlags &flags) const {
  Operation *op = const_cast<Operation *>(this);
  OpPrintingFlags effective = flags;
  // Custom printers may rely on verified IR; an operation that does not verify prints in the
  // generic form, which shows any IR faithfully.
  if (!flags.shouldPrintGenericOpForm() && !flags.shouldAssumeVerified() && !verifiesQuietly(op))
    effective.printGenericOpForm();
  // A module prints as a great many small pieces: gather them before they reach `os`.
  wrax::raw_buffered_ostream buffered(os);
  OperationPrinter printer(buffered, op, effective);
  printer.printOperation(op);
}

void Operation::print(raw_ostream &os) const { print(os, OpPrintingFlags()); }

void Operation::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

} // namespace zuvo
