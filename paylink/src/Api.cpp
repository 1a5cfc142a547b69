// The exported functions: argument checks and the boundary that no exception crosses.

#include <exception>

#include "paylink.h"
#include "paylink/src/PosHandle.h"

namespace {

using paylink::TPosHandle;

constexpr std::int32_t DefaultOpenSeconds = 15;

TPosHandle* FromHandle(pos_handle_t AHandle) { return reinterpret_cast<TPosHandle*>(AHandle); }
pos_handle_t ToHandle(TPosHandle* AHandle) { return reinterpret_cast<pos_handle_t>(AHandle); }

// Runs an operation of an open handle; a null handle or an escaped exception gives AFailure.
template <class TResult, class TOperation>
TResult Call(pos_handle_t AHandle, TResult AFailure, TOperation AOperation) noexcept {
  TPosHandle* Handle = FromHandle(AHandle);
  if (Handle == nullptr) return AFailure;
  try {
    return AOperation(*Handle);
  } catch (const std::exception& AError) {
    Handle->Failed(&AError);
  } catch (...) {
    Handle->Failed(nullptr);
  }
  return AFailure;
}

}  // namespace

extern "C" {

bool pos_open_with_timeout(pos_handle_t* handle, const char* address, int32_t timeout_s, const char* log_path) {
  if (handle == nullptr || address == nullptr) return false;
  try {
    auto Opened = TPosHandle::Open(address, timeout_s, log_path);
    if (!Opened) return false;
    *handle = ToHandle(Opened.release());
    return true;
  } catch (...) {
    return false;
  }
}

bool pos_open(pos_handle_t* handle, const char* address, const char* log_path) {
  return pos_open_with_timeout(handle, address, DefaultOpenSeconds, log_path);
}

bool pos_close(pos_handle_t* handle) {
  if (handle == nullptr || *handle == nullptr) return true;
  const bool Closed = Call(*handle, false, [](TPosHandle& AHandle) { return AHandle.Close(); });
  delete FromHandle(*handle);
  *handle = nullptr;
  return Closed;
}

bool pos_send(pos_handle_t handle, int32_t action) {
  return Call(handle, false, [&](TPosHandle& AHandle) { return AHandle.Send(action); });
}

int32_t pos_receive(pos_handle_t handle, int32_t timeout_ms) {
  return Call(handle, RESP_ERROR, [&](TPosHandle& AHandle) { return AHandle.Receive(timeout_ms); });
}

bool pos_set(pos_handle_t handle, const char* name, const char* value) {
  return Call(handle, false, [&](TPosHandle& AHandle) { return AHandle.Set(name, value); });
}

bool pos_get(pos_handle_t handle, const char* name, char* buffer, int32_t size) {
  return Call(handle, false, [&](TPosHandle& AHandle) { return AHandle.Get(name, buffer, size); });
}

bool pos_get_first(pos_handle_t handle, char* name, int32_t name_size, char* value, int32_t value_size) {
  return Call(handle, false, [&](TPosHandle& AHandle) { return AHandle.GetFirst(name, name_size, value, value_size); });
}

bool pos_get_next(pos_handle_t handle, char* name, int32_t name_size, char* value, int32_t value_size) {
  return Call(handle, false, [&](TPosHandle& AHandle) { return AHandle.GetNext(name, name_size, value, value_size); });
}

int32_t pos_error(pos_handle_t handle) {
  return Call(handle, ERR_FAILURE, [](TPosHandle& AHandle) { return AHandle.Error(); });
}

int32_t pos_get_length(pos_handle_t handle, const char* name) {
  return Call(handle, 0, [&](TPosHandle& AHandle) { return AHandle.GetLength(name); });
}

int32_t pos_get_max_length(pos_handle_t handle) {
  return Call(handle, 0, [](TPosHandle& AHandle) { return AHandle.GetMaxLength(); });
}

}  // extern "C"
