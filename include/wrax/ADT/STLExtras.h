/*
 * Lets the standard algorithms take a whole range instead of an iterator pair, and adds
 * separator-aware traversal and indexed iteration. The algorithm wrappers forward to std and keep
 * its results, such as the end iterator for a failed search. The comma and separator helpers all
 * end in the one iterator-based `interleave` loop. The range objects hold iterators only, so the
 * underlying container must outlive them.
 */
#ifndef WRAX_ADT_STLEXTRAS_H
#define WRAX_ADT_STLEXTRAS_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace wrax {

/// Calls `each` on every element and `between` between consecutive elements.
template <typename It, typename EachFn, typename BetweenFn>
void interleave(It first, It last, EachFn each, BetweenFn between) {
  // Must come before the first dereference. Handling the first element apart puts `between`
  // strictly inside: for a, b, c the calls are a, between, b, between, c.
  if (first == last) return;
  each(*first);
  for (++first; first != last; ++first) {
    between();
    each(*first);
  }
}
template <typename Range, typename EachFn, typename BetweenFn>
void interleave(const Range &range, EachFn each, BetweenFn between) {
  interleave(std::begin(range), std::end(range), each, between);
}
/// Streams every element into `os` with `separator` between them.
template <typename Range, typename Stream, typename EachFn>
void interleave(const Range &range, Stream &os, EachFn each, const char *separator) {
  // The iterator overload also takes four arguments but needs the first two to share a type, so a
  // range followed by a stream selects this one.
  interleave(range, each, [&] { os << separator; });
}
template <typename Range, typename Stream>
void interleaveComma(const Range &range, Stream &os) {
  interleave(range, [&](const auto &v) { os << v; }, [&] { os << ", "; });
}
template <typename Range, typename Stream, typename EachFn>
void interleaveComma(const Range &range, Stream &os, EachFn each) {
  // `each` receives only the element and has to write to the stream itself; this function writes
  // just the commas.
  interleave(range, each, [&] { os << ", "; });
}

// A linear search with ==, so its cost grows with the range.
template <typename Range, typename T> bool is_contained(const Range &range, const T &value) {
  return std::find(std::begin(range), std::end(range), value) != std::end(range);
}
template <typename Range, typename Pred> bool any_of(const Range &range, Pred pred) {
  return std::any_of(std::begin(range), std::end(range), pred);
}
// True for an empty range, as is `none_of`; `any_of` is false there.
template <typename Range, typename Pred> bool all_of(const Range &range, Pred pred) {
  return std::all_of(std::begin(range), std::end(range), pred);
}
template <typename Range, typename Pred> bool none_of(const Range &range, Pred pred) {
  return std::none_of(std::begin(range), std::end(range), pred);
}
// The forwarding reference lets a non-const container yield iterators that can modify it. Do not
// keep the result for a temporary container, whose elements are gone after the call.
template <typename Range, typename Pred> auto find_if(Range &&range, Pred pred) {
  return std::find_if(std::begin(range), std::end(range), pred);
}
template <typename Range, typename T> auto find(Range &&range, const T &value) {
  return std::find(std::begin(range), std::end(range), value);
}
template <typename Range, typename Pred> size_t count_if(const Range &range, Pred pred) {
  return static_cast<size_t>(std::count_if(std::begin(range), std::end(range), pred));
}
// Needs random-access iterators and may reorder equal elements. A temporary MutableArrayRef is
// accepted and sorts the storage it views.
template <typename Range> void sort(Range &&range) { std::sort(std::begin(range), std::end(range)); }
template <typename Range, typename Compare> void sort(Range &&range, Compare compare) {
  std::sort(std::begin(range), std::end(range), compare);
}
// `out` must have room for the whole range or be an inserting iterator; the result is the position
// after the last element written.
template <typename Range, typename OutIt> OutIt copy(const Range &range, OutIt out) {
  return std::copy(std::begin(range), std::end(range), out);
}

/// A range over [begin, end) of any iterator pair.
template <typename It>
class iterator_range {
public:
  iterator_range(It first, It last) : first(std::move(first)), last(std::move(last)) {}
  It begin() const { return first; }
  It end() const { return last; }
  bool empty() const { return first == last; }

private:
  It first, last;
};
template <typename It> iterator_range<It> make_range(It first, It last) { return iterator_range<It>(first, last); }

/// Iterates a range together with each element's index: `for (auto [i, v] : enumerate(r))`.
template <typename Range>
auto enumerate(Range &&range) {
  struct Iterator {
    size_t index;
    decltype(std::begin(range)) it;
    // Compares positions only. The end iterator keeps index 0, while after three elements the
    // moving one has index 3, so comparing indices would never end the loop.
    bool operator!=(const Iterator &other) const { return it != other.it; }
    bool operator==(const Iterator &other) const { return it == other.it; }
    void operator++() { ++index; ++it; }
    // `decltype(*it)` keeps the reference type, so over a `std::vector<int>` the `v` in the loop
    // is the element itself and assigning to it changes the vector.
    auto operator*() const { return std::pair<size_t, decltype(*it)>(index, *it); }
  };
  struct Enumerated {
    Iterator first, last;
    Iterator begin() const { return first; }
    Iterator end() const { return last; }
  };
  // Stores iterators, not the range: a temporary view works while its storage lives, but a
  // container has to outlast the loop.
  return Enumerated{{0, std::begin(range)}, {0, std::end(range)}};
}

} // namespace wrax

#endif // WRAX_ADT_STLEXTRAS_H
