#pragma once
// The upload of operations issued offline, one pass over every register the store knows: it tells
// the cloud that the register went offline (once), sends the stored operations in the order they
// were issued, stopping at the first the cloud refuses, switches the register back online and tops
// up its reserved numbers. A register with nothing stored only has its state refreshed by a ping
// when it might need it. Runs on the housekeeping thread; failures are logged, never raised.

namespace rivonex::engine {

void DoSendOffChecks();

}  // namespace rivonex::engine
