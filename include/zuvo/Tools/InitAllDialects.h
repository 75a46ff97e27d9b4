#ifndef ZUVO_TOOLS_INITALLDIALECTS_H
#define ZUVO_TOOLS_INITALLDIALECTS_H

namespace zuvo {

class DialectRegistry;

/// Adds every dialect of the project to `registry`: what the driver can read and print.
void registerAllDialects(DialectRegistry &registry);

} // namespace zuvo

#endif // ZUVO_TOOLS_INITALLDIALECTS_H
