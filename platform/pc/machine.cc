// The BIOS, DOS and runtime console services of a PC, shared by the simulated and the terminal
// PC. Each interrupt service is one switch on its function number (AH); unknown functions leave
// the registers alone, as a BIOS does.
#include "platform/pc/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlent {
namespace {

// DOS text files may mark their end with this byte; ReadTextChar stops at it, so nothing after it
// reaches the caller.
constexpr int kCtrlZ = 0x1A;

bool IsColourTextMode(int mode) {
  return mode >= 0 && mode <= 3;
}

// A 25-row page needs 40 x 25 x 2 = 2000 or 80 x 25 x 2 = 4000 bytes; pages start at the next
// power of two above that.
uint32_t PageBytes(int mode) {
  return (mode == 0 || mode == 1) ? 2048u : 4096u;
}

// Whether columns left..right and rows top..bottom (inclusive) lie on a screen of `columns` by
// `rows` cells, the rectangle the right way round.
bool RectOnScreen(int left, int top, int right, int bottom, int columns, int rows) {
  return left >= 0 && top >= 0 && right >= left && bottom >= top && right < columns &&
         bottom < rows;
}

}  // namespace

// The four built-in areas take the first of the 16 region slots and leave twelve for MapSegment.
// Virtual calls made while constructing reach PcMachine's own versions, so a derived machine does
// not hear of this first mode set.
PcMachine::PcMachine(Adapter adapter) : adapter_(adapter) {
  regions_[0] = {kVectorTableSegment, vector_table_.data(), 1024};
  regions_[1] = {kBiosDataSegment, bios_data_.data(), 256};
  regions_[2] = {kColourVideoSegment, colour_video_.data(), kColourVideoSize};
  regions_[3] = {kMonoVideoSegment, mono_video_.data(), kMonoVideoSize};
  SetVideoMode(adapter == Adapter::kMonochrome ? 7 : 3);
  // SelectMode counted the power-on mode; the count is to hold only sets made afterwards.
  mode_sets_ = 0;
}

// --- Memory ------------------------------------------------------------------------------

PcMachine::Region* PcMachine::FindRegion(uint16_t segment) {
  for (Region& r : regions_) {
    // A null base marks a free slot. Free slots also carry segment 0, so the segment alone would
    // not tell them from a real mapping.
    if (r.base != nullptr && r.segment == segment) return &r;
  }
  return nullptr;
}

// Segments match only exactly: an address that reaches the same byte through another segment value
// is not found. The range must end inside the region; in one of 256 bytes, offset 250 with length
// 6 resolves and with length 7 gives null.
uint8_t* PcMachine::Resolve(uint16_t segment, uint16_t offset, uint32_t length) {
  Region* r = FindRegion(segment);
  if (r == nullptr) return nullptr;
  if (static_cast<uint32_t>(offset) + length > r->size) return nullptr;
  return r->base + offset;
}

void PcMachine::MapSegment(uint16_t segment, void* base, uint32_t size) {
  // A 16-bit offset reaches no further than 64 KB.
  if (size > 0x10000) size = 0x10000;
  // A segment already mapped is replaced in its own slot, and a null base frees that slot. The
  // machine keeps only the pointer, so the memory must outlive the mapping.
  Region* r = FindRegion(segment);
  if (r == nullptr) {
    for (Region& free : regions_) {
      if (free.base == nullptr) {
        r = &free;
        break;
      }
    }
  }
  if (r == nullptr) return;  // every slot taken: the caller's region stays unmapped
  *r = {segment, static_cast<uint8_t*>(base), size};
}

// --- Interrupts ----------------------------------------------------------------------------

void PcMachine::Interrupt(uint8_t number, Registers& regs) {
  // An installed handler replaces the built-in service entirely. The choice rests on handlers_,
  // not on the vector table, so changing a vector's address alone does not redirect an interrupt.
  if (handlers_[number]) {
    handlers_[number](regs);
    return;
  }
  switch (number) {
    case 0x10:
      VideoService(regs);
      break;
    case 0x16:
      KeyboardService(regs);
      break;
    case 0x21:
      DosService(regs);
      break;
    default:
      break;  // nothing installed: the interrupt returns at once
  }
}

