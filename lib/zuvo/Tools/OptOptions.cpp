/*
 * Turns the command line into an OptOptions and prints the usage text. Parsing walks the arguments
 * once, left to right; an option is tried as one with a value, then as a driver flag, then as a
 * pass name, and the first error ends the parse with a message. Passes given as options and passes
 * in a pipeline go into one list, in command-line order. Parsing and usage both ask the pass
 * registry, so passes have to be registered before either runs.
 */
#include "zuvo/Tools/OptOptions.h"

#include "zuvo/Tools/PassRegistry.h"

#include <charconv>
#include <string>
#include <utility>

#ifndef ZUVO_VERSION
#error "the build defines ZUVO_VERSION, the project's version"
#endif

namespace zuvo {

namespace {

enum class Flag {
  SplitInputFile,
  VerifyDiagnostics,
  PrintGeneric,
  PrintDebugInfo,
  AllowUnregistered,
  NoVerify,
  EmitBytecode,
  Help,
  Version
};

// Names are stored without dashes: the parser strips them before comparing, and the usage text
// puts '--' back.
struct FlagOption {
  StringRef name;
  Flag flag;
  StringRef help;
};

/// The driver's own flags: one table for parsing and for the usage text.
constexpr FlagOption kFlags[] = {
    {"split-input-file", Flag::SplitInputFile, "treat '// -----' lines as separators between independent inputs"},
    {"verify-diagnostics", Flag::VerifyDiagnostics, "check the expected-error/warning/note/remark comments of the input"},
    {"print-generic", Flag::PrintGeneric, "print every operation in the generic form"},
    {"print-debuginfo", Flag::PrintDebugInfo, "print locations"},
    {"allow-unregistered-dialect", Flag::AllowUnregistered, "accept operations of dialects that are not registered"},
    {"no-verify", Flag::NoVerify, "do not run the verifier after parsing and after the passes"},
    {"emit-bytecode", Flag::EmitBytecode, "write bytecode instead of text"},
    {"help", Flag::Help, "print this text and exit (also -h)"},
    {"version", Flag::Version, "print the version and exit"},
};

// Each flag switches its field one way, so repeating it does no harm; NoVerify is the one that
// clears its field. A new flag needs a case here as well as a row in kFlags, or it parses without
// effect.
void setFlag(OptOptions &options, Flag flag) {
  switch (flag) {
  case Flag::SplitInputFile: options.splitInputFile = true; break;
  case Flag::VerifyDiagnostics: options.verifyDiagnostics = true; break;
  case Flag::PrintGeneric: options.printGeneric = true; break;
  case Flag::PrintDebugInfo: options.printDebugInfo = true; break;
  case Flag::AllowUnregistered: options.allowUnregisteredDialects = true; break;
  case Flag::NoVerify: options.verify = false; break;
  case Flag::EmitBytecode: options.emitBytecode = true; break;
  case Flag::Help: options.showHelp = true; break;
  case Flag::Version: options.showVersion = true; break;
  }
}

} // namespace

// Every element of args is parsed, the first too, so the caller leaves out the program name. Help
// and version are only recorded: the arguments after them are still checked and can still fail the
// parse.
FailureOr<OptOptions> parseOptOptions(ArrayRef<StringRef> args, raw_ostream &errors) {
  OptOptions options;
  bool haveInput = false;
  bool onlyPositional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    StringRef arg = args[i];
    // A lone '-' is an input name, not an option. haveInput, not the name, tells whether an input
    // was given, so an empty argument counts as one too.
    if (onlyPositional || arg == "-" || !arg.starts_with("-")) {
      if (haveInput) {
        errors << "error: more than one input file: '" << options.inputFile << "' and '" << arg << "'\n";
        return failure();
      }
      options.inputFile = std::string(arg);
      haveInput = true;
      continue;
    }
    if (arg == "--") {
      onlyPositional = true;
      continue;
    }
    StringRef body = arg.drop_front(arg.starts_with("--") ? 2 : 1);
    std::optional<StringRef> value;
    // Only the first '=' splits: '--o=a=b' gives the option 'o' and the value 'a=b'. '--o=' gives
    // an empty value that is still present, so the next argument is not taken.
    if (size_t equal = body.find('='); equal != StringRef::npos) {
      value = body.substr(equal + 1);
      body = body.substr(0, equal);
    }
    // Options with a value: the value after `=`, else the next argument.
    auto takeValue = [&]() -> std::optional<StringRef> {
      if (value) return value;
      // Advancing i makes the loop skip the consumed argument. It is taken whatever it looks like:
      // '-o --help' names the output file '--help'.
      if (i + 1 < args.size()) return args[++i];
      errors << "error: option '" << arg << "' needs a value\n";
      return std::nullopt;
    };
    if (body == "o") {
      std::optional<StringRef> file = takeValue();
      if (!file) return failure();
      options.outputFile = std::string(*file);
      continue;
    }
    if (body == "bytecode-version") {
      std::optional<StringRef> text = takeValue();
      if (!text) return failure();
      int64_t version = 0;
      auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), version);
      // from_chars stops at the first character that does not fit, so '12x' parses as 12 and only
      // the end check rejects it; empty text and overflow are reported in ec.
      if (ec != std::errc() || end != text->data() + text->size()) {
        errors << "error: invalid bytecode version '" << *text << "'\n";
        return failure();
      }
      options.bytecodeVersion = version;
      continue;
    }
    if (body == "pass-pipeline") {
      std::optional<StringRef> text = takeValue();
      if (!text) return failure();
      StringRef rest = *text;
      // Peels off one name per turn: 'a,,b' yields 'a', an empty piece that is skipped, then 'b'.
      // Blanks are not trimmed, so 'a, b' looks up ' b'. An empty pipeline adds no pass.
      while (!rest.empty()) {
        size_t comma = rest.find(',');
        StringRef name = rest.substr(0, comma);
        rest = comma == StringRef::npos ? StringRef() : rest.substr(comma + 1);
        if (name.empty()) continue;
        if (!lookupPass(name)) {
          errors << "error: unknown pass '" << name << "' in the pipeline\n";
          return failure();
        }
        options.passes.emplace_back(name);
      }
      continue;
    }
    bool known = false;
    for (const FlagOption &option : kFlags) {
      if (body != option.name) continue;
      known = true;
      if (value) {
        errors << "error: option '--" << option.name << "' takes no value\n";
        return failure();
      }
      setFlag(options, option.flag);
    }
    if (known) continue;
    if (body == "h") {
      options.showHelp = true;
      continue;
    }
    // The driver's options were tried first, so a pass named like one, say 'help', is reachable
    // only through the pipeline option. A pass name with a value ends in the error below.
    if (!value && lookupPass(body)) {
      options.passes.emplace_back(body);
      continue;
    }
    errors << "error: unknown option '" << arg << "'\n";
    return failure();
  }
  if (options.splitInputFile && options.emitBytecode) {
    errors << "error: '--emit-bytecode' cannot be combined with '--split-input-file': the pieces would not read "
              "back as one bytecode file\n";
    return failure();
  }
  return options;
}

