// The stores against a hostile database file: a valid file made from the
// schema fixture and hostile_file_rows.sql whose cells an input replaces
// with values of any type (texts where numbers belong, huge numbers, reals,
// blobs, empty texts, NULL), after which every store call of kStoreCalls
// runs on it. Nothing may crash, hang or report a sanitizer error, and each
// call must give one of its own result codes.
//
// The input is a list of edits, each: a table (one of those with rows in
// hostile_file_rows.sql), a row (1 or 2, or a new row 3 of NULLs), a
// column, the kind of value and the bytes that the value takes.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <lorvex/assetmgr_mod.h>
#include <lorvex/client_setup.h>
#include <lorvex/doc_safe.h>
#include <lorvex/event_log.h>
#include <lorvex/frame_service.h>
#include <lorvex/net_mod.h>
#include <lorvex/policy.h>
#include <lorvex/service_process_monitor.h>
#include <lorvex/sys_infor.h>

#include "fuzz_support.h"

namespace {

using Local_DB::DocUserConfig;
using Local_DB::LocDownload;
using Local_DB::LocModule;
using Local_DB::LocService;
using Local_DB::SecClientConfig;
using Local_DB::SecEvent;
using Local_DB::SecPolicy;
using Local_DB::SysClientProcessSummary;
using Local_DB::SysClientServiceSummary;
using Local_DB::SysInfoOverview;
using Local_DB::SysSoftwareInfo;

// The keys that the calls ask for: the rows of hostile_file_rows.sql have
// them until an input replaces them.
constexpr unsigned int kModule = 1;
// The array form lets these keys be compared directly with the std::string fields of the records
// read back, as the SysComputer and SysSoftwareInfo entries do.
constexpr const char kComputer[] = "C1";
constexpr const char kNetwork[] = "N1";
constexpr int kEventType = 1;
constexpr int kTasks[] = {1, 2};
constexpr int kService = 1;
constexpr int kParameterSet = 1;
constexpr const char kProgram[] = "S1";
constexpr __int64 kFileIdentity = 1001;

// Whether `label` is a user name followed by "[", one to eight lower-case
// hexadecimal digits and "]".
bool IsUserLabel(const std::string& label) {
  // The last '[' counts because the name itself may hold brackets. For "Al[x][1f]" of nine
  // characters, open is 5 and the digits are the 9 - 5 - 2 = 2 characters "1f". back() runs only
  // once a '[' was found, so the label is not empty, and the closing ']' must come after that '[',
  // so the subtraction cannot wrap.
  const std::size_t open = label.rfind('[');
  if (open == std::string::npos || label.back() != ']') return false;
  const std::string digits = label.substr(open + 1, label.size() - open - 2);
  // The digits must have the form of a number printed without padding: "0" and "1f" pass, while
  // "", "01f" and nine digits fail. The name before the bracket may be empty, so "[0]" passes too.
  return !digits.empty() && digits.size() <= 8 &&
         digits.find_first_not_of("0123456789abcdef") == std::string::npos &&
         (digits == "0" || digits[0] != '0');
}

bool OneOf(int result, std::initializer_list<int> codes) {
  for (const int code : codes) {
    if (result == code) return true;
  }
  return false;
}

// The result of a reader that appends to an empty vector: the number of
// records appended, or -1 with none.
template <typename Record>
bool Appended(int result, const std::vector<KtHandle<Record>>& records) {
  // The vector must be empty before the call, since its whole size is compared. Result 2 with two
  // records passes, as does 0 with none; -1 with one record left behind fails, so a reader may not
  // report failure after handing over part of its rows.
  return result == static_cast<int>(records.size()) || (result == -1 && records.empty());
}

template <typename Call>
bool ForEachTask(Call&& call) {
  // Stops at the first task whose call gives false, so a later task is not tried after a
  // violation.
  for (const int id : kTasks) {
    if (!call(id)) return false;
  }
  return true;
}

// Whether `call` gives one of `codes` for every task.
bool EveryTaskGives(int (*call)(unsigned int), std::initializer_list<int> codes) {
  // Fits only calls whose single argument is the task id. Calls that also need a record or further
  // arguments go through ForEachTask with a lambda of their own.
  return ForEachTask([&](int id) { return OneOf(call(static_cast<unsigned int>(id)), codes); });
}

// One entry of the list below. run is a plain function pointer, so its lambda can capture nothing:
// each entry makes its own outputs and shares only the database with the others.
struct StoreCall {
  const char* name;
  bool (*run)();  // false when the call gave a result outside its contract
};

// Every store call that reads rows (and a few writers given what a reader
// returned), in the order run.
const StoreCall kStoreCalls[] = {
    {"POLICY::GetPolicyByModId",
     [] {
       std::vector<KtHandle<SecPolicy>> policies;
       return Appended(POLICY::GetPolicyByModId(kModule, kComputer, policies), policies);
     }},
    {"POLICY::GetOfflinePolicy",
     [] {
       std::vector<KtHandle<SecPolicy>> policies;
       return Appended(POLICY::GetOfflinePolicy(policies), policies);
     }},
    {"POLICY::GetPolicyByNetWorkID",
     [] {
       KtHandle<SecPolicy> policy(new SecPolicy);
       return OneOf(POLICY::GetPolicyByNetWorkID(kModule, kComputer, kNetwork, policy), {1, 0, -1});
     }},
    {"POLICY::GetClientConfig, then SetClientConfig of what it read",
     [] {
       KtHandle<SecClientConfig> config(new SecClientConfig);
       const int read = POLICY::GetClientConfig(config);
       if (!OneOf(read, {1, 0, -1})) return false;
       // The writer runs only when a row was read, so what it gets comes from the edited file.
       // Either way the entry passes only with a listed code, and whatever the writer stores is
       // what the entries after it read.
       return read != 1 || OneOf(POLICY::SetClientConfig(config), {1, -1});
     }},
    {"CLIENT_SETUP::SaveRunPolicy of each offline policy read",
     [] {
       std::vector<KtHandle<SecPolicy>> policies;
       // The result is not looked at here because the GetOfflinePolicy entry already checks it; an
       // empty list just leaves nothing to save.
       POLICY::GetOfflinePolicy(policies);
       for (const KtHandle<SecPolicy>& policy : policies) {
         // SaveRunPolicy can also return -2 when the database cannot be opened. That counts as a
         // failure here, because edits replace cells and leave a file that must still open.
         if (!OneOf(CLIENT_SETUP::SaveRunPolicy(policy), {1, -1})) return false;
       }
       return true;
     }},
    {"EVENT_LOG::GetSecEventNoUpload",
     [] {
       std::vector<KtHandle<SecEvent>> events;
       return Appended(EVENT_LOG::GetSecEventNoUpload(events), events);
     }},
    {"EVENT_LOG::CheckExistEvtType",
     [] {
       bool exists = false;
       // Only the code is checked. With arbitrary cells in the file, either value of `exists` can
       // be right, and the same holds for the name and the level in the next two entries.
       return OneOf(EVENT_LOG::CheckExistEvtType(exists), {0, -1});
     }},
    {"EVENT_LOG::GetEventTypeName",
     [] {
       std::string name;
       return OneOf(EVENT_LOG::GetEventTypeName(kModule, kEventType, name), {0, -1});
     }},
    {"EVENT_LOG::GetEventTypeSecLevel",
     [] {
       int level = 0;
       return OneOf(EVENT_LOG::GetEventTypeSecLevel(kModule, kEventType, level), {0, -1});
     }},
    {"NET_MOD::GetDownTaskByTime",
     [] {
       KtHandle<LocDownload> task(new LocDownload);
       return OneOf(NET_MOD::GetDownTaskByTime(task), {1, -1});
     }},
    {"NET_MOD::GetTaskByID",
     [] {
       return ForEachTask([](int id) {
         KtHandle<LocDownload> task(new LocDownload);
         return OneOf(NET_MOD::GetTaskByID(id, task), {1, 0});
       });
     }},
    {"NET_MOD::SetFileMark",
     [] {
       return ForEachTask([](int id) {
         return OneOf(NET_MOD::SetFileMark(id, 1, 1, 1), {3, 0, -1});
       });
     }},
    {"NET_MOD::DecRetryTimes",
     [] {
       return EveryTaskGives(NET_MOD::DecRetryTimes, {1, 0});
     }},
    {"NET_MOD::IncFailTimes",
     [] {
       return EveryTaskGives(NET_MOD::IncFailTimes, {1, 0});
     }},
    {"NET_MOD::ResetFinishTime",
     [] {
       return EveryTaskGives(NET_MOD::ResetFinishTime, {1, 0});
     }},
    {"NET_MOD::GetRetryTask",
     [] {
       std::vector<KtHandle<LocDownload>> tasks;
       return Appended(NET_MOD::GetRetryTask(-1, tasks), tasks);
     }},
    {"NET_MOD::ResetDbStatus",
     [] {
       return OneOf(NET_MOD::ResetDbStatus(), {1, 0});
     }},
    {"NET_MOD::GetRealTask",
     [] {
       std::vector<KtHandle<LocDownload>> tasks;
       return Appended(NET_MOD::GetRealTask(-1, tasks), tasks);
     }},
    {"NET_MOD::ResetDownStatus to finished",
     [] {
       return ForEachTask([](int id) { return OneOf(NET_MOD::ResetDownStatus(id, 3), {1, 0}); });
     }},
    {"FRAME_SERVICE::GetAllService",
     [] {
       std::vector<KtHandle<LocService>> services;
       return Appended(FRAME_SERVICE::GetAllService(services), services);
     }},
    {"FRAME_SERVICE::GetAllModule",
     [] {
       std::vector<KtHandle<LocModule>> modules;
       return Appended(FRAME_SERVICE::GetAllModule(modules), modules);
     }},
    {"FRAME_SERVICE::EnumServiceID",
     [] {
       std::vector<int> ids;
       const int result = FRAME_SERVICE::EnumServiceID(static_cast<int>(kModule), ids);
       // The same rule as Appended, written out because that template takes vectors of record
       // handles and these are plain numbers.
       return result == static_cast<int>(ids.size()) || (result == -1 && ids.empty());
     }},
    {"FRAME_SERVICE::GetServiceName, GetModuleImageName and GetModuleID",
     [] {
       std::string name;
       std::string image;
       int module = 0;
       // The && chain stops at the first bad code, so the later look-ups run only while the
       // earlier ones keep to their contract.
       return OneOf(FRAME_SERVICE::GetServiceName(kService, name), {1, 0, -1}) &&
              OneOf(FRAME_SERVICE::GetModuleImageName(static_cast<int>(kModule), image),
                    {1, 0, -1}) &&
              OneOf(FRAME_SERVICE::GetModuleID(kService, module), {1, 0, -1});
     }},
    {"FRAME_SERVICE::GetLocServiceById and GetLocModuleById",
     [] {
       KtHandle<LocService> service(new LocService);
       KtHandle<LocModule> module(new LocModule);
       return OneOf(FRAME_SERVICE::GetLocServiceById(kService, service), {1, 0, -1}) &&
              OneOf(FRAME_SERVICE::GetLocModuleById(static_cast<int>(kModule), module), {1, 0, -1});
     }},
    {"FRAME_SERVICE::GetRunParam of every parameter, then SetRunParam of what it read",
     [] {
       // The keys name the parameters asked for: pi1 to pi10, ps1 to ps10 and mod_id, 21 in all. A
       // name that the reader leaves alone still carries "kept" into the writer.
       std::map<std::string, std::string> params;
       for (const char* prefix : {"pi", "ps"}) {
         for (int i = 1; i <= 10; ++i) params[prefix + std::to_string(i)] = "kept";
       }
       params["mod_id"] = "kept";
       const int read = FRAME_SERVICE::GetRunParam(kParameterSet, params);
       // A count from 0 up to the map's size is accepted, so 0 to 21 while the map keeps its 21
       // names. Unlike the write below, the read may not give -1.
       if (read < 0 || read > static_cast<int>(params.size())) return false;
       const int written = FRAME_SERVICE::SetRunParam(kParameterSet, params);
       return written >= -1 && written <= static_cast<int>(params.size());
     }},
    {"FRAME_SERVICE::GetModRunParam",
     [] {
       unsigned long policy_id = 0;
       return OneOf(FRAME_SERVICE::GetModRunParam(kParameterSet, "a", "net", policy_id),
                    {0, 1, 2, 3});
     }},
    {"FRAME_SERVICE::GetNetDocSafePolicy",
     [] {
       char buffer[64];
       // The fill serves two checks. The last 8 of the 64 bytes lie beyond the capacity of 56
       // passed on, so a changed '#' there shows a write past the end; and a NUL found later must
       // have been put there by the call, not left over from the stack.
       std::memset(buffer, '#', sizeof(buffer));
       unsigned long size = sizeof(buffer) - 8;
       const int result = FRAME_SERVICE::GetNetDocSafePolicy(kParameterSet, buffer, size);
       // Nothing is written past the capacity given, and a copy ends in a NUL.
       for (std::size_t at = sizeof(buffer) - 8; at < sizeof(buffer); ++at) {
         if (buffer[at] != '#') return false;
       }
       // The capacity must still be 56 after the call, whichever result it gives. Result 1 also
       // needs a NUL within those 56 bytes, while result 0 makes no demand on their content.
       return size == sizeof(buffer) - 8 &&
              (result == 0 || (result == 1 && std::memchr(buffer, '\0', size) != nullptr));
     }},
    {"SYS_INFOR::GetInstallMode, GetComputerGuid and GetComputerInfor",
     [] {
       // Nothing is compared for these two, since the edited cells can make any return value
       // right; they pass by returning at all.
       SYS_INFOR::GetInstallMode();
       SYS_INFOR::GetComputerGuid();
       const KtHandle<Local_DB::SysComputer> computer = SYS_INFOR::GetComputerInfor(kComputer);
       // No record is a valid answer, as an edit may have replaced the key. IsEmpty is tested
       // first so that an empty handle is not dereferenced.
       return computer.IsEmpty() || computer->computer_guid == kComputer;
     }},
    {"SYS_INFOR's look-ups by computer guid",
     [] {
       // The loop deduces one pointer type for the whole list, so a look-up with another signature
       // cannot join it and needs its own call.
       for (auto* get :
            {SYS_INFOR::GetUnitNameByComputerGuid, SYS_INFOR::GetDeptNameByComputerGuid,
             SYS_INFOR::GetUserNameByComputerGuid, SYS_INFOR::GetUserTelByComputerGuid,
             SYS_INFOR::GetUserOfficeByComputerGuid, SYS_INFOR::GetUserEmailByComputerGuid}) {
         get(kComputer);
       }
       return true;
     }},
    {"SYS_INFOR::GetUserNameWithComputerGuidStr",
     [] {
       // The preset text tells an untouched label from a written one. Result 0 must leave it as it
       // was; result 1 may leave it or replace it with a label such as "Ann[1f]".
       std::string label = "kept";
       const int result = SYS_INFOR::GetUserNameWithComputerGuidStr(label);
       return (result == 0 && label == "kept") ||
              (result == 1 && (label == "kept" || IsUserLabel(label)));
     }},
    {"DOC_SAFE::GetAllAuthFileInfor, then SaveAuthFilesInfor of what it read",
     [] {
       const DOC_SAFE::AuthFileList files = DOC_SAFE::GetAllAuthFileInfor("");
       return files.empty() || OneOf(DOC_SAFE::SaveAuthFilesInfor(files), {1, -1});
     }},
    {"DOC_SAFE::GetAllAuthFileIdentify",
     [] {
       DOC_SAFE::GetAllAuthFileIdentify(kComputer);
       return true;
     }},
    {"DOC_SAFE::GetAuthFileRightsByFID",
     [] {
       __int64 identity = kFileIdentity;
       // The outputs start at 7 so that result 0 can be seen to have cleared all three: a call
       // that fails without touching them leaves 7 and is caught. With result 1 any values are
       // accepted.
       int clipboard = 7;
       int print = 7;
       int count = 7;
       const int result = DOC_SAFE::GetAuthFileRightsByFID(identity, clipboard, print, count);
       return result == 1 || (result == 0 && clipboard == 0 && print == 0 && count == 0);
     }},
    {"DOC_SAFE::GetMenuConfig",
     [] {
       std::vector<KtHandle<DocUserConfig>> items;
       const int result = DOC_SAFE::GetMenuConfig(items);
       // The result is a flag and not a count, so Appended does not fit: 1 must come with at least
       // one item and 0 with none.
       return (result == 1 && !items.empty()) || (result == 0 && items.empty());
     }},
    {"DOC_SAFE::GetDepMutualVisitList and GetComputerMutualVisitList",
     [] {
       std::vector<std::string> departments;
       std::vector<std::string> computers;
       return OneOf(DOC_SAFE::GetDepMutualVisitList(departments), {1, -1}) &&
              OneOf(DOC_SAFE::GetComputerMutualVisitList(computers), {1, -1});
     }},
    {"ASSETMGR_MOD::GetAllInstalledSoftWareGuid",
     [] {
       std::vector<std::string> ids;
       // The list is not compared with the result: an exception gives 0 but keeps the ids appended
       // before it, and a NULL or empty software_id adds nothing even on success.
       return OneOf(ASSETMGR_MOD::GetAllInstalledSoftWareGuid(ids), {1, 0});
     }},
    {"ASSETMGR_MOD::GetSoftWareInfoByGuid, then AddSoftWareInfo of what it read",
     [] {
       const KtHandle<SysSoftwareInfo> program = ASSETMGR_MOD::GetSoftWareInfoByGuid(kProgram);
       if (program.IsEmpty()) return true;
       // Both fields are independent of the stored cells: software_id is the argument's text and
       // sync is not read back, so it stays 0 even when an edit replaced the sync cell.
       if (program->software_id != kProgram || program->sync != 0) return false;
       // The writer takes its list by non-const reference, so it needs a named vector. It may well
       // return 0 here, for instance when a text that was read holds a NUL byte, which makes its
       // statement fail.
       std::vector<KtHandle<SysSoftwareInfo>> programs = {program};
       return OneOf(ASSETMGR_MOD::AddSoftWareInfo(programs), {1, 0});
     }},
    {"ASSETMGR_MOD::QueryHardWareInfo",
     [] {
       KtHandle<SysInfoOverview> overview(new SysInfoOverview);
       return OneOf(ASSETMGR_MOD::QueryHardWareInfo(overview), {1, 0});
     }},
    {"SERVICE_PROCESS_MONITOR::GetLastUploadServList and GetLastUploadProcList",
     [] {
       std::vector<KtHandle<SysClientServiceSummary>> services;
       std::vector<KtHandle<SysClientProcessSummary>> processes;
       return OneOf(SERVICE_PROCESS_MONITOR::GetLastUploadServList(services, 0), {1, 0}) &&
              OneOf(SERVICE_PROCESS_MONITOR::GetLastUploadProcList(processes, 0), {1, 0});
     }},
};

// Texts that the number readers could take wrongly.
const char* const kNumberTexts[] = {
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967296",
    "9223372036854775807",
    "9223372036854775808",
    "-9223372036854775808",
    "-9223372036854775809",
    "99999999999999999999999",
    "1e308",
    "1e309",
    "-0",
    " 12",
    " \t-7",
    "12abc",
    "abc12",
    "0x1F",
    "+5",
    "- 5",
    "1.5",
    "NaN",
    "Infinity",
    "",
};

// Inputs choose a table and a column by position in these lists, so a change of the schema or of
// the fixture rows can shift what a kept input edits.
struct HostileTable {
  std::string name;
  std::vector<std::string> columns;
};

// The file before any edit, as bytes, and the tables whose cells inputs
// replace.
struct Baseline {
  std::string path;
  std::string bytes;
  std::vector<HostileTable> tables;
};

// Runs `sql` and returns the column with the zero-based index `column` of its rows as text, a NULL
// as "". Table names are pasted into the statements, which is possible because they come from the
// database's own schema and not from an input.
std::vector<std::string> QueryColumn(sqlite3* db, const std::string& sql, int column) {
  std::vector<std::string> values;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    FuzzFailure("cannot prepare " + sql);
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // SQLite keeps this pointer valid only until the next step or the finalize, so the text is
    // copied into the vector at once.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    values.emplace_back(text != nullptr ? text : "");
  }
  sqlite3_finalize(statement);
  return values;
}

