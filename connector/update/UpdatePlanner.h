#pragma once
// When the automatic update may run: with the planner on (AUTO_UPDATE_PLANNER), only from the hour
// AUTO_UPDATE_FROM up to (not including) AUTO_UPDATE_TO, and with AUTO_UPDATE_ONLY_WORK_DAY not on
// Saturday or Sunday.

#include "common/DateTime.h"

namespace rivonex::update {

bool UpdateTickAllowed(common::TDateTime ANow);

}  // namespace rivonex::update
