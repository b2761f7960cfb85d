// The user's configuration file, vorlent.conf: the choices beyond the described behaviour,
// read once at start-up. Every setting's default is the described behaviour, so a missing file
// changes nothing.
//
//   # a comment (also after a value)
//   name = value
//
// Settings: typed-fields (yes/no), hot-key (a key's name, hot_key.h), paste-trim (yes/no),
// paste-enter (yes/no). An unknown name or a bad value is reported as "FILE:LINE: message" and
// that line changes nothing; where a setting is given twice, the later line counts.
#pragma once

#include <cstddef>
#include <string>

#include "platform/host/hot_key.h"
#include "platform/pc/pc.h"

namespace vorlent {

struct UserSettings {
  UserChoices choices;  // the logic's: typed fields, the hot key's name for the banner
  HotKey hot_key;       // the host's: the described key unless chosen
  bool paste_trim = false;
  bool paste_enter = true;
};

// The longest file read; a longer one is reported and not read.
inline constexpr size_t kMaxSettingsFileBytes = 64 * 1024;

// Reads the settings in `text` into `settings`, which hold the defaults for those the text does
// not set; each problem is appended to `errors` as one line "FILE:LINE: message". The hot key's
// name lives in static storage until the next call.
void ParseUserSettings(const char* text, size_t length, const char* file_name,
                       UserSettings* settings, std::string* errors);

// $XDG_CONFIG_HOME/vorlent/vorlent.conf when that variable holds an absolute path, else
// ~/.config/vorlent/vorlent.conf; empty when neither can be made.
std::string UserSettingsPath();

// Reads the file at `path`: a missing file is no error; one that cannot be read, or is too
// long, is reported in `errors` and leaves the defaults.
void LoadUserSettings(const std::string& path, UserSettings* settings, std::string* errors);

}  // namespace vorlent
