#pragma once
// The simulated terminal's answers: the bytes it sends back for a request under a reaction.
#include <string>
#include <string_view>

#include "common/Json.h"
#include "tools/terminal-sim/SimScript.h"

namespace terminalsim {

// What an approval and the identification report.
struct TTerminalProfile {
  std::string FVendor = "Kalmex";
  std::string FModel = "SIM-1";
  long long FFirstRrn = 1;  // the rrn of the first approval; each next one is one more
};

// Not thread-safe: one simulator thread answers.
class TAnswerMaker {
public:
  explicit TAnswerMaker(TTerminalProfile AProfile);
  // The bytes to send for ARequest (its method AMethod, "" when it is no JSON object) under
  // AReaction; empty for silence and a hang-up. Every approval of a payment takes the next rrn.
  std::string Answer(const common::TJsonValue& ARequest, std::string_view AMethod, const TReaction& AReaction);

private:
  common::TJsonValue Approval(const common::TJsonValue& ARequest, std::string_view AMethod);

  const TTerminalProfile FProfile;
  long long FNextRrn;
};

}  // namespace terminalsim
