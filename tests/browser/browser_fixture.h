// What the browser's tests share: a bound simulated PC with the display prepared, the test
// record manager loaded single-user, a parts view over PARTS.DAT, and helpers that make the
// records of that view and the display lines expected from them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "browser/browser_page.h"
#include "popup/activation.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "tests/support/bound_pc.h"
#include "tests/support/test_record_manager.h"
#include "tests/support/view_builder.h"
#include "tests/support/vorlent_state.h"
#include "views/program_directory.h"

namespace vorlent::testing {

inline constexpr char kBar = '\xB3';  // │

class BrowserFixture : public ::testing::Test {
 protected:
  explicit BrowserFixture(Adapter adapter = Adapter::kVga) : pc_(adapter) {}

  void SetUp() override {
    ResetVorlentState();
    pc_.PrepareDisplay();
    BindRecordAccess();
    std::strcpy(ProgramPath, "/data/vorlent");
    TheBrowser.currentView = 0;
    manager.Reset();
    manager.InstallSingleUser();
  }

  // The parts view: code (6), name (12), a quantity that is not text (5), pasting the name.
  void DefinePartsView(int16_t rows = 4, int16_t width = 40) {
    TestViewDescription spec;
    spec.recordLength = 30;
    spec.windowRows = rows;
    spec.windowWidth = width;
    spec.pasteField = 2;
    DefineView(0, spec, {{"Code", 1, 6}, {"Name", 7, 12}, {"Qty", 19, 5, 1}});
  }

  // A 30-byte parts record; unused bytes are NULs, the quantity bytes digits.
  static std::string PartRecord(const std::string& code, const std::string& name) {
    std::string data(30, '\0');
    data.replace(0, code.size(), code);
    data.replace(6, name.size(), name);
    data.replace(18, 5, "00042");
    return data;
  }

  // The parts display line for `code` and `name`; both empty: an end-of-file line.
  static std::string PartLine(const std::string& code, const std::string& name) {
    std::string line = code + std::string(6 - code.size(), ' ') + kBar + name +
                       std::string(12 - name.size(), ' ') + kBar + "     " + kBar;
    return line + std::string(256 - line.size(), ' ');
  }

  // A parts file of `count` records with codes P00.. in key order, handed over in reverse key
  // order so that physical positions do not follow the key.
  void AddPartsFile(int count) {
    std::vector<TestRecordManager::Record> records;
    for (int i = count - 1; i >= 0; --i) {
      records.push_back({Code(i), PartRecord(Code(i), Name(i))});
    }
    manager.AddFile("PARTS.DAT", records);
  }
  static std::string Code(int i) { return "P" + std::to_string(10 + i); }
  static std::string Name(int i) { return "Part " + std::to_string(i); }
  // The physical position of the record at `key_index` in a file made by AddPartsFile(count).
  static uint32_t PartPosition(int count, int key_index) {
    return TestRecordManager::PositionOf(count - 1 - key_index);
  }

  static uint32_t FirstFour(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  BoundPc pc_;
  SimulatedPc& pc = *pc_;
  TestRecordManager manager{pc};
};

}  // namespace vorlent::testing
