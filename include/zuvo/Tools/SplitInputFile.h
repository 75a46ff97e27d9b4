#ifndef ZUVO_TOOLS_SPLITINPUTFILE_H
#define ZUVO_TOOLS_SPLITINPUTFILE_H

#include "zuvo/Support/WRAX.h"

#include <vector>

namespace zuvo {

/// One piece of an input split at separator lines.
struct InputChunk {
  /// The text of the piece, without the separator lines around it.
  StringRef text;
  /// The number of lines of the whole input before the piece, so that line N of the piece is
  /// line N + lineOffset of the input.
  unsigned lineOffset = 0;
};

/// The line that separates independent inputs: `// -----`.
inline constexpr StringRef kSplitMarker = "// -----";

/// Splits `buffer` at the lines that hold `kSplitMarker` alone (surrounding blanks allowed).
/// Without a marker the whole buffer is one chunk; every chunk points into `buffer`.
std::vector<InputChunk> splitInputFile(StringRef buffer);

} // namespace zuvo

#endif // ZUVO_TOOLS_SPLITINPUTFILE_H
