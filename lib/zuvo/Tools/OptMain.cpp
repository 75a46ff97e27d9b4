#include "zuvo/Tools/OptMain.h"

#include "zuvo/AsmParser/AsmParser.h"
#include "zuvo/IR/AsmState.h"
#include "zuvo/IR/Block.h"
#include "zuvo/IR/BuiltinOps.h"
#include "zuvo/IR/DialectRegistry.h"
#include "zuvo/IR/Verifier.h"
#include "zuvo/IR/ZUVOContext.h"
#include "zuvo/Tools/DiagnosticVerifier.h"
#include "zuvo/Tools/PassRegistry.h"
#include "zuvo/Tools/SplitInputFile.h"
#include "zuvo/Tools/StreamedBytecodeToText.h"
#include "zuvo/Tools/StreamedTextToBytecode.h"
#include "wrax/Support/MemoryBuffer.h"
#include "wrax/Support/SourceMgr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

namespace zuvo {

namespace {

BytecodeSupport &getBytecodeSupport() {
  static BytecodeSupport support;
  return support;
}

/// The operations read from bytecode as one module: the single module they are, or a new module
/// around them.
OwningOpRef<ModuleOp> readBytecode(StringRef buffer, const ParserConfig &config, StringRef bufferName) {
  Block block;
  if (failed(getBytecodeSupport().read(buffer, &block, config, bufferName))) return nullptr;
  return takeOperationsAsModule(block, UnknownLoc::get(config.getContext()));
}

/// What becomes of the IR of a run once its output is written.
enum class IRDisposal {
  /// Destroyed, as any library caller expects.
  Destroy,
  /// Left for the end of the process to reclaim: destroying a large module operation by
  /// operation costs a noticeable part of a run, for nothing. Builds that check for leaks
  /// destroy it anyway.
  LeaveToProcessExit,
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kChecksForLeaks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool kChecksForLeaks = true;
#else
constexpr bool kChecksForLeaks = false;
#endif
#else
constexpr bool kChecksForLeaks = false;
#endif

/// Processes one independent input. Diagnostics are printed, or checked against the input's
/// expectations under `--verify-diagnostics`. `wholeInput`, when given, holds the chunk's text
/// as its main buffer: the parser reads it there instead of from a copy of its own.
LogicalResult processChunk(const InputChunk &chunk, const wrax::SourceMgr *wholeInput, StringRef bufferName,
                           raw_ostream &output, raw_ostream &errors, const OptOptions &options,
                           const DialectRegistry &registry, IRDisposal disposal = IRDisposal::Destroy) {
  // Large bytecode printed as text may go a window of bodies at a time; when it does not, as below.
  if (std::optional<LogicalResult> streamed = printBytecodeAsTextStreamed(getBytecodeSupport(), chunk.text, bufferName,
                                                                          output, errors, options, registry))
    return *streamed;
  // A large text input may go to bytecode a window at a time; when it does not, as below.
  if (wholeInput && succeeded(streamTextToBytecode(*wholeInput, options, registry, getBytecodeSupport(), output)))
    return success();
  ZUVOContext context(registry);
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects(options.allowUnregisteredDialects);

  std::optional<DiagnosticVerifier> verifier;
  std::optional<ScopedDiagnosticHandler> printer;
  if (options.verifyDiagnostics) {
    verifier.emplace(&context, chunk.text, bufferName, chunk.lineOffset);
  } else {
    // Text input shows the line of each diagnostic; bytecode has no lines to show.
    BytecodeSupport &bytecode = getBytecodeSupport();
    DiagnosticSource source;
    if (!(bytecode.isBytecode && bytecode.isBytecode(chunk.text))) source = {bufferName, chunk.text};
    printer.emplace(&context, [&errors, &chunk, source](Diagnostic &diag) {
      printDiagnosticGNU(errors, diag, chunk.lineOffset, source);
      return success();
    });
  }

  OwningOpRef<ModuleOp> module;
  auto run = [&]() -> LogicalResult {
    ParserConfig config(&context, options.verify);
    config.setAllowUnregisteredDialects(options.allowUnregisteredDialects);
    BytecodeSupport &bytecode = getBytecodeSupport();
    if (bytecode.isBytecode && bytecode.isBytecode(chunk.text)) {
      if (!bytecode.read) {
        errors << bufferName << ": error: reading bytecode is not available in this build\n";
        return failure();
      }
      module = readBytecode(chunk.text, config, bufferName);
      if (module && options.verify && failed(verify(module.get().getOperation()))) return failure();
    } else {
      module = wholeInput ? parseSourceFile(*wholeInput, config) : parseSourceString(chunk.text, config, bufferName);
    }
    if (!module) return failure();
    Operation *root = module.get().getOperation();

    for (const std::string &name : options.passes) {
      const PassInfo *pass = lookupPass(name);
      if (!pass) {
        errors << "error: unknown pass '" << name << "'\n";
        return failure();
      }
      if (failed(pass->run(root))) return failure();
    }
    if (options.verify && !options.passes.empty() && failed(verify(root))) return failure();

    if (options.emitBytecode) {
      if (!bytecode.write) {
        errors << bufferName << ": error: writing bytecode is not available in this build\n";
        return failure();
      }
      return bytecode.write(root, output, options.bytecodeVersion);
    }
    OpPrintingFlags flags;
    flags.printGenericOpForm(options.printGeneric).enableDebugInfo(options.printDebugInfo);
    // What was verified prints as is; unverified IR is checked by the printer, which falls
    // back to the generic form when it does not verify.
    flags.assumeVerified(options.verify);
    root->print(output, flags);
    output << "\n";
    return success();
  };

  LogicalResult result = run();
  if (disposal == IRDisposal::LeaveToProcessExit && !kChecksForLeaks) (void)module.release();
  if (verifier) return verifier->verify(errors);
  return result;
}

/// Reads a whole file ("-" for standard input) into `contents`.
LogicalResult readInput(const std::string &path, std::string &contents, std::string &error) {
  std::FILE *file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    error = std::strerror(errno);
    return failure();
  }
  // A file of known size is read straight into a string of that size; a stream (or a file
  // that grows meanwhile) is read on in pieces.
  if (file != stdin && std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    if (size > 0) contents.resize(size_t(size));
    std::rewind(file);
    contents.resize(std::fread(contents.data(), 1, contents.size(), file));
  }
  char buffer[1 << 16];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) contents.append(buffer, count);
  bool failedRead = std::ferror(file) != 0;
  if (file != stdin) std::fclose(file);
  if (failedRead) {
    error = "read error";
    return failure();
  }
  return success();
}

/// Writes `text` to standard output; a failed write (a full disk, a closed pipe) is an error.
LogicalResult writeStandardOutput(StringRef text, raw_ostream &errors) {
  wrax::raw_fd_ostream out(stdout);
  out << text;
  out.flush();
  if (!out.hasError()) return success();
  errors << "error: cannot write the output: " << out.getWriteError() << "\n";
  return failure();
}

/// Reports a failed write of `file` (which was opened), naming it `shownName`.
LogicalResult checkWritten(wrax::raw_fd_ostream &file, const std::string &shownName, raw_ostream &errors) {
  file.close();
  if (!file.hasError()) return success();
  errors << "error: cannot write '" << shownName << "': " << file.getWriteError() << "\n";
  return failure();
}

/// Opens `path` for writing; a failed open is reported naming the file `shownName`.
std::unique_ptr<wrax::raw_fd_ostream> openForWriting(const std::string &path, const std::string &shownName,
                                                     raw_ostream &errors) {
  std::string openError;
  auto file = std::make_unique<wrax::raw_fd_ostream>(path, openError, /*binary=*/true);
  if (!file->hasError()) return file;
  errors << "error: cannot write '" << shownName << "': " << openError << "\n";
  return nullptr;
}

/// Writes `text` into the file `path` (created, or truncated); `shownName` names it in the
/// messages. A failed open, write or close is an error.
LogicalResult writeWholeFile(const std::string &path, const std::string &shownName, StringRef text,
                             raw_ostream &errors) {
  std::unique_ptr<wrax::raw_fd_ostream> file = openForWriting(path, shownName, errors);
  if (!file) return failure();
  *file << text;
  return checkWritten(*file, shownName, errors);
}

/// Where `-o path` is written. A path that names something other than a regular file (a
/// device, a pipe) is written into directly: it must not be replaced by a file. A link stays a
/// link: the file it names is the one replaced.
struct OutputPath {
  std::string destination;
  bool replaceable = true;
};
OutputPath resolveOutputPath(const std::string &path) {
  std::error_code statusError;
  std::filesystem::file_status status = std::filesystem::status(path, statusError);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return {path, false};
  OutputPath resolved{path, true};
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, statusError))) {
    std::filesystem::path target = std::filesystem::canonical(path, statusError);
    if (!statusError) resolved.destination = target.string();
  }
  return resolved;
}

