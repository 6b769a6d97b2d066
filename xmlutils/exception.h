// The exception root of the whole processor and the 16-bit string type of documents.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace skarvel {

// Document text, names and values: UTF-16 code units.
using DOMString = std::u16string;

// Root of every exception the processor raises; carries an 8-bit (UTF-8) message.
class Exception : public std::exception {
public:
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

protected:
  std::string FMessage;
};

// Raised by StrToInt on text that is not a decimal integer.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

}  // namespace skarvel
