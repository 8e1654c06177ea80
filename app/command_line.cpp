#include "app/command_line.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "form/find_color.hpp"
#include "pens/enter_directory.hpp"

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

// Takes the text up to the first comma, and the comma, off the front of a
// comma list. After the last item `list` is left null, so that an empty item
// after a last comma still counts.
std::string_view next_item(std::string_view& list)
{
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    return item;
}

// One or two digits, as a pen field holds them.
std::optional<std::int16_t> pen_number(std::string_view text)
{
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    std::int16_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = static_cast<std::int16_t>(value * 10 + (c - '0'));
    }
    return value;
}

// Takes the arguments one at a time; each step returns false once the
// command line is found wrong, with the reason kept.
class Parser {
public:
    explicit Parser(std::span<const char* const> argv) : argv_(argv) {}

    bool at_end() const { return next_ >= argv_.size(); }
    std::string_view take_arg() { return argv_[next_++]; }

    bool operand(std::string_view arg)
    {
        return fail(format_message("pensetup: unexpected argument '%s'", quoted(arg).c_str()));
    }

    bool long_option(std::string_view arg)
    {
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const bool has_value = equals != std::string_view::npos;
        if (name == "--color")
            return color(has_value ? arg.substr(equals + 1) : std::string_view("always"));
        if (name == "--set" || name == "--get" || name == "--directory") {
            const char* value = has_value ? arg.data() + equals + 1 : option_value(name);
            if (value == nullptr)
                return false;
            if (name == "--set")
                return set(value);
            return name == "--get" ? get(value) : directory(value);
        }
        if (!has_value)
            for (const Option& option : OPTIONS)
                if (option.long_name == name)
                    return take(option.action, option.long_name);
        return fail(format_message("pensetup: unknown option '%s'", quoted(arg).c_str()));
    }

    // A cluster like "-lh" is one option per letter; "-C" takes the rest of
    // the cluster as its directory, or else the next argument.
    bool short_options(std::string_view arg)
    {
        for (std::size_t i = 1; i < arg.size(); ++i) {
            const char letter = arg[i];
            if (letter == 'C') {
                const char* value = i + 1 < arg.size() ? arg.data() + i + 1 : option_value("-C");
                return value != nullptr && directory(value);
            }
            const auto* option =
                std::find_if(OPTIONS.begin(), OPTIONS.end(), [&](const Option& o) { return o.letter == letter; });
            // A letter outside ASCII is named whole, not by its first byte.
            if (option == OPTIONS.end())
                return fail(format_message("pensetup: unknown option '-%.*s'",
                                           static_cast<int>(character_length(arg.substr(i))), arg.data() + i));
            if (!take(option->action, option->short_name))
                return false;
        }
        return true;
    }

    const CommandLine& result() const { return line_; }

private:
    // The next argument, as the value of `name`; nullptr when there is none.
    const char* option_value(std::string_view name)
    {
        if (at_end()) {
            fail(format_message("pensetup: '%s' needs an argument", quoted(name).c_str()));
            return nullptr;
        }
        return argv_[next_++];
    }

    bool take(CommandAction action, std::string_view name)
    {
        // --set adds to the pens of the one before.
        if (line_.action == action && action == CommandAction::SET)
            return true;
        if (line_.action == action)
            return fail(format_message("pensetup: '%s' given twice", quoted(name).c_str()));
        if (line_.action != CommandAction::RUN_FORM)
            return fail(format_message("pensetup: '%s' and '%s' cannot be combined", quoted(taken_).c_str(),
                                       quoted(name).c_str()));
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
        return fail(format_message("pensetup: invalid argument '%s' for '--color'", quoted(when).c_str()));
    }

    // Each one is entered from the one before, as git, make and tar take them.
    bool directory(const char* dir)
    {
        if (line_.directory_count == line_.directories.size())
            return fail(format_message("pensetup: more than %zu directories given with '-C'", MAX_DIRECTORIES));
        line_.directories[line_.directory_count++] = dir;
        return true;
    }

    // "COLOUR=PEN", several of them separated by commas; a colour named
    // again takes the later pen.
    bool set(std::string_view list)
    {
        if (!take(CommandAction::SET, "--set"))
            return false;
        do {
            const std::string_view item = next_item(list);
            const std::size_t equals = item.find('=');
            if (equals == std::string_view::npos)
                return fail(
                    format_message("pensetup: invalid argument '%s' for '--set' (COLOUR=PEN)", quoted(item).c_str()));
            const std::string_view colour = item.substr(0, equals);
            const std::string_view pen = item.substr(equals + 1);
            const int index = find_color(colour);
            if (index < 0)
                return fail(format_message("pensetup: unknown colour '%s' for '--set'", quoted(colour).c_str()));
            const std::optional<std::int16_t> value = pen_number(pen);
            if (!value)
                return fail(format_message("pensetup: invalid pen '%s' for '--set' (0-99)", quoted(pen).c_str()));
            line_.pens[static_cast<std::size_t>(index)] = value;
        } while (list.data() != nullptr);
        return true;
    }

    // "COLOUR", several of them separated by commas, each printed in turn.
    bool get(std::string_view list)
    {
        if (!take(CommandAction::GET, "--get"))
            return false;
        line_.colors = list;
        do {
            const std::string_view colour = next_item(list);
            if (find_color(colour) < 0)
                return fail(format_message("pensetup: unknown colour '%s' for '--get'", quoted(colour).c_str()));
        } while (list.data() != nullptr);
        return true;
    }

    bool fail(const MessageText& message)
    {
        line_.action = CommandAction::USAGE_ERROR;
        line_.error = message;
        return false;
    }

    std::span<const char* const> argv_;
    std::size_t next_ = 1;  // after the program name
    CommandLine line_;
    std::string_view taken_;  // the option already given, as spelled
    bool color_given_ = false;
};

}  // namespace

CommandLine parse_command_line(std::span<const char* const> argv)
{
    Parser parser(argv);
    bool options_ended = false;
    while (!parser.at_end()) {
        const std::string_view arg = parser.take_arg();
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

int next_listed_color(std::string_view& colors)
{
    return colors.data() == nullptr ? -1 : find_color(next_item(colors));
}

MessageText directory_named(const CommandLine& line)
{
    const std::span<const char* const> dirs(line.directories.data(), line.directory_count);
    std::size_t first = 0;
    for (std::size_t i = 0; i < dirs.size(); ++i)
        if (absolute_directory(dirs[i]))
            first = i;
    MessageText text;
    std::string_view joined;
    for (std::size_t i = first; i < dirs.size(); ++i) {
        const bool slash = i > first && !joined.empty() && !joined.ends_with('/');
        text = format_message("%.*s%s%s", static_cast<int>(joined.size()), joined.data(), slash ? "/" : "", dirs[i]);
        joined = text.view();
    }
    return text;
}
