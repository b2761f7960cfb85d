// Hot keys as the user names them: the names read, the name the banner gives, and the refusals.
#include "platform/host/hot_key.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlent {
namespace {

TEST(HotKeyName, ReadsLettersAndFunctionKeysWithTheirModifiers) {
  struct Case {
    const char* text;
    HotKey::Kind kind;
    int modifiers;
    const char* name;
  } cases[] = {
      {"alt+x", HotKey::Kind::kLetter, HotKey::kAlt, "Alt+X"},
      {"ALT+X", HotKey::Kind::kLetter, HotKey::kAlt, "Alt+X"},
      {"ctrl+alt+v", HotKey::Kind::kLetter, HotKey::kCtrl | HotKey::kAlt, "Ctrl+Alt+V"},
      {"Alt + Ctrl + v", HotKey::Kind::kLetter, HotKey::kCtrl | HotKey::kAlt, "Ctrl+Alt+V"},
      {"ctrl+b", HotKey::Kind::kLetter, HotKey::kCtrl, "Ctrl+B"},
      {"f7", HotKey::Kind::kFunction, 0, "F7"},
      {"shift+f9", HotKey::Kind::kFunction, HotKey::kShift, "Shift+F9"},
      {"Shift+Ctrl+Alt+F12", HotKey::Kind::kFunction, 7, "Ctrl+Alt+Shift+F12"},
      {"alt+leftshift+r", HotKey::Kind::kDescribed, HotKey::kShift | HotKey::kAlt, ""},
      {"shift+alt+R", HotKey::Kind::kDescribed, HotKey::kShift | HotKey::kAlt, ""},
  };
  for (const Case& c : cases) {
    HotKey key;
    key.kind = HotKey::Kind::kFunction;
    char name[32] = "unchanged", reason[128] = "";
    ASSERT_TRUE(ParseHotKey(c.text, &key, name, sizeof name, reason, sizeof reason))
        << c.text << ": " << reason;
    EXPECT_EQ(key.kind, c.kind) << c.text;
    EXPECT_EQ(key.modifiers, c.modifiers) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
  }
}

TEST(HotKeyName, RefusesWhatIsNoKeyOrTakesAKeyProgramsNeed) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "names no key"},
      {"x", "is a letter without Alt or Ctrl"},
      {"shift+x", "is a letter with Shift"},
      {"alt+shift+x", "is a letter with Shift"},
      {"ctrl+c", "is a control key that programs need"},
      {"ctrl+m", "is a control key that programs need"},
      {"ctrl+j", "is a control key that programs need"},
      {"CTRL+I", "is a control key that programs need"},
      {"ctrl+alt+m", "sends what Alt+Backspace"},
      {"f13", "is not a letter, F1 to F12"},
      {"f0", "is not a letter, F1 to F12"},
      {"meta+x", "is not a letter, F1 to F12"},
      {"alt+alt+x", "names a modifier twice"},
      {"alt++x", "has an empty part"},
      {"alt+x+", "has an empty part"},
      {"alt+x+y", "has more after its key"},
      {"ctrl+alt", "names no letter or function key"},
      {"leftshift+f7", "takes Shift, not LeftShift"},
      {"alt+xxxxxxxxxxxxxxxxxxxxxxxx", "names no key"},
  };
  for (const Case& c : cases) {
    HotKey key;
    char name[32] = "", reason[128] = "";
    EXPECT_FALSE(ParseHotKey(c.text, &key, name, sizeof name, reason, sizeof reason)) << c.text;
    EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.text << ": " << reason;
  }
}

}  // namespace
}  // namespace vorlent
