// The activation's reading of the description file and its choice of the view to show.
#pragma once

namespace vorlent {

// Loads the view table from the description file. When the file cannot be read, shows "Error
// reading description file.", asks the host to remove the resident program, and returns false:
// the activation then only puts the display back. Otherwise chooses the current view and returns
// true.
bool LoadViewsForActivation();

}  // namespace vorlent