void printOptUsage(raw_ostream &os, StringRef programName, const OptUsageFacts &facts) {
  os << "usage: " << programName << " [options] [file|-]\n\n"
     << "Reads IR (text, or bytecode when the input starts with its magic), verifies it, runs the\n"
     << "requested passes and writes it back. The input is a file, or standard input for '-' or\n"
     << "none; after '--' every argument is an input file, even one that starts with '-'.\n\noptions:\n";
  auto line = [&](StringRef name, StringRef help) {
    os << "  " << name;
    // Pads names to 30 columns: the 28 characters of '--allow-unregistered-dialect' get two blanks
    // here and one more before the help text. A longer name is not cut; it pushes its help text
    // right.
    for (size_t width = name.size(); width < 30; ++width) os << " ";
    os << " " << help << "\n";
  };
  line("-o FILE", "output file; '-' (the default) is standard output");
  line("", "a file is replaced only when the run succeeds");
  for (const FlagOption &option : kFlags) line(std::string("--") + std::string(option.name), option.help);
  std::string versions = "the bytecode version to write";
  if (facts.oldestBytecodeVersion && facts.currentBytecodeVersion)
    versions += ", " + std::to_string(facts.oldestBytecodeVersion) + " to " +
                std::to_string(facts.currentBytecodeVersion) + " (default " +
                std::to_string(facts.currentBytecodeVersion) + ")";
  line("--bytecode-version=N", versions);
  line("--pass-pipeline=a,b", "run the named passes in order");
  line("--", "end of the options");
  // Passes named "test-..." exist for the project's own tests; they are listed apart.
  std::vector<const PassInfo *> passes = getRegisteredPasses(), userPasses, testPasses;
  for (const PassInfo *pass : passes)
    (StringRef(pass->name).starts_with("test-") ? testPasses : userPasses).push_back(pass);
  for (auto [title, list] : {std::pair<StringRef, std::vector<const PassInfo *> *>{"passes", &userPasses},
                             {"test passes", &testPasses}}) {
    if (list->empty()) continue;
    os << "\n" << title << ":\n";
    for (const PassInfo *pass : *list) line("--" + pass->name, pass->description);
  }
  os << "\nexit status: 0 on success; 1 when the input does not parse or verify, a pass fails,\n"
     << "the expected diagnostics are not met, the options are wrong, or the output cannot be\n"
     << "written.\n";
}

StringRef getZuvoVersion() { return ZUVO_VERSION; }

} // namespace zuvo
