// The command lines of the Vorlent tools (vlt-butil, vlt-recmgr), read with getopt_long so that
// they take what GNU tools take: options before, between or after the operands, --name=value
// or --name value, unique abbreviations of long names, grouped short options (-cf), and -- to
// end the options. Each program or command describes its options as a table; --help and
// --version are part of every table.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vorlent::tools {

// One option: its long name, its short letter (0 for none), whether it takes a value, and what
// it does. `apply` gets the value (nullptr for an option without one) and answers false, with
// `error` saying why, when the value is not understood.
struct Option {
  const char* name;
  char letter;
  bool takes_value;
  std::function<bool(const char* value, std::string* error)> apply;
};

enum class Parsed {
  kRun,      // options applied; the operands are in `operands`
  kHelp,     // --help was given
  kVersion,  // --version was given
  kBad,      // not understood: the message and a pointer to --help are on standard error
};

// Reads argv[1..argc) against `options`. Messages are prefixed with `program`.
Parsed ParseCommandLine(const char* program, int argc, char* const* argv,
                        const std::vector<Option>& options, std::vector<std::string>* operands);

// The same from a list of words (argv without the program name).
Parsed ParseCommandLine(const char* program, const std::vector<std::string>& words,
                        const std::vector<Option>& options, std::vector<std::string>* operands);

// Prints "PROGRAM: why" and the pointer to --help on standard error; answers 2, the exit
// status of a command line that is not understood.
int CommandLineError(const char* program, const std::string& why);

// What --version prints: "PROGRAM (Vorlent) VERSION".
std::string VersionText(const char* program);

// The last step of every tool: flushes and closes standard output, where a write error would
// otherwise go unseen (output to a full disk or /dev/full is lost while the status says 0).
// Such an error is reported as "PROGRAM: write error: WHY" on standard error and makes a
// status of 0 into 1; a standard output that was never open is no error.
int CloseStandardOutput(const char* program, int status);

}  // namespace vorlent::tools
