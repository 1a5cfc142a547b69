// config.ini settings and the process switch of TParam.
#include <algorithm>
#include <limits>
#include <mutex>

#include "common/HttpClient.h"
#include "common/Numbers.h"
#include "common/ParamList.h"
#include "connector/context/Context.h"
#include "connector/store/Store.h"
#include "connector/store/TParam.h"

namespace rivonex::store {

using namespace common;

namespace TParam {

namespace {

// Every key read or written in this file lives in this one section; the tests write it as [APP] in
// config.ini.
constexpr const char* kSection = "APP";
// The store is looked up through the context on each call, not kept here.
TStore& Store() { return Context().Store(); }

// The default goes in as its own text, so a missing key compares as ADefault. Otherwise only
// "true" in any letter case counts: "TRUE" gives true, while "1" or "yes" give false.
bool ReadBool(std::string_view AKey, bool ADefault) {
  return SameTextAscii(ReadConfig(AKey, ADefault ? "true" : "false"), "true");
}
// Writes lowercase "true" or "false", which ReadBool reads back as the same value.
void WriteBool(std::string_view AKey, bool AValue) { WriteConfig(AKey, AValue ? "true" : "false"); }
// The default is passed as decimal text, so a missing key parses back to ADefault. Text that will
// not convert lets EConvertError escape to the caller, as the NonNumericIntegersRaise test
// expects.
int ReadInt(std::string_view AKey, int ADefault) {
  return static_cast<int>(TextToInt(ReadConfig(AKey, std::to_string(ADefault))));
}
// Same as ReadInt, but a conversion failure gives ADefault. There is no range check, so a stored
// "0" or "-1" comes back as it is.
int ReadIntOr(std::string_view AKey, int ADefault) {
  try {
    return ReadInt(AKey, ADefault);
  } catch (const EConvertError&) {
    return ADefault;
  }
}
// A whole number from 1 up, or ADefault for anything else.
int ReadPositiveIntOr(std::string_view AKey, int ADefault) {
  try {
    const long long Value = TextToInt(ReadConfig(AKey, std::to_string(ADefault)));
    // The range is checked before the narrowing cast, so the cast never truncates. "99999999999",
    // "0" and "-5" all give ADefault.
    return Value >= 1 && Value <= std::numeric_limits<int>::max() ? static_cast<int>(Value) : ADefault;
  } catch (const EConvertError&) {
    return ADefault;
  }
}
// In test mode only the *_TEST key and its default are read, and the live key is ignored. Either
// result is passed through BaseUrl.
std::string ReadHost(std::string_view AKey, std::string_view ATestKey, std::string_view ADefault,
                     std::string_view ATestDefault) {
  return Store().TestMode() ? BaseUrl(ReadConfig(ATestKey, ATestDefault)) : BaseUrl(ReadConfig(AKey, ADefault));
}

}  // namespace

std::string ReadConfig(std::string_view AKey, std::string_view ADefault) {
  return Store().Config().Read(kSection, AKey, ADefault);
}

// The tests expect other sections and keys to survive a write, and the first write to create a
// missing file.
void WriteConfig(std::string_view AKey, std::string_view AValue) { Store().Config().Write(kSection, AKey, AValue); }

// Defaults to 8000 in test mode and 8001 otherwise. Like ReadInt, text that will not convert
// throws.
int GetLocalPort() { return ReadInt("LOCAL_PORT", Store().TestMode() ? 8000 : 8001); }
int GetTimeOut() { return ReadInt("TIME_OUT", 28); }
// For example, "10" gives 28, "100" gives 60, "45" stays 45, and "abc" falls back to 28 before
// clamping.
int GetTimeOutOrvane() { return std::clamp(ReadIntOr("TIME_OUT_ORVANE", 28), 28, 60); }
// Parse failures give the default, and zero or negative values are raised to 1.
int GetUpdateFirstCheckDelay() { return std::max(ReadIntOr("UPDATE_FIRST_CHECK_DELAY", 120), 1); }
int GetUpdateCheckPeriod() { return std::max(ReadIntOr("UPDATE_CHECK_PERIOD", 3600), 1); }
// Unlike the two getters above, this uses ReadInt, so text that will not convert throws. Values
// below 1 become 1.
int GetMaxBodyMb() { return std::max(ReadInt("MAX_BODY_MB", 32), 1); }
bool GetSkipRound() { return ReadBool("SKIP_ROUND", false); }
bool GetSqliteTempIsMemory() { return ReadBool("SQLITE_TEMP_IS_MEMORY", false); }
bool GetCheckAllFontBold() { return ReadBool("CHECK_ALL_FONT_BOLD", true); }
void SetCheckAllFontBold(bool AValue) { WriteBool("CHECK_ALL_FONT_BOLD", AValue); }
bool GetAutoHide() { return ReadBool("AUTO_HIDE", false); }
void SetAutoHide(bool AValue) { WriteBool("AUTO_HIDE", AValue); }
bool GetAutoUpdate() { return ReadBool("AUTO_UPDATE", true); }
void SetAutoUpdate(bool AValue) { WriteBool("AUTO_UPDATE", AValue); }
bool GetAutoUpdateOnlyWorkDay() { return ReadBool("AUTO_UPDATE_ONLY_WORK_DAY", true); }
void SetAutoUpdateOnlyWorkDay(bool AValue) { WriteBool("AUTO_UPDATE_ONLY_WORK_DAY", AValue); }
bool GetAutoUpdatePlanner() { return ReadBool("AUTO_UPDATE_PLANNER", false); }
void SetAutoUpdatePlanner(bool AValue) { WriteBool("AUTO_UPDATE_PLANNER", AValue); }
// No check ties AUTO_UPDATE_FROM to AUTO_UPDATE_TO. Each is read on its own, and both throw on
// text that will not convert.
int GetAutoUpdateFrom() { return ReadInt("AUTO_UPDATE_FROM", 10); }
void SetAutoUpdateFrom(int AValue) { WriteConfig("AUTO_UPDATE_FROM", std::to_string(AValue)); }
int GetAutoUpdateTo() { return ReadInt("AUTO_UPDATE_TO", 11); }
void SetAutoUpdateTo(int AValue) { WriteConfig("AUTO_UPDATE_TO", std::to_string(AValue)); }
std::string GetAppId() { return ReadConfig("APP_ID", ""); }
void SetAppId(const std::string& AValue) { WriteConfig("APP_ID", AValue); }
std::string GetPathSign() { return ReadConfig("PATH_SIGN", ""); }
void SetPathSign(const std::string& AValue) { WriteConfig("PATH_SIGN", AValue); }
std::string GetPathPay() { return ReadConfig("PATH_PAY", ""); }
void SetPathPay(const std::string& AValue) { WriteConfig("PATH_PAY", AValue); }
std::string GetUsedKey() { return ReadConfig("USED_KEY", ""); }
void SetUsedKey(const std::string& AValue) { WriteConfig("USED_KEY", AValue); }
bool GetProxyEnable() { return ReadBool("PROXY_ENABLE", true); }
// Proxy address and credentials are the site's own: no built-in values.
std::string GetProxyHost() { return ReadConfig("PROXY_HOST", ""); }
// ReadIntOr only replaces text that will not convert, so 0 or a negative port is returned
// unchanged.
int GetProxyPort() { return ReadIntOr("PROXY_PORT", 8080); }
std::string GetProxyUser() { return ReadConfig("PROXY_USER", ""); }
std::string GetProxyPassword() { return ReadConfig("PROXY_PASSWORD", ""); }
std::string GetProxyScheme() { return ReadConfig("PROXY_SCHEME", "http"); }
// Both log limits accept only whole numbers from 1 to the int maximum; anything else falls back to
// its default.
int GetLogMaxFileMb() { return ReadPositiveIntOr("LOG_MAX_FILE_MB", 512); }
int GetLogKeepDays() { return ReadPositiveIntOr("LOG_KEEP_DAYS", 30); }
std::string GetRemoteUser() { return ReadConfig("REMOTE_USER", "ostavel"); }
// Shared with the maker's support: no built-in values.
std::string GetRemotePassword() { return ReadConfig("REMOTE_PASSWORD", ""); }
std::string GetRemoteChecksumWord() { return ReadConfig("REMOTE_CHECKSUM_WORD", ""); }
// A port of 0 or below passes through, while the subscribe period below falls back to 600 for the
// same text.
int GetRemotePort() { return ReadIntOr("REMOTE_PORT", 24170); }
int GetRemoteSubscribePeriod() { return ReadPositiveIntOr("REMOTE_SUBSCRIBE_PERIOD", 600); }

std::string GetCaFile() { return ReadConfig("CA_FILE", ""); }

std::string GetApiBaseUrl() { return ReadHost("API_HOST", "API_HOST_TEST", "api.belvakt.ua", "dev-api.belvakt.ua"); }
std::string GetWebBaseUrl() { return ReadHost("WEB_HOST", "WEB_HOST_TEST", "check.belvakt.ua", "dev-check.belvakt.ua"); }
// This host has no *_TEST key, so it is read the same way in both modes.
std::string GetTaxCheckBaseUrl() { return BaseUrl(ReadConfig("TAX_CHECK_HOST", "cabinet.tax.gov.ua")); }
std::string GetUpdateBaseUrl() {
  return ReadHost("UPDATE_HOST", "UPDATE_HOST_TEST", "update.rivonex.ua", "dev-update.rivonex.ua");
}

// Not stored in config.ini: the flag is held and set by the store itself.
bool GetViewInputData() { return Store().ViewInputData(); }
void SetViewInputData(bool AValue) { Store().SetViewInputData(AValue); }

}  // namespace TParam

}  // namespace rivonex::store
