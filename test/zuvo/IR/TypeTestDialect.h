#ifndef ZUVO_TEST_IR_TYPETESTDIALECT_H
#define ZUVO_TEST_IR_TYPETESTDIALECT_H

// A small dialect ("testattr") of hand-written types and attributes for the tests of the
// attribute/type half of the IR core: singleton and parametric classes, pretty and non-pretty
// textual forms, a trait, implemented, defaulted, external and promised interfaces, and a view
// class over IntegerAttr with its own classof.

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/BuiltinTypes.h"
#include "zuvo/IR/Diagnostics.h"
#include "zuvo/IR/Dialect.h"
#include "zuvo/IR/ZUVOContext.h"

#include <string>

namespace zuvo::attrtest {

//===----------------------------------------------------------------------===//
// Interfaces
//===----------------------------------------------------------------------===//

namespace detail {
/// A type interface with one method and a default for it.
struct TestTypeInterfaceTraits {
  struct Concept {
    unsigned (*getTestValue)(const Concept *impl, Type type);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model() : Concept{[](const Concept *, Type t) { return cast<ConcreteT>(t).getTestValue(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Type t) { return static_cast<const ConcreteModel *>(impl)->getTestValue(t); }} {}
  };
  template <typename ConcreteT> struct Trait {
    unsigned getTestValue() const { return 7; }
  };
};

/// An attribute interface implemented by classes themselves.
struct TestAttrInterfaceTraits {
  struct Concept {
    int64_t (*getNumber)(const Concept *impl, Attribute attr);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model() : Concept{[](const Concept *, Attribute a) { return cast<ConcreteT>(a).getNumber(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute a) { return static_cast<const ConcreteModel *>(impl)->getNumber(a); }} {}
  };
};

/// An attribute interface attached only as an external model.
struct TestExternalAttrInterfaceTraits {
  struct Concept {
    std::string (*describe)(const Concept *impl, Attribute attr);
  };
  template <typename ConcreteT> struct Model : public Concept {
    Model() : Concept{[](const Concept *, Attribute a) { return cast<ConcreteT>(a).describe(); }} {}
  };
  template <typename ConcreteModel> struct FallbackModel : public Concept {
    FallbackModel()
        : Concept{[](const Concept *impl, Attribute a) { return static_cast<const ConcreteModel *>(impl)->describe(a); }} {}
  };
};
} // namespace detail

class TestTypeInterface : public TypeInterface<TestTypeInterface, detail::TestTypeInterfaceTraits> {
public:
  using TypeInterface::TypeInterface;
  unsigned getTestValue() const { return getImpl()->getTestValue(getImpl(), *this); }
};

class TestAttrInterface : public AttributeInterface<TestAttrInterface, detail::TestAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;
  int64_t getNumber() const { return getImpl()->getNumber(getImpl(), *this); }
};

class TestExternalAttrInterface
    : public AttributeInterface<TestExternalAttrInterface, detail::TestExternalAttrInterfaceTraits> {
public:
  using AttributeInterface::AttributeInterface;
  std::string describe() const { return getImpl()->describe(getImpl(), *this); }
};

/// An attribute trait with no members.
template <typename ConcreteT> class TestMarkerTrait : public AttributeTrait::TraitBase<ConcreteT, TestMarkerTrait> {};

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

namespace detail {
struct TestParamTypeStorage;
struct TestNumberAttrStorage;
struct TestKeywordAttrStorage;
} // namespace detail

/// `!testattr.singleton`, implementing TestTypeInterface itself (value 42).
class TestSingletonType : public Type::TypeBase<TestSingletonType, Type, TypeStorage, TestTypeInterface::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "testattr.singleton";
  static TestSingletonType get(ZUVOContext *context) { return Base::get(context); }
  unsigned getTestValue() const { return 42; }
};

/// `!testattr.defaulted`, implementing TestTypeInterface through the trait's default (7).
class TestDefaultedType : public Type::TypeBase<TestDefaultedType, Type, TypeStorage, TestTypeInterface::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "testattr.defaulted";
  static TestDefaultedType get(ZUVOContext *context) { return Base::get(context); }
};

/// `!testattr.param<width, "tag">`: width at most 64, tag not empty (checked by getChecked).
class TestParamType : public Type::TypeBase<TestParamType, Type, detail::TestParamTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "testattr.param";
  static TestParamType get(ZUVOContext *context, unsigned width, StringRef tag);
  static TestParamType getChecked(function_ref<InFlightDiagnostic()> emitError, ZUVOContext *context,
                                  unsigned width, StringRef tag);
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, unsigned width, StringRef tag);
  unsigned getWidth() const;
  StringRef getTag() const;
};

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

/// `#testattr.flag`: a singleton carrying the marker trait.
class TestFlagAttr : public Attribute::AttrBase<TestFlagAttr, Attribute, AttributeStorage, TestMarkerTrait> {
public:
  using Base::Base;
  static constexpr StringRef name = "testattr.flag";
  static TestFlagAttr get(ZUVOContext *context) { return Base::get(context); }
};

/// `#testattr.number<N>`, implementing TestAttrInterface; TestExternalAttrInterface is promised
/// by the dialect and attached in some tests.
class TestNumberAttr
    : public Attribute::AttrBase<TestNumberAttr, Attribute, detail::TestNumberAttrStorage, TestAttrInterface::Trait> {
public:
  using Base::Base;
  static constexpr StringRef name = "testattr.number";
  static TestNumberAttr get(ZUVOContext *context, int64_t value);
  int64_t getNumber() const;
  /// How many times the framework ran the storage's `initialize`.
  unsigned getInitializeCalls() const;
  /// The body without the mnemonic, for printStrippedAttrOrType: `<N>`; nothing for 0.
  void print(AsmPrinter &printer) const;
};

/// `#testattr<keyword TEXT>`: a body that is not a bare identifier, so it takes the angle form.
class TestKeywordAttr : public Attribute::AttrBase<TestKeywordAttr, Attribute, detail::TestKeywordAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "testattr.keyword";
  static TestKeywordAttr get(ZUVOContext *context, StringRef keyword);
  StringRef getKeyword() const;
};

/// A view of the IntegerAttrs of type i64 holding an even value.
class EvenI64Attr : public IntegerAttr {
public:
  using IntegerAttr::IntegerAttr;
  static EvenI64Attr get(ZUVOContext *context, int64_t value) {
    return cast<EvenI64Attr>(IntegerAttr::get(IntegerType::get(context, 64), value));
  }
  static bool classof(Attribute attr) {
    auto intAttr = dyn_cast<IntegerAttr>(attr);
    return intAttr && intAttr.getType().isSignlessInteger(64) && intAttr.getInt() % 2 == 0;
  }
};

//===----------------------------------------------------------------------===//
// Dialects
//===----------------------------------------------------------------------===//

class TestAttrDialect : public Dialect {
public:
  explicit TestAttrDialect(ZUVOContext *context);
  static StringRef getDialectNamespace() { return "testattr"; }
  void printType(Type type, DialectAsmPrinter &printer) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
};

/// The external model of TestExternalAttrInterface for TestNumberAttr.
struct NumberDescribeModel : public TestExternalAttrInterface::ExternalModel<NumberDescribeModel, TestNumberAttr> {
  std::string describe(Attribute attr) const {
    return "number " + std::to_string(cast<TestNumberAttr>(attr).getNumber());
  }
};

} // namespace zuvo::attrtest

#endif // ZUVO_TEST_IR_TYPETESTDIALECT_H
