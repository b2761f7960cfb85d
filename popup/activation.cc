// RunActivation: one pop-up, from the hot key to the return to the interrupted program. The
// entry prepares the display and saves the screen, the command loop dispatches keys through
// the command table, and the exit puts screen, page, keyboard repeat and cursor back.
#include "popup/activation.h"

#include "browser/browser_page.h"
#include "browser/browser_window.h"
#include "popup/command_table.h"
#include "popup/popup_state.h"
#include "popup/view_loading.h"
#include "recmgr/record_operations.h"
#include "screen/video.h"
#include "screen/whole_screen.h"
#include "views/view_table.h"
#include "windows/info_windows.h"

namespace vorlent {

PopupState ThePopup;

namespace {

void SelectDisplayPage(int page) {
  Registers regs;
  regs.ax = static_cast<uint16_t>(0x0500 | (page & 0xFF));
  ThePc().Interrupt(0x10, regs);
}

// Gets the display ready: writes go to the adapter's video memory, keys repeat fast, bright
// backgrounds instead of blinking, the view table and the record buffers bound to their fixed
// places, the interrupted program's mode, page and cursor noted, page 0 shown (the program's
// page is put back on leaving), the console prepared and the whole screen saved.
void EnterActivation() {
  ThePopup.activation = ActivationState{};
  SelectVideoMemory();
  SetKeyRepeat(1);
  SelectBrightBackgrounds();
  BindViewTable();
  BindRecordAccess();
  ReadVideoMode();
  SaveCursor();
  if (TheVideoState.activePage != 0) {
    ThePopup.activation.savedPage = TheVideoState.activePage;
    SelectDisplayPage(0);
  }
  PrepareScreen();
  SaveWholeScreen();
}

KeyCode ReadCommandKey() {
  KeyCode key = ReadKey();
  if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 'a' + 'A');
  return key;
}

void RunCommandLoop() {
  while (!ThePopup.activation.leave) {
    CommandAction action = FindCommand(ReadCommandKey());
    if (action != nullptr) action();
  }
}

// Puts back everything as the interrupted program had it: its screen, its 40-column mode when
// the console widened it, its display page, the keyboard repeat at its normal rate, and its
// cursor. The data file has been closed before.
void LeaveActivation() {
  RestoreWholeScreen();
  RestoreNarrowMode();
  if (ThePopup.activation.savedPage != 0) SelectDisplayPage(ThePopup.activation.savedPage);
  SetKeyRepeat(0);
  RestoreCursor();
}

}  // namespace

void RunActivation() {
  EnterActivation();

  if (!LoadViewsForActivation()) {
    LeaveActivation();  // no data file is open yet, so none is closed
    return;
  }

  // A view that does not open has shown its error; there is nothing to browse.
  if (OpenView() == 0) {
    DrawBrowserWindow();
    DrawPage();
    DrawEndMarkers();
    if (ThePopup.aboutPending) {
      ShowAbout();
      ThePopup.aboutPending = false;
    }
    RunCommandLoop();
  }

  // Also after a failed open: a step after Open may have failed with the file open.
  RecordClose();  // a failure changes nothing here
  LeaveActivation();
}

}  // namespace vorlent
