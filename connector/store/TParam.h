#pragma once
// Register parameters (E_SETTING rows, some falling back to the common "ALL" row), the program
// settings of config.ini section APP, and the process's view-input-data switch. Every read goes
// to the context's store, so a change is seen by the next read.
//
// Contracts: any thread may call these. Register parameters raise when a statement fails.
// config.ini reads never raise for a missing file or key (the default applies); an integer
// setting that is not a number raises EConvertError, except TIME_OUT_ORVANE, PROXY_PORT,
// LOG_MAX_FILE_MB, LOG_KEEP_DAYS, REMOTE_PORT and REMOTE_SUBSCRIBE_PERIOD, which fall back to their
// defaults; writes raise when the file cannot be written. Each read or write of config.ini is atomic within the process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/DateTime.h"

namespace rivonex::store {

using common::TDateTime;

namespace TParam {

// --- per register (E_SETTING) ---
std::string GetAppName(const std::string& AFPNum);
void SetAppName(const std::string& AFPNum, const std::string& AValue);
bool GetIgnCheckSum(const std::string& AFPNum);
void SetIgnCheckSum(const std::string& AFPNum, bool AValue);
bool GetIgnOffDeadline(const std::string& AFPNum);
void SetIgnOffDeadline(const std::string& AFPNum, bool AValue);
bool GetBlockKassa(const std::string& AFPNum);
void SetBlockKassa(const std::string& AFPNum, bool AValue);
bool GetSaveCashInBox(const std::string& AFPNum);
void SetSaveCashInBox(const std::string& AFPNum, bool AValue);
double GetSumCashInBox(const std::string& AFPNum);
void SetSumCashInBox(const std::string& AFPNum, double AValue);
int64_t GetLastNumZ(const std::string& AFPNum);
void SetLastNumZ(const std::string& AFPNum, int64_t AValue);
std::string GetTimeScheduleZ(const std::string& AFPNum);
void SetTimeScheduleZ(const std::string& AFPNum, const std::string& AValue);
std::optional<TDateTime> GetStartOfflineSession(const std::string& AFPNum);
void SetStartOfflineSession(const std::string& AFPNum, std::optional<TDateTime> AValue);
int GetCountOffCheck(const std::string& AFPNum);
void SetCountOffCheck(const std::string& AFPNum, int AValue);

// --- common to all registers (E_SETTING rows of "ALL") ---
bool GetOffModePriority();
void SetOffModePriority(bool AValue);
void SetTest();

// --- config.ini, section APP ---
std::string ReadConfig(std::string_view AKey, std::string_view ADefault);
void WriteConfig(std::string_view AKey, std::string_view AValue);

int GetLocalPort();
int GetTimeOut();
int GetTimeOutOrvane();
// The automatic update's first check after start and the checks' period, in seconds (120 and 3600
// by default, at least 1; a value that is no whole number reads as the default).
int GetUpdateFirstCheckDelay();
int GetUpdateCheckPeriod();
// MAX_BODY_MB: the largest request body the local API takes, in MiB (default 32, at least 1).
int GetMaxBodyMb();
bool GetSkipRound();
bool GetSqliteTempIsMemory();
bool GetCheckAllFontBold();
void SetCheckAllFontBold(bool AValue);
bool GetAutoHide();
void SetAutoHide(bool AValue);
bool GetAutoUpdate();
void SetAutoUpdate(bool AValue);
bool GetAutoUpdateOnlyWorkDay();
void SetAutoUpdateOnlyWorkDay(bool AValue);
bool GetAutoUpdatePlanner();
void SetAutoUpdatePlanner(bool AValue);
int GetAutoUpdateFrom();
void SetAutoUpdateFrom(int AValue);
int GetAutoUpdateTo();
void SetAutoUpdateTo(int AValue);
std::string GetAppId();
void SetAppId(const std::string& AValue);
std::string GetPathSign();
void SetPathSign(const std::string& AValue);
std::string GetPathPay();
void SetPathPay(const std::string& AValue);
std::string GetUsedKey();
void SetUsedKey(const std::string& AValue);
bool GetProxyEnable();
std::string GetProxyHost();
int GetProxyPort();
std::string GetProxyUser();
std::string GetProxyPassword();
std::string GetProxyScheme();
// The log's limits (common::TLogOptions), read once at start: LOG_MAX_FILE_MB, the cap of the log
// file in megabytes (default 512), and LOG_KEEP_DAYS, how many days old daily log files are kept
// (default 30). A value that is not a whole number from 1 up reads as the default.
int GetLogMaxFileMb();
int GetLogKeepDays();
// The remote command channel: the Redis access-control user (REMOTE_USER, default "ostavel") and
// its password (REMOTE_PASSWORD), the word of the messages' checksums (REMOTE_CHECKSUM_WORD), the
// server's port (REMOTE_PORT, default 24170) and how often, in seconds, the subscription is renewed
// with the then known registers (REMOTE_SUBSCRIBE_PERIOD, default 600; a value that is not a whole
// number from 1 up reads as the default). The password and the word are shared with the maker's
// support and have no built-in value: while either is empty the channel is off.
std::string GetRemoteUser();
std::string GetRemotePassword();
std::string GetRemoteChecksumWord();
int GetRemotePort();
int GetRemoteSubscribePeriod();

// CA_FILE: a PEM file of certificates trusted for the outside services besides the system's store
// (a company proxy's or a test service's certificate authority); empty (default): the system's only.
std::string GetCaFile();
// Outside services as base addresses ("https://host" for a bare host), chosen by test mode.
std::string GetApiBaseUrl();
std::string GetWebBaseUrl();
std::string GetTaxCheckBaseUrl();
std::string GetUpdateBaseUrl();

// --- process switch ---
bool GetViewInputData();
void SetViewInputData(bool AValue);

}  // namespace TParam

}  // namespace rivonex::store
