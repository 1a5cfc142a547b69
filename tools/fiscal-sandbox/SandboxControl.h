#pragma once
// A client of a running sandbox's control API, for tests and scripts.

#include <string>

#include "common/Json.h"

namespace sandbox {

using common::TJsonValue;

class TSandboxControl {
public:
  // ABaseUrl: "http://host:port" of the sandbox; ACaFile: its certificate when it serves HTTPS.
  explicit TSandboxControl(std::string ABaseUrl, std::string ACaFile = {})
      : FBaseUrl(std::move(ABaseUrl)), FCaFile(std::move(ACaFile)) {}

  // AFaultJson: {"path", "delay_ms", "status", "body" or "refusal", "times"}; raises when refused.
  void AddFault(const std::string& AFaultJson) const;
  // ASettingsJson: members of TServiceSettings (see ApplySettings); raises when refused.
  void ChangeSettings(const std::string& ASettingsJson) const;
  // AChangeJson: {"num_fiscal", "blocked", "save_cash_in_box"}; raises when refused.
  void ChangeRegister(const std::string& AChangeJson) const;
  // Starts (AOn) or ends an outage: until it ends, API requests get no answer and take no effect.
  void SetOutage(bool AOn) const;
  // Every register's state (see RegisterJson).
  TJsonValue Registers() const;
  void Reset() const;
  // A cash sale of one product, issued by the sandbox's API as a till would; its receipt id.
  std::string IssueReceipt() const;
  // The recorded API requests, oldest first.
  TJsonValue Requests() const;

private:
  TJsonValue JsonArray(const std::string& APath) const;
  std::string Call(const std::string& AMethod, const std::string& APath, const std::string& ABody,
                   const std::string& AContentType = "application/json") const;
  std::string FBaseUrl;
  std::string FCaFile;
};

}  // namespace sandbox
