#include "zuvo/Tools/OptOptions.h"

#include "zuvo/Tools/PassRegistry.h"

#include <charconv>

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
    {"help", Flag::Help, "print this text"},
    {"version", Flag::Version, "print the version and exit"},
};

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

FailureOr<OptOptions> parseOptOptions(ArrayRef<StringRef> args, raw_ostream &errors) {
  OptOptions options;
  bool haveInput = false;
  bool onlyPositional = false;
  for (size_t i = 0; i < args.size(); ++i) {
    StringRef arg = args[i];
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
    if (size_t equal = body.find('='); equal != StringRef::npos) {
      value = body.substr(equal + 1);
      body = body.substr(0, equal);
    }
    // Options with a value: the value after `=`, else the next argument.
    auto takeValue = [&]() -> std::optional<StringRef> {
      if (value) return value;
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
    if (!value && lookupPass(body)) {
      options.passes.emplace_back(body);
      continue;
    }
    errors << "error: unknown option '" << arg << "'\n";
    return failure();
  }
  return options;
}

void printOptUsage(raw_ostream &os, StringRef programName) {
  os << "usage: " << programName << " [options] [file|-]\n\n"
     << "Reads IR (text, or bytecode when the input starts with its magic), verifies it, runs the\n"
     << "requested passes and writes it back.\n\noptions:\n";
  auto line = [&](StringRef name, StringRef help) {
    os << "  " << name;
    for (size_t width = name.size(); width < 30; ++width) os << " ";
    os << " " << help << "\n";
  };
  line("-o FILE", "output file (default: standard output)");
  for (const FlagOption &option : kFlags) line(std::string("--") + std::string(option.name), option.help);
  line("--bytecode-version=N", "the bytecode version to write");
  line("--pass-pipeline=a,b", "run the named passes in order");
  std::vector<const PassInfo *> passes = getRegisteredPasses();
  if (passes.empty()) return;
  os << "\npasses:\n";
  for (const PassInfo *pass : passes) line("--" + pass->name, pass->description);
}

StringRef getZuvoVersion() { return ZUVO_VERSION; }

} // namespace zuvo