/// A name beside `destination` for the file written before it replaces `destination`.
std::string temporaryNameBeside(const std::string &destination) {
  std::random_device random;
  char suffix[32];
  std::snprintf(suffix, sizeof(suffix), ".tmp-%08x%08x", unsigned(random()), unsigned(random()));
  return destination + suffix;
}

/// Moves the written `temporary` over `destination`; `path` names the output in the message.
LogicalResult replaceWith(const std::string &temporary, const std::string &destination, const std::string &path,
                          raw_ostream &errors) {
  if (std::rename(temporary.c_str(), destination.c_str()) == 0) return success();
  errors << "error: cannot write '" << path << "': " << std::strerror(errno) << "\n";
  std::remove(temporary.c_str());
  return failure();
}

/// Writes `text` to `path` through a temporary file beside it, renamed over `path` only once
/// everything was written, so that a failed write leaves an existing file as it was.
LogicalResult writeFileAtomically(const std::string &path, StringRef text, raw_ostream &errors) {
  OutputPath output = resolveOutputPath(path);
  if (!output.replaceable) return writeWholeFile(path, path, text, errors);
  std::string temporary = temporaryNameBeside(output.destination);
  if (failed(writeWholeFile(temporary, path, text, errors))) {
    std::remove(temporary.c_str());
    return failure();
  }
  return replaceWith(temporary, output.destination, path, errors);
}

