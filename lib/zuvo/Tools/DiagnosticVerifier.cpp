/*
 * Checks the diagnostics of a run against `expected-...` comments in its input, and prints
 * diagnostics with their source line. The verifier parses the expectations when it is built, then
 * installs a handler that matches each diagnostic as it arrives; `verify` comes last and reports
 * what was unexpected, malformed or never produced. Lines are counted within the given buffer
 * throughout, and `lineOffset` is added only when a position is printed, so that messages refer to
 * the whole input.
 */
#include "zuvo/Tools/DiagnosticVerifier.h"

#include "zuvo/IR/Location.h"

#include "wrax/Support/SourceMgr.h"

#include <cctype>

namespace zuvo {

namespace {

/// The expectation kinds, by the word after `expected-`.
std::optional<DiagnosticSeverity> severityOfKeyword(StringRef word) {
  if (word == "error") return DiagnosticSeverity::Error;
  if (word == "warning") return DiagnosticSeverity::Warning;
  if (word == "note") return DiagnosticSeverity::Note;
  if (word == "remark") return DiagnosticSeverity::Remark;
  return std::nullopt;
}

std::string lineColumn(unsigned line, unsigned column) { return std::to_string(line) + ":" + std::to_string(column); }

/// The file location inside `loc`, looking through names, call sites (the callee) and fusions
/// (the first file location).
std::optional<FileLineColLoc> findFileLocation(Location loc) {
  if (auto file = dyn_cast<FileLineColLoc>(loc)) return file;
  if (auto name = dyn_cast<NameLoc>(loc)) return findFileLocation(name.getChildLoc());
  if (auto callSite = dyn_cast<CallSiteLoc>(loc)) return findFileLocation(callSite.getCallee());
  if (auto fused = dyn_cast<FusedLoc>(loc)) {
    // The search is depth first: a fusion whose first member holds no file location goes on to the
    // second.
    for (Location inner : fused.getLocations())
      if (std::optional<FileLineColLoc> file = findFileLocation(inner)) return file;
  }
  return std::nullopt;
}

void printLocationGNU(raw_ostream &os, Location loc, unsigned lineOffset) {
  if (std::optional<FileLineColLoc> file = findFileLocation(loc)) {
    os << file->getFilename().getValue() << ":" << (file->getLine() + lineOffset) << ":" << file->getColumn();
    return;
  }
  // Without a file location there is no line to shift, so `lineOffset` plays no part.
  printDiagnosticLocation(os, loc);
}

/// Line `number` (1-based) of `text`, without its line break; none past the last line.
std::optional<StringRef> nthLine(StringRef text, unsigned number) {
  if (number == 0) return std::nullopt;
  size_t start = 0;
  for (unsigned line = 1; line < number; ++line) {
    size_t newline = text.find('\n', start);
    if (newline == StringRef::npos) return std::nullopt;
    start = newline + 1;
  }
  if (start > text.size()) return std::nullopt;
  StringRef rest = text.substr(start);
  StringRef content = rest.substr(0, rest.find('\n'));
  // Drops the carriage return of a CRLF line break, which would otherwise end up in the printed
  // excerpt.
  if (content.ends_with("\r")) content = content.drop_back(1);
  return content;
}

wrax::SMDiagnostic::Kind kindOf(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Error: return wrax::SMDiagnostic::Kind::Error;
  case DiagnosticSeverity::Warning: return wrax::SMDiagnostic::Kind::Warning;
  case DiagnosticSeverity::Note: return wrax::SMDiagnostic::Kind::Note;
  case DiagnosticSeverity::Remark: return wrax::SMDiagnostic::Kind::Remark;
  }
  // Reached only by a value outside the cases above, which have no default.
  return wrax::SMDiagnostic::Kind::Error;
}

} // namespace

