// Vorlent's own state, every subsystem's, put back as a freshly started program has it: what
// each test does first, so that no test sees what an earlier one left behind.
#pragma once

#include "browser/browser_page.h"
#include "popup/popup_state.h"
#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "screen/video.h"
#include "views/view_table.h"

namespace vorlent::testing {

// Resets the video state, the view table (its pointers bound), the browser's page and state,
// the record manager detection, the record access state (its buffers in the data segment,
// which is cleared) and the pop-up's state. The program's path is left alone: it stands for
// what start-up wrote, and the test's description directory sets it.
void ResetVorlentState();

}  // namespace vorlent::testing
