// The residency callback: the start-up banner when the program goes resident, and the
// runtime's vectors put back when a released copy is removed.
#include <cstdio>
#include <cstring>

#include "platform/pc/pc.h"
#include "screen/frames.h"
#include "screen/text.h"
#include "screen/video.h"
#include "startup/console.h"
#include "startup/runtime_vectors.h"
#include "startup/startup.h"

namespace vorlent {
namespace {

constexpr int kBannerWidth = 59;

struct BannerState {
  char line[kBannerWidth + 1];  // CentredInBanner's result
  char hint[kBannerWidth + 1];  // the hint for a hot key the user chose
};
BannerState banner;

// `text` centred in the banner's 59 columns, the odd spare column to the right.
const char* CentredInBanner(const char* text) {
  int length = static_cast<int>(std::strlen(text));
  if (length > kBannerWidth) length = kBannerWidth;
  int left = (kBannerWidth - length) / 2;
  std::memset(banner.line, ' ', kBannerWidth);
  std::memcpy(banner.line + left, text, static_cast<size_t>(length));
  banner.line[kBannerWidth] = 0;
  return banner.line;
}

// The line under the name: the described hint, or the same words with the key the user chose
// in the configuration file.
const char* HotKeyHint() {
  const char* chosen = ThePc().choices().hotKeyName;
  if (chosen == nullptr) return "Use ALT-LeftShift-R to PopUp.";
  std::snprintf(banner.hint, sizeof banner.hint, "Use %s to PopUp.", chosen);
  return banner.hint;
}

void ClearScreen() {
  for (int16_t row = 0; row < TheVideoState.textRows; ++row) {
    WriteText(0, row, Spaces(80), 7, 0, 7, 0);
  }
  SetCursorPosition(0, 0);
}

void ShowBanner() {
  SelectVideoMemory();
  ReadVideoMode();
  PrepareScreen();
  ClearScreen();
  DrawFrame(9, 0, 70, 3, true, kDimmingShadow, kDoubleLineStyle, 0x1F00, "");
  WriteText(10, 1, CentredInBanner("Vorlent"), 14, 1, 7, 0);
  WriteText(10, 2, CentredInBanner(HotKeyHint()), 15, 1, 7, 0);
  PrintText("\n\n");
}

}  // namespace

void ResidencyCallback(uint16_t flag) {
  if (flag == 0) {
    ShowBanner();
  } else {
    RestoreRuntimeVectors();
  }
}

}  // namespace vorlent
