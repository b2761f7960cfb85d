// The About window: the product's name, version and credits at columns 20 to 59, rows 7 to 16.
#include "windows/info_window_frame.h"
#include "windows/info_windows.h"

namespace vorlent {
namespace {

constexpr InfoWindowFrame kAboutFrame = {20, 7, 59, 16, 40, 0x1F00, 1};

struct AboutWindowState {
  ScreenCell save[InfoWindowSaveCells(40, 10)];
};
AboutWindowState aboutWindow;

}  // namespace

void ShowAbout() {
  OpenInfoWindow(kAboutFrame, "About Vorlent", aboutWindow.save);
  WriteCentredInWindow(kAboutFrame, 10, "Vorlent", 15, 7, 0);
  WriteCentredInWindow(kAboutFrame, 11, "Version 1.0", 15, 7, 0);
  WriteCentredInWindow(kAboutFrame, 12, "A pop-up browser for Btrieve files", 15, 7, 0);
  WriteCentredInWindow(kAboutFrame, 13, "written for Linux terminals", 15, 7, 0);
  WaitForEsc();
  CloseInfoWindow(kAboutFrame, aboutWindow.save);
}

}  // namespace vorlent
