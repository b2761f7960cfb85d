// getopt_long over an option table. getopt prints its own messages for what it does not
// understand (unknown and ambiguous options, a missing or unexpected value) in the words users
// know from the GNU tools; the values themselves are judged by each option's `apply`.
#include "tools/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace vorlent::tools {
namespace {

// getopt_long returns an option's letter, or one of these codes for options without one.
constexpr int kFirstLongOnly = 0x100;
constexpr int kHelp = 0x1000;
constexpr int kVersion = 0x1001;

}  // namespace

Parsed ParseCommandLine(const char* program, int argc, char* const* argv,
                        const std::vector<Option>& options, std::vector<std::string>* operands) {
  std::vector<std::string> words(argv + 1, argv + argc);
  return ParseCommandLine(program, words, options, operands);
}

Parsed ParseCommandLine(const char* program, const std::vector<std::string>& words,
                        const std::vector<Option>& options, std::vector<std::string>* operands) {
  // getopt reorders its array and names the program after argv[0] in its messages: it works on
  // a copy whose first word is the program's name.
  std::vector<std::string> copy;
  copy.reserve(words.size() + 1);
  copy.push_back(program);
  copy.insert(copy.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::vector<option> table;
  std::string letters;
  for (size_t i = 0; i < options.size(); ++i) {
    const Option& o = options[i];
    int code = o.letter != 0 ? o.letter : kFirstLongOnly + static_cast<int>(i);
    table.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr, code});
    if (o.letter != 0) {
      letters += o.letter;
      if (o.takes_value) letters += ':';
    }
  }
  table.push_back({"help", no_argument, nullptr, kHelp});
  table.push_back({"version", no_argument, nullptr, kVersion});
  table.push_back({nullptr, 0, nullptr, 0});
  letters += 'h';

  optind = 0;  // glibc: start afresh, also after an earlier parse in the same process
  opterr = 1;
  int argc = static_cast<int>(copy.size());
  for (;;) {
    int code = getopt_long(argc, argv.data(), letters.c_str(), table.data(), nullptr);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      std::fprintf(stderr, "Try '%s --help'.\n", program);
      return Parsed::kBad;
    }
    // As in the GNU tools, --help and --version act where they stand, whatever follows.
    if (code == 'h' || code == kHelp) return Parsed::kHelp;
    if (code == kVersion) return Parsed::kVersion;
    const Option* o = nullptr;
    for (size_t i = 0; i < options.size() && o == nullptr; ++i) {
      bool match = options[i].letter != 0 ? code == options[i].letter
                                          : code == kFirstLongOnly + static_cast<int>(i);
      if (match) o = &options[i];
    }
    std::string error;
    if (o != nullptr && !o->apply(o->takes_value ? optarg : nullptr, &error)) {
      CommandLineError(program, error);
      return Parsed::kBad;
    }
  }
  operands->assign(argv.begin() + optind, argv.begin() + argc);
  return Parsed::kRun;
}

int CommandLineError(const char* program, const std::string& why) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, why.c_str(), program);
  return 2;
}

std::string VersionText(const char* program) {
  return std::string(program) + " (Vorlent) " VORLENT_VERSION "\n";
}

int CloseStandardOutput(const char* program, int status) {
  // A write that failed before (a text longer than stdout's buffer goes out at once) leaves
  // its mark in the streams' state, and its reason in errno: little runs after the output.
  // std::cout writes through stdout (the streams are synchronised), so one flush sends both.
  bool failed = !std::cout.good() || std::ferror(stdout);
  int why = failed ? errno : 0;
  errno = 0;
  std::cout.flush();
  if (!std::cout.good() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (errno != 0) why = errno;
    failed = true;
  }
  // Closing the descriptor reports a write the kernel deferred (to a network file system, say).
  // stdout itself stays open, so that the runtime's own flush at exit finds nothing to do.
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF) {
    failed = true;
    why = errno;
  }
  if (!failed) return status;
  if (why != 0) {
    std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(why));
  } else {
    std::fprintf(stderr, "%s: write error\n", program);
  }
  return status != 0 ? status : 1;
}

}  // namespace vorlent::tools
