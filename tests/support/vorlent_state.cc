// Vorlent's state as a freshly started program has it (see vorlent_state.h).
#include "tests/support/vorlent_state.h"

#include <cstring>

namespace vorlent::testing {

void ResetVorlentState() {
  TheVideoState = VideoState{};
  TheViewTable = ViewTable{};
  BindViewTable();
  ThePage = BrowserPage{};
  TheBrowser = BrowserState{};
  TheRecordManagerDetection = RecordManagerDetection{};
  std::memset(&TheDataSegment, 0, sizeof TheDataSegment);
  TheRecordAccess = RecordAccessState{};
  TheRecordAccess.positionBlock = TheDataSegment.positionBlock;
  TheRecordAccess.dataBuffer = TheDataSegment.dataBuffer;
  TheRecordAccess.keyBuffer = TheDataSegment.keyBuffer;
  ThePopup = PopupState{};
}

}  // namespace vorlent::testing
