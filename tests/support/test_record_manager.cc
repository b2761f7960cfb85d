// The tests' record manager: in-memory keyed files served through the real parameter block.
#include "tests/support/test_record_manager.h"

#include <algorithm>
#include <cstring>

namespace vorlent::testing {
namespace {

// Marks a position block as opened. Close wipes it, so a later request with that block fails with
// kFileNotOpen.
constexpr uint8_t kOpenMagic[4] = {'T', 'R', 'M', 1};

// Position block: magic (4), file index (2), unused (2), current record in key order (4, -1
// when there is none yet).
struct OpenFile {
  int file;
  int32_t current;
};

uint16_t Word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Returns false and leaves *open untouched when the magic is missing, as in a block that was never
// opened or is already closed.
bool ReadOpen(const uint8_t* block, OpenFile* open) {
  if (std::memcmp(block, kOpenMagic, 4) != 0) return false;
  open->file = Word(block + 4);
  int32_t current;
  std::memcpy(&current, block + 8, 4);
  open->current = current;
  return true;
}

void WriteOpen(uint8_t* block, const OpenFile& open) {
  std::memcpy(block, kOpenMagic, 4);
  PutWord(block + 4, static_cast<uint16_t>(open.file));
  std::memcpy(block + 8, &open.current, 4);
}

}  // namespace

TestRecordManager::TestRecordManager(SimulatedPc& pc) : pc_(pc) {
  files_.reserve(16);
}

// The handlers capture this object, so they must be gone before it is. The PC must therefore
// outlive the record manager.
TestRecordManager::~TestRecordManager() {
  if (single_user_) pc_.InstallHandler(kSingleUserInterrupt, {}, 0, 0);
  if (multi_user_) pc_.InstallHandler(kMultiplexInterrupt, {}, 0, 0);
}

void TestRecordManager::AddFile(std::string_view name, std::vector<Record> records) {
  File file;
  file.name = std::string(name);
  for (size_t i = 0; i < records.size(); ++i) {
    // The position comes from the order of adding, before the sort. Records added as B, A are
    // stored as A, B, and A keeps PositionOf(1). The stable sort leaves equal keys in the order
    // they were added.
    file.records.push_back({records[i].key, records[i].data, PositionOf(static_cast<int>(i))});
  }
  std::stable_sort(file.records.begin(), file.records.end(),
                   [](const StoredRecord& a, const StoredRecord& b) { return a.key < b.key; });
  files_.push_back(std::move(file));
}

// The handlers stay installed, so requests are still served. An old position block then fails with
// kFileNotOpen until files are added up to its index, after which it refers to the new file there.
void TestRecordManager::Reset() {
  files_.clear();
  answer_count_ = 0;
  log_count_ = 0;
  busy_answers_ = 0;
  open_files_ = 0;
}

void TestRecordManager::InstallSingleUser() {
  single_user_ = true;
  pc_.InstallHandler(
      kSingleUserInterrupt, [this](Registers& regs) { Serve(regs); }, kVectorSegment,
      kSingleUserVectorOffset);
}

void TestRecordManager::InstallMultiUser(uint16_t process_id) {
  multi_user_ = true;
  process_id_ = process_id;
  pc_.InstallHandler(
      kMultiplexInterrupt, [this](Registers& regs) { Multiplex(regs); }, kVectorSegment, 0x0100);
}

// Entries are tried in the order added; one beyond the table's size is dropped silently. With skip
// 1 and times 2, the first matching request is served normally, the next two get the status and
// the fourth is normal again. With perform, the operation still takes place and just its status is
// replaced.
void TestRecordManager::AnswerStatus(int16_t operation, int16_t status, int times, int skip,
                                     bool perform) {
  if (answer_count_ < static_cast<int>(answers_.size())) {
    answers_[answer_count_++] = {operation, status, times, skip, perform};
  }
}

std::vector<int16_t> TestRecordManager::Operations() const {
  // The count keeps rising after the log is full, so it is capped here to the entries actually
  // stored.
  const int n = std::min(log_count_, static_cast<int>(log_.size()));
  return std::vector<int16_t>(log_.begin(), log_.begin() + n);
}

int TestRecordManager::CountOf(int16_t operation) const {
  const int n = std::min(log_count_, static_cast<int>(log_.size()));
  return static_cast<int>(std::count(log_.begin(), log_.begin() + n, operation));
}

void TestRecordManager::Multiplex(Registers& regs) {
  switch (regs.ax) {
    case kMultiUserDetect:
      regs.set_al(kMultiUserPresentAnswer);
      return;
    case kMultiUserFirstRequest:
    case kMultiUserRequest:
      regs.bx = process_id_;
      // A busy answer never reaches Serve, so the request is not logged and uses up no forced
      // answer.
      if (busy_answers_ > 0) {
        --busy_answers_;
        regs.set_al(1);
        return;
      }
      Serve(regs);
      regs.set_al(0);
      return;
    default:
      return;  // not ours: passed along unchanged
  }
}

// Results travel through the caller's memory, not the registers: the status to the status word,
// the data length back into the block. Without a reachable block, the right interface mark or a
// place for the status, it returns silently and logs nothing.
void TestRecordManager::Serve(Registers& regs) {
  uint8_t* bytes = pc_.Resolve(regs.ds, regs.dx, kParameterBlockBytes);
  if (bytes == nullptr) return;
  std::memcpy(last_block_.data(), bytes, kParameterBlockBytes);
  ParameterBlock block(bytes);
  if (!block.SpeaksThisInterface()) return;  // not a request for us
  uint8_t* status_word = pc_.ResolveFar(block.Pointer(block_field::kStatusWord), 2);
  if (status_word == nullptr) return;

  const int16_t operation = block.Operation();
  uint16_t length = block.DataLength();
  last_data_length_in_ = length;
  last_key_number_ = block.KeyNumber();
  if (log_count_ < static_cast<int>(log_.size())) log_[log_count_] = operation;
  ++log_count_;

  uint8_t* data = pc_.ResolveFar(block.Pointer(block_field::kDataBuffer), length);
  uint8_t* position_block =
      pc_.ResolveFar(block.Pointer(block_field::kPositionBlock), kPositionBlockBytes);
  const int key_length = block.KeyLength();
  uint8_t* key = pc_.ResolveFar(block.Pointer(block_field::kKeyBuffer), key_length);
  const bool plus38_right = block.PositionPlus38Agrees();
  // The key is saved before Perform, which overwrites the key buffer with the key it found.
  if (operation == 9 && key != nullptr) {
    last_ge_key_length_ = std::min<int>(key_length, static_cast<int>(last_ge_key_.size()));
    std::memcpy(last_ge_key_.data(), key, static_cast<size_t>(last_ge_key_length_));
  }

  ForcedAnswer* forced = nullptr;
  for (int i = 0; i < answer_count_; ++i) {
    ForcedAnswer& a = answers_[i];
    if (a.operation != operation || a.times == 0) continue;
    // A skipped entry does not end the search, so one request can lower the skip count of several
    // entries before one applies.
    if (a.skip > 0) {
      --a.skip;
      continue;
    }
    --a.times;
    forced = &a;
    break;
  }

  int16_t status;
  // Tested before the pointers, so a forced status is given even for a bad block, and the data and
  // position stay as they were.
  if (forced != nullptr && !forced->perform) {
    status = forced->status;
  } else if (data == nullptr || position_block == nullptr || key == nullptr || !plus38_right) {
    status = kInvalidOperation;  // a block that names memory outside its segment
  } else {
    status = Perform(operation, position_block, data, &length, length, key, key_length);
    block.SetDataLength(length);
    if (forced != nullptr) status = forced->status;
  }
  PutWord(status_word, static_cast<uint16_t>(status));
}

const TestRecordManager::File* TestRecordManager::FindFile(const char* path) const {
  const size_t n = std::strlen(path);
  for (const File& f : files_) {
    const size_t m = f.name.size();
    if (n == m && f.name == path) return &f;
    // Lets a bare name match the end of a path, but just after a slash: CUST.BTR matches
    // /data/CUST.BTR, where path[14 - 8 - 1] is the slash, and not /data/XCUST.BTR.
    if (n > m && path[n - m - 1] == '/' && f.name.compare(0, m, path + n - m) == 0) return &f;
  }
  return nullptr;
}

int16_t TestRecordManager::ReturnRecord(const StoredRecord& record, uint8_t* data, uint16_t* length,
                                        uint32_t data_room) {
  const uint32_t size = static_cast<uint32_t>(record.data.size());
  const uint32_t n = std::min(size, data_room);
  std::memcpy(data, record.data.data(), n);
  *length = static_cast<uint16_t>(n);
  return n < size ? 22 : 0;
}

int16_t TestRecordManager::Perform(int16_t operation, uint8_t* position_block, uint8_t* data,
                                   uint16_t* length, uint32_t data_room, uint8_t* key,
                                   int key_length) {
  if (operation == 0) {  // Open: the path is in the key buffer
    const int n = static_cast<int>(strnlen(reinterpret_cast<const char*>(key), key_length));
    std::memcpy(last_open_path_.data(), key, n);
    last_open_path_[n] = '\0';
    const File* file = FindFile(last_open_path_.data());
    if (file == nullptr) return kFileNotFound;
    // The -1 means no current record: Get Next and Get Previous are refused until another get has
    // found one.
    WriteOpen(position_block, {static_cast<int>(file - files_.data()), -1});
    ++open_files_;
    return 0;
  }

  OpenFile open;
  if (!ReadOpen(position_block, &open) || open.file >= static_cast<int>(files_.size())) {
    return kFileNotOpen;
  }
  const std::vector<StoredRecord>& records = files_[open.file].records;
  const int32_t count = static_cast<int32_t>(records.size());
  int32_t target = open.current;

  switch (operation) {
    case 1:  // Close
      std::memset(position_block, 0, 12);
      --open_files_;
      return 0;
    case 6:  // Get Next
      if (open.current < 0) return kInvalidPositioning;
      // Status 9 returns before the position is written. At the last of three records a failed Get
      // Next stays at index 2, and Get Previous then yields index 1.
      if (open.current + 1 >= count) return 9;
      target = open.current + 1;
      break;
    case 7:  // Get Previous
      if (open.current < 0) return kInvalidPositioning;
      if (open.current == 0) return 9;
      target = open.current - 1;
      break;
    case 9: {  // Get Greater or Equal: the key value in the key buffer
      const std::string_view wanted(reinterpret_cast<const char*>(key),
                                    strnlen(reinterpret_cast<const char*>(key), key_length));
      target = -1;
      for (int32_t i = 0; i < count; ++i) {
        // The records are sorted, so the first match is the lowest key that qualifies, and among
        // equal keys the one added first.
        if (std::string_view(records[i].key) >= wanted) {
          target = i;
          break;
        }
      }
      if (target < 0) return 9;
      const size_t n = std::min(records[target].key.size(), static_cast<size_t>(key_length));
      std::memcpy(key, records[target].key.data(), n);
      if (static_cast<int>(n) < key_length) key[n] = '\0';
      break;
    }
    case 12:  // Get First
      if (count == 0) return 9;
      target = 0;
      break;
    case 13:  // Get Last
      if (count == 0) return 9;
      target = count - 1;
      break;
    case 22: {  // Get Position: 4 bytes at the start of the data buffer
      if (open.current < 0) return kInvalidPositioning;
      if (data_room < 4) return 22;
      const uint32_t position = records[open.current].position;
      std::memcpy(data, &position, 4);
      *length = 4;
      return 0;
    }
    case 23: {  // Get Direct: the position at the start of the data buffer
      if (data_room < 4) return 22;
      uint32_t position;
      std::memcpy(&position, data, 4);
      target = -1;
      for (int32_t i = 0; i < count; ++i) {
        if (records[i].position == position) target = i;
      }
      if (target < 0) return kInvalidRecordAddress;
      break;
    }
    default:
      return kInvalidOperation;
  }

  open.current = target;
  // Reached only by a get that found its record. The position is saved before the copy, so the
  // record becomes current even when it does not fit and status 22 is returned.
  WriteOpen(position_block, open);
  return ReturnRecord(records[target], data, length, data_room);
}

}  // namespace vorlent::testing
