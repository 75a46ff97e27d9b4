#ifndef ZUVO_IR_DIALECTGENERATION_H
#define ZUVO_IR_DIALECTGENERATION_H

#include <cstdint>

namespace zuvo {
class ZUVOContext;

namespace detail {

/// A count of the changes to the dialects of `context` that can change what a dialect namespace
/// resolves to: a dialect loaded, dialects added to the registry, an operation registered. It
/// only grows. Whoever finds that a namespace has no loaded (or no loadable) dialect may keep that
/// answer with the count read before the lookup, and use it without asking again, under no lock,
/// for as long as the count has not moved.
uint64_t getDialectGeneration(ZUVOContext *context);

} // namespace detail
} // namespace zuvo

#endif
