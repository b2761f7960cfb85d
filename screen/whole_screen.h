// The interrupted program's whole screen: all 80 columns of every text row, saved when an
// activation starts and put back when it ends (and by the browser and view switching between).
#pragma once

#include "platform/pc/pc.h"

namespace vorlent {

// The interrupted program's screen, all 80 columns of up to 50 rows.
extern ScreenCell ScreenSaveArea[80 * 50];

// Saves the whole screen into ScreenSaveArea.
void SaveWholeScreen();
// Puts ScreenSaveArea back onto the whole screen.
void RestoreWholeScreen();

}  // namespace vorlent
