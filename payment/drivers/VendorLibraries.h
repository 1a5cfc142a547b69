#pragma once
// What the drivers over terminal-vendor libraries share: the texts of their common refusals, the
// port number and amount conversions, and creating a registered component.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/Dispatch.h"

namespace payment::vendor {

inline constexpr std::string_view kBusyText = "Термінал виконує попередню команду.";
inline constexpr std::string_view kNoPortText = "Номер COM-порту не вказаний!";
inline constexpr std::string_view kNoIpText = "IP адрес POS-терміналу не вказаний!";

// The settings' port as the libraries number it: COM_PORT_IND + 1 (COM1 = 1).
int PortNumber();

// The amount in kopecks: hryvnias times 100, rounded to the nearest integer, ties to even
// (0.125 -> 12, 0.375 -> 38).
std::int64_t Kopecks(double AHryvnias);

// Raises common::EOperationError kBusyText while the driver waits for its terminal.
void RefuseWhileWaiting(bool AIsWaitResponse);

// A short real-time pause between two polls of a library that works on a thread of its own (it
// is not on the process clock: the library's thread runs in real time).
void PauseBetweenPolls();

// A new object of the component AProgId. Raises common::EOperationError "COM об'єкт <id> не
// зареєстрований!" when the registry does not name it, and with the reason when it cannot be
// made.
std::unique_ptr<platform::IDispatch> CreateRegisteredComponent(std::string_view AProgId);

}  // namespace payment::vendor
