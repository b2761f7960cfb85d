/*
 * Spawns the built program with its three standard streams tied to scratch files, then reads those
 * files back, so a test gets the exit status and both outputs as plain values. Butil writes the
 * input first, waits for the child to end and only then reads and deletes the scratch files.
 * Records and Sequential convert between a list of records and the length-prefixed text that the
 * program loads and saves.
 */
#include "tests/butil/butil_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace vorlent::btrieve {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

Result Butil(const TempDir& dir, std::vector<std::string> args, const std::string& input,
             const std::string& locale) {
  std::string in = dir.File(".in"), out = dir.File(".out"), err = dir.File(".err");
  WriteAll(in, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = VORLENT_BINARY_DIR "/vlt-butil";
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // An inherited LC_ALL is dropped below, which leaves this entry as the only one.
  std::vector<std::string> settings = {"LC_ALL=" + locale};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("LC_ALL=", 0) != 0) settings.push_back(*e);
  }
  std::vector<char*> env;
  for (std::string& v : settings) env.push_back(v.data());
  env.push_back(nullptr);
  pid_t pid;
  Result r{-1, "", ""};
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
    int status;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 128; -1 stays when the spawn itself fails.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  for (const std::string& f : {in, out, err}) unlink(f.c_str());
  return r;
}

std::vector<std::string> Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Records(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    size_t n = std::stoul(text.substr(at, comma - at));
    out.push_back(text.substr(comma + 1, n));
    // Skips the data and its CR LF: for "4,AAAA\r\n" at 0 the comma is at 1 and the next record
    // starts at 1 + 1 + 4 + 2 = 8.
    at = comma + 1 + n + 2;
  }
  return out;
}

std::string Sequential(const std::vector<std::string>& records) {
  std::string out;
  for (const std::string& r : records) out += std::to_string(r.size()) + "," + r + "\r\n";
  return out;
}

}  // namespace vorlent::btrieve
