// Fuzzes what vlt-recmgr does with the messages of one client connection, through the server's
// own handling of a message (RecordManagerServer::AnswerMessage) and its real record manager,
// on real files opened through descriptors as clients send them: strict decoding, the rules on
// descriptors, the operations on the files and the encoding of each answer. Also decodes every
// message as an answer, as a client would.
//
// Input: up to 16 frames, each
//    0  1  what comes with the message: its low bits pick a descriptor (or none, or descriptors
//          the kernel dropped); bit 7 puts the position block of the latest answer into the
//          message, so that an Open's block can be walked on by the requests after it
//    1  2  message length, little-endian, then the message.
// Nothing may crash, hang, or read or write outside a message; each answer must decode again
// and return no more data than its request had room for.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/btrieve/file_layout.h"
#include "platform/btrieve/file_writer.h"
#include "platform/btrieve/index_cache.h"
#include "platform/btrieve/record_list.h"
#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server.h"
#include "platform/btrieve/server_engine.h"
#include "platform/btrieve/server_protocol.h"
#include "platform/btrieve/server_socket.h"

namespace vorlent {
namespace {

using btrieve::KeySegment;
namespace key_flag = btrieve::key_flag;

constexpr size_t kMaxFrames = 16;

KeySegment Segment(uint16_t offset, uint16_t length, btrieve::KeyType type, uint16_t flags) {
  KeySegment s;
  s.offset = offset;
  s.length = length;
  s.type = type;
  s.flags = flags | key_flag::kExtendedType;
  return s;
}

// Fixed 32-byte records: a name (zstring, duplicates), a number (integer, unique), and a
// descending key of two segments.
std::vector<uint8_t> FixedFile() {
  btrieve::FileLayout layout;
  layout.pageSize = 1024;
  layout.recordLength = 32;
  layout.keys.resize(3);
  layout.keys[0].segments = {Segment(0, 16, btrieve::KeyType::kZstring, key_flag::kDuplicates)};
  layout.keys[1].segments = {Segment(16, 4, btrieve::KeyType::kInteger, 0)};
  layout.keys[2].segments = {
      Segment(20, 4, btrieve::KeyType::kString,
              key_flag::kDuplicates | key_flag::kSegmented | key_flag::kDescending),
      Segment(24, 2, btrieve::KeyType::kUnsignedBinary, key_flag::kDuplicates)};
  btrieve::RecordList records;
  const char* names[] = {"bolt", "nut", "washer", "nut", "screw", "", "anchor", "bolt"};
  for (int i = 0; i < 40; ++i) {
    uint8_t r[32] = {};
    std::memcpy(r, names[i % 8], std::strlen(names[i % 8]));
    int32_t number = i * 37 - 500;
    std::memcpy(r + 16, &number, 4);
    std::memcpy(r + 20, names[(i * 3) % 8], std::strlen(names[(i * 3) % 8]) < 4 ? 1 : 4);
    r[24] = static_cast<uint8_t>(i % 5);
    records.Add(r, sizeof r);
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!btrieve::WriteDataFile(layout, records, &image, &error)) abort();
  return image;
}

// Variable-length records over a 12-byte fixed part, keyed by a case-insensitive string.
std::vector<uint8_t> VariableFile() {
  btrieve::FileLayout layout;
  layout.pageSize = 512;
  layout.recordLength = 12;
  layout.variable = true;
  layout.keys.resize(1);
  layout.keys[0].segments = {
      Segment(0, 8, btrieve::KeyType::kString, key_flag::kDuplicates | key_flag::kCaseInsensitive)};
  btrieve::RecordList records;
  for (int i = 0; i < 12; ++i) {
    std::string r(12 + static_cast<size_t>(i * 97 % 700), static_cast<char>('a' + i));
    std::memcpy(r.data(), i % 2 ? "ITEM" : "item", 4);
    r[4] = static_cast<char>('0' + i % 10);
    records.Add(r);
  }
  std::vector<uint8_t> image;
  std::string error;
  if (!btrieve::WriteDataFile(layout, records, &image, &error)) abort();
  return image;
}

// The descriptors a client could send, of files that are unlinked at once, so that nothing
// stays behind however the run ends: two Btrieve files, a file that is none, the first file
// opened O_PATH (no right to read), a directory.
struct Files {
  std::vector<int> descriptors;

