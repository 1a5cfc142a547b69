/*
 * Builds the payload of each answer the remote channel gives. AnswerRequest upper-cases the type
 * and dispatches on it. GET goes to the table dump with the request's channel, so the register
 * comes from where the request arrived. DO_PING only raises a flag for the engine. VERSION and LOG
 * are gathered here from the system, the identity, the settings and the logger. Any other type
 * gets an empty optional.
 */
#include "connector/remote/RemoteRequests.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "common/Json.h"
#include "common/Log.h"
#include "common/ParamList.h"
#include "common/ProcessContext.h"
#include "connector/remote/TableDump.h"
#include "connector/store/TParam.h"

namespace rivonex::remote {

using namespace common;
namespace TParam = store::TParam;

namespace {

// The longest computer name answered.
constexpr size_t kComputerNameMax = 256;

// The system's name, release and version as uname(2) gives them.
std::string SystemText() {
  utsname Names{};
  if (uname(&Names) != 0) return "";
  return std::string(Names.sysname) + " " + Names.release + " " + Names.version;
}

// The computer's name, empty when unavailable.
std::string ComputerName() {
  char Name[kComputerNameMax + 1] = {};
  // One byte is held back from the call and the buffer starts zeroed, so the name stays terminated
  // even when gethostname truncates it without a terminator.
  if (gethostname(Name, sizeof Name - 1) != 0) return "";
  return Name;
}

std::string VersionJson(const TAppIdentity& AIdentity) {
  TJsonValue Version = TJsonValue::Object();
  Version.Add("OS", TJsonValue::String(SystemText()));
  Version.Add("COMP", TJsonValue::String(ComputerName()));
  Version.Add("APP", TJsonValue::String(AIdentity.Version));
  Version.Add("session_id", TJsonValue::String(AIdentity.SessionId));
  Version.Add("APP_ID", TJsonValue::String(TParam::GetAppId()));
  Version.Add("temp_store_is_memory", TJsonValue::Bool(TParam::GetSqliteTempIsMemory()));
  Version.Add("auto_update", TJsonValue::Bool(TParam::GetAutoUpdate()));
  Version.Add("auto_update_planner", TJsonValue::Bool(TParam::GetAutoUpdatePlanner()));
  Version.Add("auto_update_from", TJsonValue::Number(TParam::GetAutoUpdateFrom()));
  Version.Add("auto_update_to", TJsonValue::Number(TParam::GetAutoUpdateTo()));
  Version.Add("auto_update_only_work_day", TJsonValue::Bool(TParam::GetAutoUpdateOnlyWorkDay()));
  return WriteJson(Version);
}

std::string LogReadOut() {
  TLoggerThread* Logger = Process().Log();
  if (!Logger) return "";
  // Flush comes first so lines still queued in the logger thread are included in the read-out.
  Logger->Flush();
  return Logger->GetData();
}

}  // namespace

std::optional<std::string> AnswerRequest(const TRemoteRequest& ARequest, const std::string& AChannel,
                                         const TAppIdentity& AIdentity, engine::TEngineFlags& AFlags) {
  // Upper-casing once lets "get", "Get" and "GET" take the same branch.
  const std::string Type = UpperAscii(ARequest.Type);
  if (Type == "GET") return GetJsonRecord(ARequest.Data, AChannel);
  if (Type == "DO_PING") {
    AFlags.SendOfflineNow = true;
    return "OK";
  }
  if (Type == "VERSION") return VersionJson(AIdentity);
  if (Type == "LOG") return LogReadOut();
  return std::nullopt;
}

}  // namespace rivonex::remote