const Baseline& GetBaseline() {
  // A static local, so the file is built once, on the first input, and later inputs reuse the
  // bytes and the table list.
  static const Baseline baseline = [] {
    Baseline made;
    made.path = SchemaDatabase();
    const std::string transfer = ScratchDirectory() + "/transfer";
    WriteFileBytes(transfer, "123456789");
    {
      // The inner block ends the connection's scope before the file is read as bytes below, so the
      // copy is not taken while it is in use.
      RawConnection db(made.path, false);
      db.Exec(ReadFileBytes(LORVEX_FUZZ_DIR "/hostile_file_rows.sql"));
      sqlite3_stmt* statement = nullptr;
      // Runs after the rows exist, since an update of an empty table would change nothing. The
      // path depends on the scratch directory, so it cannot stand in the SQL file; without a where
      // clause every download row gets the same existing file of nine bytes.
      sqlite3_prepare_v2(db.Get(), "update loc_download set lurl = ?", -1, &statement, nullptr);
      sqlite3_bind_text(statement, 1, transfer.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) != SQLITE_DONE) FuzzFailure("cannot set lurl");
      sqlite3_finalize(statement);
      for (const std::string& table : QueryColumn(
               db.Get(), "select name from sqlite_master where type = 'table' order by name", 0)) {
        // A table without rows is left out: an edit of its row 1 or 2 would match nothing and
        // waste the input. count(*) gives one row in any case, so [0] exists.
        if (QueryColumn(db.Get(), "select count(*) from \"" + table + "\"", 0)[0] == "0") continue;
        made.tables.push_back(
            {table, QueryColumn(db.Get(), "pragma table_info(\"" + table + "\")", 1)});
      }
    }
    made.bytes = ReadFileBytes(made.path);
    return made;
  }();
  return baseline;
}

