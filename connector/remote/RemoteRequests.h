#pragma once
// What the remote channel answers to each kind of request.

#include <optional>
#include <string>

#include "common/AppIdentity.h"
#include "connector/engine/EngineFlags.h"
#include "connector/remote/RemoteMessage.h"

namespace rivonex::remote {

// The answer's payload for a request that came on AChannel, by its type in any letter case:
// - "GET": the table dump of GetJsonRecord(data, AChannel);
// - "DO_PING": "OK", after setting SendOfflineNow, so the housekeeping loop uploads stored offline
//   operations at its next tick;
// - "VERSION": a JSON object of OS, COMP (the computer's name), APP (the program's version),
//   session_id, APP_ID and the settings temp_store_is_memory, auto_update, auto_update_planner,
//   auto_update_from, auto_update_to and auto_update_only_work_day, in this order;
// - "LOG": the log's read-out (its last 5 MiB, lines queued until now included).
// Nothing for any other type. Raises when a setting cannot be read.
std::optional<std::string> AnswerRequest(const TRemoteRequest& ARequest, const std::string& AChannel,
                                         const common::TAppIdentity& AIdentity, engine::TEngineFlags& AFlags);

}  // namespace rivonex::remote
