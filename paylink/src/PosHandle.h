#pragma once
// One open link to a terminal with its field list, MAC state, error code and log.
// Operations raise on internal errors; the exported functions turn that into failure results.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "paylink/src/FieldList.h"
#include "paylink/src/Link.h"
#include "paylink/src/Mac.h"
#include "paylink/src/PosLog.h"

namespace paylink {

class TPosHandle {
 public:
  // Opens the link, retrying an unacknowledged handshake with a fresh link until ATimeoutSeconds
  // have passed; nullptr (logged) when it could not be opened.
  static std::unique_ptr<TPosHandle> Open(const char* AAddress, std::int32_t ATimeoutSeconds, const char* ALogPath);

  bool Close();
  bool Set(const char* AName, const char* AValue);
  bool Send(std::int32_t AAction);
  std::int32_t Receive(std::int32_t ATimeoutMs);
  bool Get(const char* AName, char* ABuffer, std::int32_t ASize);
  bool GetFirst(char* AName, std::int32_t ANameSize, char* AValue, std::int32_t AValueSize);
  bool GetNext(char* AName, std::int32_t ANameSize, char* AValue, std::int32_t AValueSize);
  std::int32_t Error();
  std::int32_t GetLength(const char* AName);
  std::int32_t GetMaxLength();

  // Records a failure that escaped an operation (logs it and sets the error code).
  void Failed(const std::exception* AError) noexcept;

 private:
  TPosHandle(std::unique_ptr<TPosLog> ALog, std::unique_ptr<comm_lnk_cmd> ALink);
  bool GetAt(std::size_t AIndex, char* AName, std::int32_t ANameSize, char* AValue, std::int32_t AValueSize);
  void NoteLength(std::size_t ALength);

  std::unique_ptr<TPosLog> FLog;
  std::unique_ptr<comm_lnk_cmd> FLink;
  TFieldList FFields;
  std::size_t FMaxLength = 0;
  std::size_t FCursor = 0;
  std::optional<TMacKey> FMacKey;
  std::int32_t FError;
};

}  // namespace paylink