// Binds the value that the input gives next, of the kind it chooses.
void BindValue(FuzzInput& input, sqlite3_stmt* statement, int index) {
  // One byte picks among nine kinds, the default being the ninth: 13 gives 13 % 9 = 4, a short
  // text. The column's affinity may still convert the value when it is stored, as it does with the
  // text "2147483648" in an INTEGER column.
  switch (input.TakeByte() % 9) {
    case 0:
      sqlite3_bind_null(statement, index);
      return;
    case 1:
      sqlite3_bind_int64(statement, index, input.TakeInteger<std::int64_t>());
      return;
    case 2:  // near the keys and the codes that the stores compare with
      sqlite3_bind_int(statement, index, input.TakeInteger<std::int8_t>());
      return;
    case 3: {
      // Takes the bits as they come, so infinities, denormals and NaN occur as well; SQLite stores
      // a NaN as NULL.
      const std::uint64_t bits = input.TakeInteger<std::uint64_t>();
      double real;
      static_assert(sizeof(real) == sizeof(bits), "a double of 64 bits");
      std::memcpy(&real, &bits, sizeof(real));
      sqlite3_bind_double(statement, index, real);
      return;
    }
    case 4: {
      const std::string text = input.TakeShortText(255);
      // The explicit length lets the text hold NUL bytes, which -1 would cut short.
      // SQLITE_TRANSIENT makes SQLite copy it, needed because the string is gone before ApplyEdit
      // steps the statement.
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
      return;
    }
    case 5: {
      const std::string bytes = input.TakeShortText(255);
      // data() of an empty string is not a null pointer, so no bytes give a blob of length zero
      // and not a NULL.
      sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_TRANSIENT);
      return;
    }
    case 6:
      // An empty text is a different value from the NULL of case 0, and readers may treat the two
      // differently.
      sqlite3_bind_text(statement, index, "", 0, SQLITE_STATIC);
      return;
    case 7: {
      // The size is computed from the array, so texts can be added without touching this line.
      // With 24 texts, byte 26 picks index 2, "-2147483648". The texts live as long as the
      // program, so SQLITE_STATIC can spare the copy.
      const char* text =
          kNumberTexts[input.TakeByte() % (sizeof(kNumberTexts) / sizeof(*kNumberTexts))];
      sqlite3_bind_text(statement, index, text, -1, SQLITE_STATIC);
      return;
    }
    default: {  // long, of one byte repeated
      const std::string text(input.TakeInteger<std::uint16_t>(),
                             static_cast<char>(input.TakeByte()));
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
      return;
    }
  }
}

