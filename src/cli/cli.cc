/*
 * Parses the command line into one of three commands and runs it against the given file system,
 * writing results to out and diagnostics to err and returning an exit status. check and list open
 * the document read-only and print it through summary, listText or listJson. append hands the work
 * to runAppend or runAppendTo, turning its message boxes into text lines and its save progress
 * into a line redrawn on a terminal. Usage errors print the problem followed by the usage text.
 */
#include "cli/cli.h"

#include <iostream>

#include "app/append_command.h"
#include "app/messages.h"
#include "chunky/chunky_file.h"
#include "cli/listing.h"
#include "platform/terminal.h"
#include "platform/utf.h"

#ifndef SPLICEWELL_VERSION
// Used only when the build supplies no version, so --version always prints something.
#define SPLICEWELL_VERSION "0"
#endif

namespace splicewell {
namespace {

constexpr char kUsage[] =
    "usage: splicewell append FILE1 FILE2 [--output OUT]\n"
    "       splicewell check FILE\n"
    "       splicewell list FILE [--children] [--json]\n"
    "       splicewell --help | --version\n";

constexpr char kHelp[] =
    "Splicewell appends every chunk of one chunky file to another.\n"
    "\n"
    "  append FILE1 FILE2          append every chunk of FILE2 to FILE1 and save\n"
    "                              FILE1 over itself; prints DONE on success\n"
    "  append ... --output OUT     write the result to OUT and leave FILE1 as it was\n"
    "  check FILE                  open FILE as the tool does (read-only) and\n"
    "                              print a one-line summary, or why it was refused\n"
    "  list FILE [--children]      one line per chunk in store order: type, number,\n"
    "                              data size, owner count, child count, stored flags\n"
    "                              byte, name kind and name; --children adds each\n"
    "                              child reference\n"
    "  list FILE --json            the same as one JSON document\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

int usageError(std::ostream& err, const std::string& problem) {
  err << "splicewell: " << problem << '\n' << kUsage;
  return kExitUsage;
}

// Opens a document for reading only, or says why it could not.
bool openDocument(ChunkyFile& document, const std::string& path, std::ostream& err) {
  // Checked before opening because the document takes UTF-16 paths, and a path that is not valid
  // UTF-8 cannot be converted to one.
  auto widePath = utf8ToUtf16(path);
  if (!widePath) {
    err << utf16ToUtf8Lossy(messageText(kMessageCouldNotOpen)) << '\n'
        << "the path is not valid UTF-8\n";
    return false;
  }
  const OpenStatus status = document.openForReading(*widePath);
  if (status == kOpened) return true;
  // Prints two lines: the message for the status, then the document's own detail about what was
  // wrong.
  err << utf16ToUtf8Lossy(messageText(messageForStatus(status))) << '\n'
      << document.openProblem() << '\n';
  return false;
}

int check(const std::string& path, std::ostream& out, std::ostream& err, FileSystem& fileSystem) {
  ChunkyFile document(fileSystem);
  if (!openDocument(document, path, err)) return kExitFailure;
  out << path << ": " << summary(document) << '\n';
  return kExitOk;
}

int list(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         FileSystem& fileSystem) {
  std::string path;
  bool children = false;
  bool json = false;
  // Starts at 1 because args[0] is the command. Flags may come before or after FILE, but a second
  // bare argument or any other option is rejected, so 'list a b' is a usage error.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--children") {
      children = true;
    } else if (args[i] == "--json") {
      json = true;
    } else if (args[i].starts_with("--") || !path.empty()) {
      return usageError(err, "unexpected argument '" + args[i] + "'");
    } else {
      path = args[i];
    }
  }
  if (path.empty()) return usageError(err, "list needs a FILE");
  ChunkyFile document(fileSystem);
  if (!openDocument(document, path, err)) return kExitFailure;
  if (json) {
    listJson(document, out);
  } else {
    listText(document, children, out);
  }
  return kExitOk;
}

