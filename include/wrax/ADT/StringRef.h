/*
 * Gives read access to bytes owned elsewhere, so cutting a string costs only a new pointer and
 * length. The find family, ordering and exact equality go through view() to std::string_view,
 * while slicing builds new views over the same bytes. The storage must outlive them all; str()
 * makes an owning copy. Cutting methods leave the object alone, except consume_front and
 * consume_back, which shorten it in place.
 */
#ifndef WRAX_ADT_STRINGREF_H
#define WRAX_ADT_STRINGREF_H

#include <algorithm>
#include <compare>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace wrax {

/// A non-owning view of a byte string: a pointer and a length. The bytes may hold any value,
/// NUL included; nothing here relies on a terminator.
class StringRef {
public:
  static constexpr size_t npos = std::string_view::npos;

  constexpr StringRef() = default;
  // Rejects a literal nullptr at compile time; a const char * variable that happens to be null is
  // still accepted below and gives an empty string.
  StringRef(std::nullptr_t) = delete;
  constexpr StringRef(const char *str) : data_(str), length(str ? std::char_traits<char>::length(str) : 0) {}
  constexpr StringRef(const char *data, size_t length) : data_(data), length(length) {}
  StringRef(const std::string &str) : data_(str.data()), length(str.size()) {}
  constexpr StringRef(std::string_view str) : data_(str.data()), length(str.size()) {}

  constexpr const char *data() const { return data_; }
  constexpr size_t size() const { return length; }
  constexpr bool empty() const { return length == 0; }
  constexpr const char *begin() const { return data_; }
  constexpr const char *end() const { return data_ + length; }

  char front() const { assert(!empty()); return data_[0]; }
  char back() const { assert(!empty()); return data_[length - 1]; }
  char operator[](size_t index) const { assert(index < length); return data_[index]; }

  std::string str() const { return empty() ? std::string() : std::string(data_, length); }
  operator std::string_view() const { return view(); }
  // A zero length gives a default view, so a default-constructed StringRef never hands its null
  // data_ to string_view's pointer constructor.
  constexpr std::string_view view() const { return empty() ? std::string_view() : std::string_view(data_, length); }

  // Bytes compare as unsigned char and a proper prefix sorts first, so "ab" comes before "abc".
  int compare(StringRef rhs) const { return view().compare(rhs.view()); }
  bool equals(StringRef rhs) const { return view() == rhs.view(); }
  bool equals_insensitive(StringRef rhs) const {
    if (length != rhs.length) return false;
    for (size_t i = 0; i < length; ++i)
      if (toLower(data_[i]) != toLower(rhs.data_[i])) return false;
    return true;
  }

  bool starts_with(StringRef prefix) const { return view().starts_with(prefix.view()); }
  bool ends_with(StringRef suffix) const { return view().ends_with(suffix.view()); }
  bool starts_with(char c) const { return !empty() && front() == c; }
  bool ends_with(char c) const { return !empty() && back() == c; }
  bool contains(StringRef other) const { return find(other) != npos; }
  bool contains(char c) const { return find(c) != npos; }

  size_t find(char c, size_t from = 0) const { return view().find(c, from); }
  size_t find(StringRef str, size_t from = 0) const { return view().find(str.view(), from); }
  size_t rfind(char c, size_t from = npos) const { return view().rfind(c, from); }
  size_t rfind(StringRef str) const { return view().rfind(str.view()); }
  size_t find_first_of(StringRef chars, size_t from = 0) const { return view().find_first_of(chars.view(), from); }
  size_t find_first_not_of(StringRef chars, size_t from = 0) const { return view().find_first_not_of(chars.view(), from); }
  size_t find_last_of(StringRef chars, size_t from = npos) const { return view().find_last_of(chars.view(), from); }
  size_t find_last_not_of(StringRef chars, size_t from = npos) const { return view().find_last_not_of(chars.view(), from); }
  size_t count(char c) const { return static_cast<size_t>(std::count(begin(), end(), c)); }