// Replaces one cell as the input says. An edit that the table refuses (a
// text as an INTEGER PRIMARY KEY, a key taken twice) changes nothing.
void ApplyEdit(FuzzInput& input, const RawConnection& db, const std::vector<HostileTable>& tables) {
  const HostileTable& table = tables[input.TakeByte() % tables.size()];
  // Gives 1 to 3: byte 5 gives 1 + 5 % 3 = 3, the row that the baseline may lack.
  const int row = 1 + input.TakeByte() % 3;
  const std::string& column = table.columns[input.TakeByte() % table.columns.size()];
  if (row == 3) {
    // Adds row 3 on its first use and leaves it alone afterwards, so several edits can fill its
    // cells one after another. If the table refuses such a row, the update below matches nothing.
    sqlite3_exec(db.Get(),
                 ("insert or ignore into \"" + table.name + "\"(rowid) values(3)").c_str(), nullptr,
                 nullptr, nullptr);
  }
  // Only the value can be a bound parameter; table and column names must be part of the text.
  // Where the column is the INTEGER PRIMARY KEY it is the rowid itself, so setting it to 50 in row
  // 1 moves the row, and later edits of row 1 find none.
  const std::string sql = "update \"" + table.name + "\" set \"" + column +
                          "\" = ? where rowid = " + std::to_string(row);
  sqlite3_stmt* statement = nullptr;
  // A refused value shows up only at the step. A statement that cannot even be prepared means that
  // the table list is wrong or a table has no rowid, so it ends the run and is not skipped.
  if (sqlite3_prepare_v2(db.Get(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    FuzzFailure("cannot prepare " + sql);
  }
  BindValue(input, statement, 1);
  sqlite3_step(statement);
  sqlite3_finalize(statement);
}

// Bounds the work per input; bytes left after 64 edits are not used.
constexpr int kMaxEdits = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Baseline& baseline = GetBaseline();
  // Restores the whole file, so neither edits nor writes by the store calls carry over, and a
  // failure can be repeated from its one input.
  WriteFileBytes(baseline.path, baseline.bytes);
  {
    FuzzInput input(data, size);
    // The connection's scope ends before the store calls begin. They do not wait for another
    // connection's lock, so one still held here would make their writes fail for a reason that has
    // nothing to do with the input.
    RawConnection db(baseline.path, false);
    for (int edit = 0; edit < kMaxEdits && !input.IsEmpty(); ++edit) {
      ApplyEdit(input, db, baseline.tables);
    }
  }
  // The calls run in list order on the same file, so each sees what the writers before it stored.
  // The first violation is reported under the entry's name.
  for (const StoreCall& call : kStoreCalls) {
    if (!call.run()) FuzzFailure(std::string(call.name) + " gave a result outside its contract");
  }
  return 0;
}
