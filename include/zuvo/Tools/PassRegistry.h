#ifndef ZUVO_TOOLS_PASSREGISTRY_H
#define ZUVO_TOOLS_PASSREGISTRY_H

#include "zuvo/Support/WRAX.h"

#include <functional>
#include <string>
#include <vector>

namespace zuvo {

class Operation;

/// A transformation the driver can run on the top-level operation it read, by name: as the
/// flag `--<name>` or as an entry of `--pass-pipeline=a,b`.
struct PassInfo {
  std::string name;
  std::string description;
  std::function<LogicalResult(Operation *root)> run;
};

/// Registers a pass under its name; a name registered twice keeps the first registration.
void registerPass(PassInfo info);
/// The pass named `name`, or null.
const PassInfo *lookupPass(StringRef name);
/// All registered passes, in registration order.
std::vector<const PassInfo *> getRegisteredPasses();

/// Registers every pass of the project with the driver. Each library that offers passes adds
/// its registration here.
void registerAllPasses();

} // namespace zuvo

#endif // ZUVO_TOOLS_PASSREGISTRY_H
