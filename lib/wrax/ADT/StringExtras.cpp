/*
 * Converts text to and from hex, changes its case, formats integers and splits off tokens. Most
 * functions build a new std::string, but getToken returns views into its argument, so the source
 * text must outlive them. Malformed hex makes fromHex return nullopt, not partial output.
 */
#include "wrax/ADT/StringExtras.h"

#include "wrax/ADT/APInt.h"
#include "wrax/ADT/SmallVector.h"

using namespace wrax;

std::string wrax::toLower(StringRef str) {
  std::string result = str.str();
  for (char &c : result) c = toLower(c);
  return result;
}

std::string wrax::toUpper(StringRef str) {
  std::string result = str.str();
  for (char &c : result) c = toUpper(c);
  return result;
}

std::string wrax::toHex(StringRef input, bool lowerCase) {
  std::string result;
  result.reserve(input.size() * 2);
  for (char c : input) {
    // Going through unsigned char stops bytes from 0x80 up from sign-extending, which would make
    // the shift yield far more than 15.
    unsigned byte = static_cast<unsigned char>(c);
    result.push_back(hexdigit(byte >> 4, lowerCase));
    result.push_back(hexdigit(byte & 15, lowerCase));
  }
  return result;
}

std::optional<std::string> wrax::fromHex(StringRef input) {
  if (input.size() % 2) return std::nullopt;
  std::string result;
  result.reserve(input.size() / 2);
  for (size_t i = 0; i < input.size(); i += 2) {
    int high = hexDigitValue(input[i]), low = hexDigitValue(input[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    result.push_back(static_cast<char>(high * 16 + low));
  }
  return result;
}

std::string wrax::utohexstr(uint64_t value, bool lowerCase, unsigned width) {
  // Digits gather lowest first and the zero padding follows them, so the final reversal puts both
  // in order: 0x1f at width 4 gathers f1, pads to f100 and returns 001f.
  std::string digits;
  do {
    digits.push_back(hexdigit(unsigned(value & 15), lowerCase));
    value >>= 4;
  } while (value);
  if (digits.size() < width) digits.append(width - digits.size(), '0');
  return std::string(digits.rbegin(), digits.rend());
}

std::string wrax::utostr(uint64_t value, bool negative) {
  std::string result = std::to_string(value);
  return negative ? "-" + result : result;
}

std::string wrax::itostr(int64_t value) { return std::to_string(value); }

std::string wrax::toString(const APInt &value, unsigned radix, bool isSigned, bool formatAsCLiteral) {
  SmallVector<char, 40> text;
  value.toString(text, radix, isSigned, formatAsCLiteral);
  return std::string(text.data(), text.size());
}

// The remainder keeps its leading delimiters, which the next call skips: "a, b" split on ", "
// gives "a" and ", b".
std::pair<StringRef, StringRef> wrax::getToken(StringRef source, StringRef delimiters) {
  size_t start = source.find_first_not_of(delimiters);
  if (start == StringRef::npos) return {StringRef(), StringRef()};
  size_t end = source.find_first_of(delimiters, start);
  return {source.slice(start, end), source.substr(end)};
}
