// The shared library exports exactly its interface: the namespaces'
// functions, the records and their bases, the exceptions and the module
// entry. Anything else visible would be a symbol that callers could come
// to depend on.
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::vector<std::string> symbols;
  const std::string command = "nm -DC --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char line[4096];
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "<address> <type> <name>"
    const size_t name_at = text.find(' ', text.find(' ') + 1);
    if (name_at != std::string::npos) symbols.push_back(text.substr(name_at + 1));
  }
  pclose(pipe);
  return symbols;
}

TEST(Exports, OnlyTheInterfaceIsVisible) {
  static const std::regex kInterface(
      "((typeinfo( name)? for |vtable for |VTT for |(virtual |non-virtual )?thunk to )?"
      "(DB_OPER|POLICY|CLIENT_SETUP|EVENT_LOG|NET_MOD|FRAME_SERVICE|SYS_INFOR|DOC_SAFE|"
      "ASSETMGR_MOD|SERVICE_PROCESS_MONITOR|Local_DB)::.*)"
      "|((typeinfo( name)? for |vtable for |VTT for |(virtual |non-virtual )?thunk to )?"
      "(CObject|KtRef|KtObject|KtException|KtNullHandleException)(::.*)?)"
      "|DllMain");
  const std::vector<std::string> symbols = DefinedDynamicSymbols(LORVEX_SHARED_LIBRARY);
  ASSERT_FALSE(symbols.empty());
  for (const std::string& symbol : symbols) {
    EXPECT_TRUE(std::regex_match(symbol, kInterface)) << symbol;
  }
}

}  // namespace
