#pragma once
// The window's receipt view as the engine fills it while tracing.

#include <string>

namespace quedrin {

class IReceiptView {
public:
  virtual ~IReceiptView() = default;
  // Adds one decoded receipt text. Called on the engine's reader thread; the implementation does
  // the work on the UI thread and returns when it is done.
  virtual void AddReceipt(const std::string& AText) = 0;
};

}  // namespace quedrin
