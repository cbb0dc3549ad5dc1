#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

#ifdef _WIN32
#include <windows.h>
// Windows hands main() its arguments in the ANSI code page, which cannot
// hold every path: take the wide command line and pass it on as UTF-8.
#include <shellapi.h>

#include "platform/utf.h"

namespace {

std::vector<std::string> arguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view arg(wide[i]);
    const std::u16string units(arg.begin(), arg.end());
    // An ill-formed argument cannot name a file: the tool reports it as one
    // it could not open.
    args.push_back(splicewell::utf16ToUtf8(units).value_or(std::string()));
  }
  LocalFree(wide);
  return args;
}

}  // namespace

int main() {
  return splicewell::runCli(arguments(), std::cout, std::cerr, splicewell::systemFileSystem());
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return splicewell::runCli(args, std::cout, std::cerr, splicewell::systemFileSystem());
}
#endif
