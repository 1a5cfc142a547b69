#pragma once
// Reads the port on a thread of its own and hands every byte, in arrival order, to a handler that
// runs on that thread. Destroying the reader ends it promptly, also while it waits for bytes.

#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

#include "platform/SerialPort.h"

namespace quedrin {

class TLineReader {
public:
  using TByteHandler = std::function<void(std::uint8_t AByte)>;
  // A read that failed (the line hung up, the device went away). Only the first failure of a run
  // of them is reported; the reader tries again every 200 ms until a read succeeds or it is stopped.
  using TErrorHandler = std::function<void(std::string_view AMessage)>;

  // APort must outlive the reader; the thread starts here.
  TLineReader(platform::TSerialPort& APort, TByteHandler AOnByte, TErrorHandler AOnError);
  ~TLineReader();
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

private:
  void Run();
  // Waits for bytes or the stop; false on the stop.
  bool WaitForBytes(int ATimeoutMs);

  platform::TSerialPort& FPort;
  TByteHandler FOnByte;
  TErrorHandler FOnError;
  int FStopEvent = -1;  // an eventfd: readable once the stop is asked for
  std::thread FThread;
};

}  // namespace quedrin
