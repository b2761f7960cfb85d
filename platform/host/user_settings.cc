// Reading vorlent.conf: one line at a time, one grammar (name = value, '#' to the end of the
// line a comment), every problem told with the file and line and the setting left as it was.
#include "platform/host/user_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vorlent {
namespace {

// LoadUserSettings gathers the whole file in memory before ParseUserSettings sees any of it, so a
// read that fails halfway changes no setting. ParseUserSettings cuts the text at newlines and
// hands each piece to one Reader, which writes straight into the caller's settings and appends its
// complaints to the caller's error string. A chosen hot key's name is kept in static storage here,
// because the settings carry only a pointer to it.
constexpr size_t kMaxLineBytes = 1024;
constexpr size_t kMaxQuotedBytes = 40;

// The hot key's name as the banner gives it; UserChoices points here.
char hot_key_name[32];

// Counting '\r' as blank lets files with CRLF line ends work: "yes\r" is trimmed to "yes".
bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
  return s;
}

// `s` in double quotes as a message shows it: other bytes than printable ASCII as \xNN, and
// cut short after 40 bytes.
std::string Quoted(std::string_view s) {
  std::string q = "\"";
  // The limit counts bytes of `s`, not of the result: 40 escaped bytes come out as 160 characters.
  for (size_t i = 0; i < s.size() && i < kMaxQuotedBytes; ++i) {
    // Without the unsigned step a byte such as E9h could be negative, and %02X would print it
    // sign-extended.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      q += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    }
  }
  if (s.size() > kMaxQuotedBytes) q += "...";
  return q + "\"";
}

// Only `a` is folded to lower case, so `b` must be given in lower case already.
bool EqualsIgnoringCase(std::string_view a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

class Reader {
 public:
  // The three pointers are kept, not copied from, so what they point at must outlive the Reader.
  Reader(const char* file_name, UserSettings* settings, std::string* errors)
      : file_(file_name), settings_(settings), errors_(errors) {}

  void Line(int number, std::string_view line) {
    number_ = number;
    // Measured before the comment is cut off, so a long comment counts too.
    if (line.size() > kMaxLineBytes)
      return Report("line longer than " + std::to_string(kMaxLineBytes) + " bytes; not read");
    size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    line = Trimmed(line);
    if (line.empty()) return;
    // The first '=' divides the line: "a = b = c" has the name "a" and the value "b = c".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      return Report("expected \"name = value\": " + Quoted(line));
    std::string_view name = Trimmed(line.substr(0, equals));
    std::string_view value = Trimmed(line.substr(equals + 1));
    if (name.empty()) return Report("a setting without a name: " + Quoted(line));
    // Names match in exact case. A null flag means either hot-key or an unknown name, which the
    // next check tells apart.
    bool* flag = name == "typed-fields"  ? &settings_->choices.typedFields
                 : name == "paste-trim"  ? &settings_->paste_trim
                 : name == "paste-enter" ? &settings_->paste_enter
                                         : nullptr;
    if (flag == nullptr && name != "hot-key") return Report("unknown setting " + Quoted(name));
    std::string setting(name);
    if (value.empty()) return Report(setting + " has no value");
    if (flag != nullptr) return Flag(setting, value, flag);
    HotKeyValue(value);
  }

 private:
  void Report(const std::string& message) {
    char where[32];
    std::snprintf(where, sizeof where, ":%d: ", number_);
    *errors_ += file_;
    *errors_ += where;
    *errors_ += message;
    *errors_ += '\n';
  }

  void Flag(const std::string& name, std::string_view value, bool* flag) {
    if (EqualsIgnoringCase(value, "yes")) {
      *flag = true;
    } else if (EqualsIgnoringCase(value, "no")) {
      *flag = false;
    } else {
      Report(name + ": " + Quoted(value) + " is neither yes nor no");
    }
  }

  void HotKeyValue(std::string_view value) {
    // The name is read as a C string: a NUL inside would hide the rest of it.
    if (value.find('\0') != std::string_view::npos)
      return Report("hot-key: " + Quoted(value) + " is not a key's name");
    std::string text(value);
    HotKey key;
    // Parsed into locals first, so a rejected name leaves the key and name of an earlier valid
    // line in force.
    char name[sizeof hot_key_name];
    char reason[128];
    if (!ParseHotKey(text.c_str(), &key, name, sizeof name, reason, sizeof reason))
      return Report("hot-key: " + Quoted(value) + " " + reason);
    settings_->hot_key = key;
    std::memcpy(hot_key_name, name, sizeof hot_key_name);
    // Set on both outcomes, so a later line choosing the described key also clears an earlier
    // line's name.
    settings_->choices.hotKeyName = key.kind == HotKey::Kind::kDescribed ? nullptr : hot_key_name;
  }

  const char* file_;
  UserSettings* settings_;
  std::string* errors_;
  int number_ = 0;
};

}  // namespace

void ParseUserSettings(const char* text, size_t length, const char* file_name,
                       UserSettings* settings, std::string* errors) {
  Reader reader(file_name, settings, errors);
  std::string_view rest(text, length);
  int number = 0;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    // With no newline left, `end` is npos and substr takes the whole rest, so an unterminated last
    // line is still read.
    std::string_view line = rest.substr(0, end);
    reader.Line(++number, line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

std::string UserSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative value falls through to HOME.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/vorlent/vorlent.conf";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/vorlent/vorlent.conf";
  return "";
}

void LoadUserSettings(const std::string& path, UserSettings* settings, std::string* errors) {
  if (path.empty()) return;
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; O_CLOEXEC keeps the
  // descriptor out of programs executed later.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENOTDIR means a parent in the path is not a directory, which counts as a missing file.
    if (errno != ENOENT && errno != ENOTDIR)
      *errors += path + ": cannot be read: " + std::strerror(errno) + "\n";
    return;
  }
  std::string text;
  char buffer[4096];
  const char* problem = nullptr;
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Exactly 65536 bytes pass and 65537 do not; checking after each read bounds the memory used
    // by an endless source.
    if (text.size() > kMaxSettingsFileBytes) {
      problem = "too long";
      break;
    }
  }
  ::close(fd);
  if (problem != nullptr) {
    *errors += path + ": cannot be read: " + problem + " (at most " +
               std::to_string(kMaxSettingsFileBytes) + " bytes); no setting of it is used\n";
    return;
  }
  ParseUserSettings(text.data(), text.size(), path.c_str(), settings, errors);
}

}  // namespace vorlent
