/*
 * Parses subcommand arguments in a single pass. Each argument is either a known flag, a valued
 * option that takes the next argument, or a positional. The first unknown option or missing value
 * stops parsing and is stored as the error. ParseNumber reads decimal or 0x-hexadecimal integers
 * for the commands, and Fail prints a prefixed message and returns the status passed in, so a
 * command can report and exit in one line.
 */
#include "cli/Options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

Options::Options(const CommandArgs& args, std::vector<std::string> valued,
                 std::vector<std::string> flags) {
    auto contains = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "-" counts as positional, as does anything that does not start with '-'.
        if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            if (contains(flags, arg)) {
                given_.emplace_back(arg, "");
            } else if (contains(valued, arg)) {
                if (i + 1 >= args.size()) {
                    error_ = "option " + arg + " needs a value";
                    return;
                }
                // The next argument is taken as the value even when it starts with '-'.
                given_.emplace_back(arg, args[++i]);
            } else {
                error_ = "unknown option " + arg;
                return;
            }
        } else {
            positional_.push_back(arg);
        }
    }
}

bool Options::Has(const std::string& name) const {
    return std::any_of(given_.begin(), given_.end(),
                       [&](const auto& g) { return g.first == name; });
}

std::optional<std::string> Options::Value(const std::string& name) const {
    std::optional<std::string> value;
    for (const auto& [key, v] : given_)
        if (key == name) value = v;
    return value;
}

std::vector<std::string> Options::Values(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, v] : given_)
        if (key == name) values.push_back(v);
    return values;
}

std::optional<int64_t> ParseNumber(const std::string& text) {
    int base = 10;
    size_t start = 0;
    // The bare "0x" is not treated as hex; it parses as decimal "0" with text left over and is
    // rejected.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    int64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, base);
    // Empty text, trailing characters such as "12a", and values that overflow int64_t all give
    // nullopt.
    if (ec != std::errc() || end != last || first == last) return std::nullopt;
    return value;
}

int Fail(const std::string& command, const std::string& message, int status) {
    std::fprintf(stderr, "tessaly-cli %s: %s\n", command.c_str(), message.c_str());
    return status;
}