  /// The bytes from `start`, at most `n` of them; positions past the end clamp to the end.
  StringRef substr(size_t start, size_t n = npos) const {
    // Clamping start first keeps length - start from wrapping. On "hello", substr(3, 10) takes
    // min(10, 2) bytes and gives "lo".
    start = std::min(start, length);
    return StringRef(data_ + start, std::min(n, length - start));
  }
  /// The bytes in [start, end), clamped to the string.
  StringRef slice(size_t start, size_t end) const {
    start = std::min(start, length);
    // std::clamp needs its lower bound no greater than its upper one, which the clamped start
    // ensures. A reversed range turns empty: slice(3, 1) on "hello" moves end up to 3.
    end = std::clamp(end, start, length);
    return StringRef(data_ + start, end - start);
  }
  StringRef take_front(size_t n = 1) const { return substr(0, n); }
  StringRef take_back(size_t n = 1) const { return n >= length ? *this : drop_front(length - n); }
  StringRef drop_front(size_t n = 1) const { assert(n <= length); return substr(n); }
  StringRef drop_back(size_t n = 1) const { assert(n <= length); return substr(0, length - n); }

  // On a mismatch the string stays as it was, so a caller can try several prefixes in turn; an
  // empty prefix matches and removes nothing.
  bool consume_front(StringRef prefix) {
    if (!starts_with(prefix)) return false;
    *this = drop_front(prefix.size());
    return true;
  }
  bool consume_back(StringRef suffix) {
    if (!ends_with(suffix)) return false;
    *this = drop_back(suffix.size());
    return true;
  }

  // When every byte is in chars the search gives npos, which std::min turns into length, so
  // everything is dropped without tripping the assertion in drop_front.
  StringRef ltrim(StringRef chars = " \t\n\v\f\r") const { return drop_front(std::min(length, find_first_not_of(chars))); }
  StringRef rtrim(StringRef chars = " \t\n\v\f\r") const {
    size_t last = find_last_not_of(chars);
    return last == npos ? StringRef(data_, 0) : substr(0, last + 1);
  }
  StringRef trim(StringRef chars = " \t\n\v\f\r") const { return ltrim(chars).rtrim(chars); }

  /// Splits at the first occurrence of `separator`; the second part is empty when there is none.
  std::pair<StringRef, StringRef> split(char separator) const {
    size_t index = find(separator);
    if (index == npos) return {*this, StringRef()};
    // A separator at the very end makes index + 1 equal to length, which gives an empty second
    // part. Splitting "a=b=c" at '=' gives "a" and "b=c".
    return {slice(0, index), substr(index + 1)};
  }
  std::pair<StringRef, StringRef> split(StringRef separator) const {
    size_t index = find(separator);
    if (index == npos) return {*this, StringRef()};
    return {slice(0, index), substr(index + separator.size())};
  }

  /// Parses the whole string as an integer in `radix` (0 picks the radix from a 0x/0b/0o/0 prefix).
  /// Returns true on failure, as the field customarily does.
  bool getAsInteger(unsigned radix, long long &result) const;
  bool getAsInteger(unsigned radix, unsigned long long &result) const;
  // Serves the other integer types by parsing into long long or its unsigned twin; the calls
  // inside pick the overloads above, because an exact non-template match is preferred.
  template <typename T> bool getAsInteger(unsigned radix, T &result) const {
    if constexpr (std::is_signed_v<T>) {
      long long value;
      // Narrowing and comparing catches values T cannot hold: 300 in an 8-bit signed char becomes
      // 44, which differs, so the call fails and result keeps its old value.
      if (getAsInteger(radix, value) || static_cast<T>(value) != value) return true;
      result = static_cast<T>(value);
    } else {
      unsigned long long value;
      if (getAsInteger(radix, value) || static_cast<T>(value) != value) return true;
      result = static_cast<T>(value);
    }
    return false;
  }

private:
  // Folds ASCII letters only and ignores the locale, so bytes above 0x7F must match exactly in
  // equals_insensitive.
  static constexpr char toLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

  const char *data_ = nullptr;
  size_t length = 0;
};

inline bool operator==(StringRef lhs, StringRef rhs) { return lhs.equals(rhs); }
inline std::strong_ordering operator<=>(StringRef lhs, StringRef rhs) { return lhs.view() <=> rhs.view(); }
inline std::string operator+(StringRef lhs, StringRef rhs) { return lhs.str() + rhs.str(); }
inline std::string operator+(const std::string &lhs, StringRef rhs) { return lhs + rhs.str(); }
inline std::string &operator+=(std::string &lhs, StringRef rhs) { return lhs.append(rhs.data(), rhs.size()); }

} // namespace wrax

template <> struct std::hash<wrax::StringRef> {
  // Hashes the bytes rather than the pointer, so strings that compare equal hash alike wherever
  // they are stored.
  size_t operator()(wrax::StringRef s) const { return std::hash<std::string_view>()(s.view()); }
};

#endif // WRAX_ADT_STRINGREF_H
