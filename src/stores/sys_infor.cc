#include "lorvex/sys_infor.h"

#include <cstdint>
#include <string>

#include "core/crc32.h"
#include "core/record_of.h"
#include "stores/lookup.h"
#include "stores/record_reader.h"
#include "stores/statement.h"
#include "stores/store_connection.h"
#include "stores/sys_computer_columns.h"

namespace Local_DB {

SysComputer::~SysComputer() = default;
SysUnit::~SysUnit() = default;
SysDept::~SysDept() = default;
SysEmp::~SysEmp() = default;
SysEmpJobTitle::~SysEmpJobTitle() = default;

}  // namespace Local_DB

namespace {

using Local_DB::SysComputer;
using Local_DB::SysDept;
using Local_DB::SysEmp;
using Local_DB::SysUnit;

// The 17 columns that an update by guid rewrites, in the order of its
// statement: all but computer_guid, install_mode included.
constexpr ColumnBinding<SysComputer> kSysComputerUpdatedColumns[] = {
    BindingOf(kSysComputerColumns, "computer_memo"),
    BindingOf(kSysComputerColumns, "approval_status"),
    BindingOf(kSysComputerColumns, "client_setup_time"),
    BindingOf(kSysComputerColumns, "client_version"),
    BindingOf(kSysComputerColumns, "computer_reg_time"),
    BindingOf(kSysComputerColumns, "dept_guid"),
    BindingOf(kSysComputerColumns, "hostname"),
    BindingOf(kSysComputerColumns, "ip"),
    BindingOf(kSysComputerColumns, "ip_long"),
    BindingOf(kSysComputerColumns, "mac"),
    BindingOf(kSysComputerColumns, "netaddress"),
    BindingOf(kSysComputerColumns, "netmask"),
    BindingOf(kSysComputerColumns, "os_type_guid"),
    BindingOf(kSysComputerColumns, "sec_level"),
    BindingOf(kSysComputerColumns, "secret_key"),
    BindingOf(kSysComputerColumns, "setup_client"),
    BindingOf(kSysComputerColumns, "install_mode"),
};

// Every column of sys_emp, in the order of the record: a new employee's
// insert.
constexpr ColumnBinding<SysEmp> kSysEmpColumns[] = {
    {"emp_guid", &SysEmp::emp_guid},
    {"emp_name", &SysEmp::emp_name},
    {"emp_sex", &SysEmp::emp_sex},
    {"emp_tel", &SysEmp::emp_tel},
    {"emp_office", &SysEmp::emp_office},
    {"emp_email", &SysEmp::emp_email},
    {"emp_reg_time", &SysEmp::emp_reg_time},
    {"emp_memo", &SysEmp::emp_memo},
    {"emp_user_name", &SysEmp::emp_user_name},
    {"emp_user_pwd", &SysEmp::emp_user_pwd},
    {"job_title_guid", &SysEmp::job_title_guid},
    {"computer_guid", &SysEmp::computer_guid},
};

// The 11 columns that a stored employee's rows take from the record: all
// but emp_guid.
constexpr ColumnBinding<SysEmp> kSysEmpUpdatedColumns[] = {
    BindingOf(kSysEmpColumns, "emp_name"),      BindingOf(kSysEmpColumns, "emp_sex"),
    BindingOf(kSysEmpColumns, "emp_tel"),       BindingOf(kSysEmpColumns, "emp_office"),
    BindingOf(kSysEmpColumns, "emp_email"),     BindingOf(kSysEmpColumns, "emp_reg_time"),
    BindingOf(kSysEmpColumns, "emp_memo"),      BindingOf(kSysEmpColumns, "emp_user_name"),
    BindingOf(kSysEmpColumns, "emp_user_pwd"),  BindingOf(kSysEmpColumns, "job_title_guid"),
    BindingOf(kSysEmpColumns, "computer_guid"),
};

Statement FormatComputerLookup(const std::string& computer_guid) {
  return FormatSql("select * from sys_computer where computer_guid='%s'", computer_guid);
}

// The condition of the writes that reach every row of one computer.
Statement WhereComputerGuid(const std::string& computer_guid) {
  return FormatSql(" where computer_guid='%s'", computer_guid);
}

// Rewrites every row of the record's computer_guid; a missing row is not
// made.
Statement FormatComputerUpdate(const SysComputer& computer) {
  return ColumnValues()
      .Fields(kSysComputerUpdatedColumns, computer)
      .Update("sys_computer", WhereComputerGuid(computer.computer_guid));
}

// The steps of UpdateComputerInforDetail. Each runs its look-up and, when
// that succeeded, the update (rows found) or the insert (none); how that
// write ends is not looked at. A step reads its record only once its
// look-up succeeded.

// The computer's rows are rewritten, never inserted. Returns the result of
// the whole call: 0 rows found and rewritten, 1 no row (the update changes
// nothing), -1 the look-up or the update failed.
int StoreComputer(StoreConnection& db, const SysComputer& computer) {
  const LookUp found = RunLookUp(db, FormatComputerLookup(computer.computer_guid));
  int result = found.failed ? -1 : (found.Found() ? 0 : 1);
  if (db.Execute(FormatComputerUpdate(computer)) != 0) result = -1;
  return result;
}

// The computer's own department: the rows of its dept_guid.
void StoreDepartment(StoreConnection& db, const SysComputer& computer,
                     const KtHandle<SysDept>& department) {
  const auto update = [&] {
    const SysDept& d = RecordOf(department);
    return FormatSql("update sys_dept set dept_guid = '%s', dept_name = '%s' where dept_guid='%s'",
                     computer.dept_guid, d.dept_name, computer.dept_guid);
  };
  const auto insert = [&] {
    const SysDept& d = RecordOf(department);
    return FormatSql(
        "insert into sys_dept(dept_guid, dept_name, dept_type, dept_reg_time, unit_guid) "
        "values('%s','%s',%d,'%s','%s')",
        computer.dept_guid, d.dept_name, d.dept_type, d.dept_reg_time, d.unit_guid);
  };
  UpdateOrInsert(db, FormatSql("select * from sys_dept where dept_guid='%s'", computer.dept_guid),
                 update, insert);
}

// The unit of the department's unit_guid; a new one is inserted with the
// unit record's own guid.
void StoreUnit(StoreConnection& db, const std::string& dept_unit_guid,
               const KtHandle<SysUnit>& unit) {
  const auto update = [&] {
    const SysUnit& u = RecordOf(unit);
    return FormatSql("update sys_unit set unit_guid = '%s', unit_name = '%s' where unit_guid='%s'",
                     u.unit_guid, u.unit_name, dept_unit_guid);
  };
  const auto insert = [&] {
    const SysUnit& u = RecordOf(unit);
    return FormatSql(
        "insert into sys_unit(unit_guid, unit_name,unit_reg_time) values('%s','%s','%s')",
        u.unit_guid, u.unit_name, u.unit_reg_time);
  };
  UpdateOrInsert(db, FormatSql("select * from sys_unit where unit_guid='%s'", dept_unit_guid),
                 update, insert);
}

// The employee rows of the computer's guid; a new one is inserted with the
// employee record's own computer_guid.
void StoreEmployee(StoreConnection& db, const std::string& computer_guid,
                   const KtHandle<SysEmp>& employee) {
  const auto update = [&] {
    return ColumnValues()
        .Fields(kSysEmpUpdatedColumns, RecordOf(employee))
        .Update("sys_emp", WhereComputerGuid(computer_guid));
  };
  const auto insert = [&] {
    return ColumnValues().Fields(kSysEmpColumns, RecordOf(employee)).Insert("sys_emp");
  };
  UpdateOrInsert(db, FormatSql("select * from sys_emp where computer_guid='%s'", computer_guid),
                 update, insert);
}

// The shared form of the six look-ups by computer guid: `column` of the
// first row of `format` with `computer_guid`, or "".
std::string QueryValueByComputerGuid(SqlLiteral format, const char* column,
                                     const std::string& computer_guid) {
  const Statement sql = FormatSql(format, computer_guid);
  std::string value;
  StoreConnection db;
  if (db.Open() != 0) return value;
  QueryFirstText(db, sql, column, value);
  return value;
}

// The CRC-32 of `text` as lower-case hexadecimal digits without leading
// zeros ("0" for 0).
std::string Crc32Hex(const std::string& text) {
  Ccrc32 crc32;
  CStringA digits;
  digits.Format("%x", static_cast<std::uint32_t>(crc32.GetStringCRC32(text)));
  return digits.GetStdString();
}

}  // namespace