/// The driver's output while it is made: written as it comes rather than held in memory.
/// - Standard output, a device or a pipe get it at once (as standard output always got the
///   output of a failed run too).
/// - A file to replace gets it through its temporary file, renamed over it only by a successful
///   run, so that a failed run leaves the file as it was.
/// Where no file can be opened for it, the output is held in memory and written at the end,
/// which reports the failure as a write of the output would.
class OutputSink {
public:
  explicit OutputSink(const std::string &path) : path(path) {
    if (path == "-") {
      file = std::make_unique<wrax::raw_fd_ostream>(stdout);
      return;
    }
    OutputPath output = resolveOutputPath(path);
    if (output.replaceable) {
      destination = output.destination;
      temporary = temporaryNameBeside(destination);
      std::string openError;
      file = std::make_unique<wrax::raw_fd_ostream>(temporary, openError, /*binary=*/true);
      if (file->hasError()) {
        file.reset();
        temporary.clear();
      }
      return;
    }
    std::string openError;
    file = std::make_unique<wrax::raw_fd_ostream>(path, openError, /*binary=*/true);
    if (file->hasError()) file.reset();
  }
  OutputSink(const OutputSink &) = delete;
  OutputSink &operator=(const OutputSink &) = delete;
  ~OutputSink() {
    file.reset();
    if (!temporary.empty()) std::remove(temporary.c_str());
  }

  raw_ostream &stream() { return file ? static_cast<raw_ostream &>(*file) : memory; }

