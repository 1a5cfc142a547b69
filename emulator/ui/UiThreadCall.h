#pragma once
// Work that another thread hands to the window's thread and waits for. The window's thread may in
// turn wait for that other thread (closing the port waits for the engine's reader, which may be
// handing over a receipt just then); it releases the waiting callers first, so neither waits for
// the other.
#include <QObject>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quedrin::ui {

class TUiThreadCall {
public:
  // AContext's thread runs the work; work still queued when AContext is destroyed is dropped, so
  // AContext must own this object.
  explicit TUiThreadCall(QObject& AContext) : FContext(AContext) {}

  // Any thread but AContext's: queues AWork for AContext's thread and returns once it ran, or at
  // once while released.
  void Run(std::function<void()> AWork);
  // AContext's thread, before it waits for the calling threads: callers waiting now or later
  // return at once; their work still runs when the thread gets to it.
  void Release();
  // AContext's thread, once those callers are gone: callers wait for their work again.
  void Resume();

private:
  QObject& FContext;
  std::mutex FLock;
  std::condition_variable FWake;
  bool FReleased = false;
};

}  // namespace quedrin::ui
