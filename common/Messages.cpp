/*
 * Turns a message level into its upper-case name and wraps a text and its level into a flat JSON
 * object; the refusal overload sends its message and level down the same path.
 */
#include "common/Messages.h"

#include "common/Json.h"

namespace common {

const char* TypeMessageText(TTypeMessage AType) {
  switch (AType) {
    case tmTrace: return "TRACE";
    case tmDebug: return "DEBUG";
    case tmInfo: return "INFO";
    case tmWarning: return "WARNING";
    case tmError: return "ERROR";
  }
  // A level outside the five listed ones is named UNKNOWN.
  return "UNKNOWN";
}

std::string MakeMessageJson(std::string_view AMessage, TTypeMessage ALevel) {
  TJsonValue Message = TJsonValue::Object();
  Message.Add("message", TJsonValue::String(std::string(AMessage)));
  Message.Add("type", TJsonValue::String(TypeMessageText(ALevel)));
  return WriteJson(Message);
}

std::string MakeMessageJson(const TRefusal& ARefusal) { return MakeMessageJson(ARefusal.Message, ARefusal.Level); }

}  // namespace common
