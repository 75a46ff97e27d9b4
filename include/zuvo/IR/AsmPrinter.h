#ifndef ZUVO_IR_ASMPRINTER_H
#define ZUVO_IR_ASMPRINTER_H

#include "zuvo/IR/AffineMap.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/IR/Types.h"
#include "zuvo/Support/WRAX.h"

#include "wrax/ADT/PointerMap.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace zuvo {
class DenseElementsAttr;
class FloatAttr;
class Location;

/// Writes attributes and types in the textual syntax. Dialect hooks (`printAttribute`,
/// `printType`, a class's own `print(AsmPrinter &)`) receive one; the operation printer derives
/// from it. The printing state lives in an `Impl` object that the printers of one output share.
class AsmPrinter {
public:
  /// The state of one printing run: the output stream.
  class Impl {
  public:
    explicit Impl(raw_ostream &os) : os(os) {}
    virtual ~Impl() = default;
    raw_ostream &getStream() { return os; }

    void printType(Type type);
    void printAttribute(Attribute attr, bool elideType = false);
    void printLocation(Location loc);
    void printAffineMap(AffineMap map);
    void printAffineExpr(AffineExpr expr);
    void printFloat(const APFloat &value);

  private:
    /// A shaped, function, complex or tuple type, written out.
    void printCompositeType(Type type);
    void printDenseElements(DenseElementsAttr attr);
    void printFloatAttrValue(FloatAttr attr);
    void printLocationBody(Location loc);

    raw_ostream &os;
    /// The text of every composite type printed so far (a shaped, function, complex or tuple
    /// type), at an offset into `typeText`: a program names the same few such types over and
    /// over, and their text is a function of the type alone, so it is written once and copied
    /// afterwards.
    struct TypeTextRange {
      uint32_t offset = 0, size = 0;
    };
    wrax::PointerMap<TypeTextRange> typeTextRanges;
    std::string typeText;
  };

  explicit AsmPrinter(Impl &impl) : impl(&impl) {}
  virtual ~AsmPrinter();

  virtual raw_ostream &getStream() const;

  /// A full type: `i32`, `!gpu.async.token`.
  virtual void printType(Type type);
  /// A full attribute: `3 : i64`, `"text"`, `#gpu.address_space<global>`.
  virtual void printAttribute(Attribute attr);
  /// The attribute without its type suffix: `3`, `"text"`, a TypeAttr as the bare type.
  virtual void printAttributeWithoutType(Attribute attr);
  /// Prints an alias of the attribute or type; this printer has none, so it always fails.
  virtual LogicalResult printAlias(Attribute attr);
  virtual LogicalResult printAlias(Type type);
  /// `keyword` bare when it is a valid bare identifier, else as a quoted string.
  virtual void printKeywordOrString(StringRef keyword);
  /// A quoted string with `"`, `\` and non-printable bytes escaped.
  virtual void printString(StringRef string);
  /// `@name`, quoted after the `@` when `name` is not a bare identifier.
  virtual void printSymbolName(StringRef symbolRef);
  /// A float as it reads back exactly (shortest decimal, or hexadecimal bits).
  virtual void printFloat(const APFloat &value);
  /// Sizes joined by `x`, `?` for dynamic ones: `4x?x8`.
  virtual void printDimensionList(ArrayRef<int64_t> shape);
  virtual void printAffineMap(AffineMap map);

  /// `(a, b) -> c`: a single result that is not a function type without parentheses.
  void printFunctionalType(ArrayRef<Type> inputs, ArrayRef<Type> results);
  /// ` -> a` or ` -> (a, b)`; nothing for no results.
  void printOptionalArrowTypeList(ArrayRef<Type> types);
  void printArrowTypeList(ArrayRef<Type> types);

  /// The alias of `value` if there is one; else the class's own `print(AsmPrinter &)` (the body
  /// without mnemonic); when that writes nothing (or the class has none), the full form.
  template <typename AttrOrType> void printStrippedAttrOrType(AttrOrType value) {
    if (succeeded(printAlias(value))) return;
    raw_ostream &os = getStream();
    uint64_t position = os.tell();
    if constexpr (requires { value.print(*this); }) value.print(*this);
    if (position == os.tell()) {
      if constexpr (std::is_base_of_v<Type, AttrOrType>) printType(value);
      else printAttribute(value);
    }
  }
  template <typename AttrOrType> void printStrippedAttrOrType(ArrayRef<AttrOrType> values) {
    bool first = true;
    for (const AttrOrType &value : values) {
      if (!first) getStream() << ", ";
      first = false;
      printStrippedAttrOrType(value);
    }
  }

protected:
  /// For subclasses that keep their own state and override `getStream`.
  AsmPrinter() = default;
  Impl *impl = nullptr;
};

/// The printer the dialect type and attribute hooks receive.
class DialectAsmPrinter : public AsmPrinter {
public:
  using AsmPrinter::AsmPrinter;
  ~DialectAsmPrinter() override;
};

/// Stream-style writing to printers; `printer << "x" << type << 3`.
template <typename PrinterT>
  requires std::is_base_of_v<AsmPrinter, PrinterT>
PrinterT &operator<<(PrinterT &printer, Attribute attr) {
  printer.printAttribute(attr);
  return printer;
}
template <typename PrinterT>
  requires std::is_base_of_v<AsmPrinter, PrinterT>
PrinterT &operator<<(PrinterT &printer, Type type) {
  printer.printType(type);
  return printer;
}
template <typename PrinterT>
  requires std::is_base_of_v<AsmPrinter, PrinterT>
PrinterT &operator<<(PrinterT &printer, AffineMap map) {
  printer.printAffineMap(map);
  return printer;
}
template <typename PrinterT, typename T>
  requires(std::is_base_of_v<AsmPrinter, PrinterT> &&
           (std::is_convertible_v<const T &, StringRef> || std::is_arithmetic_v<T>) && !std::is_same_v<T, bool>)
PrinterT &operator<<(PrinterT &printer, const T &value) {
  printer.getStream() << value;
  return printer;
}
/// Attribute and type classes other than the base handles.
template <typename PrinterT, typename T>
  requires(std::is_base_of_v<AsmPrinter, PrinterT> &&
           ((std::is_base_of_v<Attribute, T> && !std::is_same_v<T, Attribute>) ||
            (std::is_base_of_v<Type, T> && !std::is_same_v<T, Type>)))
PrinterT &operator<<(PrinterT &printer, const T &value) {
  if constexpr (std::is_base_of_v<Type, T>) printer.printType(value);
  else printer.printAttribute(value);
  return printer;
}
/// Lists, comma separated.
template <typename PrinterT, typename T>
  requires std::is_base_of_v<AsmPrinter, PrinterT>
PrinterT &operator<<(PrinterT &printer, ArrayRef<T> values) {
  bool first = true;
  for (const T &value : values) {
    if (!first) printer.getStream() << ", ";
    first = false;
    printer << value;
  }
  return printer;
}

/// True when `name` can be written bare: a letter or `_`, then letters, digits, `_`, `$`, `.`.
bool isBareIdentifier(StringRef name);

} // namespace zuvo

#endif // ZUVO_IR_ASMPRINTER_H