  Files() {
    char dir[] = "/tmp/vlt-fuzz-recmgr-XXXXXX";
    if (::mkdtemp(dir) == nullptr) abort();
    std::string base = dir;
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
      std::string path = base + "/" + name;
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        abort();
      descriptors.push_back(fd);
      return path;
    };
    std::string fixed = write("fixed.dat", FixedFile());
    std::string variable = write("variable.dat", VariableFile());
    std::string other = write("other.dat", std::vector<uint8_t>(3000, 0x5A));
    descriptors.push_back(::open(fixed.c_str(), O_PATH | O_CLOEXEC));
    descriptors.push_back(::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& path : {fixed, variable, other}) ::unlink(path.c_str());
    ::rmdir(dir);
    for (int fd : descriptors) {
      if (fd < 0) abort();
    }
  }

  // What comes with a message, as the server's receiving would report it.
  int Pick(uint8_t selector) const {
    size_t n = descriptors.size();
    size_t i = (selector & 0x7F) % (n + 3);
    if (i < n) return descriptors[i];
    return i == n ? kNoDescriptor : i == n + 1 ? kDescriptorsLost : kSeveralDescriptors;
  }
};

struct Harness {
  Files files;
  btrieve::IndexCache cache;
  btrieve::RecordManager manager{&cache, btrieve::FileAccess::kDescriptorsOnly};
  RecordManagerExecutor executor{manager};
  RecordManagerServer server{executor, Options()};
  std::vector<uint8_t> message = std::vector<uint8_t>(wire::kMaxRequestBytes);
  std::vector<uint8_t> answer = std::vector<uint8_t>(wire::kMaxAnswerBytes);

  static ServerOptions Options() {
    ServerOptions options;
    options.socket_path = "/nonexistent/never-listened";
    options.execution_slots = 4;
    options.log = [](const std::string&) {};
    return options;
  }
};

}  // namespace
}  // namespace vorlent

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace vorlent;
  static Harness* h = new Harness();  // lives as long as the process, as a server does

  uint16_t process_id = 0;
  uint8_t position[kPositionBlockBytes] = {};
  size_t at = 0;
  for (size_t frame = 0; frame < kMaxFrames && at + 3 <= size; ++frame) {
    uint8_t selector = bytes[at];
    size_t length = bytes[at + 1] | (bytes[at + 2] << 8);
    at += 3;
    if (length > size - at) length = size - at;
    const uint8_t* m = bytes + at;
    at += length;

    wire::Answer a;
    if (wire::DecodeAnswer(m, length, &a) && a.kind == wire::AnswerKind::kDone) {
      // Every byte the answer names lies inside it.
      if (a.data + a.data_length + a.key_length > m + length) abort();
    }

    // The server decodes in place, so each message gets a copy of its own, exactly its size.
    std::memcpy(h->message.data(), m, length);
    if ((selector & 0x80) && length >= wire::kRequestHeadBytes) {
      std::memcpy(h->message.data() + 40, position, sizeof position);
    }
    wire::Request r;
    bool request =
        wire::DecodeRequest(h->message.data(), length, &r) == wire::RejectReason::kNone &&
        r.kind == wire::RequestKind::kRequest;
    uint16_t room = request ? r.data_length : 0;
    size_t n = h->server.AnswerMessage(&process_id, h->message.data(), length,
                                       h->files.Pick(selector), h->answer.data());
    if (!wire::DecodeAnswer(h->answer.data(), n, &a)) abort();
    if (a.kind == wire::AnswerKind::kDone) {
      if (!request || a.data_length > room) abort();
      std::memcpy(position, a.position_block, sizeof position);
    }
  }
  h->server.EndProcess(process_id);
  return 0;
}
