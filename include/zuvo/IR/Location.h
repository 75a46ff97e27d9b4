#ifndef ZUVO_IR_LOCATION_H
#define ZUVO_IR_LOCATION_H

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/Support/WRAX.h"

#include <functional>
#include <optional>
#include <type_traits>

namespace zuvo {
class Location;

namespace detail {
struct FileLineColLocStorage;
struct NameLocStorage;
struct CallSiteLocStorage;
struct FusedLocStorage;
} // namespace detail

namespace AttributeTrait {
/// Marks the attribute classes that are source locations.
template <typename ConcreteT> class IsLocation : public TraitBase<ConcreteT, IsLocation> {};
} // namespace AttributeTrait

/// The base of the location attribute classes.
class LocationAttr : public Attribute {
public:
  using Attribute::Attribute;
  static bool classof(Attribute attr) { return attr.hasTrait<AttributeTrait::IsLocation>(); }
};

/// A location that is not known: `loc(unknown)`.
class UnknownLoc : public Attribute::AttrBase<UnknownLoc, LocationAttr, AttributeStorage, AttributeTrait::IsLocation> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.unknown_loc";
  static UnknownLoc get(ZUVOContext *context);
};

/// A position in a file: `loc("a.zuvo":3:4)`.
class FileLineColLoc
    : public Attribute::AttrBase<FileLineColLoc, LocationAttr, detail::FileLineColLocStorage, AttributeTrait::IsLocation> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.file_line_col_loc";
  static FileLineColLoc get(StringAttr filename, unsigned line, unsigned column);
  static FileLineColLoc get(ZUVOContext *context, StringRef filename, unsigned line, unsigned column);
  StringAttr getFilename() const;
  unsigned getLine() const;
  unsigned getColumn() const;
};

/// A named location around a child location: `loc("name"(child))`, or `loc("name")` when the
/// child is unknown.
class NameLoc : public Attribute::AttrBase<NameLoc, LocationAttr, detail::NameLocStorage, AttributeTrait::IsLocation> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.name_loc";
  static NameLoc get(StringAttr name, Location child);
  /// A name around the unknown location.
  static NameLoc get(StringAttr name);
  StringAttr getName() const;
  Location getChildLoc() const;
};

/// A call site: `loc(callsite(callee at caller))`.
class CallSiteLoc
    : public Attribute::AttrBase<CallSiteLoc, LocationAttr, detail::CallSiteLocStorage, AttributeTrait::IsLocation> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.call_site_loc";
  static CallSiteLoc get(Location callee, Location caller);
  Location getCallee() const;
  Location getCaller() const;
};

/// Several locations merged, with optional metadata: `loc(fused[a, b])`, `loc(fused<#meta>[a, b])`.
class FusedLoc : public Attribute::AttrBase<FusedLoc, LocationAttr, detail::FusedLocStorage, AttributeTrait::IsLocation> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.fused_loc";
  static FusedLoc get(ZUVOContext *context, ArrayRef<Location> locations, Attribute metadata = {});
  ArrayRef<Location> getLocations() const;
  Attribute getMetadata() const;
};

/// A source location: a non-null handle to a location attribute.
class Location {
public:
  Location(LocationAttr loc) : impl(loc) { assert(loc && "a location must not be null"); }
  Location(const LocationAttr::ImplType *storage) : impl(storage) { assert(storage && "a location must not be null"); }

  operator LocationAttr() const { return impl; }
  const LocationAttr *operator->() const { return &impl; }

  ZUVOContext *getContext() const { return impl.getContext(); }
  LocationAttr::ImplType *getImpl() const { return impl.getImpl(); }
  const void *getAsOpaquePointer() const { return impl.getAsOpaquePointer(); }
  static Location getFromOpaquePointer(const void *pointer) {
    return Location(static_cast<const LocationAttr::ImplType *>(pointer));
  }

  friend bool operator==(Location a, Location b) { return a.impl == b.impl; }

  /// Writes `loc(...)`.
  void print(raw_ostream &os) const;
  void dump() const;

private:
  LocationAttr impl;
};

inline hash_code hash_value(Location loc) { return wrax::hash_value(loc.getAsOpaquePointer()); }
raw_ostream &operator<<(raw_ostream &os, Location loc);

/// The first file position inside `loc` (looking through names, call sites' callees and fused
/// locations), if any.
std::optional<FileLineColLoc> findFileLineColLoc(Location loc);

} // namespace zuvo

namespace wrax {
/// Casts from a Location to the location classes go through its attribute.
template <typename To> struct CastInfo<To, zuvo::Location, void> {
  static bool isPossible(const zuvo::Location &from) { return To::classof(zuvo::LocationAttr(from)); }
  static To doCast(const zuvo::Location &from) { return To(from.getImpl()); }
  static bool isNull(const zuvo::Location &) { return false; }
  using CastResult = To;
  static To nullValue() { return To(); }
};
} // namespace wrax

template <> struct std::hash<zuvo::Location> {
  size_t operator()(zuvo::Location loc) const { return std::hash<const void *>()(loc.getAsOpaquePointer()); }
};

#endif // ZUVO_IR_LOCATION_H
