/*
 * Reads and writes the shared "async [dependencies]" prefix of gpu operations, with the token type
 * telling both directions whether "async" is present.
 */
#include "gpu/GPUAsyncDependencies.h"

#include "gpu/GPUTypes.h"

#include "zuvo/IR/OpAsmPrinter.h"

namespace zuvo::gpu {

ParseResult parseAsyncDependencies(OpAsmParser &parser, Type &asyncTokenType,
                                   SmallVectorImpl<OpAsmParser::UnresolvedOperand> &asyncDependencies) {
  SMLoc prefixLoc = parser.getCurrentLocation();
  if (succeeded(parser.parseOptionalKeyword("async"))) {
    // The token is a result: it has to be bound to a name to be used.
    if (parser.getNumResults() == 0) return parser.emitError(prefixLoc, "needs to be named when marked 'async'");
    asyncTokenType = AsyncTokenType::get(parser.getContext());
  }
  // The brackets are optional, so an absent list leaves the dependencies empty and still succeeds.
  return parser.parseOperandList(asyncDependencies, OpAsmParser::Delimiter::OptionalSquare,
                                 /*allowResultNumber=*/true);
}

void printAsyncDependencies(OpAsmPrinter &printer, Operation *, Type asyncTokenType,
                            OperandRange asyncDependencies) {
  raw_ostream &os = printer.getStream();
  if (asyncTokenType) {
    os << "async";
    // The space is written only between the two parts: a token alone prints "async", dependencies
    // alone print "[...]".
    if (!asyncDependencies.empty()) os << " ";
  }
  if (asyncDependencies.empty()) return;
  os << "[";
  printer.printOperands(asyncDependencies);
  os << "]";
}

} // namespace zuvo::gpu
