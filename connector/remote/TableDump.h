#pragma once
// The remote channel's view of one table of zelkor.db.

#include <string>

namespace rivonex::remote {

// The rows of ATable (any letter case) as a JSON array of objects, one member per column with its
// text, for the register of AChannel (E_USER and E_SETTING for every register). Companions named
// column + "_DEC" read the stored codes: the dates of E_LOCAL_NUMBER (DATE), E_RESERV_NUM
// (CREATE_DATE, USE_DATE), E_SALE (DATE) and E_USER (LAST_TIME, CERT_END) as local
// "dd.mm.yyyy hh:nn:ss"; the operation type of E_SALE (Type) and E_RESERV_NUM (TYPE) from 0 to 7
// and the state of E_RESERV_NUM (STATE) from 0 to 3 as their names. A null column has no
// companion. Tokens never leave whole: every API_TOKEN column is masked (MaskToken) and so are the
// secrets of the stored requests (DATA of E_SALE, E_RESERV_NUM and E_LOCAL_NUMBER, MaskStoredRequest).
// A failure (an unknown table) answers its message, logged as "GetJsonRecord: " + message at
// tmWarning. Never raises.
std::string GetJsonRecord(const std::string& ATable, const std::string& AChannel);

}  // namespace rivonex::remote
