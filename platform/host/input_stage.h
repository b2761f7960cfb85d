// The terminal's bytes on their way in, as one stage: outside a pop-up through the hot-key
// filter to the shell, during one through the key decoder to the terminal PC, and after one the
// paste feed (keys the pop-up asked to have typed, a few each tick). What the user typed ahead
// of a pop-up's end, in the same read as the key that closed it or later, reaches the shell in
// order, after the pasted keys when the pop-up pasted. What came after the hot key, in its read
// or while the pop-up was waiting to come, is the pop-up's first keys, or the shell's when it
// does not come. Only the host's thread uses it, except
// the paste queue, which the activation fills (it locks).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/hot_key_filter.h"
#include "platform/host/stuff_queue.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_pc.h"

namespace vorlent {

class InputStage {
 public:
  using Time = std::chrono::steady_clock::time_point;

  // `term`: the terminal type whose keys are decoded; `utf8`: the terminal speaks UTF-8.
  InputStage(const char* term, bool utf8);

  // The hot key the user chose, in place of the described one.
  void ChooseHotKey(const HotKey& key) {
    filter_.Choose(key, term_.empty() ? nullptr : term_.c_str());
  }

  // Outside a pop-up: appends the bytes for the shell to `to_shell`; true when the hot key was
  // among them (taken out when `hot_key_on`). Ctrl+C cuts a paste short. The bytes after the
  // hot key in the same read are the pop-up's first keys: they wait for it.
  bool ToShell(const char* bytes, size_t length, bool hot_key_on, std::string& to_shell);
  // Keys typed while a pop-up asked for has not come yet wait for it too, behind those.
  void KeepForPopup(const char* bytes, size_t length);
  // True while keys wait for a pop-up.
  bool keys_ahead() const { return !ahead_.empty(); }
  // The pop-up does not come: the keys that waited for it go on to the shell as if typed now
  // (ToShell).
  bool KeysAheadToShell(bool hot_key_on, std::string& to_shell);

  // A pop-up starts: keys go to `pc` from now on, the keys that waited for it first.
  void BeginPopup();
  void KeysAheadToPopup(TerminalPc& pc, Time now);
  void ToPopup(const char* bytes, size_t length, TerminalPc& pc, Time now);
  // When a lone Esc (or another partial key) is to be taken as it stands.
  std::optional<Time> key_deadline() const { return key_deadline_; }
  void ForcePartialKey(TerminalPc& pc);
  // The pop-up has ended with `unread` bytes of keys left in the PC's queue: the terminal bytes
  // of those keys, and of any partial one, are typed into the shell after the paste.
  void EndPopup(int unread);

  // The paste queue, filled by the activation.
  StuffQueue& paste() { return paste_; }
  // True while keys wait to be fed at the next tick.
  bool feeding();
  // The keys for this tick: the paste's, then what was typed ahead of it.
  void TakeForTick(std::string& to_shell);

 private:
  struct Key {
    uint16_t start;    // where its bytes begin in raw_
    uint8_t pc_bytes;  // how many bytes it took in the PC's key queue
  };
  void Remember(int16_t key);
  void DropOldestKeys();

  std::string term_;
  HotKeyFilter filter_;
  std::unique_ptr<KeyDecoder> decoder_;
  StuffQueue paste_;
  std::chrono::milliseconds key_wait_;
  std::optional<Time> key_deadline_;

  // The terminal's bytes of the pop-up's keys, each key's start: enough to give back the keys
  // the activation did not read.
  std::array<char, 8192> raw_{};
  size_t raw_length_ = 0;
  size_t pending_start_ = 0;  // bytes from here on are not a key yet
  std::array<Key, 512> keys_{};
  size_t key_count_ = 0;

  // Typed ahead of the paste, or of a pop-up's end: fed once the paste is through.
  std::string after_paste_;
  // Typed after the hot key, ahead of the pop-up it asked for.
  std::string ahead_;
};

}  // namespace vorlent
