#pragma once
// The road of every store statement to the shared connection: each call takes the connection's
// lock, prepares the statement, binds every value as a parameter, runs it and releases it.

#include <functional>
#include <initializer_list>
#include <string_view>

#include "connector/store/DbRow.h"

namespace rivonex::store {

using TDbParams = std::initializer_list<TDbValue>;

// Runs a statement that returns no rows; the number of rows it changed.
int DbExecute(std::string_view ASql, TDbParams AParams = {});
// Every row of a query.
TDbRows DbSelect(std::string_view ASql, TDbParams AParams = {});
// The first column of the first row; null when there is no row.
TDbValue DbSelectValue(std::string_view ASql, TDbParams AParams = {});
// The same as text (empty for null or no row) and as an integer (0 for null or no row).
std::string DbSelectText(std::string_view ASql, TDbParams AParams = {});
int64_t DbSelectInt(std::string_view ASql, TDbParams AParams = {});
// True when the query returns at least one row.
bool DbExists(std::string_view ASql, TDbParams AParams = {});
// Runs AWork as one transaction while holding the connection: committed when AWork returns,
// rolled back when it raises.
void DbInTransaction(const std::function<void()>& AWork);

}  // namespace rivonex::store
