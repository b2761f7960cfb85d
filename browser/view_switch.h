// View switching (V): the list of views, and the chosen view opened in place of the current one.
#pragma once

#include <cstdint>

namespace vorlent {

// 1 when neither the chosen view nor the previous one could be opened, otherwise 0.
int16_t SwitchView();

}  // namespace vorlent
