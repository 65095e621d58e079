#pragma once

#include <QString>

#include <stdexcept>

namespace mnemara::protocol {

// A message that does not have the shape its decoder reads: a member of the wrong JSON
// type, or a required one missing. The reason names the member, in English, as the server
// answers it to a client ("fields must be an object").
class MalformedMessage : public std::runtime_error {
public:
    explicit MalformedMessage(const std::string &reason) : std::runtime_error(reason) {}
    QString reason() const { return QString::fromStdString(what()); }
};

} // namespace mnemara::protocol