namespace SYS_INFOR {

int GetInstallMode() {
  StoreConnection db;
  if (db.Open() != 0) return -1;
  int install_mode = -1;
  QueryFirstInt(db, "select install_mode from sys_computer", "install_mode", install_mode);
  return install_mode;
}

std::string GetComputerGuid() {
  std::string computer_guid;
  StoreConnection db;
  if (db.Open() != 0) return computer_guid;
  QueryFirstText(db, "select computer_guid from sys_computer", "computer_guid", computer_guid);
  return computer_guid;
}

KtHandle<SysComputer> GetComputerInfor(const std::string& computer_guid) {
  StoreConnection db;
  if (db.Open() != 0) return KtHandle<SysComputer>();
  return QueryNewRecord(db, FormatComputerLookup(computer_guid), kSysComputerColumns);
}

int UpdateComputerInforByComputerGuid(const KtHandle<SysComputer>& computer) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  const SysComputer& c = RecordOf(computer);
  const LookUp found = RunLookUp(db, FormatComputerLookup(c.computer_guid));
  // A look-up that failed part-way has still found rows to rewrite.
  if (!found.Found()) return found.failed ? -1 : 0;
  return db.Execute(FormatComputerUpdate(c)) == 0 ? 1 : -1;
}

int UpdateComputerInforDetail(const KtHandle<SysUnit>& unit, const KtHandle<SysComputer>& computer,
                              const KtHandle<SysDept>& department, const KtHandle<SysEmp>& employee,
                              const KtHandle<Local_DB::SysEmpJobTitle>& /*job_title*/) {
  StoreConnection db;
  if (db.Open() != 0) return -2;
  const SysComputer& c = RecordOf(computer);
  const int result = StoreComputer(db, c);
  StoreDepartment(db, c, department);
  StoreUnit(db, department->unit_guid, unit);
  StoreEmployee(db, c.computer_guid, employee);
  return result;
}