void PcMachine::InstallHandler(uint8_t number, InterruptHandler handler, uint16_t segment,
                               uint16_t offset) {
  handlers_[number] = std::move(handler);
  SetVector(number, segment, offset);
}

void PcMachine::SetVector(uint8_t number, uint16_t segment, uint16_t offset) {
  // Four bytes a vector, offset before segment and low byte first: vector 21h starts at 84h. The
  // table's 1024 bytes hold all 256 vectors.
  uint8_t* p = &vector_table_[number * 4u];
  p[0] = static_cast<uint8_t>(offset & 0xFF);
  p[1] = static_cast<uint8_t>(offset >> 8);
  p[2] = static_cast<uint8_t>(segment & 0xFF);
  p[3] = static_cast<uint8_t>(segment >> 8);
}

void PcMachine::VideoService(Registers& regs) {
  switch (regs.ah()) {
    case 0x00:
      // Bit 7 of AL asks to keep video memory: 03h clears it, 83h selects the same mode without
      // clearing.
      SelectMode(regs.al() & 0x7F, (regs.al() & 0x80) == 0);
      SetRowsByte(25);
      break;
    case 0x01:
      cursor_shape_ = regs.cx;
      DisplayChanged();
      break;
    case 0x02:
      cursor_position_[regs.bh() & 7] = regs.dx;
      DisplayChanged();
      break;
    case 0x03:
      regs.dx = cursor_position_[regs.bh() & 7];
      regs.cx = cursor_shape_;
      break;
    case 0x05:
      // A page beyond 7 is ignored here, whereas the cursor services wrap the page number with a
      // mask.
      if (regs.al() < 8) {
        active_page_ = regs.al();
        DisplayChanged();
      }
      break;
    case 0x0F:
      regs.set_al(static_cast<uint8_t>(mode_));
      regs.set_ah(static_cast<uint8_t>(columns()));
      regs.set_bh(static_cast<uint8_t>(active_page_));
      break;
    case 0x10:
      if (regs.al() == 0x03 && adapter_ != Adapter::kCga) {
        bright_backgrounds_ = regs.bl() == 0;
        DisplayChanged();
      }
      break;
    case 0x12:
      // On the other adapters BL stays 10h, by which a caller can tell that no EGA BIOS is there.
      if (regs.bl() == 0x10 && (adapter_ == Adapter::kEga || adapter_ == Adapter::kVga)) {
        regs.set_bh(0);     // colour
        regs.set_bl(0x03);  // 256 KB
        regs.cx = 0x0009;
      }
      break;
    default:
      break;
  }
}

void PcMachine::KeyboardService(Registers& regs) {
  if (regs.ah() == 0x03 && regs.al() == 0x05) {
    typematic_delay_ = regs.bh() & 0x03;
    typematic_rate_ = regs.bl() & 0x1F;
    TypematicChanged();
  }
}

void PcMachine::DosService(Registers& regs) {
  switch (regs.ah()) {
    case 0x02:
      StandardOutputByte(regs.dl());
      regs.set_al(regs.dl());
      break;
    case 0x08:
      // The body is empty, so any waiting or yielding has to happen inside the derived machine's
      // KeyReady.
      while (!KeyReady()) {
      }
      // An extended key takes two calls: the first gives 0, the next the scan code.
      regs.set_al(TakeKeyByte());
      break;
    case 0x0B:
      regs.set_al(KeyReady() ? 0xFF : 0x00);
      break;
    case 0x25:
      // Only the table's bytes change; service 35h reads them back.
      SetVector(regs.al(), regs.ds, regs.dx);
      break;
    case 0x30:
      regs.set_al(dos_major_);
      regs.set_ah(dos_minor_);
      regs.bx = 0;
      regs.cx = 0;
      break;
    case 0x35: {
      const uint8_t* p = &vector_table_[regs.al() * 4u];
      regs.bx = static_cast<uint16_t>(p[0] | (p[1] << 8));
      regs.es = static_cast<uint16_t>(p[2] | (p[3] << 8));
      break;
    }
    case 0x4C:
      Terminate(regs.al());
      break;
    default:
      break;
  }
}

// --- Video state ---------------------------------------------------------------------------

