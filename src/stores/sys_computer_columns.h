#ifndef LORVEX_STORES_SYS_COMPUTER_COLUMNS_H_
#define LORVEX_STORES_SYS_COMPUTER_COLUMNS_H_

// The columns of sys_computer, shared by the stores that read and write the
// table: SYS_INFOR and CLIENT_SETUP::SaveComputerInfo.

#include "lorvex/sys_infor.h"
#include "stores/record_reader.h"

// Every column of sys_computer, in the table's order: what a reader fills
// and what an insert writes.
inline constexpr ColumnBinding<Local_DB::SysComputer> kSysComputerColumns[] = {
    {"computer_guid", &Local_DB::SysComputer::computer_guid},
    {"ip", &Local_DB::SysComputer::ip},
    {"hostname", &Local_DB::SysComputer::hostname},
    {"mac", &Local_DB::SysComputer::mac},
    {"ip_long", &Local_DB::SysComputer::ip_long},
    {"netaddress", &Local_DB::SysComputer::netaddress},
    {"netmask", &Local_DB::SysComputer::netmask},
    {"setup_client", &Local_DB::SysComputer::setup_client},
    {"client_version", &Local_DB::SysComputer::client_version},
    {"client_setup_time", &Local_DB::SysComputer::client_setup_time},
    {"computer_reg_time", &Local_DB::SysComputer::computer_reg_time},
    {"computer_memo", &Local_DB::SysComputer::computer_memo},
    {"approval_status", &Local_DB::SysComputer::approval_status},
    {"secret_key", &Local_DB::SysComputer::secret_key},
    {"dept_guid", &Local_DB::SysComputer::dept_guid},
    {"os_type_guid", &Local_DB::SysComputer::os_type_guid},
    {"sec_level", &Local_DB::SysComputer::sec_level},
    {"install_mode", &Local_DB::SysComputer::install_mode},
};

#endif  // LORVEX_STORES_SYS_COMPUTER_COLUMNS_H_
