#pragma once
// The settings the engine's answers read. They are read on every use, since the window may change
// them while the port is open. A reader may raise (a value that does not convert); the engine then
// treats it as any failure of a command ("ReadComm: " + message, "READY").

#include <cstdint>
#include <string>

namespace quedrin {

class IEngineSettings {
public:
  virtual ~IEngineSettings() = default;
  // FP_NUM: the register's fiscal number (CONF).
  virtual std::int64_t FiscalNumber() = 0;
  // ART_TYPE: the article table mode, 0-2 (GLCN).
  virtual int ArticleMode() = 0;
  // Percent<AGroup> of the TAX section for AGroup 1-7 as written, empty when not set (CNAL).
  virtual std::string TaxPercent(int AGroup) = 0;
};

}  // namespace quedrin
