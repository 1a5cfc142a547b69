#pragma once
// Where an operation goes when it runs offline: issued from a fiscal number the service reserved
// for the register, answered with the receipt built here, stored and uploaded later.

#include "common/ConstU.h"
#include "connector/engine/Operation.h"

namespace rivonex::engine {

// Issues the operation of AParams (a service check, sale or return, shift operation, sending to a
// customer or cash withdrawal) offline. On success the answer is the local receipt (ORDERNUM,
// ORDERDATE, ORDERTIME, cash_in_box, local_number, MAC, link, qr, qr_data, text_print, pdf,
// is_offline, each where the kind has it) and the operation is stored for upload together with
// its record among the shift's operations; on failure a message JSON, and a number already taken
// is burnt (never used again). AParams gains checksum and the forced no_text_print, no_pdf, no_qr.
TOperationResult ExecuteInOffMode(TParamList& AParams, common::TTypeOperation AType);

}  // namespace rivonex::engine
