// Fuzzes the description file reader with arbitrary file contents: every input must load or
// fail without a crash, a hang or a sanitizer report, leave the file closed, keep every text of
// the view table terminated inside its field, and on success leave every number in its limits.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc/simulated_pc.h"
#include "views/program_directory.h"
#include "views/view_table.h"

namespace {

using vorlent::TheViewTable;

struct Setup {
  vorlent::SimulatedPc* pc;
  std::string file;
};

Setup& TheSetup() {
  static Setup setup = [] {
    char dir[] = "/tmp/vlt-fuzz-XXXXXX";
    if (mkdtemp(dir) == nullptr) abort();
    std::string program = std::string(dir) + "/vorlent";
    std::strcpy(vorlent::ProgramPath, program.c_str());
    auto* pc = new vorlent::SimulatedPc();  // large: kept off the stack for the whole run
    vorlent::BindPc(*pc);
    static std::string dir_name = dir;
    std::atexit([] {
      std::remove((dir_name + "/VLT.DSC").c_str());
      rmdir(dir_name.c_str());
    });
    return Setup{pc, dir_name + "/VLT.DSC"};
  }();
  return setup;
}

void Check(bool ok) {
  if (!ok) abort();
}

bool Terminated(const char* text, size_t size) {
  return strnlen(text, size) < size;
}

bool InRange(int16_t v, int lo, int hi) {
  return v >= lo && v <= hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& setup = TheSetup();
  FILE* f = std::fopen(setup.file.c_str(), "wb");
  if (f == nullptr) abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  vorlent::BindViewTable();
  int16_t result = vorlent::LoadDescriptionFile();
  Check(result == 0 || result == 1);
  Check(setup.pc->open_text_files() == 0);

  for (const vorlent::ViewDescription& view : TheViewTable.views) {
    Check(Terminated(view.name, sizeof view.name));
    Check(Terminated(view.dataFileName, sizeof view.dataFileName));
    for (const vorlent::FieldDescription& field : view.fields) {
      Check(Terminated(field.heading, sizeof field.heading));
    }
  }
  if (result == 0) {
    Check(InRange(TheViewTable.defaultViewNumber, 1, 10));
    Check(InRange(TheViewTable.viewCount, 1, 10));
    for (int i = 0; i < TheViewTable.viewCount; ++i) {
      const vorlent::ViewDescription& view = TheViewTable.views[i];
      Check(InRange(view.recordLength, 1, 4096) && InRange(view.keyNumber, 0, 23));
      Check(InRange(view.keyType, 0, 20) && InRange(view.pasteField, 0, 10));
      Check(InRange(view.windowWidth, 26, 70) && InRange(view.windowRows, 2, 15));
      Check(InRange(view.fieldCount, 1, 10));
      for (int j = 0; j < view.fieldCount; ++j) {
        const vorlent::FieldDescription& field = view.fields[j];
        Check(InRange(field.offset, 1, 4096) && InRange(field.length, 1, 255) &&
              InRange(field.type, 0, 20));
      }
    }
  }
  return 0;
}
