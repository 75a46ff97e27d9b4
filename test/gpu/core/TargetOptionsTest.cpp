#include "gpu/TargetOptions.h"

#include "wrax/Support/CommandLine.h"
#include "wrax/Support/StringSaver.h"
#include "zuvo/IR/BuiltinAttributes.h"
#include "zuvo/IR/ZUVOContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zuvo;
using namespace zuvo::gpu;

namespace {

std::vector<std::string> tokensOf(const TargetOptions::TokenList &list) {
  std::vector<std::string> tokens;
  for (const char *token : list.second) tokens.emplace_back(token);
  return tokens;
}

/// What the GNU tokenizer makes of `text` on its own, with nothing stripped first.
std::vector<std::string> tokenizedDirectly(StringRef text) {
  wrax::BumpPtrAllocator allocator;
  wrax::StringSaver saver(allocator);
  SmallVector<const char *, 6> tokens;
  wrax::cl::TokenizeGNUCommandLine(text, saver, tokens, /*MarkEOLs=*/false);
  std::vector<std::string> result;
  for (const char *token : tokens) result.emplace_back(token);
  return result;
}

using Tokens = std::vector<std::string>;

TEST(TargetOptionsTest, ConstructorsCopyTheirArguments) {
  ZUVOContext context;
  std::string toolkit = "/opt/toolkit";
  std::string options = "-O3 -g";
  std::string section = ".nv_fatbin";
  SmallVector<Attribute, 2> libraries = {StringAttr::get(&context, "libdevice.bc"),
                                          StringAttr::get(&context, "libm.bc")};
  TargetOptions targetOptions(toolkit, libraries, options, section, CompilationTarget::Assembly);

  // Overwriting the caller's buffers leaves the options untouched.
  toolkit.assign(toolkit.size(), '#');
  options.assign(options.size(), '#');
  section.assign(section.size(), '#');
  libraries[0] = Attribute();

  EXPECT_EQ(targetOptions.getToolkitPath(), "/opt/toolkit");
  EXPECT_EQ(targetOptions.getCmdOptions(), "-O3 -g");
  EXPECT_EQ(targetOptions.getELFSection(), ".nv_fatbin");
  EXPECT_EQ(targetOptions.getCompilationTarget(), CompilationTarget::Assembly);
  ASSERT_EQ(targetOptions.getLibrariesToLink().size(), 2u);
  EXPECT_EQ(targetOptions.getLibrariesToLink()[0], StringAttr::get(&context, "libdevice.bc"));
  EXPECT_EQ(targetOptions.getLibrariesToLink()[1], StringAttr::get(&context, "libm.bc"));
}

TEST(TargetOptionsTest, NullStringsBecomeEmpty) {
  TargetOptions targetOptions(StringRef(), {}, StringRef(), StringRef(), CompilationTarget::Bin);
  EXPECT_TRUE(targetOptions.getToolkitPath().empty());
  EXPECT_TRUE(targetOptions.getCmdOptions().empty());
  EXPECT_TRUE(targetOptions.getELFSection().empty());
  EXPECT_TRUE(targetOptions.getLibrariesToLink().empty());
  EXPECT_TRUE(tokensOf(targetOptions.tokenizeCmdOptions()).empty());
}

TEST(TargetOptionsTest, DefaultsAndTypeIDTag) {
  EXPECT_EQ(TargetOptions::getDefaultCompilationTarget(), CompilationTarget::Fatbin);
  EXPECT_EQ(stringifyCompilationTarget(TargetOptions::getDefaultCompilationTarget()), "fatbin");

  TargetOptions plain;
  EXPECT_EQ(plain.getTypeID(), TypeID::get<TargetOptions>());
  EXPECT_EQ(plain.getCompilationTarget(), CompilationTarget::Fatbin);
  EXPECT_FALSE(plain.getInitialWraxIRCallback());
  EXPECT_FALSE(plain.getLinkedWraxIRCallback());
  EXPECT_FALSE(plain.getOptimizedWraxIRCallback());
  EXPECT_FALSE(plain.getISACallback());

  struct DeviceOptions : TargetOptions {
    DeviceOptions() : TargetOptions(TypeID::get<DeviceOptions>(), "/toolkit") {}
  };
  DeviceOptions device;
  EXPECT_EQ(device.getTypeID(), TypeID::get<DeviceOptions>());
  EXPECT_NE(device.getTypeID(), TypeID::get<TargetOptions>());
  EXPECT_EQ(device.getToolkitPath(), "/toolkit");
}

TEST(TargetOptionsTest, SymbolTableCallbackIsCalledOnlyWhenAsked) {
  TargetOptions withoutCallback;
  EXPECT_EQ(withoutCallback.getSymbolTable(), nullptr);

  int anchor = 0;
  auto *table = reinterpret_cast<SymbolTable *>(&anchor);
  int calls = 0;
  auto supplyTable = [&]() -> SymbolTable * {
    ++calls;
    return table;
  };
  int isaCalls = 0;
  std::string lastISA;
  auto onISA = [&](StringRef isa) {
    ++isaCalls;
    lastISA = isa.str();
  };
  auto onModule = [](wrax::Module &) {};
  TargetOptions withCallbacks("", {}, "", "", CompilationTarget::Fatbin, supplyTable, onModule, {}, onModule, onISA);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(withCallbacks.getSymbolTable(), table);
  EXPECT_EQ(withCallbacks.getSymbolTable(), table);
  EXPECT_EQ(calls, 2);

  EXPECT_TRUE(withCallbacks.getInitialWraxIRCallback());
  EXPECT_FALSE(withCallbacks.getLinkedWraxIRCallback());
  EXPECT_TRUE(withCallbacks.getOptimizedWraxIRCallback());
  ASSERT_TRUE(withCallbacks.getISACallback());
  EXPECT_EQ(isaCalls, 0);
  withCallbacks.getISACallback()("device assembly");
  EXPECT_EQ(isaCalls, 1);
  EXPECT_EQ(lastISA, "device assembly");
}

TEST(TargetOptionsTest, EnclosingQuotesAreStrippedBeforeTokenizing) {
  struct Row {
    const char *options;
    Tokens expected;
  };
  const Row rows[] = {
      {"", {}},
      {"-O3 -g", {"-O3", "-g"}},
      {"  -O3   -g  ", {"-O3", "-g"}},
      {"\"-O3 -g\"", {"-O3", "-g"}},
      {"'-O3 -g'", {"-O3", "-g"}},
      // Double quotes go first, then single quotes inside them.
      {"\"'-O3 -g'\"", {"-O3", "-g"}},
      // Single quotes outside double quotes: only the single quotes are removed, and the
      // tokenizer keeps the double-quoted text together.
      {"'\"-O3 -g\"'", {"-O3 -g"}},
      // Only texts of nothing but quotes.
      {"\"", {}},
      {"\"\"", {}},
      {"'", {}},
      {"''", {}},
      {"\"''\"", {}},
      // One pair around the whole text is removed even when it encloses several quoted pieces:
      // what is left is one token to the tokenizer.
      {"\"-O3\" \"-g\"", {"-O3 -g"}},
      {"'a' 'b'", {"a b"}},
      // A quoted argument holding a blank is split once its quotes are gone.
      {"\"--opt=a b\"", {"--opt=a", "b"}},
      // Quotes inside the text are the tokenizer's business.
      {"-DNAME=\"a b\" -g", {"-DNAME=a b", "-g"}},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(tokensOf(TargetOptions::tokenizeCmdOptions(row.options)), row.expected) << row.options;
    TargetOptions targetOptions("", {}, row.options);
    EXPECT_EQ(tokensOf(targetOptions.tokenizeCmdOptions()), row.expected) << row.options;
    EXPECT_EQ(targetOptions.getCmdOptions(), row.options) << "tokenizing leaves the options as they were";
  }
}

TEST(TargetOptionsTest, UnmatchedQuotesReachTheTokenizerUnchanged) {
  const char *texts[] = {"\"-O3 -g'", "'-O3 -g\"", "\"-O3 -g", "-O3 -g\"", "'-O3", "-g'"};
  for (const char *text : texts)
    EXPECT_EQ(tokensOf(TargetOptions::tokenizeCmdOptions(text)), tokenizedDirectly(text)) << text;
}

TEST(TargetOptionsTest, TokensOutliveTheOptionsAndSurviveMoves) {
  TargetOptions::TokenList moved;
  {
    TargetOptions targetOptions("", {}, "-a --long=value 'quoted arg' -z");
    TargetOptions::TokenList list = targetOptions.tokenizeCmdOptions();
    moved = std::move(list);
  }
  EXPECT_EQ(tokensOf(moved), (Tokens{"-a", "--long=value", "quoted arg", "-z"}));

  // Enough tokens to leave the inline storage of the vector.
  std::string many;
  Tokens expected;
  for (int i = 0; i < 40; ++i) {
    many += " -f" + std::to_string(i);
    expected.push_back("-f" + std::to_string(i));
  }
  TargetOptions::TokenList list = TargetOptions::tokenizeCmdOptions(many);
  TargetOptions::TokenList other = std::move(list);
  EXPECT_EQ(tokensOf(other), expected);
}

TEST(TargetOptionsTest, RemovingASuffixCutsAtTheFirstMarker) {
  struct Row {
    const char *options;
    const char *marker;
    Tokens expectedTokens;
    const char *expectedRemaining;
  };
  const Row rows[] = {
      // The marker does not occur: nothing changes.
      {"-O3 -g", "-Xlinker", {}, "-O3 -g"},
      {"", "-Xlinker", {}, ""},
      // In the middle: the blank before it stays.
      {"-O3 -Xlinker -a -b", "-Xlinker", {"-a", "-b"}, "-O3 "},
      // At the start and at the end.
      {"-Xlinker -a", "-Xlinker", {"-a"}, ""},
      {"-O3 -g -Xlinker", "-Xlinker", {}, "-O3 -g "},
      // Twice: cut at the first, the second is ordinary text.
      {"-a -X -b -X -c", "-X", {"-b", "-X", "-c"}, "-a "},
      // An empty marker is found at the start: everything is tokenized, nothing stays.
      {"-O3 -g", "", {"-O3", "-g"}, ""},
      // The suffix is stripped on its own: quotes right after the marker enclose it...
      {"-a --x\"-b -c\"", "--x", {"-b", "-c"}, "-a "},
      // ...but not when a blank comes first.
      {"-a --x \"-b -c\"", "--x", {"-b -c"}, "-a "},
      // The marker may sit inside a word.
      {"-ffoo=bar", "=", {"bar"}, "-ffoo"},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string("options '") + row.options + "', marker '" + row.marker + "'");
    TargetOptions targetOptions("/toolkit", {}, row.options, ".section");
    TargetOptions::TokenList tokens = targetOptions.tokenizeAndRemoveSuffixCmdOptions(row.marker);
    EXPECT_EQ(tokensOf(tokens), row.expectedTokens);
    EXPECT_EQ(targetOptions.getCmdOptions(), row.expectedRemaining);
    EXPECT_EQ(targetOptions.getToolkitPath(), "/toolkit");
    EXPECT_EQ(targetOptions.getELFSection(), ".section");
  }
}

TEST(TargetOptionsTest, RemovingASuffixRepeatedly) {
  TargetOptions targetOptions("", {}, "-a -- -b -- -c");
  EXPECT_EQ(tokensOf(targetOptions.tokenizeAndRemoveSuffixCmdOptions("--")), (Tokens{"-b", "--", "-c"}));
  EXPECT_EQ(targetOptions.getCmdOptions(), "-a ");
  EXPECT_EQ(tokensOf(targetOptions.tokenizeAndRemoveSuffixCmdOptions("--")), Tokens{});
  EXPECT_EQ(targetOptions.getCmdOptions(), "-a ");
  EXPECT_EQ(tokensOf(targetOptions.tokenizeCmdOptions()), Tokens{"-a"});
}

} // namespace
