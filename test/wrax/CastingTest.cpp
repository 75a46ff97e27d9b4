/*
 * Defines two small class families and checks isa, cast, dyn_cast and their null-tolerant forms on
 * them. Shapes are reached by pointer, and each classof reads the kind that the constructor
 * stored. Handles are values around a Storage pointer: a cast asks the target's classof, then
 * makes a target object around the same pointer. Handles do not own their Storage, so it must
 * outlive them.
 */
#include "wrax/Support/Casting.h"

#include <gtest/gtest.h>

using namespace wrax;

namespace {

// A pointer hierarchy with a kind field.
struct Shape {
  // A new subclass needs a value here and must be accepted by the classof of each base it should
  // match.
  enum Kind { CircleKind, SquareKind, RoundedSquareKind } kind;
  explicit Shape(Kind kind) : kind(kind) {}
};
struct Circle : Shape {
  Circle() : Shape(CircleKind) {}
  static bool classof(const Shape *shape) { return shape->kind == CircleKind; }
};
struct Square : Shape {
  // The kind is a parameter so that RoundedSquare can pass its own through; a plain Square takes
  // the default.
  explicit Square(Kind kind = SquareKind) : Shape(kind) {}
  // The subclass kind is listed too; without it isa<Square> would be false for a RoundedSquare.
  static bool classof(const Shape *shape) { return shape->kind == SquareKind || shape->kind == RoundedSquareKind; }
};
struct RoundedSquare : Square {
  RoundedSquare() : Square(RoundedSquareKind) {}
  static bool classof(const Shape *shape) { return shape->kind == RoundedSquareKind; }
};

// A value handle over a storage pointer, with opaque-pointer conversions, and a view class that
// decides membership from the value alone (like an enumeration view over an integer attribute).
struct Storage {
  int kind;
  long value;
};
class Handle {
public:
  Handle() = default;
  explicit Handle(const Storage *impl) : impl(impl) {}
  explicit operator bool() const { return impl != nullptr; }
  const void *getAsOpaquePointer() const { return impl; }
  static Handle getFromOpaquePointer(const void *ptr) { return Handle(static_cast<const Storage *>(ptr)); }
  const Storage *getImpl() const { return impl; }
  static bool classof(Handle) { return true; }

protected:
  const Storage *impl = nullptr;
};
class IntHandle : public Handle {
public:
  using Handle::Handle;
  static IntHandle getFromOpaquePointer(const void *ptr) { return IntHandle(static_cast<const Storage *>(ptr)); }
  // This reads through the pointer, so an empty handle must be filtered out before classof is
  // called.
  static bool classof(Handle handle) { return handle.getImpl()->kind == 1; }
  long getValue() const { return impl->value; }
};
/// A view: an IntHandle whose value is a small non-negative number. No storage of its own.
class SmallIntView : public IntHandle {
public:
  using IntHandle::IntHandle;
  static SmallIntView getFromOpaquePointer(const void *ptr) { return SmallIntView(static_cast<const Storage *>(ptr)); }
  static bool classof(Handle handle) {
    // The kind is tested first, so the value is read only from storage of kind 1. A Handle has no
    // getValue, hence the rebuild as an IntHandle. The accepted range is 0 to 7: 5 passes and 100
    // does not.
    return IntHandle::classof(handle) && IntHandle::getFromOpaquePointer(handle.getAsOpaquePointer()).getValue() >= 0 &&
           IntHandle::getFromOpaquePointer(handle.getAsOpaquePointer()).getValue() < 8;
  }
};
// A handle without opaque-pointer conversions converts by construction.
struct Wrapper {
  const Storage *impl = nullptr;
  Wrapper() = default;
  Wrapper(Handle handle) : impl(handle.getImpl()) {}
  static bool classof(Handle handle) { return handle.getImpl()->kind == 2; }
  explicit operator bool() const { return impl != nullptr; }
};

TEST(CastingTest, PointerHierarchiesUseClassof) {
  Circle circle;
  RoundedSquare rounded;
  Square square;
  Shape *shapes[] = {&circle, &square, &rounded};
  EXPECT_TRUE(isa<Circle>(shapes[0]));
  EXPECT_FALSE(isa<Square>(shapes[0]));
  // The extra parentheses stop the macro from splitting its argument at the template comma. With
  // several types one match is enough: the circle is no Square but is a Circle.
  EXPECT_TRUE((isa<Square, Circle>(shapes[0])));
  EXPECT_TRUE(isa<Square>(shapes[2]));
  EXPECT_TRUE(isa<RoundedSquare>(shapes[2]));
  EXPECT_FALSE(isa<RoundedSquare>(shapes[1]));
  EXPECT_EQ(cast<Square>(shapes[2]), &rounded);
  EXPECT_EQ(dyn_cast<Circle>(shapes[1]), nullptr);
  EXPECT_EQ(dyn_cast<Circle>(shapes[0]), &circle);
  // Constness carries through the cast: a const Shape pointer gives a const Square pointer.
  const Shape *constShape = &square;
  const Square *constSquare = cast<Square>(constShape);
  EXPECT_EQ(constSquare, &square);
  Shape *none = nullptr;
  EXPECT_EQ(dyn_cast_or_null<Circle>(none), nullptr);
  // Plain dyn_cast also takes a null pointer and returns null, so it cannot reach classof, which
  // would dereference it.
  EXPECT_EQ(dyn_cast<Circle>(none), nullptr);
  EXPECT_EQ(cast_or_null<Circle>(none), nullptr);
  EXPECT_FALSE(isa_and_nonnull<Circle>(none));
  EXPECT_TRUE(isa_and_present<Circle>(shapes[0]));
}

TEST(CastingTest, ValueHandlesAndViewsWithTheirOwnClassof) {
  Storage small{1, 5}, big{1, 100}, other{2, 0};
  Handle smallHandle(&small), bigHandle(&big), otherHandle(&other);
  EXPECT_TRUE(isa<IntHandle>(smallHandle));
  EXPECT_TRUE(isa<SmallIntView>(smallHandle));
  EXPECT_TRUE(isa<IntHandle>(bigHandle));
  EXPECT_FALSE(isa<SmallIntView>(bigHandle)); // membership decided by the view's classof
  EXPECT_FALSE(isa<IntHandle>(otherHandle));

  // The cast changes only the static type; the view still points at small, as the getImpl check
  // shows.
  SmallIntView view = cast<SmallIntView>(smallHandle);
  EXPECT_EQ(view.getValue(), 5);
  EXPECT_EQ(view.getImpl(), &small);
  EXPECT_FALSE(dyn_cast<SmallIntView>(bigHandle));
  EXPECT_TRUE(dyn_cast<IntHandle>(bigHandle));
  // Handle() holds a null pointer that IntHandle::classof would dereference, so the null test has
  // to come first.
  EXPECT_FALSE(dyn_cast_or_null<IntHandle>(Handle()));
  EXPECT_FALSE(isa_and_nonnull<IntHandle>(Handle()));
  // A view converts back to its base and casts again.
  Handle back = view;
  EXPECT_TRUE(isa<SmallIntView>(back));

  Wrapper wrapped = cast<Wrapper>(otherHandle);
  EXPECT_EQ(wrapped.impl, &other);
  EXPECT_FALSE(dyn_cast<Wrapper>(smallHandle));
}

} // namespace
