#ifndef LORVEX_SYS_INFOR_H_
#define LORVEX_SYS_INFOR_H_

// Who the computer is and to whom it belongs: its identity (table
// sys_computer, keyed on computer_guid), its unit (sys_unit), its department
// (sys_dept) and the employee assigned to it (sys_emp).
//
// Values are stored and returned as the callers give them: guids, addresses
// and times are plain text that the library neither parses nor checks.
// secret_key and emp_user_pwd are stored exactly as given, because other
// processes read them from the file; the library never shows them in a
// message, a log or the debugger output. A text that holds a NUL byte makes
// the statement that would carry it fail, rather than be stored or matched
// cut short. Each call opens the database for itself, runs each statement
// under the machine-wide mutex and uses no transaction, so another process
// may write between a look-up and the write that follows it.

#include <string>

#include "lorvex/local_db.h"

namespace Local_DB {

// One row of sys_computer.
struct LORVEX_EXPORT SysComputer : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysComputer";
  ~SysComputer() override;

  std::string computer_guid;
  std::string ip;
  std::string hostname;
  std::string mac;
  __int64 ip_long = 0;
  std::string netaddress;
  std::string netmask;
  int setup_client = 0;
  std::string client_version;
  std::string client_setup_time;
  std::string computer_reg_time;
  std::string computer_memo;
  int approval_status = 0;
  std::string secret_key;
  std::string dept_guid;
  std::string os_type_guid;
  int sec_level = 0;
  int install_mode = 0;
};

// A unit, as the caller passes it to UpdateComputerInforDetail. reserved1
// is kept in the record only: no statement stores or reads it.
struct LORVEX_EXPORT SysUnit : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysUnit";
  ~SysUnit() override;

  std::string unit_guid;
  std::string unit_name;
  std::string reserved1;
  std::string unit_reg_time;
};

// A department, as the caller passes it to UpdateComputerInforDetail. Its
// guid is not part of the record: the department row takes the computer
// record's dept_guid. reserved1, reserved2 and reserved3 are kept in the
// record only: no statement stores or reads them.
struct LORVEX_EXPORT SysDept : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysDept";
  ~SysDept() override;

  std::string reserved1;
  std::string dept_name;
  std::string reserved2;
  int dept_type = 0;
  std::string dept_reg_time;
  std::string reserved3;
  std::string unit_guid;
};

// The employee assigned to a computer, one row of sys_emp.
struct LORVEX_EXPORT SysEmp : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysEmp";
  ~SysEmp() override;

  std::string emp_guid;
  std::string emp_name;
  int emp_sex = 0;
  std::string emp_tel;
  std::string emp_office;
  std::string emp_email;
  std::string emp_reg_time;
  std::string emp_memo;
  std::string emp_user_name;
  std::string emp_user_pwd;
  std::string job_title_guid;
  std::string computer_guid;
};

// An employee's job title. No statement stores or reads it.
struct LORVEX_EXPORT SysEmpJobTitle : public KtObject {
  static constexpr const char kRecordName[] = "Local_DB::SysEmpJobTitle";
  ~SysEmpJobTitle() override;

  std::string job_title_guid;
  std::string job_title_name;
};

}  // namespace Local_DB

