/*
 * Splits text into arguments at blanks, honouring quotes and backslashes. run looks at one
 * character and hands quoted or escaped text to a reader that moves pos past what it consumed. The
 * readers add to token, and finishToken saves it and appends the pointer to argv. The arguments
 * live in the saver's memory, and entries already in argv are kept.
 */
#include "wrax/Support/CommandLine.h"

#include <string>

using namespace wrax;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/// The length of a line break starting at `pos` ("\n" or "\r\n"), or 0.
size_t lineBreakAt(StringRef source, size_t pos) {
  if (pos < source.size() && source[pos] == '\n') return 1;
  if (pos + 1 < source.size() && source[pos] == '\r' && source[pos + 1] == '\n') return 2;
  return 0;
}

/// Walks the source once, building one token at a time.
class Tokenizer {
public:
  Tokenizer(StringRef source, StringSaver &saver, SmallVectorImpl<const char *> &argv, bool markEOLs)
      : source(source), saver(saver), argv(argv), markEOLs(markEOLs) {}

  void run() {
    while (pos < source.size()) {
      char c = source[pos];
      if (isBlank(c)) {
        finishToken();
        // Comes after finishToken so that the mark follows the line's last argument. A newline
        // inside quotes is consumed by the quote readers and makes no mark.
        if (c == '\n') markEndOfLine();
        ++pos;
      } else if (c == '\\') {
        inToken = true;
        readBackslash();
      } else if (c == '\'') {
        inToken = true;
        readSingleQuoted();
      } else if (c == '"') {
        inToken = true;
        readDoubleQuoted();
      } else {
        inToken = true;
        token.push_back(c);
        ++pos;
      }
    }
    // Emits a last argument that no blank follows, including one whose quote was never closed.
    finishToken();
  }

private:
  void finishToken() {
    // The flag decides, not the length of token, so that '' still yields an empty argument.
    if (!inToken) return;
    argv.push_back(saver.save(StringRef(token)).data());
    token.clear();
    inToken = false;
    tokenSinceMark = true;
  }

  void markEndOfLine() {
    // Blank lines add no further null: a, two newlines and b give a, null, b, with no null at the
    // end of the text.
    if (markEOLs && tokenSinceMark) {
      argv.push_back(nullptr);
      tokenSinceMark = false;
    }
  }

  // Outside quotes: the next character is literal; a backslash-newline disappears.
  void readBackslash() {
    ++pos;
    if (pos == source.size()) {
      token.push_back('\\');
      return;
    }
    if (size_t length = lineBreakAt(source, pos)) {
      pos += length;
      return;
    }
    token.push_back(source[pos++]);
  }

  void readSingleQuoted() {
    ++pos;
    while (pos < source.size() && source[pos] != '\'') token.push_back(source[pos++]);
    if (pos < source.size()) ++pos; // the closing quote
  }

  void readDoubleQuoted() {
    ++pos;
    while (pos < source.size() && source[pos] != '"') {
      if (source[pos] == '\\' && pos + 1 < source.size()) {
        char next = source[pos + 1];
        // Before other characters, line breaks aside, the backslash stays: a backslash and an n
        // inside double quotes yield both characters.
        if (next == '"' || next == '\\' || next == '$' || next == '`') {
          token.push_back(next);
          pos += 2;
          continue;
        }
        if (size_t length = lineBreakAt(source, pos + 1)) {
          pos += 1 + length;
          continue;
        }
      }
      token.push_back(source[pos++]);
    }
    if (pos < source.size()) ++pos; // the closing quote
  }

  StringRef source;
  StringSaver &saver;
  SmallVectorImpl<const char *> &argv;
  bool markEOLs;
  size_t pos = 0;
  std::string token;
  bool inToken = false;
  bool tokenSinceMark = false;
};

} // namespace

void cl::TokenizeGNUCommandLine(StringRef source, StringSaver &saver, SmallVectorImpl<const char *> &newArgv,
                                bool markEOLs) {
  Tokenizer(source, saver, newArgv, markEOLs).run();
}
