// The single-user transport on interrupt 7Bh: decodes the 28-byte parameter block, resolves its
// far pointers through the PC's segment map and hands the request to a record manager.
//
// Parameter block: 0 data buffer (offset, segment), 4 data length, 6 position block + 38,
// 10 position block, 14 operation, 16 key buffer, 20 key buffer length, 21 key number,
// 22 status word, 26 interface identifier 6176h.
#include "platform/btrieve/single_user.h"

#include <memory>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/record_manager.h"

namespace vorlent {
namespace {

constexpr uint16_t kInterfaceIdentifier = 0x6176;
constexpr uint8_t kVector = 0x7B;
constexpr uint16_t kVectorOffset = 0x0033;

uint8_t* ResolveFar(PcMachine& pc, const uint8_t* far_pointer, uint32_t length) {
  return pc.Resolve(btrieve::Le16(far_pointer + 2), btrieve::Le16(far_pointer), length);
}

void Serve(PcMachine& pc, btrieve::RecordManager& manager, Registers& regs) {
  uint8_t* block = pc.Resolve(regs.ds, regs.dx, 28);
  if (block == nullptr) return;
  uint8_t* status_word = ResolveFar(pc, block + 22, 2);
  if (status_word == nullptr) return;  // nowhere to answer
  // A caller that does not speak this interface is told so rather than left with the 0 it
  // put into its status word, which would read as success.
  if (btrieve::Le16(block + 26) != kInterfaceIdentifier) {
    btrieve::PutLe16(status_word, static_cast<uint16_t>(btrieve::status::kInvalidOperation));
    return;
  }
  uint16_t data_length = btrieve::Le16(block + 4);
  uint8_t key_length = block[20];
  uint8_t* position = ResolveFar(pc, block + 10, btrieve::kPositionBlockBytes);
  uint8_t* data = ResolveFar(pc, block + 0, data_length);
  uint8_t* key = ResolveFar(pc, block + 16, key_length);
  int16_t status;
  if (position == nullptr || data == nullptr || key == nullptr) {
    status = btrieve::status::kInvalidOperation;
  } else {
    status = manager.Execute(static_cast<int16_t>(btrieve::Le16(block + 14)), position, data,
                             &data_length, key, key_length, static_cast<int8_t>(block[21]), 0);
    btrieve::PutLe16(block + 4, data_length);
  }
  btrieve::PutLe16(status_word, static_cast<uint16_t>(status));
}

}  // namespace

void LoadSingleUserRecordManager(PcMachine& pc) {
  auto manager = std::make_shared<btrieve::RecordManager>();
  PcMachine* machine = &pc;
  pc.InstallHandler(
      kVector, [machine, manager](Registers& regs) { Serve(*machine, *manager, regs); },
      kSingleUserRecordManagerSegment, kVectorOffset);
}

}  // namespace vorlent
