#include "app/command_line.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct Option {
    char letter;
    std::string_view short_name;
    std::string_view long_name;
    CommandAction action;
};

constexpr std::array OPTIONS{
    Option{'h', "-h", "--help", CommandAction::HELP},
    Option{'V', "-V", "--version", CommandAction::VERSION},
    Option{'l', "-l", "--list", CommandAction::LIST},
};

struct ColorWhen {
    std::string_view name;
    ColorMode mode;
};

constexpr std::array COLOR_WHENS{
    ColorWhen{"auto", ColorMode::AUTO},
    ColorWhen{"always", ColorMode::ALWAYS},
    ColorWhen{"never", ColorMode::NEVER},
};

// For "%.*s": a very long argument is cut in the message.
int shown(std::string_view text)
{
    return static_cast<int>(std::min<std::size_t>(text.size(), 100));
}

// Takes the arguments one at a time; each step returns false once the
// command line is found wrong, with the reason kept.
class Parser {
public:
    bool operand(std::string_view arg)
    {
        return fail(format_message("pensetup: unexpected argument '%.*s'", shown(arg), arg.data()));
    }

    bool long_option(std::string_view arg)
    {
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        if (name == "--color")
            return color(equals == std::string_view::npos ? std::string_view("always") : arg.substr(equals + 1));
        if (equals == std::string_view::npos)
            for (const Option& option : OPTIONS)
                if (option.long_name == name)
                    return take(option.action, option.long_name);
        return fail(format_message("pensetup: unknown option '%.*s'", shown(arg), arg.data()));
    }

    // A cluster like "-lh" is one option per letter.
    bool short_options(std::string_view arg)
    {
        for (const char letter : arg.substr(1)) {
            const auto* option =
                std::find_if(OPTIONS.begin(), OPTIONS.end(), [&](const Option& o) { return o.letter == letter; });
            if (option == OPTIONS.end())
                return fail(format_message("pensetup: unknown option '-%c'", letter));
            if (!take(option->action, option->short_name))
                return false;
        }
        return true;
    }

    const CommandLine& result() const { return line_; }

private:
    bool take(CommandAction action, std::string_view name)
    {
        if (line_.action == action)
            return fail(format_message("pensetup: '%.*s' given twice", shown(name), name.data()));
        if (line_.action != CommandAction::RUN_FORM)
            return fail(format_message("pensetup: '%.*s' and '%.*s' cannot be combined", shown(taken_), taken_.data(),
                                       shown(name), name.data()));
        line_.action = action;
        taken_ = name;
        return true;
    }

    bool color(std::string_view when)
    {
        if (color_given_)
            return fail(format_message("pensetup: '--color' given twice"));
        color_given_ = true;
        for (const ColorWhen& c : COLOR_WHENS) {
            if (c.name == when) {
                line_.color = c.mode;
                return true;
            }
        }
        return fail(format_message("pensetup: invalid argument '%.*s' for '--color'", shown(when), when.data()));
    }

    bool fail(const MessageText& message)
    {
        line_.action = CommandAction::USAGE_ERROR;
        line_.error = message;
        return false;
    }

    CommandLine line_;
    std::string_view taken_;  // the option already given, as spelled
    bool color_given_ = false;
};

}  // namespace

CommandLine parse_command_line(std::span<const char* const> argv)
{
    Parser parser;
    bool options_ended = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        bool ok = true;
        if (options_ended || arg.size() < 2 || arg[0] != '-')
            ok = parser.operand(arg);
        else if (arg == "--")
            options_ended = true;
        else if (arg[1] == '-')
            ok = parser.long_option(arg);
        else
            ok = parser.short_options(arg);
        if (!ok)
            break;
    }
    return parser.result();
}
