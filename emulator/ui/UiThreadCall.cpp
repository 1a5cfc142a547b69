#include "emulator/ui/UiThreadCall.h"

#include <QMetaObject>
#include <memory>

namespace quedrin::ui {

void TUiThreadCall::Run(std::function<void()> AWork) {
  // Guarded by FLock; shared, as a released caller may be gone before its work runs.
  auto Done = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      &FContext,
      [this, Done, Work = std::move(AWork)] {
        Work();
        {
          std::lock_guard Guard(FLock);
          *Done = true;
        }
        FWake.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock Lock(FLock);
  FWake.wait(Lock, [&] { return *Done || FReleased; });
}

void TUiThreadCall::Release() {
  {
    std::lock_guard Guard(FLock);
    FReleased = true;
  }
  FWake.notify_all();
}

void TUiThreadCall::Resume() {
  std::lock_guard Guard(FLock);
  FReleased = false;
}

}  // namespace quedrin::ui
