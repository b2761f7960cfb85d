// The resident host's TsrHost operations: start-up's questions along the chain, going
// resident, release and restart, and the paste queue. The loop, the pop-up and the way in and
// out live in host_events.cc, host_popup.cc and host_setup.cc.
#include "platform/host/resident_host.h"

#include <cstdlib>
#include <cstring>

namespace vorlent {
namespace {

std::string ParentSocket() {
  const char* parent = std::getenv(kHostSocketVariable);
  return parent != nullptr ? parent : "";
}

ChainRequest Request(ChainFunction f) {
  ChainRequest r;
  r.function = static_cast<uint16_t>(f);
  return r;
}

// The AX that the chain answers `request` with, or `unanswered` when no host above answers.
uint16_t AskForAx(ChainService& chain, const ChainRequest& request, uint16_t unanswered) {
  ChainAnswer a;
  return chain.Ask(request, &a) ? a.ax : unanswered;
}

}  // namespace

ResidentHost::ResidentHost(TerminalPc& pc, int terminal_in, int terminal_out)
    : pc_(pc),
      in_(terminal_in),
      out_(terminal_out),
      chain_(scheduler_, ParentSocket()),
      output_(terminal_out) {
  input_ = std::make_unique<InputStage>(pc_.caps().name().c_str(), pc_.caps().utf8());
}

ResidentHost::~ResidentHost() {
  if (activation_.running()) activation_.Abandon();
  chain_.Close();
  if (signal_fd_ >= 0) ::close(signal_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void ResidentHost::Choose(const HotKey& hot_key, bool paste_trim, bool paste_enter) {
  input_->ChooseHotKey(hot_key);
  input_->paste().SetPasteOptions(paste_trim, paste_enter);
}

void ResidentHost::SetStacks(uint16_t, uint16_t) {
  // The activation runs on a thread with a stack of its own; the offsets have no use here.
}

uint16_t ResidentHost::CheckResident(const char* identifier, uint16_t* id_word) {
  ChainRequest r = Request(ChainFunction::kCheckResident);
  std::memcpy(r.identifier, identifier, 8);
  ChainAnswer a;
  if (!chain_.Ask(r, &a)) a = {0x544C5651, 0, 1};  // no host above: the first copy, id 1
  *id_word = a.id;
  if (a.ax == 0) next_id_ = a.id;
  return a.ax;
}

uint16_t ResidentHost::CheckHotKey(uint8_t scan_code) {
  ChainRequest r = Request(ChainFunction::kCheckHotKey);
  r.scan_code = scan_code;
  return AskForAx(chain_, r, 0);
}

uint16_t ResidentHost::Release(uint16_t id) {
  // Unload from the pop-up comes here on the activation's thread: the hot key is off from now
  // on, and the copy goes at the next idle moment.
  if (resident_ && (id & 0xFF) == (id_ & 0xFF) && scheduler_.ReleaseAsked()) return 0;
  ChainRequest r = Request(ChainFunction::kRelease);
  r.id = id;
  return AskForAx(chain_, r, kHostYes);
}

uint16_t ResidentHost::Restart(uint8_t id_low) {
  if (resident_ && id_low == (id_ & 0xFF) && scheduler_.RestartAsked()) return 0;
  ChainRequest r = Request(ChainFunction::kRestart);
  r.id = id_low;
  return AskForAx(chain_, r, kHostYes);
}

uint16_t ResidentHost::StuffKeyboard(uint16_t, const char* text, int16_t length, uint16_t flags) {
  return input_->paste().Stuff(text, length, flags);
}

uint16_t ResidentHost::GoResident(uint8_t scan_code, uint8_t, uint16_t, uint16_t) {
  id_ = next_id_;
  chain_.SetIdentity(id_, scan_code);
  if (!SetUp()) {
    RestoreTerminal();
    return 1;
  }
  resident_ = true;
  ShowBanner();
  std::vector<std::pair<std::string, std::string>> environment;
  if (!chain_.socket_path().empty())
    environment.emplace_back(kHostSocketVariable, chain_.socket_path());
  if (shell_.Start(std::getenv("SHELL"), environment) < 0) {
    Explain("the shell cannot be started");
    RestoreTerminal();
    return 1;
  }
  Loop();
  if (scheduler_.popup_running()) CloseOpenPopup();
  // What the program wrote while the size notice was up reaches the terminal before the end.
  EndSizeNotice();
  RestoreTerminal();
  // An activation that would not close cannot be waited for.
  if (scheduler_.popup_running()) std::_Exit(0);
  return 0;
}

}  // namespace vorlent
