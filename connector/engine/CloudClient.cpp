#include <chrono>

#include "common/CloudAnswer.h"
#include "common/Messages.h"
#include "connector/engine/CloudTask.h"
#include "connector/engine/Engine.h"
#include "connector/engine/TZelkor.h"
#include "common/Log.h"

namespace rivonex::engine {

using namespace common;

namespace TZelkor {

namespace {
constexpr int kStatusNoAnswer = 500;
}

int SendCommandPost(const std::string& AFunctionName, const TParamList& AParams, std::string& ARes) {
  TCloudTask Task = MakeCloudTask(AFunctionName, AParams);
  const INetResponse Response = Task.Response;
  const int TimeOut = Task.TimeOut;
  const std::string FiscalNum = Task.Prms.ptFiscalNum;
  const std::string Command = Task.Prms.ptIsGetCommand ? "Get" : "Post";

  Log(FiscalNum, "Передача команди " + Command, tmDebug);
  const auto Started = std::chrono::steady_clock::now();
  // The task owns copies of everything it touches: it may still run after this call gave up.
  TEngine::Current().Tasks().Run([Task = std::move(Task)] { RunCloudTask(Task); });
  const bool TimedOut = !Response->WaitFinished(TimeOut);
  const auto Elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Started).count();
  Log(FiscalNum, std::string("Timeout Canceled: ") + (TimedOut ? "True" : "False"), tmDebug);
  Log(FiscalNum,
      "Час на виконання команди " + Command + ": " + std::to_string(Elapsed / 1000) + " сек. " +
          std::to_string(Elapsed % 1000) + " мс.",
      tmDebug);

  if (TimedOut || Response->GetStatusCode() == 0) {
    const std::string Text = "FN_" + AFunctionName + "Error receiving data: (12002) The operation timed out";
    ARes = MakeMessageJson(Text, tmWarning);
    Log(FiscalNum, Text, tmWarning);
    return kStatusNoAnswer;
  }

  const int Status = Response->GetStatusCode();
  ARes = Response->GetContent();
  const std::string StatusText = std::to_string(Status);
  Log(FiscalNum,
      StatusText + "_RESPONSE(" + AFunctionName + "," + AParams.Value("action_type") + "," +
          AParams.Value("local_number") + "," + AParams.Value("offline_id") + "): " + ARes,
      tmDebug);
  if (Status != 200) Log(FiscalNum, StatusText + "_RESPONSE(" + AFunctionName + "): " + ServerErrorText(ARes), tmError);
  return Status;
}

}  // namespace TZelkor

}  // namespace rivonex::engine
