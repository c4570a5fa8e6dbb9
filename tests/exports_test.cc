// The shared library exports exactly its interface: the namespaces'
// functions, the records and their bases, the exceptions and the module
// entry. Anything else visible would be a symbol that callers could come
// to depend on.
#include <cstdio>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Lists what the dynamic linker can see in the library: -D reads the dynamic table, -C demangles
// the names and --defined-only leaves out symbols that the library merely imports. If the command
// cannot be started or prints nothing, the vector is empty, so a caller has to treat an empty list
// as a failure and not as a pass.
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
    // The name starts after the second space and runs to the end, because a demangled name can
    // hold spaces itself. In "0000000000001000 V typeinfo for KtRef" the first two spaces are at
    // 16 and 18, so the name is taken from 19 on.
    if (name_at != std::string::npos) symbols.push_back(text.substr(name_at + 1));
  }
  pclose(pipe);
  return symbols;
}

// Every exported function of the namespaces, in the order of their headers.
const char* const kExportedFunctions[] = {
    // DB_OPER
    "DB_OPER::SetDBFilePath",
    "DB_OPER::ExecuteSqlCmd",
    // FRAME_SERVICE
    "FRAME_SERVICE::GetAllService",
    "FRAME_SERVICE::GetAllModule",
    "FRAME_SERVICE::EnumServiceID",
    "FRAME_SERVICE::AddLocService",
    "FRAME_SERVICE::AddLocModule",
    "FRAME_SERVICE::DelLocService",
    "FRAME_SERVICE::DelLocModule",
    "FRAME_SERVICE::GetServiceName",
    "FRAME_SERVICE::GetModuleImageName",
    "FRAME_SERVICE::GetModuleID",
    "FRAME_SERVICE::GetLocServiceById",
    "FRAME_SERVICE::GetLocModuleById",
    "FRAME_SERVICE::GetRunParam",
    "FRAME_SERVICE::SetRunParam",
    "FRAME_SERVICE::SetModRunParam",
    "FRAME_SERVICE::GetModRunParam",
    "FRAME_SERVICE::GetNetDocSafePolicy",
    "FRAME_SERVICE::ClearModRunParam",
    // POLICY
    "POLICY::GetPolicyByModId",
    "POLICY::GetOfflinePolicy",
    "POLICY::GetPolicyByNetWorkID",
    "POLICY::SetPolicy",
    "POLICY::GetClientConfig",
    "POLICY::SetClientConfig",
    // CLIENT_SETUP
    "CLIENT_SETUP::SaveRunPolicy",
    "CLIENT_SETUP::SaveComputerInfo",
    // SYS_INFOR
    "SYS_INFOR::GetInstallMode",
    "SYS_INFOR::GetComputerGuid",
    "SYS_INFOR::GetComputerInfor",
    "SYS_INFOR::UpdateComputerInforByComputerGuid",
    "SYS_INFOR::UpdateComputerInforDetail",
    "SYS_INFOR::GetUnitNameByComputerGuid",
    "SYS_INFOR::GetDeptNameByComputerGuid",
    "SYS_INFOR::GetUserNameByComputerGuid",
    "SYS_INFOR::GetUserTelByComputerGuid",
    "SYS_INFOR::GetUserOfficeByComputerGuid",
    "SYS_INFOR::GetUserEmailByComputerGuid",
    "SYS_INFOR::GetUserNameWithComputerGuidStr",
    // DOC_SAFE
    "DOC_SAFE::SaveAuthFilesInfor",
    "DOC_SAFE::GetAllAuthFileInfor",
    "DOC_SAFE::GetAllAuthFileIdentify",
    "DOC_SAFE::GetAuthFileRightsByFID",
    "DOC_SAFE::GetMenuConfig",
    "DOC_SAFE::UpdateMenuConfig",
    "DOC_SAFE::SaveDepMutualVisitList",
    "DOC_SAFE::SaveComputerMutualVisitList",
    "DOC_SAFE::GetDepMutualVisitList",
    "DOC_SAFE::GetComputerMutualVisitList",
    "DOC_SAFE::ClearDepMutualVisitList",
    "DOC_SAFE::ClearComputerMutualVisitList",
    // EVENT_LOG
    "EVENT_LOG::AddSecEventByModID",
    "EVENT_LOG::GetSecEventNoUpload",
    "EVENT_LOG::UpdateSecEventStatus",
    "EVENT_LOG::DeleteSecEventUploaded",
    "EVENT_LOG::CheckExistEvtType",
    "EVENT_LOG::UpdateSecEventType",
    "EVENT_LOG::GetEventTypeName",
    "EVENT_LOG::GetEventTypeSecLevel",
    // NET_MOD
    "NET_MOD::AddDownTask",
    "NET_MOD::GetRealTask",
    "NET_MOD::GetRetryTask",
    "NET_MOD::GetDownTaskByTime",
    "NET_MOD::GetDownTaskByPriority",
    "NET_MOD::GetTaskByID",
    "NET_MOD::ResetDownStatus",
    "NET_MOD::ResetFinishTime",
    "NET_MOD::DecRetryTimes",
    "NET_MOD::IncFailTimes",
    "NET_MOD::ResetDbStatus",
    "NET_MOD::SetFileMark",
    // ASSETMGR_MOD
    "ASSETMGR_MOD::GetAllInstalledSoftWareGuid",
    "ASSETMGR_MOD::GetSoftWareInfoByGuid",
    "ASSETMGR_MOD::RemoveUninstalledSoft",
    "ASSETMGR_MOD::AddSoftWareInfo",
    "ASSETMGR_MOD::QueryHardWareInfo",
    "ASSETMGR_MOD::UpdateHardWareInfo",
    // SERVICE_PROCESS_MONITOR
    "SERVICE_PROCESS_MONITOR::GetLastUploadServList",
    "SERVICE_PROCESS_MONITOR::GetLastUploadProcList",
    "SERVICE_PROCESS_MONITOR::SaveUploadServList",
    "SERVICE_PROCESS_MONITOR::SaveUploadProcList",
};

