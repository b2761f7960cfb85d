// Drawing the browser: the exploding window with its title, dividers, scroll track and menu
// bar; the header and display lines of the page through the window's text area; the highlight
// bar, broken at every │; and the two file-end markers.
#include "browser/browser_window.h"

#include <cassert>
#include <cstring>

#include "browser/browser_page.h"
#include "browser/page_shape.h"
#include "screen/frames.h"
#include "screen/text.h"
#include "screen/video.h"
#include "screen/whole_screen.h"

namespace vorlent {

namespace {

// Colour numbers.
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kLightGrey = 7;
constexpr int kLightGreen = 10;
constexpr int kYellow = 14;
constexpr int kBrightWhite = 15;

constexpr char kTitle[] = "Vorlent";
constexpr int kTextAreaMaxChars = 80;

struct MenuBar {
  int narrowerThan;  // used for window widths below this
  const char* text;
  int startColumn;
};
// In the order the widths are tested; each hot letter is the first letter of its word.
constexpr MenuBar kMenuBars[] = {
    {34, "Viw Sch Pst Unl Abt Hlp Ext", 27},
    {43, "Viw  Sch  Pst  Unl  Abt  Hlp  Ext", 23},
    {50, "View  Srch  Past  Unld  Abot  Help  Exit", 20},
    {56, "View  Search  Paste  Unload  About  Help  Exit", 17},
    {32767, "View   Search   Paste   Unload   About   Help   Exit", 15},
};

// Ordinary text of the window: bright white on blue, light grey on black in monochrome.
void WriteWindowText(int column, int row, const char* text) {
  WriteText(column, row, text, kBrightWhite, kBlue, kLightGrey, kBlack);
}

void WriteWindowChar(int column, int row, uint8_t c) {
  const char text[2] = {static_cast<char>(c), '\0'};
  WriteWindowText(column, row, text);
}

// A divider run: `first` `second` and then `rest` up to `length` characters.
void WriteRun(int column, int row, int length, uint8_t first, uint8_t second, uint8_t rest) {
  char run[81];
  if (length > 80) length = 80;
  for (int i = 0; i < length; ++i) run[i] = static_cast<char>(rest);
  if (length > 0) run[0] = static_cast<char>(first);
  if (length > 1) run[1] = static_cast<char>(second);
  run[length < 0 ? 0 : length] = '\0';
  WriteWindowText(column, row, run);
}

int TextAreaWidth() {
  return TheBrowser.windowRight - TheBrowser.windowLeft - 3;
}

void DrawMenuBar(const ViewDescription& view, int row) {
  const MenuBar* bar = &kMenuBars[0];
  const MenuBar* widest = &kMenuBars[sizeof(kMenuBars) / sizeof(kMenuBars[0]) - 1];
  while (bar != widest && view.windowWidth >= bar->narrowerThan) ++bar;
  WriteWindowText(bar->startColumn, row, bar->text);
  char letter[2] = {};
  for (int i = 0; bar->text[i] != '\0'; ++i) {
    if (bar->text[i] == ' ' || (i > 0 && bar->text[i - 1] != ' ')) continue;
    letter[0] = bar->text[i];
    WriteText(bar->startColumn + i, row, letter, kYellow, kBlue, kBlack, kLightGrey);
  }
}

}  // namespace

void DrawBrowserWindow() {
  const ViewDescription& view = BrowsedView();
  const int width = view.windowWidth;
  const int rows = PageRows();
  PrepareScreen();
  SaveWholeScreen();

  BrowserState& w = TheBrowser;
  w.windowLeft = (80 - (width + 4)) / 2;
  w.windowRight = w.windowLeft + width + 4;
  w.windowTop = (25 - (rows + 7)) / 2;
  w.windowBottom = w.windowTop + rows + 7;
  const int left = w.windowLeft, right = w.windowRight, top = w.windowTop, bottom = w.windowBottom;

  ExplodeFrame(w.windowLeft, w.windowTop, w.windowRight, w.windowBottom, 30, kDimmingShadow,
               kDoubleLineStyle, 0x1F00, "");
  const int title = static_cast<int>(sizeof(kTitle)) - 1;
  WriteText(left + (right - left - title) / 2, top + 1, kTitle, kYellow, kBlue, kLightGrey, kBlack);

  WriteWindowChar(left, top + 2, 204);   // ╠
  WriteWindowChar(right, top + 2, 185);  // ╣
  WriteRun(left + 1, top + 2, right - left - 1, 205, 203, 205);
  WriteWindowChar(left + 2, top + 3, 186);  // ║
  WriteWindowChar(right, top + 4, 185);
  WriteRun(left + 2, top + 4, right - left - 2, 204, 205, 205);
  WriteWindowChar(left, bottom - 2, 204);
  WriteWindowChar(right, bottom - 2, 185);
  WriteRun(left + 1, bottom - 2, right - left - 1, 205, 202, 205);

  const char track[2] = {static_cast<char>(178), '\0'};  // ▓
  for (int row = top + 3; row <= top + rows + 4; ++row) {
    WriteText(left + 1, row, track, kYellow, kBlue, kLightGrey, kBlack);
  }
  for (int row = top + 5; row <= top + rows + 4; ++row) WriteWindowChar(left + 2, row, 186);

  DrawMenuBar(view, bottom - 1);
}

void DrawPage() {
  const int rows = PageRows();
  DrawHeaderLine(0);
  DrawHeaderLine(1);
  DrawHeaderLine(2);
  for (int line = 0; line < rows; ++line) DrawDisplayLine(line, false);
  DrawHeaderLine(3);
  // The bar stands on a record line of the page; every move keeps it there.
  assert(ThePage.highlightLine >= 0 && ThePage.highlightLine < rows);
  DrawDisplayLine(ThePage.highlightLine, true);
}

void DrawDisplayLine(int line, bool highlighted) {
  if (line < 0 || line >= kMaxPageLines) return;
  const BrowserState& w = TheBrowser;
  const int width = TextAreaWidth();
  const char* text = MidPart(ThePage.lines[line], width, ThePage.columnOffset);
  // A line left empty by a failed read still covers its row, so that nothing of the line drawn
  // there before (the highlighted record, perhaps) stays on the screen as if it were this one.
  char covered[kTextAreaMaxChars + 1];
  const int n = static_cast<int>(std::strlen(text));
  if (n < width && width <= kTextAreaMaxChars) {
    std::memcpy(covered, text, static_cast<size_t>(n));
    std::memset(covered + n, ' ', static_cast<size_t>(width - n));
    covered[width] = '\0';
    text = covered;
  }
  const int column = w.windowLeft + 3;
  const int row = w.windowTop + 5 + line;
  if (highlighted) {
    WriteColumnText(column, row, text, kBlack, kBrightWhite, kBlack, kLightGrey, kBrightWhite,
                    kBlue);
  } else {
    WriteColumnText(column, row, text, kBrightWhite, kBlue, kLightGrey, kBlack, kBrightWhite,
                    kBlue);
  }
}

void DrawHeaderLine(int k) {
  if (k < 0 || k > 3) return;
  const BrowserState& w = TheBrowser;
  const int rows[4] = {(w.windowTop + 2), w.windowTop + 3, w.windowTop + 4, (w.windowBottom - 2)};
  const char* text = MidPart(ThePage.headerLines[k], TextAreaWidth(), ThePage.columnOffset);
  const int foreground = k == 1 ? kLightGreen : kBrightWhite;
  WriteColumnText(w.windowLeft + 3, rows[k], text, foreground, kBlue, kLightGrey, kBlack,
                  kBrightWhite, kBlue);
}

void DrawEndMarkers() {
  const BrowserState& w = TheBrowser;
  const int rows = PageRows();
  assert(rows >= 1 && rows <= kMaxPageLines);
  const bool at_first =
      std::memcmp(ThePage.positions[0], ThePage.firstRecordPosition, kRecordPositionBytes) == 0;
  const bool at_last = std::memcmp(ThePage.positions[rows - 1], ThePage.lastRecordPosition,
                                   kRecordPositionBytes) == 0;
  const char top[2] = {static_cast<char>(at_first ? 254 : 30), '\0'};    // ■ or ▲
  const char bottom[2] = {static_cast<char>(at_last ? 254 : 31), '\0'};  // ■ or ▼
  WriteText(w.windowLeft + 1, w.windowTop + 3, top, kYellow, kBlue, kLightGrey, kBlack);
  WriteText(w.windowLeft + 1, w.windowBottom - 3, bottom, kYellow, kBlue, kLightGrey, kBlack);
}

}  // namespace vorlent
