/*
 * Checks how split_command_line() cuts one string into argument words by the quoting rules of the
 * Microsoft C runtime. Each WordsCase runs as a test of its own through the parameterized fixture,
 * and a last test covers an array too small for the line.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/command_line_words.hpp"

namespace {

// A line and the words it must give. Backslashes count only before a quote, where each pair gives
// one: three and a quote give one backslash and a literal quote, four and a quote give two
// backslashes and open a quoted part. Inside quotes, a doubled quote gives one quote.
struct WordsCase {
    const char* line;
    std::vector<std::string> words;
};

// GoogleTest finds this by argument type, so it must stay in WordsCase's namespace. It makes
// failures show the line instead of raw bytes.
void PrintTo(const WordsCase& c, std::ostream* out)
{
    *out << c.line;
}

class CommandLineWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(CommandLineWords, SplitAsTheRuntimeDoes)
{
    // A writable copy, since the splitter takes a char pointer and a literal must not be written
    // to. It has to live until the words are copied into got.
    std::string line = GetParam().line;
    std::array<const char*, 8> words{};
    const std::size_t count = split_command_line(line.data(), words);
    // Only the first count pointers are filled; the rest are still null and must not become
    // strings.
    std::vector<std::string> got(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(count));
    EXPECT_EQ(got, GetParam().words);
}

// The examples Microsoft gives for main()'s arguments, and the program's own;
// backslashes before a blank stay backslashes, and the blank still splits.
INSTANTIATE_TEST_SUITE_P(Lines, CommandLineWords,
                         ::testing::Values(WordsCase{"pensetup.exe", {"pensetup.exe"}},
                                           WordsCase{"pensetup.exe   --list  ", {"pensetup.exe", "--list"}},
                                           WordsCase{"\"C:\\Program Files\\p\\pensetup.exe\" -l",
                                                     {"C:\\Program Files\\p\\pensetup.exe", "-l"}},
                                           WordsCase{"C:\\dir\\p.exe\t--set\t4=2", {"C:\\dir\\p.exe", "--set", "4=2"}},
                                           WordsCase{"p \"a b c\" d e", {"p", "a b c", "d", "e"}},
                                           WordsCase{"p \"ab\\\"c\" \"\\\\\" d", {"p", "ab\"c", "\\", "d"}},
                                           WordsCase{"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "de fg", "h"}},
                                           WordsCase{"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},
                                           WordsCase{"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},
                                           WordsCase{"p \"a\"\"b\"", {"p", "a\"b"}},
                                           WordsCase{"p \"\" x", {"p", "", "x"}},
                                           WordsCase{"p -C \"Plot Files\\\\\"", {"p", "-C", "Plot Files\\"}},
                                           WordsCase{"p --set \"Light Red=2\"", {"p", "--set", "Light Red=2"}},
                                           WordsCase{"p -C \xc3\xa9t\xc3\xa9", {"p", "-C", "\xc3\xa9t\xc3\xa9"}},
                                           WordsCase{"p a\\\\ b", {"p", "a\\\\", "b"}}));

// With room for two, the result is 2 and not the four words on the line, so a caller can use it as
// the number of valid entries.
TEST(CommandLineWords, KeepsNoMoreWordsThanThereIsRoomFor)
{
    std::string line = "p a b c";
    std::array<const char*, 2> words{};
    ASSERT_EQ(split_command_line(line.data(), words), 2u);
    EXPECT_STREQ(words[0], "p");
    EXPECT_STREQ(words[1], "a");
}

}  // namespace
