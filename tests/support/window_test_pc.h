// A simulated PC that photographs the screen each time a program starts reading a key, so that
// a test can see a modal window while it waits and compare rows of those photographs.
#pragma once

#include <string>
#include <vector>

#include "platform/pc/simulated_pc.h"
#include "screen/video.h"
#include "tests/support/screen_rows.h"

namespace vorlent::testing {

class WindowTestPc : public SimulatedPc {
 public:
  explicit WindowTestPc(Adapter adapter = Adapter::kVga) : SimulatedPc(adapter) {
    FillScreenWithPattern(*this);
    BindPc(*this);
    SelectVideoMemory();
    ReadVideoMode();
  }

  void Interrupt(uint8_t number, Registers& regs) override {
    bool key_read = number == 0x21 && regs.ah() == 0x08;
    // The second byte of an extended key belongs to the key already photographed.
    if (key_read && !extended_pending_) photos_.push_back(ScreenSnapshot(*this));
    SimulatedPc::Interrupt(number, regs);
    if (key_read) extended_pending_ = !extended_pending_ && regs.al() == 0;
  }

  // Photograph `i`: the screen while the program waited for its (i+1)-th key.
  int photo_count() const { return static_cast<int>(photos_.size()); }
  int Cell(int photo, int row, int column) const {
    const std::string& s = photos_.at(photo);
    size_t at = static_cast<size_t>(row * 80 + column) * 2;
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
  }
  std::string Text(int photo, int row, int first, int last) const {
    std::string out;
    for (int c = first; c <= last; ++c)
      out.push_back(static_cast<char>(Cell(photo, row, c) & 0xFF));
    return out;
  }
  // Attributes as a string of one byte per cell.
  std::string Attributes(int photo, int row, int first, int last) const {
    std::string out;
    for (int c = first; c <= last; ++c) out.push_back(static_cast<char>(Cell(photo, row, c) >> 8));
    return out;
  }
  const std::string& Photo(int i) const { return photos_.at(i); }

 private:
  std::vector<std::string> photos_;
  bool extended_pending_ = false;
};

// `n` copies of the attribute `a`, to compare with Attributes().
inline std::string Attrs(int n, int a) {
  return std::string(static_cast<size_t>(n), static_cast<char>(a));
}

}  // namespace vorlent::testing
