// The Windows twin of the bench, run under wine by wine_bench.sh. It sees
// pensetup.exe from outside, as the console driver of the tests does.
//   windows_bench [--runs N] PENSETUP.exe ONE_WORD.exe
//     the time from start until the form is drawn, against the time from
//     start until a program that only prints one word shows it; medians
//   windows_bench --keys PENSETUP.exe
//     the first draw and one key of each kind, each waited for on the
//     screen and announced with OutputDebugStringA before it, so that a
//     +relay log of the run says which console writes each one cost

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/windows/console_driver.hpp"

namespace {

constexpr DWORD WAIT_MS = 60000;
constexpr Key CTRL_C{'C', 0x03, LEFT_CTRL_PRESSED};

double now_ms()
{
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

bool row_shows(const ConsoleChild& child, int row, const wchar_t* text)
{
    const ULONGLONG deadline = GetTickCount64() + WAIT_MS;
    // A poll each millisecond: a busier one would take the console host's
    // time from the program measured.
    while (read_row(child, row).find(text) == std::wstring::npos) {
        if (GetTickCount64() > deadline) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

// The cell shows `c` and the cursor is at (row, column) after it.
bool shows(const ConsoleChild& child, int cell_row, int cell_column, wchar_t c, int row, int column)
{
    const ULONGLONG deadline = GetTickCount64() + WAIT_MS;
    for (;;) {
        const Screen screen = read_screen(child);
        if ((c == 0 || screen.at(cell_row, cell_column).Char.UnicodeChar == c) && screen.cursor.Y == row &&
            screen.cursor.X == column) {
            return true;
        }
        if (GetTickCount64() > deadline) {
            return false;
        }
        Sleep(1);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::wstring quoted(const wchar_t* path)
{
    return L"\"" + std::wstring(path) + L"\"";
}

int start_up(const wchar_t* self, int runs, const wchar_t* pensetup, const wchar_t* one_word)
{
    ConsoleChild child;
    std::wstring error;
    if (!open_new_console(self, child, error)) {
        driver_log(error + L"\n");
        return 1;
    }
    std::vector<double> form_ms, word_ms;
    // The first run of each loads the files wine needs; it is not counted.
    for (int run = -1; run < runs; ++run) {
        DWORD status = 0;
        clear_console(child);
        double start = now_ms();
        if (!start_program(quoted(one_word), child, error) || !row_shows(child, 0, L"ready")) {
            driver_log(L"the one-word program did not show its word: " + error + L"\n");
            return 1;
        }
        if (run >= 0) {
            word_ms.push_back(now_ms() - start);
        }
        wait_exit(child, WAIT_MS, status);

        clear_console(child);
        start = now_ms();
        if (!start_program(quoted(pensetup), child, error) || !row_shows(child, 23, L"selections.")) {
            driver_log(L"pensetup did not draw the form: " + error + L"\n");
            return 1;
        }
        if (run >= 0) {
            form_ms.push_back(now_ms() - start);
        }
        send_keys(child, std::span<const Key>(&CTRL_C, 1));
        if (!wait_exit(child, WAIT_MS, status) || status != 130) {
            driver_log(L"pensetup did not end on Ctrl+C\n");
            return 1;
        }
    }
    const double form = median(form_ms);
    const double word = median(word_ms);
    wchar_t line[200];
    swprintf(line, 200,
             L"start until drawn (median of %d): pensetup.exe %.1f ms, one word %.1f ms: %.2f times (target: at most "
             L"1.5)\n",
             runs, form, word, form / word);
    driver_log(line);
    return form <= 1.5 * word ? 0 : 1;
}

struct Step {
    const char* name;
    Key key;
    // What shows once the key is done: a cell's character (0: any) and the
    // cursor's place.
    int cell_row, cell_column;
    wchar_t shown;
    int cursor_row, cursor_column;
};

constexpr std::array STEPS{
    Step{"digit", {'1', L'1', 0}, 6, 61, L'1', 6, 62},
    Step{"second digit, to the next field", {'2', L'2', 0}, 6, 62, L'2', 7, 61},
    Step{"Down", {VK_DOWN, 0, ENHANCED_KEY}, 0, 0, 0, 8, 61},
    Step{"Up", {VK_UP, 0, ENHANCED_KEY}, 0, 0, 0, 7, 61},
    Step{"Right", {VK_RIGHT, 0, ENHANCED_KEY}, 0, 0, 0, 7, 62},
    Step{"Left", {VK_LEFT, 0, ENHANCED_KEY}, 0, 0, 0, 7, 61},
    Step{"digit after the moves", {'5', L'5', 0}, 7, 61, L'5', 7, 62},
    Step{"Backspace", {VK_BACK, L'\b', 0}, 7, 61, L'0', 7, 61},
    Step{"ignored key (x)", {'X', L'x', 0}, 0, 0, 0, 7, 61},
    Step{"digit after it", {'3', L'3', 0}, 7, 61, L'3', 7, 62},
};

int keys(const wchar_t* self, const wchar_t* pensetup)
{
    ConsoleChild child;
    std::wstring error;
    OutputDebugStringA("pensetup_bench: first draw");
    if (!start_in_new_console(self, quoted(pensetup), child, error) || !shows(child, 23, 0, L'P', 6, 61)) {
        driver_log(L"pensetup did not draw the form: " + error + L"\n");
        return 1;
    }
    for (const Step& step : STEPS) {
        OutputDebugStringA((std::string("pensetup_bench: ") + step.name).c_str());
        const double start = now_ms();
        if (!send_keys(child, std::span<const Key>(&step.key, 1)) ||
            !shows(child, step.cell_row, step.cell_column, step.shown, step.cursor_row, step.cursor_column)) {
            driver_log(L"a key did not show as expected\n");
            return 1;
        }
        wchar_t line[120];
        swprintf(line, 120, L"%-32hs shown after %6.1f ms\n", step.name, now_ms() - start);
        driver_log(line);
    }
    OutputDebugStringA("pensetup_bench: Enter");
    const Key enter{VK_RETURN, L'\r', 0};
    send_keys(child, std::span<const Key>(&enter, 1));
    DWORD status = 1;
    const bool ended = wait_exit(child, WAIT_MS, status);
    OutputDebugStringA("pensetup_bench: end");
    return ended && status == 0 ? 0 : 1;
}

}  // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 2 && std::wstring(argv[1]) == L"--hold") {
        hold_console();
    }
    if (argc == 3 && std::wstring(argv[1]) == L"--keys") {
        return keys(argv[0], argv[2]);
    }
    if (argc == 5 && std::wstring(argv[1]) == L"--runs") {
        return start_up(argv[0], std::max(1, _wtoi(argv[2])), argv[3], argv[4]);
    }
    if (argc == 3) {
        return start_up(argv[0], 31, argv[1], argv[2]);
    }
    driver_log(L"usage: windows_bench [--runs N] PENSETUP.exe ONE_WORD.exe | --keys PENSETUP.exe\n");
    return 2;
}