void PcMachine::SelectMode(int mode, bool clear) {
  // The adapter decides: monochrome turns every request into mode 7, and a colour adapter turns 7
  // into 3. Callers must therefore read mode_ afterwards instead of trusting what they asked for.
  if (adapter_ == Adapter::kMonochrome) mode = 7;
  if (adapter_ != Adapter::kMonochrome && mode == 7) mode = 3;
  mode_ = mode;
  active_page_ = 0;
  cursor_position_.fill(0);
  // The high byte is the cursor's first scan line and the low byte its last.
  cursor_shape_ = mode == 7 ? 0x0B0C : 0x0607;
  ++mode_sets_;
  if (clear) ClearVideo(mode);
  DisplayChanged();
}

void PcMachine::ClearVideo(int mode) {
  uint8_t* base = mode == 7 ? mono_video_.data() : colour_video_.data();
  uint32_t size = mode == 7 ? kMonoVideoSize : kColourVideoSize;
  // The adapter's whole memory is blanked, every page of it, with spaces in attribute 07h.
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    base[i] = ' ';
    base[i + 1] = 0x07;
  }
}

void PcMachine::SetRowsByte(int rows) {
  // The BIOS keeps the row count less one: 25 rows are stored as 24.
  bios_data_[kBiosRowsOffset] = static_cast<uint8_t>(rows - 1);
}

int PcMachine::text_rows() const {
  return bios_data_[kBiosRowsOffset] + 1;
}

void PcMachine::SetVideoMode(int mode, int rows) {
  SelectMode(mode, true);
  bool tall = rows > 25 && mode == 3 && (adapter_ == Adapter::kEga || adapter_ == Adapter::kVga);
  SetRowsByte(tall ? rows : 25);
  // This comes after the rows byte is set, because the reported mode depends on it. Passing the
  // reported mode makes ConsoleInit refresh its sizes without a second mode set. On a VGA, mode 3
  // with 50 rows stores 49, reports 64 and gives the console 50 rows.
  ConsoleInit(ConsoleReportedMode());
}

void PcMachine::SetActivePage(int page) {
  active_page_ = page & 7;
  DisplayChanged();
}

void PcMachine::SetCursor(int page, int row, int column) {
  cursor_position_[page & 7] = static_cast<uint16_t>(((row & 0xFF) << 8) | (column & 0xFF));
}

void PcMachine::SetDosVersion(uint8_t major, uint8_t minor) {
  dos_major_ = major;
  dos_minor_ = minor;
}

uint16_t PcMachine::video_segment() const {
  return mode_ == 7 ? kMonoVideoSegment : kColourVideoSegment;
}

ScreenCell PcMachine::VideoCell(int page, int row, int column) const {
  const uint8_t* base = mode_ == 7 ? mono_video_.data() : colour_video_.data();
  uint32_t size = mode_ == 7 ? kMonoVideoSize : kColourVideoSize;
  // A negative coordinate would wrap round to a cell of some other page.
  if (page < 0 || row < 0 || column < 0) return 0;
  // In mode 3, page 1, row 2, column 3 lies at 4096 + (2 x 80 + 3) x 2 = 4422; the character is
  // the low byte, the attribute the high one.
  uint32_t at = static_cast<uint32_t>(page) * PageBytes(mode_) +
                static_cast<uint32_t>(row * columns() + column) * 2u;
  if (at + 1 >= size) return 0;
  return static_cast<ScreenCell>(base[at] | (base[at + 1] << 8));
}

// --- Console services ------------------------------------------------------------------------

int PcMachine::ConsoleReportedMode() {
  bool ega = adapter_ == Adapter::kEga || adapter_ == Adapter::kVga;
  // The console's number 64 stands for mode 3 with more than the usual 25 rows, which the BIOS
  // mode number alone does not show.
  if (mode_ == 3 && ega && bios_data_[kBiosRowsOffset] != 24) return 64;
  return mode_;
}

void PcMachine::ConsoleInit(int mode) {
  // When the mode already matches, the screen's contents stay; a switch would clear them.
  if (mode != ConsoleReportedMode()) ConsoleTextMode(mode);
  console_columns_ = columns();
  console_rows_ = mode == 64 ? text_rows() : 25;
}

