// The fixture of the interrupt 2Fh transport's tests: Vorlent's own RecordManagerCall on the
// simulated PC, a MultiUserClient on its interrupt 2Fh, and an in-process server (or the real
// vlt-recmgr) on a private socket, with a small parts file to read.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/btrieve/multi_user_client.h"
#include "platform/btrieve/record_manager.h"
#include "platform/btrieve/server_engine.h"
#include "platform/pc/simulated_pc.h"
#include "recmgr/data_segment.h"
#include "recmgr/record_manager_call.h"
#include "recmgr/record_operations.h"
#include "tests/multiuser/parts_file.h"
#include "tests/multiuser/server_fixture.h"
#include "tests/support/vorlent_state.h"

namespace vorlent::testing {

// Sends record requests through the whole transport: Call hands the shared data segment's buffers
// to RecordManagerCall, the handler on the simulated PC passes the interrupt to the client, and
// the client talks over the socket to the server. SetUp starts no server, so a test calls
// StartServer and then Open before it reads. Calls share one position block, so a new Open
// replaces the file that Get reads.
class MultiUserClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindPc(pc);
    ResetVorlentState();
    MapDataSegment();
    std::string error;
    ASSERT_TRUE(WritePartsFile(parts, {"bolt", "nut", "washer"}, &error)) << error;
    pc.InstallHandler(
        kMultiplexInterrupt, [this](Registers& regs) { client.Multiplex(regs); }, 0xF100, 0);
  }

  void StartServer(int slots = 0, bool group_allowed = false, gid_t group = 0,
                   int idle_timeout_ms = 0) {
    ServerOptions options;
    options.socket_path = socket_path;
    options.execution_slots = slots;
    options.idle_timeout_ms = idle_timeout_ms;
    options.group_allowed = group_allowed;
    options.group = group;
    // The new server is built before the assignment destroys an old one, and both would use the
    // same socket path, so a test that restarts the server stops the old one first.
    server = std::make_unique<RecordManagerServer>(gated, options);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
  }

  int16_t Call(int16_t operation, uint16_t* length) {
    return RecordManagerCall(operation, TheDataSegment.positionBlock, TheDataSegment.dataBuffer,
                             length, TheDataSegment.keyBuffer, 0);
  }

  int16_t Open(const std::string& path) {
    // Clearing the buffer leaves nothing of a longer earlier path behind the new one. The path and
    // its final zero must fit, as strcpy does not check.
    std::memset(TheDataSegment.keyBuffer, 0, sizeof TheDataSegment.keyBuffer);
    std::strcpy(reinterpret_cast<char*>(TheDataSegment.keyBuffer), path.c_str());
    uint16_t length = kPartsRecordBytes;
    return Call(operations::kOpen, &length);
  }
  int16_t Open() { return Open(parts); }

  // The name in the record that `operation` returns.
  std::string Get(int16_t operation, int16_t* status) {
    uint16_t length = kPartsRecordBytes;
    *status = Call(operation, &length);
    std::string record(reinterpret_cast<char*>(TheDataSegment.dataBuffer), length);
    return record.substr(0, record.find('\0'));
  }

  // Members are built in this order and destroyed in reverse: the paths need dir, the client needs
  // pc and socket_path, and the server goes before the executors and the manager it runs on.
  PrivateDirectory dir;
  std::string socket_path = dir.File("recmgr.sock");
  std::string parts = dir.File("parts.dat");
  btrieve::RecordManager manager{nullptr, btrieve::FileAccess::kDescriptorsOnly};
  RecordManagerExecutor executor{manager};
  GatedExecutor gated{executor};
  std::unique_ptr<RecordManagerServer> server;
  SimulatedPc pc;
  MultiUserClient client{pc, socket_path};
};

// A process's state letter in /proc ('T' when stopped).
inline char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself hold some, so the last one counts: in
  // "42 (a) b) T" the state is two characters after it. An entry that cannot be read gives empty
  // text and so a question mark.
  size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

}  // namespace vorlent::testing
