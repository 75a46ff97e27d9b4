/*
 * Builds source locations, reads their parts back, prints them and searches them. Getters hand the
 * parts to Base::get or an interner overload, and accessors read them through getImpl(). Name,
 * call-site and fused locations hold further locations, forming the nests that findFileLineColLoc
 * descends.
 */
#include "zuvo/IR/Location.h"

#include "AttributeDetail.h"

#include "zuvo/IR/AsmPrinter.h"
#include "zuvo/IR/ZUVOContext.h"

namespace zuvo {

UnknownLoc UnknownLoc::get(ZUVOContext *context) { return Base::get(context); }

// FileLineColLoc::get(StringAttr, unsigned, unsigned) lives with the interner, which it inlines.
FileLineColLoc FileLineColLoc::get(ZUVOContext *context, StringRef filename, unsigned line, unsigned column) {
  return get(StringAttr::get(context, filename), line, column);
}
StringAttr FileLineColLoc::getFilename() const { return getImpl()->filename; }
unsigned FileLineColLoc::getLine() const { return getImpl()->line; }
unsigned FileLineColLoc::getColumn() const { return getImpl()->column; }

NameLoc NameLoc::get(StringAttr name, Location child) { return Base::get(name.getContext(), name, child); }
// Without a child, the name wraps an UnknownLoc of the same context, so getChildLoc still has a
// location to return.
NameLoc NameLoc::get(StringAttr name) { return get(name, UnknownLoc::get(name.getContext())); }
StringAttr NameLoc::getName() const { return getImpl()->name; }
Location NameLoc::getChildLoc() const { return getImpl()->child; }

CallSiteLoc CallSiteLoc::get(Location callee, Location caller) {
  return Base::get(callee.getContext(), callee, caller);
}
Location CallSiteLoc::getCallee() const { return getImpl()->callee; }
Location CallSiteLoc::getCaller() const { return getImpl()->caller; }

FusedLoc FusedLoc::get(ZUVOContext *context, ArrayRef<Location> locations, Attribute metadata) {
  return Base::get(context, locations, metadata);
}
ArrayRef<Location> FusedLoc::getLocations() const { return getImpl()->locations; }
Attribute FusedLoc::getMetadata() const { return getImpl()->metadata; }

void Location::print(raw_ostream &os) const {
  AsmPrinter::Impl printer(os);
  printer.printLocation(*this);
}

void Location::dump() const {
  print(wrax::errs());
  wrax::errs() << "\n";
}

raw_ostream &operator<<(raw_ostream &os, Location loc) {
  loc.print(os);
  return os;
}

// Returns the first file position met depth-first, or nullopt if there is none. A call site leads
// only to its callee: a position held just by the caller is not found.
std::optional<FileLineColLoc> findFileLineColLoc(Location loc) {
  // Iterative descent: location nests can be deep.
  SmallVector<Location, 8> worklist{loc};
  // The last entry pushed is popped first, so fused children are pushed backwards: for [a, b], b
  // goes in before a, and everything under a is searched before b. An UnknownLoc matches no branch
  // and drops out.
  while (!worklist.empty()) {
    Location current = worklist.pop_back_val();
    if (auto file = dyn_cast<FileLineColLoc>(current)) return file;
    if (auto name = dyn_cast<NameLoc>(current)) worklist.push_back(name.getChildLoc());
    else if (auto callSite = dyn_cast<CallSiteLoc>(current)) worklist.push_back(callSite.getCallee());
    else if (auto fused = dyn_cast<FusedLoc>(current))
      for (auto it = fused.getLocations().rbegin(); it != fused.getLocations().rend(); ++it) worklist.push_back(*it);
  }
  return std::nullopt;
}

} // namespace zuvo
