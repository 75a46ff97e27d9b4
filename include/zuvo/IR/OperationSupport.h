#ifndef ZUVO_IR_OPERATIONSUPPORT_H
#define ZUVO_IR_OPERATIONSUPPORT_H

#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/Location.h"
#include "zuvo/IR/OperationName.h"
#include "zuvo/IR/ValueRange.h"

#include <iterator>
#include <memory>
#include <optional>

namespace zuvo {

class Block;
class Region;

/// A list of named attributes under construction. Entries keep their order of insertion until
/// the list is read as sorted (`getDictionary`, `getAttrs` after `sort`); sorting is done lazily
/// and at most once per change.
///
/// Duplicate names: `append` and `push_back` add blindly, `set` replaces. Every read by name
/// (`get`, `getNamed`) and `getDictionary` sees the entry added last for a name, so a later
/// entry overrides an earlier one.
class NamedAttrList {
public:
  using iterator = SmallVectorImpl<NamedAttribute>::iterator;
  using const_iterator = SmallVectorImpl<NamedAttribute>::const_iterator;

  NamedAttrList() = default;
  NamedAttrList(ArrayRef<NamedAttribute> attributes) { assign(attributes); }
  NamedAttrList(DictionaryAttr dictionary);
  NamedAttrList(std::initializer_list<NamedAttribute> attributes) { assign(ArrayRef<NamedAttribute>(std::data(attributes), attributes.size())); }

  void append(StringRef name, Attribute value);
  void append(StringAttr name, Attribute value);
  void append(NamedAttribute attribute) { push_back(attribute); }
  void append(ArrayRef<NamedAttribute> attributes);
  template <typename It>
    requires std::input_iterator<It>
  void append(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }
  void push_back(NamedAttribute attribute);
  void assign(ArrayRef<NamedAttribute> attributes);
  void assign(const_iterator first, const_iterator last) { assign(ArrayRef<NamedAttribute>(first, last)); }
  void clear();
  void reserve(size_t n) { attrs.reserve(n); }

  /// Sets `name` to `value`, replacing an existing entry. Returns the previous value (null when
  /// there was none).
  Attribute set(StringAttr name, Attribute value);
  Attribute set(StringRef name, Attribute value);

  /// Removes every entry of `name`; returns the value that was visible (null when absent).
  Attribute erase(StringAttr name);
  Attribute erase(StringRef name);

  Attribute get(StringAttr name) const;
  Attribute get(StringRef name) const;
  std::optional<NamedAttribute> getNamed(StringRef name) const;
  std::optional<NamedAttribute> getNamed(StringAttr name) const;
  bool contains(StringRef name) const { return getNamed(name).has_value(); }

  /// The entries as a dictionary (sorted by name, the last entry of a name winning). Cached
  /// until the next change.
  DictionaryAttr getDictionary(ZUVOContext *context) const;

  /// Sorts the entries by name and drops overridden duplicates.
  void sortAndUnique() const;
  /// The entries in their current order.
  ArrayRef<NamedAttribute> getAttrs() const { return attrs; }
  operator ArrayRef<NamedAttribute>() const { return attrs; }

  bool empty() const { return attrs.empty(); }
  size_t size() const { return attrs.size(); }
  iterator begin() { return attrs.begin(); }
  iterator end() { return attrs.end(); }
  const_iterator begin() const { return attrs.begin(); }
  const_iterator end() const { return attrs.end(); }

  friend bool operator==(const NamedAttrList &a, const NamedAttrList &b);

private:
  void changed() {
    dictionary = DictionaryAttr();
    sorted = attrs.size() < 2;
  }
  const NamedAttribute *findLast(StringRef name) const;

  mutable SmallVector<NamedAttribute, 4> attrs;
  mutable DictionaryAttr dictionary;
  mutable bool sorted = true;
};

/// Everything needed to create an operation: location, name, operands, result types,
/// attributes, successors, regions and the properties record.
class OperationState {
public:
  Location location;
  OperationName name;
  SmallVector<Value, 4> operands;
  SmallVector<Type, 4> types;
  NamedAttrList attributes;
  SmallVector<Block *, 1> successors;
  SmallVector<std::unique_ptr<Region>, 1> regions;
  /// A properties attribute (a dictionary) converted into the record when the operation is
  /// created; a conversion failure is reported at `location`.
  Attribute propertiesAttr;

  OperationState(Location location, StringRef name);
  OperationState(Location location, OperationName name);
  OperationState(Location location, OperationName name, ValueRange operands, TypeRange types,
                 ArrayRef<NamedAttribute> attributes = {}, ArrayRef<Block *> successors = {},
                 MutableArrayRef<std::unique_ptr<Region>> regions = {});
  OperationState(Location location, StringRef name, ValueRange operands, TypeRange types,
                 ArrayRef<NamedAttribute> attributes = {}, ArrayRef<Block *> successors = {},
                 MutableArrayRef<std::unique_ptr<Region>> regions = {});
  OperationState(const OperationState &) = delete;
  OperationState &operator=(const OperationState &) = delete;
  OperationState(OperationState &&other);
  ~OperationState();

  ZUVOContext *getContext() const { return location.getContext(); }

  /// The state's record of type `T`, created value-initialised on first use.
  template <typename T> T &getOrAddProperties() {
    if (!properties) {
      properties = new T();
      propertiesDeleter = [](void *p) { delete static_cast<T *>(p); };
      propertiesID = TypeID::get<T>();
    }
    assert(propertiesID == TypeID::get<T>() && "properties record of another type");
    return *static_cast<T *>(properties);
  }
  /// Makes the caller's `record` the state's properties, without taking ownership: the record
  /// must outlive the state, and is copied into the operation when it is created.
  template <typename T> void useProperties(T &record) {
    releaseProperties();
    properties = &record;
    propertiesID = TypeID::get<T>();
  }
  /// True when the state has a record yet.
  bool hasProperties() const { return properties != nullptr; }
  OpaqueProperties getRawProperties() const { return OpaqueProperties(properties); }
  TypeID getPropertiesTypeID() const { return propertiesID; }
  /// Converts `attr` into the state's record through the operation's registered hook. The state
  /// must have a record (`getOrAddProperties`).
  LogicalResult setProperties(Attribute attr, function_ref<InFlightDiagnostic()> emitError);

  void addOperands(ValueRange newOperands);
  void addTypes(TypeRange newTypes);
  template <typename RangeT>
    requires requires(RangeT &&range) { std::begin(range); } && (!std::is_convertible_v<RangeT, TypeRange>)
  void addTypes(RangeT &&newTypes) {
    for (Type type : newTypes) types.push_back(type);
  }
  void addAttribute(StringRef attrName, Attribute value);
  void addAttribute(StringAttr attrName, Attribute value) { attributes.append(attrName, value); }
  void addAttributes(ArrayRef<NamedAttribute> newAttributes) { attributes.append(newAttributes); }
  void addSuccessors(Block *successor) { successors.push_back(successor); }
  void addSuccessors(ArrayRef<Block *> newSuccessors);
  /// Adds one empty region and returns it.
  Region *addRegion();
  /// Takes ownership of `region`.
  void addRegion(std::unique_ptr<Region> &&region);
  void addRegions(MutableArrayRef<std::unique_ptr<Region>> newRegions);

private:
  void releaseProperties();

  void *properties = nullptr;
  void (*propertiesDeleter)(void *) = nullptr;
  TypeID propertiesID;
};

} // namespace zuvo

#endif // ZUVO_IR_OPERATIONSUPPORT_H
