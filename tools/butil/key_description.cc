// Parsing key and collating-sequence descriptions.
#include "tools/butil/key_description.h"

#include <errno.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <vector>

#include "tools/butil/input_file.h"

namespace vorlent::butil {
namespace {

using btrieve::KeyType;
namespace key_flag = btrieve::key_flag;

// Empty parts are kept, so a missing value between two separators still holds its place. An empty
// text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline gives no part after a final separator, so "a:" would come out as one part instead of
  // two.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

}  // namespace

bool ParseNumber(const std::string& text, long low, long high, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 takes the C notations: 0x10 is 16 and 010 is 8. A number too large for long comes back
  // as the largest long, which the range test refuses for the narrow ranges used here.
  long v = std::strtol(text.c_str(), &end, 0);
  if (*end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// Names must match exactly, in lower case. `type` is left alone when none does.
bool ParseKeyType(const std::string& name, KeyType* type) {
  static const struct {
    const char* name;
    KeyType type;
  } kTypes[] = {
      {"string", KeyType::kString},
      {"integer", KeyType::kInteger},
      {"float", KeyType::kFloat},
      {"date", KeyType::kDate},
      {"time", KeyType::kTime},
      {"decimal", KeyType::kDecimal},
      {"money", KeyType::kMoney},
      {"logical", KeyType::kLogical},
      {"numeric", KeyType::kNumeric},
      {"bfloat", KeyType::kBfloat},
      {"lstring", KeyType::kLstring},
      {"zstring", KeyType::kZstring},
      {"note", KeyType::kNote},
      {"lvar", KeyType::kLvar},
      {"unsigned", KeyType::kUnsignedBinary},
      {"autoinc", KeyType::kAutoincrement},
      {"binary", KeyType::kOldBinary},
  };
  for (const auto& t : kTypes) {
    if (name == t.name) {
      *type = t.type;
      return true;
    }
  }
  return false;
}

// The key joins the layout only at the end, so a failed description leaves the layout as it was.
// Collating sequences must be parsed first, since acs= looks them up there.
bool ParseKey(const std::string& text, btrieve::FileLayout* layout, std::string* error) {
  btrieve::KeyDefinition key;
  // Gathered over all segments and handed out after the loop, so a key flag may stand on any one
  // of them.
  uint16_t key_flags = 0;
  int null_value = -1;
  for (const std::string& segment_text : Split(text, '+')) {
    std::vector<std::string> f = Split(segment_text, ':');
    if (f.size() < 3 || f.size() > 4) {
      return Fail(error, "a segment is OFFSET:LENGTH:TYPE[:FLAGS], not \"" + segment_text + "\"");
    }
    btrieve::KeySegment s;
    long offset, length;
    if (!ParseNumber(f[0], 0, 65535, &offset)) return Fail(error, "bad offset \"" + f[0] + "\"");
    if (!ParseNumber(f[1], 1, 255, &length)) return Fail(error, "bad length \"" + f[1] + "\"");
    if (!ParseKeyType(f[2], &s.type)) return Fail(error, "unknown key type \"" + f[2] + "\"");
    s.offset = static_cast<uint16_t>(offset);
    s.length = static_cast<uint16_t>(length);
    if (f.size() == 4) {
      for (const std::string& flag : Split(f[3], ',')) {
        // Without a '=' find gives npos and the whole flag is the name; null=32 splits into null
        // and 32.
        std::string name = flag.substr(0, flag.find('='));
        std::string value =
            flag.find('=') == std::string::npos ? "" : flag.substr(flag.find('=') + 1);
        long n;
        if (name == "dup") {
          key_flags |= key_flag::kDuplicates;
        } else if (name == "repdup") {
          key_flags |= key_flag::kDuplicates | key_flag::kRepeatingDuplicates;
        } else if (name == "mod") {
          key_flags |= key_flag::kModifiable;
        } else if (name == "desc") {
          // Goes to this segment alone, unlike dup and mod, so one key can mix ascending and
          // descending segments.
          s.flags |= key_flag::kDescending;
        } else if (name == "nocase") {
          s.flags |= key_flag::kCaseInsensitive;
        } else if ((name == "null" || name == "manual") && ParseNumber(value, 0, 255, &n)) {
          // A null or manual without a number from 0 to 255 does not reach this branch and ends as
          // an unknown flag. If several segments give a value, the last one counts for the whole
          // key.
          key_flags |= name == "null" ? key_flag::kNull : key_flag::kManual;
          null_value = static_cast<int>(n);
        } else if (name == "acs") {
          s.acs = -1;
          for (size_t i = 0; i < layout->collatingSequences.size(); ++i) {
            // The segment holds the sequence's position in the layout and not its name, so the
            // list must not be reordered once keys refer to it.
            if (layout->collatingSequences[i].name == value) s.acs = static_cast<int>(i);
          }
          if (s.acs < 0) return Fail(error, "no collating sequence named \"" + value + "\"");
          s.flags |= key_flag::kAlternate;
        } else {
          return Fail(error, "unknown segment flag \"" + flag + "\"");
        }
      }
    }
    // Tested after all flags of the segment are read, so nocase and acs clash in either order.
    if ((s.flags & key_flag::kCaseInsensitive) && (s.flags & key_flag::kAlternate)) {
      return Fail(error, "a segment is either case-insensitive or uses a collating sequence");
    }
    key.segments.push_back(s);
  }
  // Tested on the gathered flags, which also catches null on one segment and manual on another.
  if ((key_flags & key_flag::kNull) && (key_flags & key_flag::kManual)) {
    return Fail(error, "a key is either null or manual");
  }
  // Duplicates, modifiability and null handling belong to the whole key.
  for (btrieve::KeySegment& s : key.segments) {
    // For 0:4:integer:dup+4:20:string:desc both segments get the duplicates flag, and only the
    // second is descending.
    s.flags |= key_flags;
    if (null_value >= 0) s.nullValue = static_cast<uint8_t>(null_value);
  }
  layout->keys.push_back(key);
  return true;
}

bool ParseCollatingSequence(const std::string& text, btrieve::FileLayout* layout,
                            std::string* error) {
  size_t eq = text.find('=');
  // The position of '=' is also the length of the name, so this holds names to 1 to 8 characters.
  if (eq == std::string::npos || eq == 0 || eq > 8) {
    return Fail(
        error,
        "a collating sequence is NAME=upper, NAME=lower or NAME=@FILE (name up to 8 characters)");
  }
  btrieve::CollatingSequence acs;
  acs.name = text.substr(0, eq);
  std::string source = text.substr(eq + 1);
  // Each byte starts as its own weight, so upper and lower need to change only 26 entries.
  for (int i = 0; i < 256; ++i) acs.table[i] = static_cast<uint8_t>(i);
  if (source == "upper" || source == "lower") {
    // The step of 32 is the distance between the cases in ASCII: upper gives 'a' (97) the weight
    // 65, and lower gives 'A' the weight 97. Bytes outside the English letters keep their own.
    for (int c = 'a'; c <= 'z'; ++c) {
      if (source == "upper")
        acs.table[c] = static_cast<uint8_t>(c - 32);
      else
        acs.table[c - 32] = static_cast<uint8_t>(c);
    }
  } else if (!source.empty() && source[0] == '@') {
    std::string bytes;
    if (!ReadWholeFile(source.substr(1), &bytes)) {
      return Fail(error, "cannot read " + source.substr(1) + ": " + std::strerror(errno));
    }
    size_t at = 0;
    // The cast is needed because a plain char may be signed, and 0xAC would then compare as a
    // negative number. The 9 bytes before the table are skipped, as 9 + 256 = 265, so the name in
    // use is the one given before the '='.
    if (bytes.size() == 265 && static_cast<uint8_t>(bytes[0]) == 0xAC)
      at = 9;
    else if (bytes.size() != 256) {
      return Fail(error, source.substr(1) +
                             " is neither a 256-byte table nor a 265-byte collating sequence file");
    }
    for (int i = 0; i < 256; ++i) acs.table[i] = static_cast<uint8_t>(bytes[at + i]);
  } else {
    return Fail(error, "unknown collating sequence source \"" + source + "\"");
  }
  // Names must stay unique because ParseKey finds a sequence by its name alone.
  for (const btrieve::CollatingSequence& other : layout->collatingSequences) {
    if (other.name == acs.name)
      return Fail(error, "collating sequence " + acs.name + " given twice");
  }
  layout->collatingSequences.push_back(acs);
  return true;
}

}  // namespace vorlent::butil
