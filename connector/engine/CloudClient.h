#pragma once
// The one way the connector talks to the cloud fiscal service. It owns every rule of that talk:
// the base address (config.ini, by test mode), the "/api/v2/" prefix, where the access token
// travels (an "authorization" header for a Bearer token, else the form field or the query), the
// token replacement map, the identification headers, and the time-out (TIME_OUT seconds) that
// bounds every call, artefact downloads included. Any thread may call it.

#include <optional>
#include <string>

#include "common/AppIdentity.h"
#include "common/ParamList.h"
#include "common/Refusal.h"
#include "connector/engine/CloudTask.h"

namespace rivonex::engine {

using common::TAppIdentity;
using common::TParamList;
using common::TRefusal;

class TTaskPool;
class TTokenReplacements;

// What one API call gave back: the service's status and body, or (status 500) the refusal that
// stands for an answer that did not arrive in time or at all.
struct TCloudReply {
  int Status = 0;
  std::string Body;
  std::optional<TRefusal> NoAnswer;
};

class TCloudClient {
public:
  TCloudClient(TAppIdentity AIdentity, const TTokenReplacements& AReplacements, TTaskPool& ATasks);

  // Sends every line of AParams to AMethod (the path below "api/v2/") as a form POST, or as a GET
  // when DEV_COMMAND says "GET". Runs on the task pool and waits at most TIME_OUT seconds; a late
  // answer is dropped. Logs the exchange under num_fiscal. Never raises for transport failures.
  TCloudReply Send(const std::string& AMethod, const TParamList& AParams);
  // The request Send would make, without sending it.
  TCloudTask MakeTask(const std::string& AMethod, const TParamList& AParams) const;

  // A receipt artefact (QR, PDF, text) of AMethod, fetched with GET and no body within TIME_OUT
  // seconds: the bytes on status 200, nothing on any other status. Raises EHttpTransportError
  // when no answer arrived.
  std::optional<std::string> Download(const std::string& AMethod, const TParamList& AParams) const;

  const TAppIdentity& Identity() const { return FIdentity; }

private:
  const TAppIdentity FIdentity;
  const TTokenReplacements& FReplacements;
  TTaskPool& FTasks;
};

}  // namespace rivonex::engine
