// Start-up's console output and program end (see console.h).
#include "startup/console.h"

#include <cstdint>

#include "platform/pc/pc.h"

namespace vorlent {

void PrintText(const char* text) {
  for (; *text != 0; ++text) {
    Registers regs;
    regs.ax = 0x0200;
    regs.dx = static_cast<uint8_t>(*text);
    ThePc().Interrupt(0x21, regs);
  }
}

void PrintLine(const char* text) {
  PrintText(text);
  PrintText("\n");
}

int EndProgram(int status) {
  Registers regs;
  regs.ax = static_cast<uint16_t>(0x4C00 | (status & 0xFF));
  ThePc().Interrupt(0x21, regs);
  return status;
}

}  // namespace vorlent
