#pragma once
// The engine's services to the connector side while one of its operations runs (see
// FiscalBackend.h): keep-alive frames, the receipt view and the trace log. Reader thread only.

#include <string_view>

#include "emulator/engine/FiscalBackend.h"
#include "emulator/engine/FrameSender.h"
#include "emulator/engine/ReceiptView.h"

namespace quedrin {

class TEngineHooks final : public IEngineHooks {
public:
  // ASender and AView must outlive the hooks. ATrace: the trace log and the receipt view are on.
  TEngineHooks(TFrameSender& ASender, IReceiptView& AView, bool ATrace) : FSender(ASender), FView(AView), FTrace(ATrace) {}

  void KeepAliveDuring(TBusyKind AKind, const std::function<void()>& AWork) override;
  void ViewCheck(std::string_view ABase64) override;
  // Trace lines go to the process's log (the program's "qd_" day file).
  void WriteTrace(std::string_view AText, common::TTypeMessage ALevel) override;

private:
  TFrameSender& FSender;
  IReceiptView& FView;
  const bool FTrace;
};

}  // namespace quedrin
