#ifndef WRAX_SUPPORT_COMMANDLINE_H
#define WRAX_SUPPORT_COMMANDLINE_H

#include "wrax/ADT/SmallVector.h"
#include "wrax/ADT/StringRef.h"
#include "wrax/Support/StringSaver.h"

namespace wrax::cl {

/// Splits `source` into arguments the way a GNU shell splits a command line, and appends them to
/// `newArgv` as NUL-terminated copies made with `saver`:
///  - blanks (space, tab, newline, carriage return, vertical tab, form feed) separate tokens;
///  - single quotes group everything up to the next single quote literally;
///  - double quotes group up to the next unescaped double quote; inside them a backslash escapes
///    only `"`, `\`, `$` and a backquote (and a backslash-newline is removed), any other
///    backslash stays as it is;
///  - outside quotes a backslash makes the next character literal, and a backslash-newline
///    joins the lines; a backslash at the very end stays as it is;
///  - quoted and unquoted pieces that touch join into one token, and an empty quoted string
///    (`''` or `""`) is a token of its own;
///  - a quote that is never closed takes the rest of the input.
/// With `markEOLs`, a newline outside quotes also appends a null pointer, once per line that
/// produced a token since the previous mark.
void TokenizeGNUCommandLine(StringRef source, StringSaver &saver, SmallVectorImpl<const char *> &newArgv,
                            bool markEOLs = false);

} // namespace wrax::cl

#endif // WRAX_SUPPORT_COMMANDLINE_H
