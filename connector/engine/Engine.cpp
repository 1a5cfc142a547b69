#include "connector/engine/Engine.h"

#include <atomic>
#include <stdexcept>

namespace rivonex::engine {

using namespace common;

namespace {
std::atomic<TEngine*> GCurrentEngine{nullptr};
}

TEngine::TEngine(TAppIdentity AIdentity) : FIdentity(std::move(AIdentity)) {
  TEngine* Expected = nullptr;
  if (!GCurrentEngine.compare_exchange_strong(Expected, this)) throw std::logic_error("an engine already exists");
}

TEngine::~TEngine() { GCurrentEngine = nullptr; }

TEngine& TEngine::Current() {
  TEngine* Engine = GCurrentEngine.load();
  if (!Engine) throw std::logic_error("the engine is not created");
  return *Engine;
}

}  // namespace rivonex::engine
