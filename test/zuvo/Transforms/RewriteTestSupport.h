#ifndef ZUVO_TEST_TRANSFORMS_REWRITETESTSUPPORT_H
#define ZUVO_TEST_TRANSFORMS_REWRITETESTSUPPORT_H

// A fixture that builds "test_rewrite" IR in a module, and a listener that records what a
// rewriter or driver announces.

#include "RewriteTestDialect.h"

#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/PatternMatch.h"
#include "zuvo/IR/Region.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zuvo::testrewrite {

/// Records every notification as a line "<event> <operation name>" (blocks as "block").
struct RecordingListener : public RewriterBase::Listener {
  std::vector<std::string> events;
  /// The operations announced as erased, in order (for identity checks).
  std::vector<Operation *> erased;
  std::vector<Operation *> modified;

  static std::string nameOf(Operation *op) { return std::string(op->getName().getStringRef()); }
  void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint previous) override {
    events.push_back((previous.isSet() ? "moved " : "inserted ") + nameOf(op));
  }
  void notifyBlockInserted(Block *, Region *previous, Region::iterator) override {
    events.push_back(previous ? "block moved" : "block inserted");
  }
  void notifyBlockErased(Block *) override { events.push_back("block erased"); }
  void notifyOperationModified(Operation *op) override {
    modified.push_back(op);
    events.push_back("modified " + nameOf(op));
  }
  void notifyOperationReplaced(Operation *op, ValueRange) override { events.push_back("replaced " + nameOf(op)); }
  void notifyOperationErased(Operation *op) override {
    erased.push_back(op);
    events.push_back("erased " + nameOf(op));
  }
  void notifyPatternBegin(const Pattern &pattern, Operation *op) override {
    events.push_back("begin " + std::string(pattern.getDebugName()) + " on " + nameOf(op));
  }
  void notifyPatternEnd(const Pattern &pattern, LogicalResult status) override {
    events.push_back("end " + std::string(pattern.getDebugName()) + (succeeded(status) ? " success" : " failure"));
  }
  void notifyMatchFailure(Location loc, function_ref<void(Diagnostic &)> reasonCallback) override {
    Diagnostic diag(loc, DiagnosticSeverity::Remark);
    reasonCallback(diag);
    events.push_back("match failure: " + diag.str());
  }
  /// The recorded events that start with `prefix`.
  std::vector<std::string> filter(StringRef prefix) const {
    std::vector<std::string> kept;
    for (const std::string &event : events)
      if (StringRef(event).starts_with(prefix)) kept.push_back(event);
    return kept;
  }
};

/// A context with the test dialect loaded and a module whose body receives what the helpers
/// build.
class RewriteTestBase : public ::testing::Test {
protected:
  RewriteTestBase() : builder(&context), loc(UnknownLoc::get(&context)) {
    context.loadDialect<RewriteTestDialect>();
    module = ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module.getBody());
  }
  ~RewriteTestBase() override {
    if (module) module->erase();
  }

  Type i32() { return builder.getI32Type(); }
  Type index() { return builder.getIndexType(); }

  ConstantOp constant(int64_t value, Type type = Type()) {
    if (!type) type = i32();
    return builder.create<ConstantOp>(loc, TypeRange{type}, ValueRange{},
                                      ArrayRef<NamedAttribute>{builder.getNamedAttr("value", builder.getIntegerAttr(type, value))});
  }
  AddOp add(Value lhs, Value rhs) { return builder.create<AddOp>(loc, TypeRange{lhs.getType()}, ValueRange{lhs, rhs}); }
  DivRemOp divrem(Value lhs, Value rhs) {
    return builder.create<DivRemOp>(loc, TypeRange{lhs.getType(), lhs.getType()}, ValueRange{lhs, rhs});
  }
  SinkOp sink(ValueRange inputs = {}, bool edible = false) {
    SmallVector<NamedAttribute, 1> attrs;
    if (edible) attrs.push_back(builder.getNamedAttr("edible", builder.getUnitAttr()));
    return builder.create<SinkOp>(loc, TypeRange{}, inputs, attrs);
  }
  PureOp pure(ValueRange inputs = {}, TypeRange results = {}) { return builder.create<PureOp>(loc, results, inputs); }
  /// A pure value of type i32 that nothing is known about.
  Value opaque() { return pure({}, TypeRange{i32()})->getResult(0); }
  ForwardOp forward(Value input) { return builder.create<ForwardOp>(loc, TypeRange{input.getType()}, ValueRange{input}); }
  AllocOp alloc(Value size) { return builder.create<AllocOp>(loc, TypeRange{index()}, ValueRange{size}); }
  SizeOp size(Value buffer) { return builder.create<SizeOp>(loc, TypeRange{index()}, ValueRange{buffer}); }
  StoreOp store(Value buffer) { return builder.create<StoreOp>(loc, TypeRange{}, ValueRange{buffer}); }
  NameOp name(StringRef text) {
    return builder.create<NameOp>(loc, TypeRange{builder.getType<NoneType>()}, ValueRange{},
                                  ArrayRef<NamedAttribute>{builder.getNamedAttr("text", builder.getStringAttr(text))});
  }
  /// A `test_rewrite.region` with an empty body block; the insertion point moves into it.
  RegionOp region(TypeRange results = {}) {
    RegionOp op = builder.create<RegionOp>(loc, results, ValueRange{});
    builder.setInsertionPointToEnd(&op->getRegion(0).emplaceBlock());
    return op;
  }

  /// The names of the operations directly in `block`, in order.
  static std::vector<std::string> opNames(Block *block) {
    std::vector<std::string> names;
    for (Operation &op : *block) names.emplace_back(op.getName().getStringRef());
    return names;
  }
  std::vector<std::string> bodyNames() { return opNames(module.getBody()); }
  /// The integer value of a `test_rewrite.constant`.
  static int64_t constantValue(Value value) {
    auto constant = dyn_cast_or_null<ConstantOp>(value.getDefiningOp());
    if (!constant) return -999999;
    return cast<IntegerAttr>(constant.getValueAttr()).getInt();
  }

  ZUVOContext context;
  OpBuilder builder;
  Location loc;
  ModuleOp module;
};

} // namespace zuvo::testrewrite

#endif // ZUVO_TEST_TRANSFORMS_REWRITETESTSUPPORT_H
