// The interrupted program's whole screen: all 80 columns of every text row, saved at entry and
// put back on leaving (and by the browser and view switching in between).
#include "screen/whole_screen.h"

#include "screen/video.h"

namespace vorlent {
namespace {

constexpr int kSaveColumns = 80;
constexpr int kSaveRows =
    static_cast<int>(sizeof ScreenSaveArea / sizeof ScreenSaveArea[0]) / kSaveColumns;

// The rows that the save area holds, never more than it has room for.
int SavedRows() {
  int rows = TheVideoState.textRows;
  return rows > kSaveRows ? kSaveRows : rows;
}

}  // namespace

ScreenCell ScreenSaveArea[80 * 50];

void SaveWholeScreen() {
  ThePc().ConsoleSaveRect(0, 0, kSaveColumns - 1, SavedRows() - 1, ScreenSaveArea);
}

void RestoreWholeScreen() {
  ThePc().ConsoleRestoreRect(0, 0, kSaveColumns - 1, SavedRows() - 1, ScreenSaveArea);
}

}  // namespace vorlent
