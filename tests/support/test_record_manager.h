// A small record manager of the tests' own, answering on the simulated PC the way Vorlent
// expects any record manager to answer: single-user on interrupt 7Bh (vector offset 0033h) or
// multi-user on the multiplex interrupt 2Fh (AB00h to AB02h). It holds in-memory keyed files,
// reads and writes everything through the real 28-byte parameter block, resolving each far
// pointer through the PC's segment map with its bounds checked, and keeps its state about an
// open file in the caller's position block.
//
// Files are set up before a test runs; answering a request never allocates, so activations
// that use it can be checked for zero allocations. A test can make an operation answer a given
// status, and reads back the operations issued, in order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/simulated_pc.h"

namespace vorlent::testing {

class TestRecordManager {
 public:
  // Statuses of its own besides 0, 9 and 22.
  static constexpr int16_t kInvalidOperation = 1;
  static constexpr int16_t kFileNotOpen = 3;
  static constexpr int16_t kInvalidPositioning = 8;
  static constexpr int16_t kFileNotFound = 12;
  static constexpr int16_t kInvalidRecordAddress = 43;
  static constexpr uint16_t kVectorSegment = 0x3000;

  struct Record {
    std::string key;   // the file's one key; records come in its order
    std::string data;  // the record's bytes
  };

  explicit TestRecordManager(SimulatedPc& pc);
  ~TestRecordManager();
  TestRecordManager(const TestRecordManager&) = delete;
  TestRecordManager& operator=(const TestRecordManager&) = delete;

  // A file opened by `name`, or by any path ending in "/name". Records may come in any order;
  // records with equal keys keep theirs. A record's physical position follows the order given.
  void AddFile(std::string_view name, std::vector<Record> records);
  // Forgets every file, forced answer and logged operation.
  void Reset();

  // Loads it: single-user on 7Bh at kVectorSegment:0033h, or multi-user on 2Fh, answering
  // AB00h with 4Dh and every request with the process id `process_id` in BX.
  void InstallSingleUser();
  void InstallMultiUser(uint16_t process_id = 0x0517);
  // The next `count` multi-user requests answer with AL = 1 (repeat it) and do nothing.
  void AnswerBusy(int count) { busy_answers_ = count; }

  // The next `times` requests of `operation`, after `skip` of them have been served, answer
  // `status`. With `perform` the operation is carried out first and its status replaced;
  // otherwise nothing else happens (the data length is left as given).
  void AnswerStatus(int16_t operation, int16_t status, int times = 1, int skip = 0,
                    bool perform = false);
  void ClearAnswers() { answer_count_ = 0; }

  // The operations served (forced answers included), in order.
  std::vector<int16_t> Operations() const;
  int CountOf(int16_t operation) const;
  int operation_count() const { return log_count_; }
  void ClearLog() { log_count_ = 0; }

  // What the last request carried.
  std::string last_open_path() const { return last_open_path_.data(); }
  uint16_t last_data_length_in() const { return last_data_length_in_; }
  int last_key_number() const { return last_key_number_; }
  // The key buffer's bytes as the last Get Greater or Equal was given them.
  std::string last_greater_or_equal_key() const {
    return std::string(reinterpret_cast<const char*>(last_ge_key_.data()), last_ge_key_length_);
  }
  const std::array<uint8_t, kParameterBlockBytes>& last_block() const { return last_block_; }
  // Files opened and not yet closed.
  int open_files() const { return open_files_; }
  // The physical position the manager gives record `index` of the order in which AddFile got
  // the records of `file` (0-based, in AddFile order).
  static uint32_t PositionOf(int index) {
    return 0x00010000u + 0x1F3u * static_cast<uint32_t>(index);
  }

 private:
  struct StoredRecord {
    std::string key;
    std::string data;
    uint32_t position;
  };
  struct File {
    std::string name;
    std::vector<StoredRecord> records;  // in key order
  };
  struct ForcedAnswer {
    int16_t operation;
    int16_t status;
    int times;
    int skip;
    bool perform;
  };

  void Serve(Registers& regs);
  void Multiplex(Registers& regs);
  int16_t Perform(int16_t operation, uint8_t* position_block, uint8_t* data, uint16_t* length,
                  uint32_t data_room, uint8_t* key, int key_length);
  int16_t ReturnRecord(const StoredRecord& record, uint8_t* data, uint16_t* length,
                       uint32_t data_room);
  const File* FindFile(const char* path) const;

  SimulatedPc& pc_;
  std::vector<File> files_;
  bool single_user_ = false;
  bool multi_user_ = false;
  uint16_t process_id_ = 0;
  int busy_answers_ = 0;
  std::array<ForcedAnswer, 32> answers_{};
  int answer_count_ = 0;
  std::array<int16_t, 8192> log_{};
  int log_count_ = 0;
  std::array<char, 256> last_open_path_{};
  uint16_t last_data_length_in_ = 0;
  int last_key_number_ = -1;
  std::array<uint8_t, 256> last_ge_key_{};
  int last_ge_key_length_ = 0;
  std::array<uint8_t, kParameterBlockBytes> last_block_{};
  int open_files_ = 0;
};

}  // namespace vorlent::testing