namespace SYS_INFOR {

// The readers without a key take the first row that the engine gives for a
// plain select of the whole table.
//
// install_mode of the first row of sys_computer (0 when it holds no
// number), or -1 when the table is empty, the database cannot be opened or
// the query fails; a stored -1 reads the same.
LORVEX_EXPORT int GetInstallMode();
// computer_guid of the first row of sys_computer, or "" when the table is
// empty, the database cannot be opened or the query fails.
LORVEX_EXPORT std::string GetComputerGuid();

// A new record filled with every column of the first row of
// `computer_guid`, held by the returned handle alone; an empty handle when
// there is no such row, the database cannot be opened or the query fails.
LORVEX_EXPORT KtHandle<Local_DB::SysComputer> GetComputerInfor(const std::string& computer_guid);

// Rewrites every row of the record's computer_guid from the record: all 17
// other columns, install_mode included; never inserts a row. Returns 1 when
// rewritten, 0 when no row has that guid (nothing written), -2 when the
// database cannot be opened, -1 when the look-up fails before finding a row
// or the update fails (nothing written). The database is opened before the
// handle is looked at: an empty `computer` gives -2 when the open fails and
// otherwise throws KtNullHandleException, with nothing written.
LORVEX_EXPORT int UpdateComputerInforByComputerGuid(
    const KtHandle<Local_DB::SysComputer>& computer);

// Stores a computer with its department, unit and employee, in four steps
// without a transaction, each a look-up followed by at most one write:
//  1. the computer's rows (by its computer_guid) are rewritten as
//     UpdateComputerInforByComputerGuid does; a missing computer is not
//     inserted;
//  2. the department rows whose dept_guid is the computer's dept_guid get
//     the department's dept_name; without one, a row is inserted with the
//     computer's dept_guid and the department's other fields;
//  3. the unit rows whose unit_guid is the department's unit_guid get the
//     unit's unit_guid and unit_name; without one, the unit is inserted with
//     its own three fields;
//  4. the employee rows of the computer's computer_guid get the employee's
//     fields but emp_guid; without one, the employee is inserted with all
//     its fields, its own computer_guid included.
// Only the computer step decides the result: 0 when its rows were found and
// rewritten, 1 when it has no row (and the update, changing nothing,
// succeeded), -1 when its look-up or its update failed, -2 when the
// database cannot be opened (nothing run). A failed look-up of a later step
// skips that step's write; a failed later write is not reported; later
// steps run in both cases. `job_title` is never read.
//
// Each handle is read where its fields are needed; an empty one throws
// KtNullHandleException there, and the writes of the earlier steps stay:
// `computer` after the open and before any statement, `department` in step
// 2 when its look-up succeeded and always for the look-up of step 3, `unit`
// and `employee` in their steps when the look-up succeeded.
LORVEX_EXPORT int UpdateComputerInforDetail(const KtHandle<Local_DB::SysUnit>& unit,
                                            const KtHandle<Local_DB::SysComputer>& computer,
                                            const KtHandle<Local_DB::SysDept>& department,
                                            const KtHandle<Local_DB::SysEmp>& employee,
                                            const KtHandle<Local_DB::SysEmpJobTitle>& job_title);

// One value of the first row that joins the computer `computer_guid` with
// its organisation records, or "" when there is none (the computer's row,
// its department's or unit's row missing), the database cannot be opened or
// the query fails; a stored empty value reads the same.
//
// The unit's unit_name (computer, department and unit rows needed).
LORVEX_EXPORT std::string GetUnitNameByComputerGuid(const std::string& computer_guid);
// The department's dept_name (computer and department rows needed).
LORVEX_EXPORT std::string GetDeptNameByComputerGuid(const std::string& computer_guid);
// The employee's emp_name, emp_tel, emp_office and emp_email (computer and
// employee rows needed).
LORVEX_EXPORT std::string GetUserNameByComputerGuid(const std::string& computer_guid);
LORVEX_EXPORT std::string GetUserTelByComputerGuid(const std::string& computer_guid);
LORVEX_EXPORT std::string GetUserOfficeByComputerGuid(const std::string& computer_guid);
LORVEX_EXPORT std::string GetUserEmailByComputerGuid(const std::string& computer_guid);

// Sets `label` to the emp_user_name of the first row of sys_emp, then "[",
// the CRC-32 of that row's computer_guid in lower-case hexadecimal without
// leading zeros, then "]" (e.g. "jdoe[cbf43926]" for "123456789"). Returns
// 1 when set and also when sys_emp is empty (the label is left as it was),
// 0 when the database cannot be opened, the query fails or an exception
// arises (the label is left as it was).
LORVEX_EXPORT int GetUserNameWithComputerGuidStr(std::string& label);

}  // namespace SYS_INFOR

#endif  // LORVEX_SYS_INFOR_H_