TEST(Exports, OnlyTheInterfaceIsVisible) {
  // regex_match demands that the whole symbol fits one of three forms: something inside a listed
  // namespace, one of five global classes or its members, or DllMain alone. The optional prefix
  // lets through the tables and thunks that the ABI emits for a class. A global class name must be
  // followed by :: or the end, so KtRef passes where KtRefs would not.
  static const std::regex kInterface(
      "((typeinfo( name)? for |vtable for |VTT for |(virtual |non-virtual )?thunk to )?"
      "(DB_OPER|POLICY|CLIENT_SETUP|EVENT_LOG|NET_MOD|FRAME_SERVICE|SYS_INFOR|DOC_SAFE|"
      "ASSETMGR_MOD|SERVICE_PROCESS_MONITOR|Local_DB)::.*)"
      "|((typeinfo( name)? for |vtable for |VTT for |(virtual |non-virtual )?thunk to )?"
      "(CObject|KtRef|KtObject|KtException|KtNullHandleException)(::.*)?)"
      "|DllMain");
  const std::vector<std::string> symbols = DefinedDynamicSymbols(LORVEX_SHARED_LIBRARY);
  // Without symbols the loop would check nothing and the test would pass.
  ASSERT_FALSE(symbols.empty());
  for (const std::string& symbol : symbols) {
    EXPECT_TRUE(std::regex_match(symbol, kInterface)) << symbol;
  }
}

// A function missing from the library fails only the caller that names it,
// at load time: each one of the interface must be there, once.
TEST(Exports, EveryFunctionOfTheInterfaceIsThere) {
  // Guards the list itself: adding or dropping an interface function means changing this number
  // too.
  EXPECT_EQ(82u, std::size(kExportedFunctions));
  static const std::regex kNamespaceFunction(
      "(DB_OPER|POLICY|CLIENT_SETUP|EVENT_LOG|NET_MOD|FRAME_SERVICE|SYS_INFOR|DOC_SAFE|"
      "ASSETMGR_MOD|SERVICE_PROCESS_MONITOR)::[A-Za-z]+");
  // The qualified name of each function, without its ABI tag and parameters.
  std::multiset<std::string> defined;
  for (const std::string& symbol : DefinedDynamicSymbols(LORVEX_SHARED_LIBRARY)) {
    std::smatch name;
    // match_continuous ties the match to the start of the symbol, so typeinfo and thunk entries,
    // which begin with their prefix, are not counted. The pattern stops at the first character
    // that is no letter: POLICY::SetPolicy followed by a tag or a parenthesis yields just
    // POLICY::SetPolicy.
    if (std::regex_search(symbol, name, kNamespaceFunction,
                          std::regex_constants::match_continuous)) {
      defined.insert(name.str());
    }
  }
  for (const char* function : kExportedFunctions) {
    // The multiset keeps repeats, so a second overload exported under the same name counts 2 and
    // fails, just as a missing function does with 0.
    EXPECT_EQ(1u, defined.count(function)) << function;
  }
  // The other direction: an exported function of these namespaces that is not listed fails too.
  const std::set<std::string> listed(std::begin(kExportedFunctions), std::end(kExportedFunctions));
  for (const std::string& function : defined) {
    EXPECT_TRUE(listed.count(function)) << function << " is not on the list";
  }
}

// A caller makes records with new and catches the exceptions: every class
// of the interface needs its vtable and type information visible.
TEST(Exports, EveryClassCarriesItsVtableAndTypeInformation) {
  const std::vector<std::string> symbols = DefinedDynamicSymbols(LORVEX_SHARED_LIBRARY);
  const std::set<std::string> visible(symbols.begin(), symbols.end());
  // Finds the classes by their exported destructors, so a new record class is covered without a
  // list to keep up. Local_DB::SecEvent::~SecEvent() yields Local_DB::SecEvent as the first group,
  // and the set folds the destructor variants of one class, which demangle to the same text.
  static const std::regex kDestructor("((Local_DB::)?[A-Za-z]+)::~[A-Za-z]+\\(\\)");
  std::set<std::string> classes;
  for (const std::string& symbol : symbols) {
    std::smatch match;
    if (std::regex_match(symbol, match, kDestructor)) classes.insert(match[1]);
  }
  // These two, one global and one in Local_DB, show that the pattern still finds classes; with
  // none found the loop below would check nothing.
  EXPECT_TRUE(classes.count("KtNullHandleException"));
  EXPECT_TRUE(classes.count("Local_DB::SecEvent"));
  for (const std::string& name : classes) {
    for (const char* kind : {"vtable for ", "typeinfo for ", "typeinfo name for "}) {
      EXPECT_TRUE(visible.count(kind + name)) << kind << name;
    }
  }
}

}  // namespace
