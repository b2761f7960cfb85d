// Each keystroke is one byte of the text: carriage return is the Enter key, line feed Ctrl+J,
// Tab the Tab key. Other control codes would be commands to the program (Esc starts escape
// sequences, Ctrl+C interrupts), not text a record holds, so they are not typed.
//
// A paste ends in carriage return and line feed. On a PC the line feed is Ctrl+Enter, which
// most programs ignore; on a terminal it is a second Enter to nearly every program (the shell
// runs an empty command, a form answers its next field empty). So a line feed right behind a
// carriage return in the queue is dropped when it is fed: it still takes its place in the
// queue, and the answers stay as they are.
#include "platform/host/stuff_queue.h"

#include <iconv.h>
#include <langinfo.h>

#include <string>

#include "platform/terminal/cp437.h"
#include "platform/terminal/cp437_ascii.h"

namespace vorlent {
namespace {

// The PC keyboard buffer's room: the most keystrokes one tick can deliver.
constexpr int kBiosBufferKeys = 15;

bool Typeable(uint8_t c) {
  return c == '\r' || c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F);
}

}  // namespace

StuffQueue::StuffQueue(bool utf8) : utf8_(utf8) {
  for (int c = 0x80; c < 0x100; ++c)
    single_byte_[static_cast<size_t>(c - 0x80)] = Cp437NearestAscii(static_cast<uint8_t>(c));
  if (utf8_) return;
  // glibc's own conversion from code page 437; a letter the locale's set lacks, or a set of
  // more than one byte a character, keeps the nearest ASCII.
  iconv_t cd = ::iconv_open(nl_langinfo(CODESET), "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (int c = 0x80; c < 0x100; ++c) {
    char in = static_cast<char>(c);
    char out[8];
    char* in_at = &in;
    char* out_at = out;
    size_t in_left = 1, out_left = sizeof out;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1) &&
        out_at - out == 1)
      single_byte_[static_cast<size_t>(c - 0x80)] = out[0];
  }
  ::iconv_close(cd);
}

void StuffQueue::SetPasteOptions(bool trim, bool enter) {
  std::lock_guard<std::mutex> lock(mutex_);
  trim_ = trim;
  enter_ = enter;
}

uint16_t StuffQueue::Stuff(const char* text, int length, uint16_t flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cut_short_) {
    cut_short_ = false;
    return 0xF0F0;
  }
  if (length <= 0) return 0xFFFF;
  // The user's paste options shorten a paste value: its trailing blanks, its CR LF.
  int value = length;
  int ending = 0;
  if (length >= 2 && text[length - 2] == '\r' && text[length - 1] == '\n') {
    value = length - 2;
    ending = enter_ ? 2 : 0;
    while (trim_ && value > 0 && text[value - 1] == ' ') --value;
  }
  int keys = value + ending;
  if (keys > kCapacity - count_) return 0xFFFF;
  int rate = flags & 0xFF;
  per_tick_ = rate == 0 ? 1 : rate == 1 ? 4 : kBiosBufferKeys;
  for (int i = 0; i < keys; ++i) {
    keys_[(head_ + count_) % kCapacity] =
        static_cast<uint8_t>(i < value ? text[i] : text[length - keys + i]);
    ++count_;
  }
  return 0;
}

int StuffQueue::TakeForTick(std::string& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  int taken = 0;
  while (count_ > 0 && taken < per_tick_) {
    uint8_t c = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    ++taken;
    bool after_return = after_return_;
    after_return_ = c == '\r' && count_ > 0;
    if (c == '\n' && after_return) continue;
    if (!Typeable(c)) continue;
    if (c >= 0x80 && utf8_) {
      char utf8[4];
      out.append(utf8, EncodeUtf8(Cp437ToUnicode(c), utf8));
    } else if (c >= 0x80) {
      out += single_byte_[c - 0x80];
    } else {
      out += static_cast<char>(c);
    }
  }
  return taken;
}

void StuffQueue::CutShort() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ == 0) return;
  count_ = 0;
  after_return_ = false;
  cut_short_ = true;
}

bool StuffQueue::empty() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_ == 0;
}

}  // namespace vorlent
