#include "win32/utils.h"

#include "engine.h"
#include "runner_logic.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

namespace runner {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows texts are UTF-16");

void createConsoleForDebugger() {
    if (::AllocConsole() == 0) return;
    FILE* reopened = nullptr;
    if (::freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) ::_dup2(::_fileno(stdout), 1);
    if (::freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) ::_dup2(::_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    engineResyncOutputStreams();
}

std::vector<std::string> commandLineArgs() {
    int count = 0;
    wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (split == nullptr) return {};
    std::vector<std::u16string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        arguments.emplace_back(reinterpret_cast<const char16_t*>(split[i]), std::wcslen(split[i]));
    }
    ::LocalFree(split);
    // The shared conversion drops the program path and keeps one text per argument.
    return runner::commandLineArgs(arguments);
}

std::string toUtf8(const wchar_t* utf16) {
    if (utf16 == nullptr) return {};
    return runner::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16), std::wcslen(utf16)));
}

}  // namespace runner
