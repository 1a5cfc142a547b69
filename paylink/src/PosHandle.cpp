/*
 * Implements the operations of one terminal handle on top of comm_lnk_cmd and the message codec.
 * Set fills the field list or the MAC key, Send encodes the list, adds a MAC when a key is set,
 * sends it and clears it on success, and Receive replaces the list with the terminal's answer for
 * Get, GetFirst and GetNext to read. Every step is logged, with secrets masked by LoggedValue.
 * FError becomes ERR_FAILURE after a failed Set or Send and is reset by a successful Send or a
 * returning Receive.
 */
#include "paylink/src/PosHandle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "paylink.h"
#include "paylink/src/Exceptions.h"
#include "paylink/src/Message.h"

namespace paylink {
namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* LibraryVersion = "1.31";
// Each follow-on part of a split answer gets at least this long, even when the caller's time-out
// is shorter or zero.
constexpr milliseconds MinPartWait{3000};

// Copies the value with a terminating zero when it is shorter than the buffer.
bool CopyOut(std::string_view AValue, char* ABuffer, std::int32_t ASize) {
  // The value must be strictly shorter than ASize: a 5-byte value needs a buffer of at least 6. On
  // failure the buffer is left as it was.
  if (ABuffer == nullptr || ASize <= 0 || AValue.size() >= static_cast<std::size_t>(ASize)) return false;
  std::memcpy(ABuffer, AValue.data(), AValue.size());
  ABuffer[AValue.size()] = '\0';
  return true;
}

// Why a field cannot travel in a command's fields (12-byte name, 4 hex digits of length), or null.
const char* Unsendable(std::string_view AName, std::string_view AValue) {
  static_assert(MaxNameLength == 12 && MaxValueLength == 65535, "the refusals name the limits");
  if (AName.size() > MaxNameLength) return "Name longer than 12 characters";
  if (AValue.size() > MaxValueLength) return "Value longer than 65535 bytes";
  return nullptr;
}

const char* Place(const std::exception& AError) {
  const auto* Error = dynamic_cast<const x_exception*>(&AError);
  // The returned pointer refers into the exception, so it is only valid while AError lives.
  return Error != nullptr ? Error->Place().c_str() : "paylink";
}

}  // namespace

TPosHandle::TPosHandle(std::unique_ptr<TPosLog> ALog, std::unique_ptr<comm_lnk_cmd> ALink)
    : FLog(std::move(ALog)), FLink(std::move(ALink)), FError(ERR_NONE) {}

