#pragma once
// The road of every store statement to the shared connection. A session holds the connection's
// lock for its life, so statements run through one session are never interleaved with another
// thread's; every value is bound as a parameter. The free functions run one statement in a
// session of their own; DbInTransaction runs several as one transaction. All of them raise
// (SQLite::Exception) when a statement fails.

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string_view>

#include "connector/store/DbRow.h"

namespace rivonex::store {

class TStore;

using TDbParams = std::initializer_list<TDbValue>;

class TDbSession {
public:
  // Waits for the store's connection (the process context's store).
  TDbSession();
  TDbSession(const TDbSession&) = delete;
  TDbSession& operator=(const TDbSession&) = delete;

  // Runs a statement that returns no rows; the number of rows it changed.
  int Execute(std::string_view ASql, TDbParams AParams = {});
  // Every row of a query.
  TDbRows Select(std::string_view ASql, TDbParams AParams = {});
  // Every row of a query, one at a time (the visitor may take the row over): for long results
  // that are read once, such as a shift's sales, which need not all be held at once.
  void ForEachRow(std::string_view ASql, TDbParams AParams, const std::function<void(TDbRow& ARow)>& AVisit);
  // The first column of the first row; null when there is no row.
  TDbValue SelectValue(std::string_view ASql, TDbParams AParams = {});
  // The same as text (empty for null or no row) and as an integer (0 for null or no row).
  std::string SelectText(std::string_view ASql, TDbParams AParams = {});
  int64_t SelectInt(std::string_view ASql, TDbParams AParams = {});
  // True when the query returns at least one row.
  bool Exists(std::string_view ASql, TDbParams AParams = {});

private:
  TStore& FStore;
  std::unique_lock<std::mutex> FLock;
};

int DbExecute(std::string_view ASql, TDbParams AParams = {});
TDbRows DbSelect(std::string_view ASql, TDbParams AParams = {});
void DbForEachRow(std::string_view ASql, TDbParams AParams, const std::function<void(TDbRow& ARow)>& AVisit);
TDbValue DbSelectValue(std::string_view ASql, TDbParams AParams = {});
std::string DbSelectText(std::string_view ASql, TDbParams AParams = {});
int64_t DbSelectInt(std::string_view ASql, TDbParams AParams = {});
bool DbExists(std::string_view ASql, TDbParams AParams = {});

// Runs AWork on one session as one transaction: committed when AWork returns, rolled back when it
// raises (and the exception passes on).
void DbInTransaction(const std::function<void(TDbSession& ASession)>& AWork);

}  // namespace rivonex::store