std::string GetUnitNameByComputerGuid(const std::string& computer_guid) {
  return QueryValueByComputerGuid(
      "select unit_name from sys_computer,sys_dept,sys_unit where sys_dept.dept_guid = "
      "sys_computer.dept_guid and sys_dept.unit_guid = sys_unit.unit_guid and "
      "sys_computer.computer_guid='%s'",
      "unit_name", computer_guid);
}

std::string GetDeptNameByComputerGuid(const std::string& computer_guid) {
  return QueryValueByComputerGuid(
      "select dept_name from sys_computer,sys_dept where sys_dept.dept_guid = "
      "sys_computer.dept_guid and sys_computer.computer_guid='%s'",
      "dept_name", computer_guid);
}

std::string GetUserNameByComputerGuid(const std::string& computer_guid) {
  return QueryValueByComputerGuid(
      "select emp_name from sys_computer,sys_emp where sys_emp.computer_guid = "
      "sys_computer.computer_guid and sys_computer.computer_guid='%s'",
      "emp_name", computer_guid);
}

std::string GetUserTelByComputerGuid(const std::string& computer_guid) {
  return QueryValueByComputerGuid(
      "select emp_tel from sys_computer,sys_emp where sys_emp.computer_guid = "
      "sys_computer.computer_guid and sys_computer.computer_guid='%s'",
      "emp_tel", computer_guid);
}

std::string GetUserOfficeByComputerGuid(const std::string& computer_guid) {
  return QueryValueByComputerGuid(
      "select emp_office from sys_computer,sys_emp where sys_emp.computer_guid = "
      "sys_computer.computer_guid and sys_computer.computer_guid='%s'",
      "emp_office", computer_guid);
}

std::string GetUserEmailByComputerGuid(const std::string& computer_guid) {
  return QueryValueByComputerGuid(
      "select emp_email from sys_computer,sys_emp where sys_emp.computer_guid = "
      "sys_computer.computer_guid and sys_computer.computer_guid='%s'",
      "emp_email", computer_guid);
}

int GetUserNameWithComputerGuidStr(std::string& label) {
  // Every exception ends the call with 0, the label as it was.
  try {
    StoreConnection db;
    if (db.Open() != 0) return 0;
    std::string user_name;
    std::string computer_guid;
    const int found = QueryFirstRow(db, "select emp_user_name, computer_guid from sys_emp", [&] {
      user_name = db.GetFieldValue("emp_user_name").GetStdString();
      computer_guid = db.GetFieldValue("computer_guid").GetStdString();
    });
    if (found == -1) return 0;
    if (found == 1) label = user_name + "[" + Crc32Hex(computer_guid) + "]";
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace SYS_INFOR