// The command's message boxes, as lines: the success notice on standard
// output, errors on standard error.
class StreamMessageBox : public MessageBox {
 public:
  StreamMessageBox(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  int show(WindowHandle, const std::u16string& text, const std::u16string&,
           uint32_t style) override {
    (style == kBoxOk ? out_ : err_) << utf16ToUtf8Lossy(text) << '\n';
    return 1;  // IDOK
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
};

// How far a large save has come, as one line on standard error redrawn in
// place, and wiped once the save is complete so that the outcome stands
// alone.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err) : err_(err) {}
  // Wiping on destruction clears a line left half-drawn when append returns without a final report
  // of completion.
  ~ProgressLine() { wipe(); }

  void show(uint64_t done, uint64_t total) {
    // A small job is over before a line could be read.
    if (total < kLargeJob) return;
    if (done >= total) {
      wipe();
      return;
    }
    // For 96 MiB done of 128 MiB this gives 75. The line is redrawn only when the whole percent
    // changes, so a save writes it at most about a hundred times.
    const uint64_t percent = done * 100 / total;
    if (drawn_ && percent == percent_) return;
    percent_ = percent;
    drawn_ = true;
    // The leading carriage return moves the cursor back to the first column, so each redraw
    // overwrites the last one; byte counts are shifted down to whole MiB.
    err_ << "\rsplicewell: saving " << percent << "% (" << (done >> 20) << " of " << (total >> 20)
         << " MiB)" << std::flush;
  }

 private:
  static constexpr uint64_t kLargeJob = uint64_t{64} << 20;

  void wipe() {
    // A carriage return plus the erase-to-end-of-line escape clears the progress text, leaving the
    // cursor at the start of an empty line for the outcome.
    if (drawn_) err_ << "\r\x1b[K" << std::flush;
    drawn_ = false;
  }

  std::ostream& err_;
  bool drawn_ = false;
  uint64_t percent_ = 0;
};

int append(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           FileSystem& fileSystem) {
  std::vector<std::string> paths;
  std::string output;
  bool haveOutput = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--output") {
      // Rejects a repeated --output and an --output with nothing after it; the value is taken with
      // ++i, so it is never read as a path or an option even if it starts with --.
      if (haveOutput || i + 1 == args.size()) return usageError(err, "--output needs one OUT");
      output = args[++i];
      haveOutput = true;
    } else if (args[i].starts_with("--")) {
      return usageError(err, "unexpected argument '" + args[i] + "'");
    } else {
      paths.push_back(args[i]);
    }
  }
  if (paths.size() != 2) return usageError(err, "append takes FILE1 and FILE2");
  if (haveOutput && output.empty()) return usageError(err, "--output needs one OUT");

  // A path that is not UTF-8 names no file we can open: it reads as empty,
  // which the command reports as a file it could not open.
  auto wide = [](const std::string& path) { return utf8ToUtf16(path).value_or(u""); };
  const std::u16string first = wide(paths[0]);
  const std::u16string second = wide(paths[1]);
  StreamMessageBox box(out, err);
  // Only the process's own standard error, and only on a terminal: anywhere
  // else the line would be noise in what is read back.
  ProgressLine line(err);
  SaveProgress progress;
  if (&err == &std::cerr && standardErrorIsTerminal()) {
    progress = [&line](uint64_t done, uint64_t total) { line.show(done, total); };
  }
  const AppendEnvironment env{fileSystem, box, progress};
  AppendOutcome outcome;
  if (haveOutput) {
    const std::u16string target = wide(output);
    // Unlike FILE1 and FILE2, an output path that is not UTF-8 is reported here, before any work,
    // with its own message.
    if (target.empty()) {
      err << "splicewell: the output path is not valid UTF-8\n";
      return kExitFailure;
    }
    // Compares both the path text and the file system's sameFile, so a different path that reaches
    // FILE2 is refused as well.
    if (target == second || fileSystem.sameFile(target, second)) {
      err << "splicewell: --output names FILE2, which is never written; nothing was done\n";
      return kExitFailure;
    }
    outcome = runAppendTo(env, nullptr, first, second, target);
  } else {
    outcome = runAppend(env, nullptr, first, second);
  }
  // Every outcome other than done maps to exit status 1.
  return outcome == AppendOutcome::kDone ? kExitOk : kExitFailure;
}

}  // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           FileSystem& fileSystem) {
  if (args.empty()) return usageError(err, "no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    out << kHelp << '\n' << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    out << "splicewell " << SPLICEWELL_VERSION << '\n';
    return kExitOk;
  }
  if (command == "check") {
    // args[0] is the command itself, so exactly one FILE means a size of two.
    if (args.size() != 2) return usageError(err, "check takes exactly one FILE");
    return check(args[1], out, err, fileSystem);
  }
  if (command == "list") return list(args, out, err, fileSystem);
  if (command == "append") return append(args, out, err, fileSystem);
  return usageError(err, "unknown command '" + command + "'");
}

}  // namespace splicewell
