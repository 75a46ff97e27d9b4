#ifndef WRAX_SUPPORT_LOGICALRESULT_H
#define WRAX_SUPPORT_LOGICALRESULT_H

#include <cassert>
#include <optional>
#include <utility>

namespace wrax {

/// The outcome of an operation that can fail: success or failure, nothing more. Diagnostics
/// describing a failure travel separately, through the diagnostic engine.
class [[nodiscard]] LogicalResult {
public:
  static LogicalResult success(bool isSuccess = true) { return LogicalResult(isSuccess); }
  static LogicalResult failure(bool isFailure = true) { return LogicalResult(!isFailure); }

  bool succeeded() const { return isSuccess; }
  bool failed() const { return !isSuccess; }

private:
  explicit LogicalResult(bool isSuccess) : isSuccess(isSuccess) {}
  bool isSuccess;
};

inline LogicalResult success(bool isSuccess = true) { return LogicalResult::success(isSuccess); }
inline LogicalResult failure(bool isFailure = true) { return LogicalResult::failure(isFailure); }
inline bool succeeded(LogicalResult result) { return result.succeeded(); }
inline bool failed(LogicalResult result) { return result.failed(); }

/// A value or a failure. Failure carries no payload: the reason has been reported already.
template <typename T>
class [[nodiscard]] FailureOr : public std::optional<T> {
public:
  FailureOr(LogicalResult result) { assert(failed(result) && "success needs a value"); (void)result; }
  FailureOr(T &&value) : std::optional<T>(std::move(value)) {}
  FailureOr(const T &value) : std::optional<T>(value) {}
  template <typename U, std::enable_if_t<std::is_constructible_v<T, U>> * = nullptr>
  FailureOr(const FailureOr<U> &other)
      : std::optional<T>(failed(other) ? std::optional<T>() : std::optional<T>(*other)) {}

  operator LogicalResult() const { return success(this->has_value()); }

private:
  using std::optional<T>::operator bool;
  using std::optional<T>::has_value;
};

template <typename T> inline bool succeeded(const FailureOr<T> &v) { return succeeded(LogicalResult(v)); }
template <typename T> inline bool failed(const FailureOr<T> &v) { return failed(LogicalResult(v)); }

/// The result of a parse step. Converts to `true` on failure so that parsers can chain
/// `if (parser.parseX() || parser.parseY()) return failure();`.
class [[nodiscard]] ParseResult : public LogicalResult {
public:
  ParseResult(LogicalResult result = success()) : LogicalResult(result) {}
  explicit operator bool() const { return failed(); }
};

/// The result of an optional parse step: absent (nothing there to parse), or present with the
/// outcome of parsing it.
class [[nodiscard]] OptionalParseResult {
public:
  OptionalParseResult() = default;
  OptionalParseResult(LogicalResult result) : impl(result) {}
  OptionalParseResult(ParseResult result) : impl(result) {}
  OptionalParseResult(std::nullopt_t) {}

  bool has_value() const { return impl.has_value(); }
  ParseResult value() const { return *impl; }
  ParseResult operator*() const { return value(); }

private:
  std::optional<ParseResult> impl;
};

} // namespace wrax

#endif // WRAX_SUPPORT_LOGICALRESULT_H
