// Key search (S) and view switching (V).
#pragma once

#include <cstdint>

namespace vorlent {

// 1 when Get Greater or Equal failed (its error has been shown), otherwise 0 (Esc included).
int16_t SearchByKey();
void FillPageFromFound();
// 1 when neither the chosen view nor the previous one could be opened, otherwise 0.
int16_t SwitchView();

}  // namespace vorlent
