#include "connector/store/DbQuery.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <type_traits>
#include <variant>

#include "connector/store/Store.h"

namespace rivonex::store {

namespace {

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

TDbValue ColumnValue(const SQLite::Column& AColumn) {
  if (AColumn.isInteger()) return AColumn.getInt64();
  if (AColumn.isFloat()) return AColumn.getDouble();
  if (AColumn.isNull()) return std::monostate{};
  return AColumn.getString();
}

// Prepares ASql on the shared connection, binds AParams and hands the statement to AUse, all
// while holding the connection.
template <class TUse>
auto WithStatement(std::string_view ASql, TDbParams AParams, TUse AUse) {
  TStore& Store = TStore::Current();
  auto Guard = Store.Lock();
  SQLite::Statement Statement(Store.Database(), std::string(ASql));
  Bind(Statement, AParams);
  return AUse(Statement);
}

}  // namespace

int DbExecute(std::string_view ASql, TDbParams AParams) {
  return WithStatement(ASql, AParams, [](SQLite::Statement& AStatement) { return AStatement.exec(); });
}

TDbRows DbSelect(std::string_view ASql, TDbParams AParams) {
  return WithStatement(ASql, AParams, [](SQLite::Statement& AStatement) {
    const int Count = AStatement.getColumnCount();
    auto Columns = std::make_shared<std::vector<std::string>>();
    for (int I = 0; I < Count; ++I) Columns->emplace_back(AStatement.getColumnName(I));
    TDbRows Rows;
    while (AStatement.executeStep()) {
      std::vector<TDbValue> Values;
      Values.reserve(Count);
      for (int I = 0; I < Count; ++I) Values.push_back(ColumnValue(AStatement.getColumn(I)));
      Rows.emplace_back(Columns, std::move(Values));
    }
    return Rows;
  });
}

TDbValue DbSelectValue(std::string_view ASql, TDbParams AParams) {
  return WithStatement(ASql, AParams, [](SQLite::Statement& AStatement) {
    return AStatement.executeStep() ? ColumnValue(AStatement.getColumn(0)) : TDbValue{};
  });
}

std::string DbSelectText(std::string_view ASql, TDbParams AParams) { return DbValueText(DbSelectValue(ASql, AParams)); }

int64_t DbSelectInt(std::string_view ASql, TDbParams AParams) {
  const TDbValue Value = DbSelectValue(ASql, AParams);
  const auto* Int = std::get_if<int64_t>(&Value);
  return Int ? *Int : 0;
}

bool DbExists(std::string_view ASql, TDbParams AParams) {
  return WithStatement(ASql, AParams, [](SQLite::Statement& AStatement) { return AStatement.executeStep(); });
}

void DbInTransaction(const std::function<void()>& AWork) {
  TStore& Store = TStore::Current();
  auto Guard = Store.Lock();
  SQLite::Transaction Transaction(Store.Database());
  AWork();
  Transaction.commit();
}

}  // namespace rivonex::store
