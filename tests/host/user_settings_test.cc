// The configuration file's reader: its grammar, its messages with file and line, the defaults
// kept by a bad line, and where the file is looked for.
#include "platform/host/user_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vorlent {
namespace {

// Checks the settings reader by comparing both the resulting settings and the exact error text.
// The grammar tests go through ReadText, which parses into a fresh result, so a field that no line
// set shows its default. The file tests use the path lookup and the loader instead, with a
// temporary directory for the files they write. There one error string serves several loads, so
// the order of steps matters.
struct Read {
  UserSettings settings;
  std::string errors;
};

// The text goes in with its length, so a zero byte inside it reaches the parser instead of ending
// the text. The file name given here is the prefix of the expected messages.
Read ReadText(const std::string& text) {
  Read r;
  ParseUserSettings(text.data(), text.size(), "vorlent.conf", &r.settings, &r.errors);
  return r;
}

TEST(UserSettings, NoSettingsAreTheDescribedBehaviour) {
  for (const char* text : {"", "\n\n", "# only a comment\n   \t\n"}) {
    Read r = ReadText(text);
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(r.settings.choices.typedFields);
    EXPECT_EQ(r.settings.choices.hotKeyName, nullptr);
    EXPECT_EQ(r.settings.hot_key.kind, HotKey::Kind::kDescribed);
    EXPECT_FALSE(r.settings.paste_trim);
    EXPECT_TRUE(r.settings.paste_enter);
  }
}

TEST(UserSettings, ReadsEachSettingInTheOneGrammar) {
  struct Case {
    const char* text;
    // With nothing set these are false, false, true, so the row for paste-enter = no differs from
    // the defaults only in the last one.
    bool typed, trim, enter;
    const char* hot_key;  // the banner's name, or null
  } cases[] = {
      {"typed-fields = yes\n", true, false, true, nullptr},
      {"typed-fields=YES", true, false, true, nullptr},  // no final newline
      {"  paste-trim\t=\tyes  # trailing comment\r\n", false, true, true, nullptr},
      {"paste-enter = no\n", false, false, false, nullptr},
      {"paste-enter = No\npaste-enter = yes\n", false, false, true, nullptr},  // the later counts
      {"hot-key = alt+x\n", false, false, true, "Alt+X"},
      {"hot-key = Ctrl+Alt+V\n", false, false, true, "Ctrl+Alt+V"},
      {"hot-key = f7\n", false, false, true, "F7"},
      {"hot-key = shift+f9\n", false, false, true, "Shift+F9"},
      {"hot-key = f7\nhot-key = alt+leftshift+r\n", false, false, true, nullptr},
      {"# settings\ntyped-fields = yes\n\npaste-trim = yes\npaste-enter = no\nhot-key = ctrl+b\n",
       true, true, false, "Ctrl+B"},
  };
  for (const Case& c : cases) {
    Read r = ReadText(c.text);
    EXPECT_EQ(r.errors, "") << c.text;
    EXPECT_EQ(r.settings.choices.typedFields, c.typed) << c.text;
    EXPECT_EQ(r.settings.paste_trim, c.trim) << c.text;
    EXPECT_EQ(r.settings.paste_enter, c.enter) << c.text;
    // A null name also covers a key that was chosen and then taken back: f7 followed by
    // alt+leftshift+r must end with no name and kDescribed, not with F7 left over from the first
    // line.
    if (c.hot_key == nullptr) {
      EXPECT_EQ(r.settings.choices.hotKeyName, nullptr) << c.text;
      EXPECT_EQ(r.settings.hot_key.kind, HotKey::Kind::kDescribed) << c.text;
    } else {
      ASSERT_NE(r.settings.choices.hotKeyName, nullptr) << c.text;
      EXPECT_STREQ(r.settings.choices.hotKeyName, c.hot_key) << c.text;
      EXPECT_NE(r.settings.hot_key.kind, HotKey::Kind::kDescribed) << c.text;
    }
  }
}

// Each problem is one line naming the file, the line and the value; the setting keeps what it
// had, and the lines after it are still read.
TEST(UserSettings, ReportsEachBadLineWithFileAndLineAndKeepsTheDefault) {
  struct Case {
    // A std::string because one row holds a zero byte: its explicit length of 18 is 15 bytes up to
    // alt+x, then the zero byte, y and the newline.
    std::string text;
    // Quoted values are made printable and shortened: the escape byte comes back as \x1B, and 60
    // letters b come back as 40 and three dots. An unknown setting is reported by its name alone,
    // without its value.
    std::string errors;
  } cases[] = {
      {"colour = blue\n", "vorlent.conf:1: unknown setting \"colour\"\n"},
      {"\nTyped-Fields = yes\n", "vorlent.conf:2: unknown setting \"Typed-Fields\"\n"},
      {"typed-fields yes\n", "vorlent.conf:1: expected \"name = value\": \"typed-fields yes\"\n"},
      {"= yes\n", "vorlent.conf:1: a setting without a name: \"= yes\"\n"},
      {"paste-trim =\n", "vorlent.conf:1: paste-trim has no value\n"},
      {"paste-trim = maybe\n", "vorlent.conf:1: paste-trim: \"maybe\" is neither yes nor no\n"},
      {"paste-enter = yes please\n",
       "vorlent.conf:1: paste-enter: \"yes please\" is neither yes nor no\n"},
      {"# ok\nhot-key = ctrl+c\n",
       "vorlent.conf:2: hot-key: \"ctrl+c\" is a control key that programs need (Enter, Tab, "
       "Backspace, interrupt, end of input, flow control or suspend)\n"},
      {"hot-key = f13\n",
       "vorlent.conf:1: hot-key: \"f13\" is not a letter, F1 to F12 or Shift, Ctrl or Alt\n"},
      {std::string("hot-key = alt+x\0y\n", 18),
       "vorlent.conf:1: hot-key: \"alt+x\\x00y\" is not a key's name\n"},
      {"colour = \x1b[31m\n", "vorlent.conf:1: unknown setting \"colour\"\n"},
      {"typed-fields = \x1b[2J\n",
       "vorlent.conf:1: typed-fields: \"\\x1B[2J\" is neither yes nor no\n"},
      {"x" + std::string(2000, 'y') + "\n",
       "vorlent.conf:1: line longer than 1024 bytes; not read\n"},
      {"a = " + std::string(60, 'b') + "\n", "vorlent.conf:1: unknown setting \"a\"\n"},
      {"paste-trim = " + std::string(60, 'b') + "\n",
       "vorlent.conf:1: paste-trim: \"" + std::string(40, 'b') + "...\" is neither yes nor no\n"},
  };
  for (const Case& c : cases) {
    Read r = ReadText(c.text);
    EXPECT_EQ(r.errors, c.errors) << testing::PrintToString(c.text);
    EXPECT_FALSE(r.settings.choices.typedFields);
    EXPECT_FALSE(r.settings.paste_trim);
    EXPECT_TRUE(r.settings.paste_enter);
    EXPECT_EQ(r.settings.choices.hotKeyName, nullptr);
    EXPECT_EQ(r.settings.hot_key.kind, HotKey::Kind::kDescribed);
  }
  // Several problems, each on its line; the good lines between them count.
  Read r = ReadText("paste-trim = yes\nbad\nhot-key = x\ntyped-fields = yes\n");
  EXPECT_EQ(r.errors,
            "vorlent.conf:2: expected \"name = value\": \"bad\"\n"
            "vorlent.conf:3: hot-key: \"x\" is a letter without Alt or Ctrl\n");
  EXPECT_TRUE(r.settings.paste_trim);
  EXPECT_TRUE(r.settings.choices.typedFields);
}

class UserSettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // writable array and is copied to dir_ only afterwards.
    char pattern[] = "/tmp/vlt-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(UserSettingsFile, IsFoundUnderXdgConfigHomeElseHome) {
  // Copied into strings because a pointer from getenv may not stay valid once the variable
  // changes. The environment belongs to the whole process, so the old values go back at the end;
  // the checks between are EXPECT, since a fatal one would return before that.
  std::string xdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  setenv("HOME", "/h/me", 1);
  EXPECT_EQ(UserSettingsPath(), "/x/config/vorlent/vorlent.conf");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: not used
  EXPECT_EQ(UserSettingsPath(), "/h/me/.config/vorlent/vorlent.conf");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserSettingsPath(), "/h/me/.config/vorlent/vorlent.conf");
  unsetenv("HOME");
  EXPECT_EQ(UserSettingsPath(), "");
  // Both variables are unset by now, so one that was not set before simply stays that way.
  if (!xdg.empty()) setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