void PcMachine::ConsoleTextMode(int mode) {
  if (mode == 64) {
    SelectMode(3, true);
    int rows = adapter_ == Adapter::kEga ? 43 : adapter_ == Adapter::kVga ? 50 : 25;
    SetRowsByte(rows);
  } else if (IsColourTextMode(mode) || mode == 7) {
    SelectMode(mode, true);
    SetRowsByte(25);
  } else {
    return;
  }
  // The sizes come from the mode actually selected, which SelectMode may have changed to suit the
  // adapter.
  console_columns_ = columns();
  console_rows_ = ConsoleReportedMode() == 64 ? text_rows() : 25;
}

bool PcMachine::ConsoleSaveRect(int left, int top, int right, int bottom, ScreenCell* cells) {
  // The check precedes any copying, so a refused call leaves `cells` untouched. Edges are
  // zero-based and inclusive: the caller provides (right - left + 1) x (bottom - top + 1) cells.
  if (!RectOnScreen(left, top, right, bottom, console_columns_, console_rows_)) return false;
  uint16_t seg = video_segment();
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      *cells++ = ReadWord(seg, static_cast<uint16_t>((r * console_columns_ + c) * 2));
    }
  }
  return true;
}

bool PcMachine::ConsoleRestoreRect(int left, int top, int right, int bottom,
                                   const ScreenCell* cells) {
  if (!RectOnScreen(left, top, right, bottom, console_columns_, console_rows_)) return false;
  uint16_t seg = video_segment();
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      // Cells are consumed row by row, the order in which ConsoleSaveRect stored them.
      WriteWord(seg, static_cast<uint16_t>((r * console_columns_ + c) * 2), *cells++);
    }
  }
  return true;
}

// --- Text files ------------------------------------------------------------------------------

int PcMachine::OpenTextFile(const char* path) {
  // The handle is the slot's index, so a closed file's number is given out again.
  for (size_t i = 0; i < text_files_.size(); ++i) {
    TextFile& f = text_files_[i];
    if (f.fd >= 0) continue;
    // Only a regular file reads as a text stream: a FIFO would block the open or the reads and
    // a device such as /dev/zero would never end, and a pop-up must not hang on either. The
    // open does not wait for a FIFO's writer; on a regular file O_NONBLOCK changes nothing.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    // The check is made on the opened descriptor, so it judges the very file that will be read,
    // even if the path changes meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return -1;
    }
    f.fd = fd;
    // A reused slot still holds the last file's state; without this reset it could begin at its
    // end or return old bytes.
    f.ended = false;
    f.length = 0;
    f.next = 0;
    return static_cast<int>(i);
  }
  return -1;  // as DOS: too many open files
}

int PcMachine::ReadTextChar(int handle) {
  if (handle < 0 || handle >= static_cast<int>(text_files_.size())) return -1;
  TextFile& f = text_files_[handle];
  if (f.fd < 0) return -1;
  for (;;) {
    if (f.ended) return -1;
    if (f.next >= f.length) {
      ssize_t n;
      // A signal may interrupt the read, which must not pass for the end of the file.
      do {
        n = ::read(f.fd, f.buffer, sizeof f.buffer);
      } while (n < 0 && errno == EINTR);
      // A read error ends the text just as the end of the file does, and later calls keep
      // returning -1.
      if (n <= 0) {
        f.ended = true;
        return -1;
      }
      f.length = static_cast<int>(n);
      f.next = 0;
    }
    // The buffer is unsigned, so byte FFh comes back as 255 and cannot be confused with -1.
    int c = f.buffer[f.next++];
    // CR LF thus reads as LF alone, and a lone CR vanishes too. The loop goes round again because
    // the CR may have been the buffer's last byte.
    if (c == '\r') continue;
    if (c == kCtrlZ) {
      f.ended = true;
      return -1;
    }
    return c;
  }
}

void PcMachine::CloseTextFile(int handle) {
  if (handle < 0 || handle >= static_cast<int>(text_files_.size())) return;
  TextFile& f = text_files_[handle];
  if (f.fd >= 0) ::close(f.fd);
  // Marks the slot free and makes a second close of the same handle do nothing.
  f.fd = -1;
}

int PcMachine::open_text_files() const {
  int n = 0;
  for (const TextFile& f : text_files_) n += f.fd >= 0 ? 1 : 0;
  return n;
}

}  // namespace vorlent
