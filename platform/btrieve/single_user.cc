// The single-user transport on interrupt 7Bh: reads the parameter block
// (platform/pc/parameter_block.h), resolves its far pointers through the PC's segment map and
// hands the request to a record manager.
#include "platform/btrieve/single_user.h"

#include <memory>

#include "platform/btrieve/bytes.h"
#include "platform/btrieve/record_manager.h"

namespace vorlent {
namespace {

void Serve(PcMachine& pc, btrieve::RecordManager& manager, Registers& regs) {
  uint8_t* bytes = pc.Resolve(regs.ds, regs.dx, kParameterBlockBytes);
  if (bytes == nullptr) return;
  ParameterBlock block(bytes);
  uint8_t* status_word = pc.ResolveFar(block.Pointer(block_field::kStatusWord), 2);
  if (status_word == nullptr) return;  // nowhere to answer
  // A caller that does not speak this interface is told so rather than left with the 0 it
  // put into its status word, which would read as success.
  if (!block.SpeaksThisInterface()) {
    btrieve::PutLe16(status_word, static_cast<uint16_t>(btrieve::status::kInvalidOperation));
    return;
  }
  uint16_t data_length = block.DataLength();
  uint8_t key_length = block.KeyLength();
  uint8_t* position =
      pc.ResolveFar(block.Pointer(block_field::kPositionBlock), kPositionBlockBytes);
  uint8_t* data = pc.ResolveFar(block.Pointer(block_field::kDataBuffer), data_length);
  uint8_t* key = pc.ResolveFar(block.Pointer(block_field::kKeyBuffer), key_length);
  int16_t status;
  if (position == nullptr || data == nullptr || key == nullptr) {
    status = btrieve::status::kInvalidOperation;
  } else {
    btrieve::Request r;
    r.operation = block.Operation();
    r.positionBlock = position;
    r.dataBuffer = data;
    r.dataLength = &data_length;
    r.keyBuffer = key;
    r.keyBufferLength = key_length;
    r.keyNumber = static_cast<int8_t>(block.KeyNumber());
    status = manager.Execute(r);
    block.SetDataLength(data_length);
  }
  btrieve::PutLe16(status_word, static_cast<uint16_t>(status));
}

}  // namespace

void LoadSingleUserRecordManager(PcMachine& pc) {
  auto manager = std::make_shared<btrieve::RecordManager>();
  PcMachine* machine = &pc;
  pc.InstallHandler(
      kSingleUserInterrupt,
      [machine, manager](Registers& regs) { Serve(*machine, *manager, regs); },
      kSingleUserRecordManagerSegment, kSingleUserVectorOffset);
}

}  // namespace vorlent
