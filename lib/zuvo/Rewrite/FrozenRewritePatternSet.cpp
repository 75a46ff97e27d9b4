/*
 * Turns a mutable pattern set into an indexed form for lookup by operation name. The constructor
 * takes over the patterns, filters them by label, files each under the operations it can root at
 * or in the list for any operation, and sorts every list by benefit. The result sits behind a
 * shared pointer, and the entries point at patterns that the same object owns.
 */
#include "zuvo/Rewrite/FrozenRewritePatternSet.h"

#include "zuvo/IR/ZUVOContext.h"

#include <algorithm>

namespace zuvo {

namespace {
// A pattern matches by its debug name or any of its labels. An empty debug name is skipped, so it
// cannot match an empty string in `names`.
bool isNamedIn(const RewritePattern &pattern, ArrayRef<std::string> names) {
  auto contains = [&](StringRef candidate) {
    return std::any_of(names.begin(), names.end(), [&](const std::string &name) { return StringRef(name) == candidate; });
  };
  if (!pattern.getDebugName().empty() && contains(pattern.getDebugName())) return true;
  for (const std::string &label : pattern.getDebugLabels())
    if (contains(label)) return true;
  return false;
}

/// Best benefit first; among equal benefits, the one added first.
void sortByBenefit(std::vector<FrozenRewritePatternSet::PatternEntry> &entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
    return a.pattern->getBenefit() > b.pattern->getBenefit();
  });
}
} // namespace

// Starts with an empty Impl rather than a null pointer, because lookups dereference it unchecked.
FrozenRewritePatternSet::FrozenRewritePatternSet() : impl(std::make_shared<Impl>()) {}

FrozenRewritePatternSet::~FrozenRewritePatternSet() = default;

FrozenRewritePatternSet::FrozenRewritePatternSet(RewritePatternSet &&patterns,
                                                 ArrayRef<std::string> disabledPatternLabels,
                                                 ArrayRef<std::string> enabledPatternLabels) {
  auto frozen = std::make_shared<Impl>();
  // Ownership moves first, since the entries built below hold raw pointers to these patterns. The
  // vector holds unique pointers and is not changed afterwards.
  frozen->ownedPatterns = std::move(patterns.getNativePatterns());
  patterns.clear();
  ZUVOContext *context = patterns.getContext();

  // Registered operations are listed once, and only when some pattern roots at an interface or
  // a trait.
  std::vector<RegisteredOperationName> registered;
  // A separate flag is needed because the list can be legitimately empty, for instance without a
  // context.
  bool registeredListed = false;
  auto registeredOperations = [&]() -> const std::vector<RegisteredOperationName> & {
    if (!registeredListed && context) registered = context->getRegisteredOperations();
    registeredListed = true;
    return registered;
  };

  unsigned order = 0;
  for (const std::unique_ptr<RewritePattern> &owned : frozen->ownedPatterns) {
    const RewritePattern &pattern = *owned;
    if (pattern.getBenefit().isImpossibleToMatch()) continue;
    if (isNamedIn(pattern, disabledPatternLabels)) continue;
    // Disabling wins over enabling, and an empty enabled list lets everything through.
    if (!enabledPatternLabels.empty() && !isNamedIn(pattern, enabledPatternLabels)) continue;

    // Skipped patterns do not consume an order number.
    PatternEntry entry{&pattern, order++};
    frozen->allPatterns.push_back(&pattern);
    // The first kind of root found decides, so a pattern is filed by name, interface, trait or as
    // matching any operation, in that priority.
    if (std::optional<OperationName> root = pattern.getRootKind()) {
      frozen->opPatterns[root->getIdentifier().getAsOpaquePointer()].push_back(entry);
    } else if (std::optional<TypeID> interfaceID = pattern.getRootInterfaceID()) {
      for (RegisteredOperationName name : registeredOperations())
        if (name.hasInterface(*interfaceID))
          frozen->opPatterns[name.getIdentifier().getAsOpaquePointer()].push_back(entry);
    } else if (std::optional<TypeID> traitID = pattern.getRootTraitID()) {
      for (RegisteredOperationName name : registeredOperations())
        if (name.hasTrait(*traitID)) frozen->opPatterns[name.getIdentifier().getAsOpaquePointer()].push_back(entry);
    } else {
      frozen->anyOpPatterns.push_back(entry);
    }
  }

  // Every list was filled in the order of the set, so a stable sort keeps that order among
  // equal benefits.
  for (auto &[name, entries] : frozen->opPatterns) sortByBenefit(entries);
  sortByBenefit(frozen->anyOpPatterns);
  impl = std::move(frozen);
}

// Patterns for any operation are not included. The returned view points into the shared Impl and
// is valid only while that lives; a name without patterns gives an empty view.
ArrayRef<FrozenRewritePatternSet::PatternEntry> FrozenRewritePatternSet::getOpSpecificPatterns(OperationName name) const {
  auto found = impl->opPatterns.find(name.getIdentifier().getAsOpaquePointer());
  if (found == impl->opPatterns.end()) return {};
  return found->second;
}

} // namespace zuvo
