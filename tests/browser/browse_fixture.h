// A browser opened on the simulated PC over the tests' record manager: one view of a file of
// numbered records whose keys sort in their numbers' order, with helpers that read the page as
// record numbers, the end markers, and the record operations issued.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser_page.h"
#include "browser/browser_window.h"
#include "popup/activation.h"
#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "screen/video.h"
#include "tests/support/screen_rows.h"
#include "tests/support/stepping_pc.h"
#include "tests/support/test_record_manager.h"
#include "tests/support/vorlent_state.h"
#include "views/program_directory.h"
#include "views/view_table.h"

namespace vorlent::testing {

// Record operation codes as the log shows them.
inline constexpr int16_t kOpOpen = 0, kOpClose = 1, kOpNext = 6, kOpPrevious = 7,
                         kOpGreaterOrEqual = 9, kOpFirst = 12, kOpLast = 13, kOpPosition = 22,
                         kOpDirect = 23;

// Record i has the key "%05d" of i * 10 at offset 1 of a 16-byte record.
inline std::string RecordKey(int i) {
  char key[16];
  std::snprintf(key, sizeof key, "%05d", i * 10);
  return key;
}

inline std::vector<TestRecordManager::Record> NumberedRecords(int count) {
  std::vector<TestRecordManager::Record> records;
  for (int i = 0; i < count; ++i) {
    std::string data = RecordKey(i);
    data.resize(16, '\0');
    records.push_back({RecordKey(i), data});
  }
  return records;
}

// Operations, each repeated: {{kOpNext, 4}, {kOpPosition, 1}} is four Get Next and a Get
// Position.
inline std::vector<int16_t> Ops(std::initializer_list<std::pair<int16_t, int>> runs) {
  std::vector<int16_t> out;
  for (const auto& [op, times] : runs) out.insert(out.end(), times, op);
  return out;
}

// The shape of a view over the numbered records.
struct ViewShape {
  int rows = 5;
  int width = 30;
  std::vector<int> field_lengths = {5};  // every field shows the key
  int key_type = 0;
  const char* file = "NUMBERS.BTR";
  const char* name = "Numbers";
};

// `n` records brought into the page by `op`, each followed by the Get Position and Get Direct
// that build its line.
inline std::vector<int16_t> Brought(int16_t op, int n) {
  std::vector<int16_t> out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), {op, kOpPosition, kOpDirect});
  return out;
}

inline std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class BrowseFixture : public ::testing::Test {
 protected:
  // Sets up the PC, the record manager with `records` numbered records, and one view.
  void Prepare(int records) {
    rm_.reset();  // it leaves the PC it was installed on
    pc_ = std::make_unique<SteppingPc>();
    pc_->SetVideoMode(3);
    BindPc(*pc_);
    ResetVorlentState();
    ReadVideoMode();
    SelectVideoMemory();
    PrepareScreen();
    FillScreenWithPattern(*pc_);
    MapDataSegment();
    BindRecordAccess();
    BindViewTable();
    rm_ = std::make_unique<TestRecordManager>(*pc_);
    rm_->AddFile("NUMBERS.BTR", NumberedRecords(records));
    rm_->InstallSingleUser();
    std::strcpy(ProgramPath, "/data/vorlent");
    TheViewTable.defaultViewNumber = 1;
    TheViewTable.viewCount = 0;
    count_ = records;
  }

  void AddView(const ViewShape& shape) {
    ViewDescription& v = TheViewTable.views[TheViewTable.viewCount++];
    v = ViewDescription{};
    std::strcpy(v.name, shape.name);
    std::strcpy(v.dataFileName, shape.file);
    v.recordLength = 16;
    v.keyNumber = 0;
    v.keyType = static_cast<int16_t>(shape.key_type);
    v.pasteField = 1;
    v.windowWidth = static_cast<int16_t>(shape.width);
    v.windowRows = static_cast<int16_t>(shape.rows);
    v.fieldCount = static_cast<int16_t>(shape.field_lengths.size());
    for (size_t i = 0; i < shape.field_lengths.size(); ++i) {
      FieldDescription& f = v.fields[i];
      std::snprintf(f.heading, sizeof f.heading, "F%d", static_cast<int>(i % 10));
      f.offset = 1;
      f.length = static_cast<int16_t>(shape.field_lengths[i]);
      f.type = 0;
    }
    BindViewTable();
  }

  // Opens view 0 and draws the browser, as an activation does; clears the operation log.
  void Open(int records, const ViewShape& shape = ViewShape{}) {
    Prepare(records);
    AddView(shape);
    TheBrowser.currentView = 0;
    ASSERT_EQ(OpenView(), 0);
    DrawBrowserWindow();
    DrawPage();
    DrawEndMarkers();
    rm_->ClearLog();
  }

  // The page as record numbers, "-" for an end-of-file line, "?" for a line whose text and
  // position disagree.
  std::string Page() const {
    std::string s;
    for (int line = 0; line < Rows(); ++line) {
      if (!s.empty()) s += " ";
      uint32_t position;
      std::memcpy(&position, ThePage.positions[line], 4);
      if (position == 0) {
        s += "-";
        continue;
      }
      int index = -1;
      for (int i = 0; i < count_; ++i) {
        if (TestRecordManager::PositionOf(i) == position) index = i;
      }
      bool agrees =
          index >= 0 && std::strncmp(ThePage.lines[line], RecordKey(index).c_str(), 5) == 0;
      s += agrees ? std::to_string(index) : "?";
    }
    return s;
  }

  // Records first, first + 1, ... as Page() shows them, "-" outside the file.
  std::string Records(int first) const {
    std::string s;
    for (int line = 0; line < Rows(); ++line) {
      if (!s.empty()) s += " ";
      int index = first + line;
      s += (index < 0 || index >= count_) ? "-" : std::to_string(index);
    }
    return s;
  }

  // The top and bottom markers on the screen: # for ■, ^ for ▲, v for ▼.
  std::string Markers() const {
    const BrowserState& w = TheBrowser;
    std::string s;
    for (int row : {w.windowTop + 3, w.windowBottom - 3}) {
      int c = CellChar(*pc_, row, w.windowLeft + 1);
      s += c == 254 ? '#' : c == 30 ? '^' : c == 31 ? 'v' : '?';
    }
    return s;
  }

  // The page line under the bar on the screen, -1 when none or more than one.
  int BarOnScreen() const {
    int found = -1;
    for (int line = 0; line < Rows(); ++line) {
      int row = TheBrowser.windowTop + 5 + line;
      if (CellAttribute(*pc_, row, TheBrowser.windowLeft + 3) == 0xF0) {
        if (found != -1) return -1;
        found = line;
      }
    }
    return found;
  }

  std::vector<int16_t> Issued() const { return rm_->Operations(); }

  // The window rows of the current view.
  static int Rows() { return TheViewTable.views[TheBrowser.currentView].windowRows; }

  // Whether `text` stands on some row of the screen.
  bool ScreenShows(const std::string& text) const {
    for (int row = 0; row < 25; ++row) {
      if (RowText(*pc_, row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::unique_ptr<SteppingPc> pc_;
  std::unique_ptr<TestRecordManager> rm_;
  int count_ = 0;
};

}  // namespace vorlent::testing