  /// Delivers the output when `succeeded` (what is written as it comes has it already); false
  /// when that failed, which is reported on `errors`.
  LogicalResult finish(bool succeeded, raw_ostream &errors) {
    if (path == "-") {
      if (!file) return writeStandardOutput(memoryText, errors);
      file->flush();
      if (!file->hasError()) return success();
      errors << "error: cannot write the output: " << file->getWriteError() << "\n";
      return failure();
    }
    if (!succeeded) return success();
    if (!file) return writeFileAtomically(path, memoryText, errors);
    if (!temporary.empty()) {
      LogicalResult written = checkWritten(*file, path, errors);
      std::string moved = std::move(temporary);
      temporary.clear();
      if (failed(written)) {
        std::remove(moved.c_str());
        return failure();
      }
      return replaceWith(moved, destination, path, errors);
    }
    return checkWritten(*file, path, errors);
  }

private:
  std::string path;
  std::string destination, temporary;
  std::unique_ptr<wrax::raw_fd_ostream> file;
  std::string memoryText;
  raw_string_ostream memory{memoryText};
};

} // namespace

void setBytecodeSupport(BytecodeSupport support) { getBytecodeSupport() = std::move(support); }

namespace {
/// `processBuffer`, where `wholeInput` (when given) holds `buffer` as its main buffer.
LogicalResult processInput(StringRef buffer, const wrax::SourceMgr *wholeInput, StringRef bufferName,
                           raw_ostream &output, raw_ostream &errors, const OptOptions &options,
                           const DialectRegistry &registry, IRDisposal disposal = IRDisposal::Destroy) {
  if (!options.splitInputFile)
    return processChunk(InputChunk{buffer, 0}, wholeInput, bufferName, output, errors, options, registry, disposal);
  bool ok = true;
  bool first = true;
  for (const InputChunk &chunk : splitInputFile(buffer)) {
    if (!first) output << kSplitMarker << "\n";
    first = false;
    if (failed(processChunk(chunk, nullptr, bufferName, output, errors, options, registry))) ok = false;
  }
  return success(ok);
}
} // namespace

LogicalResult processBuffer(StringRef buffer, StringRef bufferName, raw_ostream &output, raw_ostream &errors,
                            const OptOptions &options, const DialectRegistry &registry) {
  return processInput(buffer, nullptr, bufferName, output, errors, options, registry);
}

int optMain(int argc, char **argv, const DialectRegistry &registry) {
  StringRef programName = argc > 0 ? StringRef(argv[0]) : StringRef("zuvo-opt");
  std::vector<StringRef> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  FailureOr<OptOptions> options = parseOptOptions(args, wrax::errs());
  if (failed(options)) {
    wrax::errs() << "see '" << programName << " --help'\n";
    return 1;
  }
  if (options->showHelp) {
    const BytecodeSupport &bytecode = getBytecodeSupport();
    printOptUsage(wrax::outs(), programName, {bytecode.oldestVersion, bytecode.currentVersion});
    return 0;
  }
  if (options->showVersion) {
    std::string_view name(programName.data(), programName.size());
    if (size_t slash = name.find_last_of('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    wrax::outs() << name << " version " << getZuvoVersion() << "\n";
    return 0;
  }

  std::string bufferName = options->inputFile == "-" ? "<stdin>" : options->inputFile;
  // A large file is mapped rather than read; what is read moves into the source manager the
  // parser reads, so that it is held once.
  std::unique_ptr<wrax::MemoryBuffer> buffer;
  if (options->inputFile != "-") buffer = wrax::MemoryBuffer::mapFile(options->inputFile);
  if (!buffer) {
    std::string contents, error;
    if (failed(readInput(options->inputFile, contents, error))) {
      wrax::errs() << "error: cannot read '" << options->inputFile << "': " << error << "\n";
      return 1;
    }
    buffer = wrax::MemoryBuffer::getMemBufferOwning(std::move(contents), bufferName);
  }
  wrax::SourceMgr input;
  input.AddNewSourceBuffer(std::move(buffer), wrax::SMLoc());
  StringRef text = input.getMemoryBuffer(input.getMainFileID())->getBuffer();

  OutputSink output(options->outputFile);
  LogicalResult result = processInput(text, &input, bufferName, output.stream(), wrax::errs(), *options, registry,
                                      IRDisposal::LeaveToProcessExit);
  if (failed(output.finish(succeeded(result), wrax::errs()))) return 1;
  return succeeded(result) ? 0 : 1;
}

} // namespace zuvo
