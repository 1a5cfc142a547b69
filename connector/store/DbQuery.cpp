/*
 * Runs SQL against the context's store. Each TDbSession holds the database lock for as long as it
 * lives. Each call borrows a cached prepared statement through TPrepared, binds its parameters,
 * steps it and returns it reset. The free Db* functions open one session per call, and
 * DbInTransaction runs several calls in one session under a transaction that is committed only
 * when the work returns.
 */
#include "connector/store/DbQuery.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <type_traits>
#include <variant>

#include "connector/context/Context.h"
#include "connector/store/Store.h"

namespace rivonex::store {

namespace {

// Parameters bind by position from 1. A std::monostate binds NULL, and every other alternative
// binds its own value.
void Bind(SQLite::Statement& AStatement, TDbParams AParams) {
  int Index = 1;
  for (const TDbValue& Value : AParams) {
    std::visit(
        [&](const auto& AValue) {
          if constexpr (std::is_same_v<std::decay_t<decltype(AValue)>, std::monostate>)
            AStatement.bind(Index);
          else
            AStatement.bind(Index, AValue);
        },
        Value);
    ++Index;
  }
}

// Checks integer, then float, then NULL. Anything else, text included, comes back as a string.
TDbValue ColumnValue(const SQLite::Column& AColumn) {
  if (AColumn.isInteger()) return AColumn.getInt64();
  if (AColumn.isFloat()) return AColumn.getDouble();
  if (AColumn.isNull()) return std::monostate{};
  return AColumn.getString();
}

// A statement of the store's cache, bound for one use, and given back reset and unbound when the
// use ends: a statement left stepping would hold its read transaction open.
class TPrepared {
public:
  // The statement comes from the store's cache keyed by ASql and is bound at once. The destructor
  // gives it back under the same key.
  TPrepared(TStore& AStore, std::string_view ASql, TDbParams AParams)
      : FStore(AStore), FSql(ASql), FStatement(AStore.TakeStatement(ASql)) {
    Bind(*FStatement, AParams);
  }
  TPrepared(const TPrepared&) = delete;
  TPrepared& operator=(const TPrepared&) = delete;
  ~TPrepared() {
    // Reset also after a failed step (its result repeats that step's error); a statement that
    // cannot be kept is simply finalized.
    FStatement->tryReset();
    try {
      FStatement->clearBindings();
      FStore.GiveBackStatement(FSql, std::move(FStatement));
    } catch (...) {
    }
  }

  SQLite::Statement& operator*() { return *FStatement; }
  SQLite::Statement* operator->() { return FStatement.get(); }

private:
  TStore& FStore;
  // A view of the caller's SQL text, used as the cache key on give-back, so that text must outlive
  // the TPrepared.
  std::string_view FSql;
  std::unique_ptr<SQLite::Statement> FStatement;
};

}  // namespace

// The lock taken here is held until the session is destroyed, so calls within one session do not
// interleave with other sessions.
TDbSession::TDbSession() : FStore(Context().Store()), FLock(FStore.LockDatabase()) {}

int TDbSession::Execute(std::string_view ASql, TDbParams AParams) { return TPrepared(FStore, ASql, AParams)->exec(); }

void TDbSession::ForEachRow(std::string_view ASql, TDbParams AParams,
                            const std::function<void(TDbRow& ARow)>& AVisit) {
  TPrepared Prepared(FStore, ASql, AParams);
  SQLite::Statement& Statement = *Prepared;
  const int Count = Statement.getColumnCount();
  // Column names are read once and shared by every row, so rows kept after the statement is
  // returned, as Select keeps them, still resolve their names.
  auto Columns = std::make_shared<std::vector<std::string>>();
  for (int I = 0; I < Count; ++I) Columns->emplace_back(Statement.getColumnName(I));
  while (Statement.executeStep()) {
    std::vector<TDbValue> Values;
    Values.reserve(Count);
    for (int I = 0; I < Count; ++I) Values.push_back(ColumnValue(Statement.getColumn(I)));
    TDbRow Row(Columns, std::move(Values));
    // The row is passed mutable so that the visitor may move it out, as Select does.
    AVisit(Row);
  }
}

TDbRows TDbSession::Select(std::string_view ASql, TDbParams AParams) {
  TDbRows Rows;
  ForEachRow(ASql, AParams, [&](TDbRow& ARow) { Rows.push_back(std::move(ARow)); });
  return Rows;
}

TDbValue TDbSession::SelectValue(std::string_view ASql, TDbParams AParams) {
  TPrepared Statement(FStore, ASql, AParams);
  // With no row the result is an empty TDbValue, that is std::monostate.
  return Statement->executeStep() ? ColumnValue(Statement->getColumn(0)) : TDbValue{};
}

std::string TDbSession::SelectText(std::string_view ASql, TDbParams AParams) {
  return DbValueText(SelectValue(ASql, AParams));
}

int64_t TDbSession::SelectInt(std::string_view ASql, TDbParams AParams) {
  const TDbValue Value = SelectValue(ASql, AParams);
  const auto* Int = std::get_if<int64_t>(&Value);
  // Gives 0 when there is no row or the value is NULL, float or text, so a stored 0 and a missing
  // value look the same.
  return Int ? *Int : 0;
}

bool TDbSession::Exists(std::string_view ASql, TDbParams AParams) {
  // True when the query yields at least one row. Only the first step runs.
  return TPrepared(FStore, ASql, AParams)->executeStep();
}

// Each free function opens its own session, so the lock is held only for that one call.
int DbExecute(std::string_view ASql, TDbParams AParams) { return TDbSession().Execute(ASql, AParams); }
TDbRows DbSelect(std::string_view ASql, TDbParams AParams) { return TDbSession().Select(ASql, AParams); }
void DbForEachRow(std::string_view ASql, TDbParams AParams, const std::function<void(TDbRow& ARow)>& AVisit) {
  TDbSession().ForEachRow(ASql, AParams, AVisit);
}
TDbValue DbSelectValue(std::string_view ASql, TDbParams AParams) { return TDbSession().SelectValue(ASql, AParams); }
std::string DbSelectText(std::string_view ASql, TDbParams AParams) { return TDbSession().SelectText(ASql, AParams); }
int64_t DbSelectInt(std::string_view ASql, TDbParams AParams) { return TDbSession().SelectInt(ASql, AParams); }
bool DbExists(std::string_view ASql, TDbParams AParams) { return TDbSession().Exists(ASql, AParams); }

void DbInTransaction(const std::function<void(TDbSession& ASession)>& AWork) {
  TDbSession Session;
  // The session is built before the transaction, so the lock is taken before the transaction
  // begins and released after it ends. If AWork throws, commit is never reached and SQLiteCpp's
  // transaction rolls back when destroyed.
  SQLite::Transaction Transaction(Context().Store().Database());
  AWork(Session);
  Transaction.commit();
}

}  // namespace rivonex::store
