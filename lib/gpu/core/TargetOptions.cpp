#include "gpu/TargetOptions.h"

#include "wrax/Support/CommandLine.h"
#include "wrax/Support/StringSaver.h"

namespace zuvo::gpu {

TargetOptions::TargetOptions(StringRef toolkitPath, ArrayRef<Attribute> librariesToLink, StringRef cmdOptions,
                             StringRef elfSection, CompilationTarget compilationTarget,
                             function_ref<SymbolTable *()> getSymbolTableCallback,
                             function_ref<void(wrax::Module &)> initialWraxIRCallback,
                             function_ref<void(wrax::Module &)> linkedWraxIRCallback,
                             function_ref<void(wrax::Module &)> optimizedWraxIRCallback,
                             function_ref<void(StringRef)> isaCallback)
    : TargetOptions(TypeID::get<TargetOptions>(), toolkitPath, librariesToLink, cmdOptions, elfSection,
                    compilationTarget, getSymbolTableCallback, initialWraxIRCallback, linkedWraxIRCallback,
                    optimizedWraxIRCallback, isaCallback) {}

TargetOptions::TargetOptions(TypeID typeID, StringRef toolkitPath, ArrayRef<Attribute> librariesToLink,
                             StringRef cmdOptions, StringRef elfSection, CompilationTarget compilationTarget,
                             function_ref<SymbolTable *()> getSymbolTableCallback,
                             function_ref<void(wrax::Module &)> initialWraxIRCallback,
                             function_ref<void(wrax::Module &)> linkedWraxIRCallback,
                             function_ref<void(wrax::Module &)> optimizedWraxIRCallback,
                             function_ref<void(StringRef)> isaCallback)
    : toolkitPath(toolkitPath.str()), librariesToLink(librariesToLink), cmdOptions(cmdOptions.str()),
      elfSection(elfSection.str()), compilationTarget(compilationTarget),
      getSymbolTableCallback(getSymbolTableCallback), initialWraxIRCallback(initialWraxIRCallback),
      linkedWraxIRCallback(linkedWraxIRCallback), optimizedWraxIRCallback(optimizedWraxIRCallback),
      isaCallback(isaCallback), typeID(typeID) {}

SymbolTable *TargetOptions::getSymbolTable() const {
  return getSymbolTableCallback ? getSymbolTableCallback() : nullptr;
}

namespace {

/// `text` without its first and last character when both are `quote`. A text that is one lone
/// quote counts as enclosed and becomes empty.
StringRef stripEnclosingQuotes(StringRef text, char quote) {
  if (text.empty() || text.front() != quote || text.back() != quote) return text;
  if (text.size() == 1) return StringRef();
  return text.substr(1, text.size() - 2);
}

/// Removes one enclosing pair of double quotes, then one of single quotes, and hands the rest to
/// the GNU command-line tokenizer. Quotes inside the text are left to the tokenizer.
TargetOptions::TokenList tokenizeOptionsText(StringRef text) {
  TargetOptions::TokenList result;
  text = stripEnclosingQuotes(text, '"');
  text = stripEnclosingQuotes(text, '\'');
  if (text.empty()) return result;
  wrax::StringSaver saver(result.first);
  wrax::cl::TokenizeGNUCommandLine(text, saver, result.second, /*MarkEOLs=*/false);
  return result;
}

} // namespace

TargetOptions::TokenList TargetOptions::tokenizeCmdOptions(const std::string &options) {
  return tokenizeOptionsText(options);
}

TargetOptions::TokenList TargetOptions::tokenizeCmdOptions() const { return tokenizeOptionsText(cmdOptions); }

TargetOptions::TokenList TargetOptions::tokenizeAndRemoveSuffixCmdOptions(StringRef startsAfter) {
  size_t position = StringRef(cmdOptions).find(startsAfter);
  if (position == StringRef::npos) return {};
  // The tokens keep copies of their text, so the suffix can be cut once it is tokenized.
  TokenList result = tokenizeOptionsText(StringRef(cmdOptions).substr(position + startsAfter.size()));
  cmdOptions.resize(position);
  return result;
}

} // namespace zuvo::gpu
