// Start-up: the program started from the command line. It keeps the program's path, hands the
// stack tops to the host and, from the command line and the host's answers, reaches exactly one
// outcome: release a resident copy, report one already loaded (reviving it when it waits to be
// released), refuse because the hot key is taken, or go resident.
#include "startup/startup.h"

#include <cstring>

#include "platform/pc/pc.h"
#include "popup/activation.h"
#include "popup/popup_state.h"
#include "popup/tsr_host.h"
#include "startup/console.h"
#include "startup/runtime_vectors.h"
#include "views/program_directory.h"

namespace vorlent {

namespace {

constexpr uint16_t kHeapBytes = 128;
constexpr uint16_t kStackBytes = 4096;
// The pop-up runs 16 bytes below the middle of the stack area, shared with the heap below it;
// the background stack starts 16 bytes below the top.
constexpr uint16_t kPopupStackTop = kHeapBytes + kStackBytes / 2 - 16;
constexpr uint16_t kBackgroundStackTop = kHeapBytes + kStackBytes - 16;

// Exit status after "Bad DoInit": 1, like every other outcome in which nothing went resident,
// so that a script starting the program can tell that it did not load.
constexpr int kBadDoInitStatus = 1;

bool IsUnloadOption(int argc, const char* const* argv) {
  if (argc < 2 || argv[1] == nullptr) return false;
  return std::strcmp(argv[1], "/u") == 0 || std::strcmp(argv[1], "/U") == 0;
}

// Every outcome but going resident ends here; the runtime's exit gives its vectors back.
int EndNotResident(int status) {
  RestoreRuntimeVectors();
  return EndProgram(status);
}

int AnswerResidentCopy(bool unload) {
  if (unload) {
    TheHost().Release(ThePopup.residentId);
    return EndNotResident(1);
  }
  PrintLine("The Vorlent TSR has already been loaded.");
  if ((ThePopup.residentId >> 8) != 0) {
    PrintLine("But it is currently waiting to be released from memory");
    PrintLine("Restarting the Vorlent Demonstration Program Now");
    TheHost().Restart(static_cast<uint8_t>(ThePopup.residentId & 0xFF));
  } else {
    PrintLine("Use ALT-LeftShift-R to PopUp.");
  }
  return EndNotResident(1);
}

}  // namespace

uint16_t ResidentSize(int16_t selector) {
  ProgramLayout layout = ThePc().Layout();
  uint32_t end = layout.staticDataEnd;
  switch (selector) {
    case 1:
      break;
    case 2:
      end += kHeapBytes;
      break;
    case 3:
      end += kHeapBytes + kStackBytes;
      break;
    default:
      return 0;
  }
  return static_cast<uint16_t>((layout.dataGroupSegment - layout.pspSegment) + (end + 16) / 16);
}

int StartUp(int argc, const char* const* argv) {
  TakeOverRuntimeVectors();

  uint16_t static_end = ThePc().Layout().staticDataEnd;
  uint16_t popup_stack_top = static_cast<uint16_t>(static_end + kPopupStackTop);
  uint16_t background_stack_top = static_cast<uint16_t>(static_end + kBackgroundStackTop);

  // The description file and the data files are found from this path, so a path that does not
  // fit is refused rather than cut into the name of some other directory.
  const char* path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  size_t length = strnlen(path, kProgramPathBytes);
  if (length >= kProgramPathBytes) {
    PrintLine("The path of the Vorlent program is too long; it may hold at most 127 characters.");
    return EndNotResident(1);
  }
  std::memcpy(ProgramPath, path, length + 1);

  TsrHost& host = TheHost();
  host.SetStacks(popup_stack_top, background_stack_top);
  bool unload = IsUnloadOption(argc, argv);

  if (host.CheckResident(kResidentIdentifier, &ThePopup.residentId) == kHostYes) {
    return AnswerResidentCopy(unload);
  }

  if (host.CheckHotKey(kHotKeyScanCode) == kHostYes) {
    PrintLine("The Vorlent TSR cannot be loaded because");
    PrintLine("another TSR currently resident on this system is using");
    PrintLine("the same hotkey!");
    return EndNotResident(1);
  }

  host.callbacks.run_activation = RunActivation;
  host.callbacks.residency_callback = ResidencyCallback;
  if (host.GoResident(kHotKeyScanCode, kHotKeyShiftMask, kHostFlags, ResidentSize(3)) == 0) {
    return EndProgram(0);
  }
  PrintLine("Bad DoInit");
  PrintLine("");
  return EndNotResident(kBadDoInitStatus);
}

}  // namespace vorlent