std::vector<ExpectedDiagnostic> parseExpectedDiagnostics(StringRef buffer,
                                                         std::vector<std::pair<std::string, std::string>> &errors) {
  static constexpr StringRef kPrefix = "expected-";
  std::vector<ExpectedDiagnostic> result;
  unsigned lineNumber = 0;
  size_t lineStart = 0;
  // `<=` lets an empty buffer, or the end after a final line break, count as one last empty line;
  // the loop then ends at the break below.
  while (lineStart <= buffer.size()) {
    size_t newline = buffer.find('\n', lineStart);
    size_t lineEnd = newline == StringRef::npos ? buffer.size() : newline;
    StringRef line = buffer.substr(lineStart, lineEnd - lineStart);
    ++lineNumber;
    // The search resumes just past the start of the last match, so one line can hold several
    // expectations, and a malformed one does not hide those after it.
    for (size_t at = line.find(kPrefix); at != StringRef::npos; at = line.find(kPrefix, at + 1)) {
      size_t wordStart = at + kPrefix.size();
      size_t wordEnd = wordStart;
      while (wordEnd < line.size() && std::isalpha(static_cast<unsigned char>(line[wordEnd]))) ++wordEnd;
      std::optional<DiagnosticSeverity> severity = severityOfKeyword(line.substr(wordStart, wordEnd - wordStart));
      // Any other word after the prefix, such as "errors", is taken as ordinary text and not
      // reported.
      if (!severity) continue;
      unsigned column = unsigned(at + 1);
      std::string where = lineColumn(lineNumber, column);
      StringRef rest = line.substr(wordEnd);
      long target = lineNumber;
      if (rest.starts_with("@")) {
        size_t end = 1;
        while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end])) && rest[end] != '{') ++end;
        StringRef offset = rest.substr(1, end - 1);
        rest = rest.substr(end);
        if (offset == "above") {
          target = long(lineNumber) - 1;
        } else if (offset == "below") {
          target = long(lineNumber) + 1;
        } else if ((offset.starts_with("+") || offset.starts_with("-")) && offset.size() > 1 &&
                   offset.size() < 10 &&
                   std::all_of(offset.begin() + 1, offset.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          // The size check leaves at most eight digits after the sign, so `stol` cannot overflow
          // and the digit check keeps it from throwing.
          long amount = std::stol(std::string(offset.drop_front(1)));
          target = offset.front() == '+' ? long(lineNumber) + amount : long(lineNumber) - amount;
        } else {
          errors.emplace_back(where, "invalid line designator '@" + std::string(offset) + "'");
          continue;
        }
      }
      size_t open = rest.find_first_not_of(" \t");
      if (open == StringRef::npos || !rest.substr(open).starts_with("{{")) {
        errors.emplace_back(where, "expected '{{' after the expectation");
        continue;
      }
      // The text ends at the first "}}" and must close on the same line, as `rest` is cut from a
      // single line.
      size_t close = rest.find("}}", open + 2);
      if (close == StringRef::npos) {
        errors.emplace_back(where, "expected '}}' to end the expected text");
        continue;
      }
      if (target < 1) {
        errors.emplace_back(where, "the expected line is before the first line");
        continue;
      }
      ExpectedDiagnostic expected{*severity, unsigned(target), lineNumber, column,
                                  std::string(rest.substr(open + 2, close - open - 2))};
      result.push_back(std::move(expected));
    }
    if (newline == StringRef::npos) break;
    lineStart = newline + 1;
  }
  return result;
}

std::optional<std::pair<unsigned, unsigned>> findLineAndColumn(Location loc, StringRef bufferName) {
  std::optional<FileLineColLoc> file = findFileLocation(loc);
  // The name must match exactly, so a diagnostic in another file cannot meet an expectation that
  // happens to share its line number.
  if (!file || file->getFilename().getValue() != bufferName) return std::nullopt;
  return std::make_pair(file->getLine(), file->getColumn());
}

DiagnosticVerifier::DiagnosticVerifier(ZUVOContext *context, StringRef buffer, StringRef bufferName,
                                       unsigned lineOffset)
    : ScopedDiagnosticHandler(context), bufferName(bufferName), lineOffset(lineOffset) {
  std::vector<std::pair<std::string, std::string>> errors;
  expectations = parseExpectedDiagnostics(buffer, errors);
  // Indices go in by order of appearance, so `process` tries the earliest expectation for a line
  // first.
  for (size_t i = 0; i < expectations.size(); ++i) expectationsByLine[expectations[i].line].push_back(i);
  for (auto &[where, message] : errors) {
    // Report the malformed expectation at its line in the whole input.
    size_t colon = where.find(':');
    // `where` is "line:column" within the buffer: "3:5" with an offset of 10 is reported as
    // "13:5".
    unsigned line = unsigned(std::stoul(where.substr(0, colon))) + lineOffset;
    problems.push_back(this->bufferName + ":" + std::to_string(line) + where.substr(colon) + ": error: " + message);
  }
  // Installed last, once the expectations and their index are complete. The handler captures
  // `this`, so the verifier must stay at its address while it is installed.
  setHandler([this](Diagnostic &diag) {
    process(diag);
    return success();
  });
}

