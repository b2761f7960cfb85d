// The keyboard-stuffing queue: keystrokes that the pop-up asked to have typed into the
// interrupted program, fed to the shell's terminal a few at a time at each clock tick after
// the activation, as a PC's keyboard buffer takes them. Ctrl+C while they are fed cuts the
// rest off; the next request then hears of it once.
//
// Filled on the activation's thread and fed on the host's, so it locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vorlent {

class StuffQueue {
 public:
  static constexpr int kCapacity = 78;

  // `utf8`: the terminal takes UTF-8, so code page 437 letters are typed as their Unicode.
  // Otherwise they are typed in the locale's single-byte character set where it has them
  // (ü is FCh in Latin-1), else as their nearest ASCII letter: a code page 437 byte itself
  // would be another character to the program.
  explicit StuffQueue(bool utf8);

  // The user's paste options: `trim` leaves out the blanks at the end of a paste value, and
  // without `enter` the carriage return and line feed behind it are left out. A text is a
  // paste value when it ends in CR LF; other text is queued as it is.
  void SetPasteOptions(bool trim, bool enter);

  // 0 queued; FFFFh when `length` is 0 or more than the free room; F0F0h, once, after a feed
  // was cut short (nothing is queued then).
  uint16_t Stuff(const char* text, int length, uint16_t flags);
  // The bytes to type for the next tick's keystrokes, appended to `out`; how many were taken.
  int TakeForTick(std::string& out);
  void CutShort();
  bool empty();

 private:
  std::mutex mutex_;
  bool utf8_;
  std::array<char, 128> single_byte_{};  // 80h-FFh in the locale's character set
  std::array<uint8_t, kCapacity> keys_{};
  int head_ = 0;
  int count_ = 0;
  int per_tick_ = 15;
  bool cut_short_ = false;
  bool trim_ = false;
  bool enter_ = true;
  bool after_return_ = false;  // the key fed last was a carriage return with more behind it
};

}  // namespace vorlent
