// The input stage's three paths and the type-ahead between them.
#include "platform/host/input_stage.h"

#include <cstring>

namespace vorlent {

InputStage::InputStage(const char* term, bool utf8)
    : term_(term != nullptr ? term : ""),
      decoder_(std::make_unique<KeyDecoder>(term, utf8)),
      paste_(utf8),
      key_wait_(decoder_->wait_milliseconds()) {
  after_paste_.reserve(sizeof raw_);
}

bool InputStage::ToShell(const char* bytes, size_t length, bool hot_key_on, std::string& to_shell) {
  size_t before = to_shell.size();
  HotKeyFilter::Seen seen = filter_.Filter(bytes, length, hot_key_on, to_shell);
  if (seen.hot_key) ahead_.assign(bytes + seen.read, length - seen.read);
  if (seen.ctrl_c) {
    // Ctrl+C stops the paste; it and what waited behind the paste go at once.
    paste_.CutShort();
    to_shell.insert(before, after_paste_);
    after_paste_.clear();
  } else if (!paste_.empty() || !after_paste_.empty()) {
    // Keys typed while a paste is fed come after it, as in a keyboard buffer.
    after_paste_.append(to_shell, before, std::string::npos);
    to_shell.resize(before);
  }
  return seen.hot_key;
}

void InputStage::KeepForPopup(const char* bytes, size_t length) {
  ahead_.append(bytes, length);
}

bool InputStage::KeysAheadToShell(bool hot_key_on, std::string& to_shell) {
  std::string keys;
  keys.swap(ahead_);
  return ToShell(keys.data(), keys.size(), hot_key_on, to_shell);
}

void InputStage::BeginPopup() {
  raw_length_ = pending_start_ = key_count_ = 0;
  key_deadline_.reset();
}

void InputStage::KeysAheadToPopup(TerminalPc& pc, Time now) {
  std::string keys;
  keys.swap(ahead_);
  ToPopup(keys.data(), keys.size(), pc, now);
}

void InputStage::DropOldestKeys() {
  // The oldest half goes: those keys are read long ago in all but a paste larger than the PC's
  // queue, which drops keys beyond its room anyway.
  size_t drop = key_count_ / 2;
  if (drop == 0) drop = key_count_;
  size_t cut = drop < key_count_ ? keys_[drop].start : pending_start_;
  std::memmove(raw_.data(), raw_.data() + cut, raw_length_ - cut);
  raw_length_ -= cut;
  pending_start_ -= cut;
  for (size_t i = drop; i < key_count_; ++i) {
    keys_[i - drop] = keys_[i];
    keys_[i - drop].start = static_cast<uint16_t>(keys_[i - drop].start - cut);
  }
  key_count_ -= drop;
}

void InputStage::Remember(int16_t key) {
  if (key_count_ == keys_.size()) DropOldestKeys();
  uint8_t pc_bytes = key >= 256 ? 2 : key > 0 ? 1 : 0;
  keys_[key_count_++] = {static_cast<uint16_t>(pending_start_), pc_bytes};
  pending_start_ = raw_length_;
}

void InputStage::ToPopup(const char* bytes, size_t length, TerminalPc& pc, Time now) {
  // One byte at a time, so that each key's bytes are known.
  for (size_t i = 0; i < length; ++i) {
    if (raw_length_ == raw_.size()) DropOldestKeys();
    if (raw_length_ == raw_.size()) raw_length_ = pending_start_ = 0;  // one endless sequence
    raw_[raw_length_++] = bytes[i];
    decoder_->Push(bytes + i, 1);
    int16_t key;
    while (decoder_->Next(&key)) {
      pc.PushKey(key);
      Remember(key);
    }
  }
  key_deadline_.reset();
  if (decoder_->pending()) key_deadline_ = now + key_wait_;
}

void InputStage::ForcePartialKey(TerminalPc& pc) {
  int16_t key;
  while (decoder_->Next(&key, true)) {
    pc.PushKey(key);
    Remember(key);
  }
  key_deadline_.reset();
}

void InputStage::EndPopup(int unread) {
  size_t first = key_count_;
  int counted = 0;
  while (first > 0 && counted < unread) counted += keys_[--first].pc_bytes;
  size_t from = first < key_count_ ? keys_[first].start : pending_start_;
  after_paste_.append(raw_.data() + from, raw_length_ - from);
  // A partial key's bytes went to the shell; the decoder starts afresh next time.
  int16_t ignored;
  while (decoder_->Next(&ignored, true)) {
  }
  BeginPopup();
}

bool InputStage::feeding() {
  return !paste_.empty() || !after_paste_.empty();
}

void InputStage::TakeForTick(std::string& to_shell) {
  if (!paste_.empty()) {
    paste_.TakeForTick(to_shell);
    return;
  }
  to_shell += after_paste_;
  after_paste_.clear();
}

}  // namespace vorlent
