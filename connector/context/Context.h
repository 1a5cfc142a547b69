#pragma once
// The connector's process context: the clock and log writer every program has, plus the local
// store and the fiscal engine. main builds one and installs it (common::TContextScope); the
// class-level operations (TDBConnect, TParam, TZelkor) reach it through Context().

#include "common/ProcessContext.h"

namespace rivonex {

namespace store {
class TStore;
}
namespace engine {
class TEngine;
}

class TContext final : public common::TProcessContext {
public:
  // AEngine may be null for a process (or test) that only uses the store.
  TContext(common::TClock& AClock, common::TLoggerThread* ALog, store::TStore& AStore, engine::TEngine* AEngine)
      : TProcessContext(AClock, ALog), FStore(AStore), FEngine(AEngine) {}

  store::TStore& Store() const { return FStore; }
  // Raises std::logic_error when the context has no engine.
  engine::TEngine& Engine() const;

private:
  store::TStore& FStore;
  engine::TEngine* FEngine;
};

// The installed connector context; raises std::logic_error when the process has none.
TContext& Context();

}  // namespace rivonex
