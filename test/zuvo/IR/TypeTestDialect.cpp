/*
 * Implements a small test dialect whose types and attributes exercise parameter storage,
 * verification and printing. A get call passes its parameters to the uniquer, which compares them
 * with existing storage through operator== and calls construct when nothing matches. Accessors
 * then read the fields back from that storage. String parameters are copied into the context's
 * allocator during construction, so the resulting object does not depend on the caller's buffer.
 * The dialect constructor registers the classes, and its print hooks select the text by testing
 * the concrete class.
 */
#include "TypeTestDialect.h"

#include <tuple>

namespace zuvo::attrtest {
namespace detail {

struct TestParamTypeStorage : public TypeStorage {
  using KeyTy = std::tuple<unsigned, StringRef>;
  TestParamTypeStorage(unsigned width, StringRef tag) : width(width), tag(tag) {}
  // Both fields take part in the comparison, so the same width with a different tag is a separate
  // type.
  bool operator==(const KeyTy &key) const { return key == KeyTy(width, tag); }
  static TestParamTypeStorage *construct(StorageAllocator &allocator, KeyTy &&key) {
    return new (allocator.allocate<TestParamTypeStorage>())
        TestParamTypeStorage(std::get<0>(key), allocator.copyInto(std::get<1>(key)));
  }
  unsigned width;
  StringRef tag;
};

struct TestNumberAttrStorage : public AttributeStorage {
  using KeyTy = int64_t;
  explicit TestNumberAttrStorage(int64_t value) : value(value) {}
  bool operator==(const KeyTy &key) const { return key == value; }
  // Must hash the same value that operator== compares, or equal numbers could end up in different
  // storages.
  static hash_code hashKey(const KeyTy &key) { return hash_value(key); }
  static TestNumberAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<TestNumberAttrStorage>()) TestNumberAttrStorage(key);
  }
  /// Counts the storage initialisations the framework runs.
  void initialize(ZUVOContext *) { ++initializeCalls; }
  int64_t value;
  // Not part of the key, so it has no effect on which attribute a number maps to.
  unsigned initializeCalls = 0;
};

struct TestKeywordAttrStorage : public AttributeStorage {
  using KeyTy = StringRef;
  explicit TestKeywordAttrStorage(StringRef keyword) : keyword(keyword) {}
  bool operator==(const KeyTy &key) const { return key == keyword; }
  static TestKeywordAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<TestKeywordAttrStorage>()) TestKeywordAttrStorage(allocator.copyInto(key));
  }
  StringRef keyword;
};

} // namespace detail

TestParamType TestParamType::get(ZUVOContext *context, unsigned width, StringRef tag) {
  return Base::get(context, width, tag);
}
// Reports invalid parameters through emitError and returns a null type.
TestParamType TestParamType::getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                        unsigned width, StringRef tag) {
  return Base::getChecked(emitError, context, width, tag);
}
LogicalResult TestParamType::verify(function_ref<InFlightDiagnostic()> emitError, unsigned width, StringRef tag) {
  // 64 itself is accepted and 65 is the first width refused. Streaming into the diagnostic
  // converts to a failure result.
  if (width > 64) return emitError() << "width " << width << " is larger than 64";
  if (tag.empty()) return emitError() << "tag must not be empty";
  return success();
}
unsigned TestParamType::getWidth() const { return getImpl()->width; }
StringRef TestParamType::getTag() const { return getImpl()->tag; }

TestNumberAttr TestNumberAttr::get(ZUVOContext *context, int64_t value) { return Base::get(context, value); }
int64_t TestNumberAttr::getNumber() const { return getImpl()->value; }
unsigned TestNumberAttr::getInitializeCalls() const { return getImpl()->initializeCalls; }
void TestNumberAttr::print(AsmPrinter &printer) const {
  // Zero is left out, so the full text is "number" for 0 and "number<5>" for 5.
  if (getNumber() != 0) printer << "<" << getNumber() << ">";
}

TestKeywordAttr TestKeywordAttr::get(ZUVOContext *context, StringRef keyword) { return Base::get(context, keyword); }
StringRef TestKeywordAttr::getKeyword() const { return getImpl()->keyword; }

TestAttrDialect::TestAttrDialect(ZUVOContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TestAttrDialect>()) {
  addTypes<TestSingletonType, TestDefaultedType, TestParamType>();
  addAttributes<TestFlagAttr, TestNumberAttr, TestKeywordAttr>();
  // Only declares the interface for TestNumberAttr; no implementation is attached here.
  declarePromisedInterface<TestExternalAttrInterface, TestNumberAttr>();
}

// Writes just the part after the "!testattr." prefix, which the general type printer adds.
void TestAttrDialect::printType(Type type, DialectAsmPrinter &printer) const {
  if (isa<TestSingletonType>(type)) printer << "singleton";
  else if (isa<TestDefaultedType>(type)) printer << "defaulted";
  else if (auto param = dyn_cast<TestParamType>(type)) {
    printer << "param<" << param.getWidth() << ", ";
    // Quotes and escapes the tag, so a"b is written as "a\"b".
    printer.printString(param.getTag());
    printer << ">";
  }
}

void TestAttrDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  if (isa<TestFlagAttr>(attr)) printer << "flag";
  else if (auto number = dyn_cast<TestNumberAttr>(attr)) {
    printer << "number";
    number.print(printer);
  } else if (auto keyword = dyn_cast<TestKeywordAttr>(attr)) {
    printer << "keyword " << keyword.getKeyword();
  }
}

} // namespace zuvo::attrtest
