#pragma once
// The driver of one terminal model. The controller creates it for the configured terminal index
// and holds it alone; destroying it ends the link.
//
// Contract of every driver:
// - The constructor establishes or verifies the link and raises common::EOperationError with a
//   readable (Ukrainian) text when the terminal cannot be reached.
// - Sale and Refund take the amount in hryvnias and convert it to the terminal's unit themselves.
//   They block until the terminal has finished, then fill the last-operation values the terminal
//   supplied; a declined, cancelled or failed operation raises common::EOperationError with its
//   text. GetSerialNum raises the same way.
// - The six Last accessors never fail; they give empty texts until the first successful operation.
// - One operation at a time: the controller never calls a driver from two threads at once.
#include <string>

namespace payment {

class IPosDevice {
public:
  virtual ~IPosDevice() = default;
  virtual std::string LastRRN() const = 0;
  virtual std::string LastAuthCode() const = 0;
  virtual std::string LastEPZ() const = 0;
  virtual std::string LastCardType() const = 0;
  virtual std::string LastTerminalID() const = 0;
  virtual std::string LastMerchantID() const = 0;
  virtual void Sale(double ASumma) = 0;
  // ARRN: the RRN of the payment being refunded, possibly empty, as the caller gave it.
  virtual void Refund(double ASumma, const std::string& ARRN) = 0;
  virtual std::string GetSerialNum() = 0;
};

// The last-operation values every driver keeps, with their accessors.
class TPosDevice : public IPosDevice {
public:
  std::string LastRRN() const override { return FLastRRN; }
  std::string LastAuthCode() const override { return FLastAuthCode; }
  std::string LastEPZ() const override { return FLastEPZ; }
  std::string LastCardType() const override { return FLastCardType; }
  std::string LastTerminalID() const override { return FLastTerminalID; }
  std::string LastMerchantID() const override { return FLastMerchantID; }

protected:
  std::string FLastEPZ;
  std::string FLastCardType;
  std::string FLastTerminalID;
  std::string FLastMerchantID;
  std::string FLastRRN;
  std::string FLastAuthCode;
};

}  // namespace payment