std::unique_ptr<TPosHandle> TPosHandle::Open(const char* AAddress, std::int32_t ATimeoutSeconds, const char* ALogPath) {
  // The log exists before any attempt so a failed open is still recorded; it passes to the handle
  // only on success.
  auto Log = std::make_unique<TPosLog>(ALogPath);
  Log->Write("PAYLINK ver. %s", LibraryVersion);
  Log->Write("OPEN %s", AAddress);
  // Session numbers lie in 1 to 32767, drawn from a generator seeded by the wall clock; each retry
  // takes a new one.
  std::minstd_rand Random(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  std::uniform_int_distribution<std::uint32_t> Sessions(1, 32767);
  // A negative time-out counts as zero, which allows exactly one attempt.
  const auto Deadline = TClock::now() + std::chrono::seconds(std::max(ATimeoutSeconds, 0));
  for (;;) {
    try {
      auto Link = std::make_unique<comm_lnk_cmd>(MakeTransport(AAddress), Sessions(Random));
      Link->Open();
      std::unique_ptr<TPosHandle> Handle(new TPosHandle(std::move(Log), std::move(Link)));
      Handle->FLog->Write("handle = %p", static_cast<void*>(Handle.get()));
      Handle->FLog->Write("OK");
      return Handle;
    } catch (const x_no_ack_exception& AError) {
      // Only a silent terminal is retried, with a fresh transport and link; any other failure ends
      // the attempts at once.
      if (TClock::now() < Deadline) continue;
      Log->Write("ERROR %s at %s", AError.what(), AError.Place().c_str());
    } catch (const std::exception& AError) {
      Log->Write("ERROR '%s' at '%s'", AError.what(), Place(AError));
    }
    return nullptr;
  }
}

void TPosHandle::Failed(const std::exception* AError) noexcept {
  FError = ERR_FAILURE;
  if (AError != nullptr)
    FLog->Write("ERROR '%s' at '%s'", AError->what(), Place(*AError));
  else
    FLog->Write("ERROR 'unknown' at 'paylink'");
}

bool TPosHandle::Close() {
  FLog->Write("CLOSE %p", static_cast<void*>(this));
  FLink->Close();
  FLog->Write("OK");
  return true;
}

void TPosHandle::NoteLength(std::size_t ALength) { FMaxLength = std::max(FMaxLength, ALength); }

bool TPosHandle::Set(const char* AName, const char* AValue) {
  if (AName == nullptr || AValue == nullptr) return false;
  FLog->Write("SET %p %s %s", static_cast<void*>(this), LoggedText(AName).c_str(), LoggedValue(AName, AValue).c_str());
  bool Stored = true;
  if (std::strcmp(AName, "mac_key") == 0) {
    // An invalid key is not stored and also removes any key set before, so later sends carry no
    // mac field.
    FMacKey = TMacKey::FromHex(AValue);
    Stored = FMacKey.has_value();
  } else if (const char* Refusal = Unsendable(AName, AValue)) {
    // The command's fields could not carry it: refused here rather than left out of the send.
    FError = ERR_FAILURE;
    FLog->Write("ERROR '%s' at 'pos_set'", Refusal);
    Stored = false;
  } else {
    FFields.Set(AName, AValue);
    NoteLength(std::strlen(AValue));
  }
  FLog->Write(Stored ? "OK" : "NOK");
  return Stored;
}

bool TPosHandle::Send(std::int32_t AAction) {
  FLog->Write("SEND %p %x", static_cast<void*>(this), static_cast<unsigned>(AAction));
  try {
    // Works on a copy so FFields stays without the mac field and survives a failed send; the MAC
    // covers FFields only.
    TFieldList Outgoing = FFields;
    if (FMacKey) Outgoing.Set("mac", ComputeMac(*FMacKey, MacData(FFields)));
    const auto Action = static_cast<std::uint32_t>(AAction);
    const std::vector<x_buffer> Parts =
        Action == SignatureAction ? EncodeSignatureParts(Action, Outgoing) : std::vector<x_buffer>{EncodeCommand(Action, Outgoing)};
    // Parts go out one after another, each acknowledged before the next; a failure midway leaves
    // the earlier parts already sent.
    for (const x_buffer& Part : Parts) FLink->Send(TFrameType::ftData, Part);
  } catch (const x_exception& AError) {
    FError = ERR_FAILURE;
    FLog->Write("ERROR '%s' at '%s' err:%ld;%ld", AError.what(), AError.Place().c_str(),
                static_cast<long>(AError.SystemError()), static_cast<long>(errno));
    FLog->Write("NOK");
    return false;
  }
  // Success empties the list and resets the length tracking and cursor, ready for the next Set
  // calls.
  FFields.Clear();
  FMaxLength = 0;
  FCursor = 0;
  FError = ERR_NONE;
  FLog->Write("OK");
  return true;
}

std::int32_t TPosHandle::Receive(std::int32_t ATimeoutMs) {
  FLog->Write("RECEIVE %p %d", static_cast<void*>(this), ATimeoutMs);
  // A negative time-out becomes 0, a single poll.
  const milliseconds Timeout(std::max(ATimeoutMs, 0));
  std::int32_t Code = RESP_TIMEOUT;
  // On time-out the previous fields stay readable and the result is RESP_TIMEOUT.
  if (auto Payload = FLink->Receive(Timeout)) {
    TAnswer Answer = DecodeAnswer(*Payload);
    // The first part's code is the result; later parts contribute fields only.
    Code = static_cast<std::int32_t>(Answer.FCode);
    TFieldList Fields;
    for (TField& Field : Answer.FFields) Fields.Append(std::move(Field));
    while (Answer.FNotLast) {
      const auto Part = FLink->Receive(std::max(Timeout, MinPartWait));
      // A partial answer is no answer: its missing fields could be the ones the caller needs.
      if (!Part) throw x_link_exception("Answer is incomplete", "comm_lnk_cmd::receive");
      Answer = DecodeAnswer(*Part);
      for (TField& Field : Answer.FFields) Fields.Append(std::move(Field));
    }
    // FFields is replaced only after every part arrived, so an incomplete answer leaves the old
    // list in place.
    FFields = std::move(Fields);
    FCursor = 0;
    // FMaxLength is not reset here, so it keeps the longest value since the last successful Send,
    // across sets and receives.
    for (const TField& Field : FFields.Items()) NoteLength(Field.FValue.size());
  }
  FError = ERR_NONE;
  FLog->Write("resp = %x", static_cast<unsigned>(Code));
  FLog->Write("OK");
  return Code;
}

bool TPosHandle::Get(const char* AName, char* ABuffer, std::int32_t ASize) {
  if (AName == nullptr) return false;
  FLog->Write("GET %p %s", static_cast<void*>(this), LoggedText(AName).c_str());
  const TField* Field = FFields.Find(AName);
  if (Field == nullptr) {
    FLog->Write("NOK");
    return false;
  }
  FLog->Write("val = %s", LoggedValue(Field->FName, Field->FValue).c_str());
  // A buffer too small gives false even though the field exists and its value was logged.
  return CopyOut(Field->FValue, ABuffer, ASize);
}

bool TPosHandle::GetAt(std::size_t AIndex, char* AName, std::int32_t ANameSize, char* AValue, std::int32_t AValueSize) {
  if (AIndex >= FFields.Items().size()) {
    FLog->Write("NOK");
    return false;
  }
  const TField& Field = FFields.Items()[AIndex];
  FLog->Write("par = %s", Field.FName.c_str());
  FLog->Write("val = %s", LoggedValue(Field.FName, Field.FValue).c_str());
  if (!CopyOut(Field.FName, AName, ANameSize) || !CopyOut(Field.FValue, AValue, AValueSize)) return false;
  // The cursor moves only after both copies succeed, so GetNext after a too-small buffer returns
  // the same field again.
  FCursor = AIndex + 1;
  return true;
}

bool TPosHandle::GetFirst(char* AName, std::int32_t ANameSize, char* AValue, std::int32_t AValueSize) {
  FLog->Write("GET_FIRST %p", static_cast<void*>(this));
  return GetAt(0, AName, ANameSize, AValue, AValueSize);
}

bool TPosHandle::GetNext(char* AName, std::int32_t ANameSize, char* AValue, std::int32_t AValueSize) {
  FLog->Write("GET_NEXT %p", static_cast<void*>(this));
  return GetAt(FCursor, AName, ANameSize, AValue, AValueSize);
}

std::int32_t TPosHandle::Error() {
  FLog->Write("ERR %p", static_cast<void*>(this));
  FLog->Write("code = %x", static_cast<unsigned>(FError));
  return FError;
}

std::int32_t TPosHandle::GetLength(const char* AName) {
  if (AName == nullptr) return 0;
  FLog->Write("GET LENGTH %p %s", static_cast<void*>(this), LoggedText(AName).c_str());
  const TField* Field = FFields.Find(AName);
  // A missing field and an empty value both give 0; the length excludes any terminating zero.
  const auto Length = static_cast<std::int32_t>(Field != nullptr ? Field->FValue.size() : 0);
  FLog->Write("length = %d", Length);
  return Length;
}

std::int32_t TPosHandle::GetMaxLength() {
  FLog->Write("GET MAX LENGTH %p", static_cast<void*>(this));
  FLog->Write("max length = %d", static_cast<int>(FMaxLength));
  return static_cast<std::int32_t>(FMaxLength);
}

}  // namespace paylink
