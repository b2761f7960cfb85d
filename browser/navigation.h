// The movement keys: the highlight bar, line and page scrolling, the file ends, and sideways
// scrolling, keeping the record manager in step with the page through lastDirection.
#pragma once

namespace vorlent {

void LineDown();
void LineUp();
void HighlightTop();
void HighlightBottom();
void PageDown();
void PageUp();
void FirstPage();
void LastPage();
void ScrollLeft();
void ScrollRight();
void ScrollLeftTen();
void ScrollRightTen();
void ScrollLeftEnd();
void ScrollRightEnd();

}  // namespace vorlent
