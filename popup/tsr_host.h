// TsrHost: the resident-program host that keeps Vorlent resident beside the user's programs,
// pops it up on the hot key, releases and restarts resident copies and types pasted text.
//
// Vorlent calls the operations; the host calls the two callbacks. Start-up calls SetStacks,
// CheckResident, then Release or Restart, or CheckHotKey and GoResident; the activation calls
// StuffKeyboard and Release. Results are 16-bit words as the resident-program library gives
// them: FFFFh for "yes" or "refused", 0 for "no" or "done".
#pragma once

#include <cstdint>

namespace vorlent {

// The id with which a resident copy of this program answers: "VLT" and five spaces.
inline constexpr char kResidentIdentifier[9] = "VLT     ";

// Hot key Alt+LeftShift+R: scan code of R, shift mask Alt + Left Shift.
inline constexpr uint8_t kHotKeyScanCode = 0x13;
inline constexpr uint8_t kHotKeyShiftMask = 0x0A;
// Pop-ups enabled (0010h), only over text screens (1000h).
inline constexpr uint16_t kHostFlags = 0x1010;
// StuffKeyboard: one character per key (FFh), fed as fast as the keyboard buffer has room (02h).
inline constexpr uint16_t kStuffOneKeyPerCharacter = 0xFF02;

inline constexpr uint16_t kHostYes = 0xFFFF;
// StuffKeyboard's answer, once, after the user cut a paste short with Ctrl+C or Ctrl+Break.
inline constexpr uint16_t kStuffCutShort = 0xF0F0;
// The most keystrokes that StuffKeyboard queues.
inline constexpr int kStuffQueueKeys = 78;

// The routines that the host calls back: the pop-up, and the residency notice (flag 0 just
// before going resident, 1 once a released copy's memory is being freed).
struct TsrCallbacks {
  void (*run_activation)() = nullptr;
  void (*residency_callback)(uint16_t flag) = nullptr;
};

class TsrHost {
 public:
  TsrHost() = default;
  TsrHost(const TsrHost&) = delete;
  TsrHost& operator=(const TsrHost&) = delete;
  virtual ~TsrHost() = default;

  // The callbacks; set before GoResident.
  TsrCallbacks callbacks;

  // Tops of the pop-up stack and the background stack, offsets in the data group.
  virtual void SetStacks(uint16_t popup_stack_top, uint16_t background_stack_top) = 0;
  // FFFFh when a copy with the 8-byte `identifier` is resident: *id_word = its id (high byte
  // FFh while it waits to be released). 0 otherwise: *id_word = the id this copy will have.
  virtual uint16_t CheckResident(const char* identifier, uint16_t* id_word) = 0;
  // FFFFh when a resident program of the host already uses `scan_code` as its hot key.
  virtual uint16_t CheckHotKey(uint8_t scan_code) = 0;
  // Goes resident with the hot key and `paragraphs` of memory. On success it calls the
  // residency callback with 0, keeps the program resident until it ends, and returns 0; the
  // caller then ends with status 0. Non-zero: the host cannot pop up safely here.
  virtual uint16_t GoResident(uint8_t scan_code, uint8_t shift_mask, uint16_t flags,
                              uint16_t paragraphs) = 0;
  // Turns the hot key of copy `id` off now and removes the copy when it is safe.
  virtual uint16_t Release(uint16_t id) = 0;
  // Cancels a pending release of the copy whose id has the low byte `id_low`.
  virtual uint16_t Restart(uint8_t id_low) = 0;
  // Queues `length` keystrokes of `text` to be typed after the pop-up returns. 0 queued;
  // FFFFh refused (length 0 or beyond the free queue); F0F0h once after a cut-short paste.
  virtual uint16_t StuffKeyboard(uint16_t id, const char* text, int16_t length, uint16_t flags) = 0;
};

// The host that Vorlent's code talks to; bound once by the program or by a test.
TsrHost& TheHost();
void BindHost(TsrHost& host);

}  // namespace vorlent