TEST_F(UserSettingsFile, AMissingFileIsNoErrorAnUnreadableOneIsTold) {
  UserSettings s;
  std::string errors;
  LoadUserSettings(dir_ + "/none/vorlent.conf", &s, &errors);
  EXPECT_EQ(errors, "");

  std::string path = dir_ + "/vorlent.conf";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("paste-trim = yes\nnonsense\n", f);
  std::fclose(f);
  LoadUserSettings(path, &s, &errors);
  EXPECT_EQ(errors, path + ":2: expected \"name = value\": \"nonsense\"\n");
  EXPECT_TRUE(s.paste_trim);

  // A directory in its place, and a file too long to be a configuration: defaults, and why.
  UserSettings d;
  errors.clear();
  LoadUserSettings(dir_, &d, &errors);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the wording of the reason open.
  EXPECT_EQ(errors.rfind(dir_ + ": cannot be read: ", 0), 0u) << errors;
  std::string big = dir_ + "/big.conf";
  f = std::fopen(big.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("paste-trim = yes\n", f);
  // 8000 lines of 9 bytes and the 17 bytes of the first line make 72017, past the limit of 65536.
  for (int i = 0; i < 8000; ++i) std::fputs("# filler\n", f);
  std::fclose(f);
  errors.clear();
  LoadUserSettings(big, &d, &errors);
  EXPECT_EQ(errors, big +
                        ": cannot be read: too long (at most 65536 bytes); no setting of it is "
                        "used\n");
  // The valid first line lies well within the limit, yet it is not applied: a file too long is
  // refused as a whole, not cut off.
  EXPECT_FALSE(d.paste_trim);
}

}  // namespace
}  // namespace vorlent
