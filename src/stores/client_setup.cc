#include "lorvex/client_setup.h"

#include "core/record_of.h"
#include "stores/lookup.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"
#include "stores/sys_computer_columns.h"

namespace {

using Local_DB::SysComputer;

// The 16 columns that a stored computer's rows take from the record: all
// but computer_guid, which locates them, and install_mode, which keeps its
// stored value.
constexpr ColumnBinding<SysComputer> kSysComputerSavedColumns[] = {
    BindingOf(kSysComputerColumns, "ip"),
    BindingOf(kSysComputerColumns, "hostname"),
    BindingOf(kSysComputerColumns, "mac"),
    BindingOf(kSysComputerColumns, "ip_long"),
    BindingOf(kSysComputerColumns, "netaddress"),
    BindingOf(kSysComputerColumns, "netmask"),
    BindingOf(kSysComputerColumns, "setup_client"),
    BindingOf(kSysComputerColumns, "client_version"),
    BindingOf(kSysComputerColumns, "client_setup_time"),
    BindingOf(kSysComputerColumns, "computer_reg_time"),
    BindingOf(kSysComputerColumns, "computer_memo"),
    BindingOf(kSysComputerColumns, "approval_status"),
    BindingOf(kSysComputerColumns, "secret_key"),
    BindingOf(kSysComputerColumns, "dept_guid"),
    BindingOf(kSysComputerColumns, "os_type_guid"),
    BindingOf(kSysComputerColumns, "sec_level"),
};

}  // namespace

namespace CLIENT_SETUP {

int SaveRunPolicy(const KtHandle<Local_DB::SecPolicy>& policy) {
  return POLICY::SetPolicy(policy, policy->computer_guid);
}

int SaveComputerInfo(const KtHandle<SysComputer>& computer) {
  if (computer.IsEmpty()) return 0;
  const SysComputer& c = RecordOf(computer);
  const Statement lookup =
      FormatSql("select * from sys_computer where computer_guid = '%s'", c.computer_guid);
  // Every row of the guid is rewritten, however many there are, so that
  // none keeps values that the caller has replaced.
  const auto update = [&] {
    return ColumnValues()
        .Fields(kSysComputerSavedColumns, c)
        .Update("sys_computer", FormatSql(" where computer_guid='%s'", c.computer_guid));
  };
  const auto insert = [&] {
    return ColumnValues().Fields(kSysComputerColumns, c).Insert("sys_computer");
  };
  StoreConnection db;
  if (db.Open() != 0) return 0;
  return Written(UpdateOrInsert(db, lookup, update, insert)) ? 1 : 0;
}

}  // namespace CLIENT_SETUP
