// The browser window: a framed window centred on the screen, sized by the current view, with
// title, rules and headings, the page's display lines, a highlight bar, a scroll track with two
// file-end markers, and a menu bar. It draws from the BrowserPage and never reads records.
#pragma once

#include <cstdint>

namespace vorlent {

void DrawBrowserWindow();
void DrawPage();
void DrawDisplayLine(int line, bool highlighted);
void DrawHeaderLine(int k);
void DrawEndMarkers();

}  // namespace vorlent
