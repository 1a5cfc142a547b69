/*
 * Carries out the engine hooks: keep-alive frames around a piece of work, plus receipt view and
 * log lines only while tracing is on.
 */
#include "emulator/engine/EngineHooks.h"

#include "common/Encoding.h"
#include "common/Log.h"
#include "emulator/engine/KeepAlive.h"

namespace quedrin {

void TEngineHooks::KeepAliveDuring(TBusyKind AKind, const std::function<void()>& AWork) {
  // The sender's destructor stops its frames as this scope ends, also when AWork raises.
  const TKeepAliveSender Sender(FSender, AKind == TBusyKind::bkConnector ? "WRK" : "PRN");
  AWork();
}

void TEngineHooks::ViewCheck(std::string_view ABase64) {
  if (FTrace) FView.AddReceipt(common::Base64Decode(ABase64));
}

void TEngineHooks::WriteTrace(std::string_view AText, common::TTypeMessage ALevel) {
  if (FTrace && ALevel >= common::tmDebug && ALevel <= common::tmError) common::Log("", AText, ALevel);
}

}  // namespace quedrin
