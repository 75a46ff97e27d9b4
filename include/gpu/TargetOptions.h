#ifndef GPU_TARGETOPTIONS_H
#define GPU_TARGETOPTIONS_H

// The options record a caller hands to a compilation target when it serializes a kernel module.

#include "gpu/GPUEnums.h"
#include "gpu/TranslationDeclarations.h"
#include "wrax/Support/Allocator.h"
#include "zuvo/IR/Attributes.h"
#include "zuvo/Support/TypeID.h"
#include "zuvo/Support/WRAX.h"

#include <string>
#include <utility>

namespace zuvo {
class SymbolTable;
} // namespace zuvo

namespace zuvo::gpu {

/// Options for serializing a kernel module: toolkit location, libraries to link, extra compiler
/// options, the output section and format, and hooks into the stages of compilation.
///
/// The strings and the library list are owned copies. The callbacks are non-owning references:
/// the callables behind them must outlive every use of the options. The only callback called
/// here is the symbol-table one, from `getSymbolTable`.
///
/// A class built on this one passes its own `TypeID` to the tagged constructor, so that code
/// holding a `TargetOptions` can tell which kind of options it was given.
class TargetOptions {
public:
  /// Tokens of a command line: the allocator that owns their text, then the NUL-terminated tokens
  /// in order. The pointers stay valid as long as the allocator of the same pair lives.
  using TokenList = std::pair<wrax::BumpPtrAllocator, SmallVector<const char *, 6>>;

  explicit TargetOptions(StringRef toolkitPath = {}, ArrayRef<Attribute> librariesToLink = {},
                         StringRef cmdOptions = {}, StringRef elfSection = {},
                         CompilationTarget compilationTarget = getDefaultCompilationTarget(),
                         function_ref<SymbolTable *()> getSymbolTableCallback = {},
                         function_ref<void(wrax::Module &)> initialWraxIRCallback = {},
                         function_ref<void(wrax::Module &)> linkedWraxIRCallback = {},
                         function_ref<void(wrax::Module &)> optimizedWraxIRCallback = {},
                         function_ref<void(StringRef)> isaCallback = {});

  /// As above, tagged with `typeID` instead of the identity of `TargetOptions`.
  explicit TargetOptions(TypeID typeID, StringRef toolkitPath = {}, ArrayRef<Attribute> librariesToLink = {},
                         StringRef cmdOptions = {}, StringRef elfSection = {},
                         CompilationTarget compilationTarget = getDefaultCompilationTarget(),
                         function_ref<SymbolTable *()> getSymbolTableCallback = {},
                         function_ref<void(wrax::Module &)> initialWraxIRCallback = {},
                         function_ref<void(wrax::Module &)> linkedWraxIRCallback = {},
                         function_ref<void(wrax::Module &)> optimizedWraxIRCallback = {},
                         function_ref<void(StringRef)> isaCallback = {});

  TypeID getTypeID() const { return typeID; }
  StringRef getToolkitPath() const { return toolkitPath; }
  ArrayRef<Attribute> getLibrariesToLink() const { return librariesToLink; }
  StringRef getCmdOptions() const { return cmdOptions; }
  StringRef getELFSection() const { return elfSection; }
  CompilationTarget getCompilationTarget() const { return compilationTarget; }

  /// Asks the symbol-table callback for a table; null when no callback is set.
  SymbolTable *getSymbolTable() const;

  function_ref<void(wrax::Module &)> getInitialWraxIRCallback() const { return initialWraxIRCallback; }
  function_ref<void(wrax::Module &)> getLinkedWraxIRCallback() const { return linkedWraxIRCallback; }
  function_ref<void(wrax::Module &)> getOptimizedWraxIRCallback() const { return optimizedWraxIRCallback; }
  function_ref<void(StringRef)> getISACallback() const { return isaCallback; }

  /// The format asked for when the caller names none: a fat binary.
  static CompilationTarget getDefaultCompilationTarget() { return CompilationTarget::Fatbin; }

  /// Splits `options` into tokens the way a GNU shell splits a command line, after removing one
  /// pair of double quotes and then one pair of single quotes that enclose the whole text.
  static TokenList tokenizeCmdOptions(const std::string &options);
  /// The tokens of this object's command-line options.
  TokenList tokenizeCmdOptions() const;
  /// The tokens of what follows the first occurrence of `startsAfter` in the command-line
  /// options; the options are cut at that occurrence (it and all after it go). When the marker
  /// does not occur, nothing changes and the list is empty.
  TokenList tokenizeAndRemoveSuffixCmdOptions(StringRef startsAfter);

protected:
  std::string toolkitPath;
  SmallVector<Attribute, 6> librariesToLink;
  std::string cmdOptions;
  std::string elfSection;
  CompilationTarget compilationTarget;
  function_ref<SymbolTable *()> getSymbolTableCallback;
  function_ref<void(wrax::Module &)> initialWraxIRCallback;
  function_ref<void(wrax::Module &)> linkedWraxIRCallback;
  function_ref<void(wrax::Module &)> optimizedWraxIRCallback;
  function_ref<void(StringRef)> isaCallback;

private:
  TypeID typeID;
};

} // namespace zuvo::gpu

#endif // GPU_TARGETOPTIONS_H
