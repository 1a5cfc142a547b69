#pragma once
// The payment service's settings: one config.ini per instance (section APP) in the settings
// folder, "config.ini" for instance 0 and "<n>config.ini" for instance n. Every read sees the file
// as it is now and every write saves it at once, keeping other sections and keys intact. Safe
// from any thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/ConfigFile.h"

namespace payment {

// The first instance's API port; instance n listens on kBaseApiPort + n.
inline constexpr int kBaseApiPort = 8004;
inline constexpr int kMaxInstance = 9;

// Connection types of TYPE_IND.
inline constexpr int kTypeSerial = 0;
inline constexpr int kTypeEthernet = 1;

// The line speed of a SPEED_IND index (2400 ... 115200), 0 for an index outside the table.
std::uint32_t LineSpeed(int AIndex);
inline constexpr int kLineSpeedCount = 10;

// The settings file of an instance in AFolder.
std::filesystem::path SettingsFileName(const std::filesystem::path& AFolder, int AInstance);

class TSettings {
public:
  TSettings(std::filesystem::path AFolder, int AInstance);

  const std::filesystem::path& Folder() const { return FFolder; }
  int Instance() const { return FInstance; }
  int ApiPort() const { return kBaseApiPort + FInstance; }
  const std::filesystem::path& FileName() const { return FFile.Path(); }

  // Integer keys raise common::EConvertError for a value that is no integer; booleans read true
  // for "true" in any letter case. A missing key reads as its default.
  int TerminalInd();
  int TypeInd();
  int ComPortInd();
  int SpeedInd();
  std::string Ip();
  int EthPort();
  int DelayJson();
  bool AutoConnect();
  std::string AppId();
  std::string Auth();
  bool SaveLogToFile();
  bool AutoHide();

  // Writes raise std::runtime_error when the file cannot be saved.
  void SetTerminalInd(int AValue);
  void SetTypeInd(int AValue);
  void SetComPortInd(int AValue);
  void SetSpeedInd(int AValue);
  void SetIp(std::string_view AValue);
  void SetEthPort(int AValue);
  void SetDelayJson(int AValue);
  void SetAutoConnect(bool AValue);
  void SetAppId(std::string_view AValue);
  void SetSaveLogToFile(bool AValue);

private:
  int ReadInt(std::string_view AKey, int ADefault);
  bool ReadBool(std::string_view AKey);
  void WriteInt(std::string_view AKey, int AValue);
  void WriteBool(std::string_view AKey, bool AValue);

  const std::filesystem::path FFolder;
  const int FInstance;
  common::TConfigFile FFile;
};

}  // namespace payment
