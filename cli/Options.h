#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"

// A small parser for "FILE --flag --name VALUE" argument lists.
class Options {
  public:
    // `valued` lists the options that take a value; `flags` those that do not.
    Options(const CommandArgs& args, std::vector<std::string> valued,
            std::vector<std::string> flags);

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }
    bool Has(const std::string& name) const;
    // The last value given for `name`.
    std::optional<std::string> Value(const std::string& name) const;
    // Every value given for a repeatable option.
    std::vector<std::string> Values(const std::string& name) const;
    const std::vector<std::string>& Positional() const { return positional_; }

  private:
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> positional_;
    std::string error_;
};

// Parses a decimal or 0x-prefixed hexadecimal number; nothing when it is not one.
std::optional<int64_t> ParseNumber(const std::string& text);

// Writes "tessaly-cli <command>: <message>" to standard error and returns `status`.
int Fail(const std::string& command, const std::string& message, int status);