// Uses up the first unmatched expectation on the diagnostic's line with the same severity and a
// substring of its message. Each expectation matches once, so two equal diagnostics need two
// expectations. A diagnostic with no position in this buffer is always recorded as unexpected.
void DiagnosticVerifier::process(const Diagnostic &diag) {
  std::optional<std::pair<unsigned, unsigned>> position = findLineAndColumn(diag.getLocation(), bufferName);
  auto onLine = position ? expectationsByLine.find(position->first) : expectationsByLine.end();
  if (onLine != expectationsByLine.end()) {
    for (size_t index : onLine->second) {
      ExpectedDiagnostic &expected = expectations[index];
      if (expected.matched || expected.severity != diag.getSeverity()) continue;
      if (diag.getMessage().find(expected.substring) == StringRef::npos) continue;
      expected.matched = true;
      // Notes are checked one by one at their own locations, whether or not their parent matched,
      // so each needs an expectation of its own.
      for (const std::unique_ptr<Diagnostic> &note : diag.getNotes()) process(*note);
      return;
    }
  }
  std::string text;
  raw_string_ostream os(text);
  printLocationGNU(os, diag.getLocation(), lineOffset);
  os << ": error: unexpected " << getSeverityName(diag.getSeverity()) << ": " << diag.getMessage();
  problems.push_back(std::move(text));
  for (const std::unique_ptr<Diagnostic> &note : diag.getNotes()) process(*note);
}

// Malformed expectations come out first, since the constructor recorded them before any diagnostic
// could arrive; unmatched expectations follow in buffer order.
LogicalResult DiagnosticVerifier::verify(raw_ostream &os) {
  bool ok = problems.empty();
  for (const std::string &problem : problems) os << problem << "\n";
  for (const ExpectedDiagnostic &expected : expectations) {
    if (expected.matched) continue;
    ok = false;
    os << bufferName << ":" << (expected.commentLine + lineOffset) << ":" << expected.commentColumn << ": error: expected "
       << getSeverityName(expected.severity) << " \"" << expected.substring << "\" was not produced";
    // The message points at the comment, so the target line is added only where a designator moved
    // it elsewhere.
    if (expected.line != expected.commentLine) os << " (expected on line " << (expected.line + lineOffset) << ")";
    os << "\n";
  }
  // Problems are reported once, while expectations keep their state: a second call lists those
  // still unmatched again.
  problems.clear();
  return success(ok);
}

void printDiagnosticGNU(raw_ostream &os, const Diagnostic &diag, unsigned lineOffset, const DiagnosticSource &source) {
  std::optional<FileLineColLoc> file = findFileLocation(diag.getLocation());
  std::optional<StringRef> line;
  // `source.text` is looked up with the unshifted line. A location in another file, or past the
  // end of the text, leaves `line` unset and prints without an excerpt.
  if (file && file->getFilename().getValue() == source.name) line = nthLine(source.text, file->getLine());
  if (!line) {
    printLocationGNU(os, diag.getLocation(), lineOffset);
    os << ": " << getSeverityName(diag.getSeverity()) << ": " << diag.getMessage() << "\n";
  } else {
    // A position in the source: the support library's message with the line and a caret.
    wrax::SMDiagnostic message(file->getFilename().getValue().str(), int(file->getLine() + lineOffset),
                               int(file->getColumn()), kindOf(diag.getSeverity()), diag.getMessage().str(), line->str());
    message.print(os);
  }
  for (const std::unique_ptr<Diagnostic> &note : diag.getNotes()) printDiagnosticGNU(os, *note, lineOffset, source);
}

} // namespace zuvo
