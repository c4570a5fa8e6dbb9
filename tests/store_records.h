/*
 * Builds filled-in records for the store tests and checks field by field that what is read back
 * equals what was written. Each builder puts a new record under a handle, fills it through the
 * reference that RecordOf gives, and returns the handle, so two calls never share a record. Values
 * that a test has to steer or link, such as guids and module ids, are parameters, and the rest are
 * constants or derived from a parameter. Neighbouring fields mostly differ, so that a mixed-up
 * column shows as a wrong value.
 */
#ifndef LORVEX_TESTS_STORE_RECORDS_H_
#define LORVEX_TESTS_STORE_RECORDS_H_

// The records that the store tests pass to the library, each with a value
// of its own in the fields that matter, and the comparisons of records read
// back. Each builder makes a new record and returns the only handle to it.

#include <string>

#include <gtest/gtest.h>
#include <lorvex/doc_safe.h>
#include <lorvex/event_log.h>
#include <lorvex/frame_service.h>
#include <lorvex/policy.h>
#include <lorvex/sys_infor.h>

#include "core/record_of.h"

// POLICY and CLIENT_SETUP.

inline KtHandle<Local_DB::SecPolicy> MakePolicy(int mod_id, const std::string& network_guid,
                                                const std::string& computer_guid,
                                                const std::string& pol_guid) {
  // The three guid parameters are all strings and run network, computer, policy, so a call with
  // two of them exchanged still compiles and merely builds a different policy.
  KtHandle<Local_DB::SecPolicy> policy(new Local_DB::SecPolicy);
  Local_DB::SecPolicy& p = RecordOf(policy);
  p.pol_guid = pol_guid;
  p.policy_type = 2;
  p.enable = 1;
  p.change_user = "admin";
  p.change_time = "2024-05-06 07:08:09";
  // The id stands in single quotes, which would end an SQL string literal early if the text went
  // into a statement unescaped. With "p1" the content is <policy id='p1'/>.
  p.policy_content = "<policy id='" + pol_guid + "'/>";
  p.computer_guid = computer_guid;
  p.dept_guid = "dept-1";
  p.network_guid = network_guid;
  p.template_guid = "tpl-1";
  p.mod_id = mod_id;
  return policy;
}

// The policy that the client runs with: module 4 on network "net-1", the
// fields that CLIENT_SETUP::SaveRunPolicy does not look at left empty.
inline KtHandle<Local_DB::SecPolicy> MakeRunPolicy(const std::string& computer_guid,
                                                   const std::string& content) {
  KtHandle<Local_DB::SecPolicy> policy(new Local_DB::SecPolicy);
  Local_DB::SecPolicy& p = RecordOf(policy);
  // The guid is the same for every run policy, so two of them can be told apart only by computer
  // and content. policy_type and enable aren't assigned here; a test that depends on them has to
  // set them itself.
  p.pol_guid = "run";
  p.policy_content = content;
  p.computer_guid = computer_guid;
  p.network_guid = "net-1";
  p.mod_id = 4;
  return policy;
}

// Two configurations differ only in id and content; user, time, computer and department are the
// same in each.
inline KtHandle<Local_DB::SecClientConfig> MakeClientConfig(const std::string& id,
                                                            const std::string& content) {
  KtHandle<Local_DB::SecClientConfig> config(new Local_DB::SecClientConfig);
  Local_DB::SecClientConfig& c = RecordOf(config);
  c.id = id;
  c.change_user = "admin";
  c.change_time = "2024-05-06 07:08:09";
  c.conf_content = content;
  c.computer_guid = "comp-1";
  c.dept_guid = "dept-1";
  return config;
}

// Covers the eleven fields that MakePolicy fills; a field added there needs a line here, or its
// loss would go unnoticed. EXPECT rather than ASSERT lets one run list every field that differs.
// Failures are reported at the lines in here, so a caller that compares several policies can name
// the current one with SCOPED_TRACE.
inline void ExpectSamePolicy(const Local_DB::SecPolicy& expected,
                             const Local_DB::SecPolicy& actual) {
  EXPECT_EQ(expected.pol_guid, actual.pol_guid);
  EXPECT_EQ(expected.policy_type, actual.policy_type);
  EXPECT_EQ(expected.enable, actual.enable);
  EXPECT_EQ(expected.change_user, actual.change_user);
  EXPECT_EQ(expected.change_time, actual.change_time);
  EXPECT_EQ(expected.policy_content, actual.policy_content);
  EXPECT_EQ(expected.computer_guid, actual.computer_guid);
  EXPECT_EQ(expected.dept_guid, actual.dept_guid);
  EXPECT_EQ(expected.network_guid, actual.network_guid);
  EXPECT_EQ(expected.template_guid, actual.template_guid);
  EXPECT_EQ(expected.mod_id, actual.mod_id);
}

// FRAME_SERVICE.

inline KtHandle<Local_DB::LocService> MakeService(int svc_id, int mod_id, const std::string& name) {
  KtHandle<Local_DB::LocService> service(new Local_DB::LocService);
  Local_DB::LocService& s = RecordOf(service);
  s.svc_id = svc_id;
  s.mod_id = mod_id;
  s.svc_name = name;
  // must_alive and start_init are opposites, so exchanging these two columns would show.
  s.must_alive = true;
  s.start_init = false;
  // A negative sequence shows whether the sign survives being stored and read back.
  s.svc_load_seq = -4;
  // Both texts follow from the name: "svc" gives "-run svc" and "svcEntry", so services with
  // different names differ here too.
  s.run_param = "-run " + name;
  s.entry_name = name + "Entry";
  s.print_log = true;
  return service;
}

// The two load flags are opposites and the two fixed numbers differ in value and sign, so an
// exchange within either pair would be seen.
inline KtHandle<Local_DB::LocModule> MakeModule(int mod_id, const std::string& image_name) {
  KtHandle<Local_DB::LocModule> module(new Local_DB::LocModule);
  Local_DB::LocModule& m = RecordOf(module);
  m.mod_id = mod_id;
  m.if_load = true;
  m.if_must_load = false;
  m.mod_load_seq = 3;
  m.image_name = image_name;
  m.mod_type = -2;
  return module;
}

// Compares the nine fields that MakeService fills, including those derived from the name.
inline void ExpectSameService(const Local_DB::LocService& expected,
                              const Local_DB::LocService& actual) {
  EXPECT_EQ(expected.svc_id, actual.svc_id);
  EXPECT_EQ(expected.mod_id, actual.mod_id);
  EXPECT_EQ(expected.svc_name, actual.svc_name);
  EXPECT_EQ(expected.must_alive, actual.must_alive);
  EXPECT_EQ(expected.start_init, actual.start_init);
  EXPECT_EQ(expected.svc_load_seq, actual.svc_load_seq);
  EXPECT_EQ(expected.run_param, actual.run_param);
  EXPECT_EQ(expected.entry_name, actual.entry_name);
  EXPECT_EQ(expected.print_log, actual.print_log);
}

// The expected record comes first, as in the other comparisons; exchanging the arguments changes
// no verdict, only which value a failure message calls expected.
inline void ExpectSameModule(const Local_DB::LocModule& expected,
                             const Local_DB::LocModule& actual) {
  EXPECT_EQ(expected.mod_id, actual.mod_id);
  EXPECT_EQ(expected.if_load, actual.if_load);
  EXPECT_EQ(expected.if_must_load, actual.if_must_load);
  EXPECT_EQ(expected.mod_load_seq, actual.mod_load_seq);
  EXPECT_EQ(expected.image_name, actual.image_name);
  EXPECT_EQ(expected.mod_type, actual.mod_type);
}

// SYS_INFOR and CLIENT_SETUP.

// A computer whose every field holds a value of its own.
inline KtHandle<Local_DB::SysComputer> MakeComputer(const std::string& guid) {
  KtHandle<Local_DB::SysComputer> computer(new Local_DB::SysComputer);
  Local_DB::SysComputer& c = RecordOf(computer);
  c.computer_guid = guid;
  c.ip = "10.0.0.1";
  c.hostname = "host-a";
  c.mac = "00-11-22-33-44-55";
  // This is 2^32 + 1, so a path that kept only 32 bits would read back 1. It is not the numeric
  // form of ip, which would be 167772161; the two fields are independent here.
  c.ip_long = 4294967297;  // beyond 32 bits
  c.netaddress = "10.0.0.0";
  c.netmask = "255.255.255.0";
  c.setup_client = 1;
  c.client_version = "3.2.1";
  // The times are plain words, so they come back equal only if they are handled as text and not
  // parsed as dates.
  c.client_setup_time = "setup-time";
  c.computer_reg_time = "reg-time";
  c.computer_memo = "memo";
  c.approval_status = 2;
  c.secret_key = "key";
  c.dept_guid = "dept-1";
  c.os_type_guid = "os-1";
  c.sec_level = 3;
  c.install_mode = 4;
  return computer;
}

// Version `n` of computer `guid`: every field holds a value of its own,
// each differing between versions.
inline KtHandle<Local_DB::SysComputer> MakeComputer(const std::string& guid, int n) {
  const std::string v = std::to_string(n);
  KtHandle<Local_DB::SysComputer> computer(new Local_DB::SysComputer);
  Local_DB::SysComputer& c = RecordOf(computer);
  c.computer_guid = guid;
  c.ip = "ip-" + v;
  c.hostname = "host-" + v;
  c.mac = "mac-" + v;
  // Negative and beyond 32 bits at once, and falling as the version rises: version 1 holds
  // -5000000001, version 2 holds -5000000002.
  c.ip_long = -5000000000LL - n;
  c.netaddress = "net-" + v;
  c.netmask = "mask-" + v;
  // The four small numbers start at 10, 20, 30 and 40, so version 1 has 11, 21, 31 and 41. They
  // stay distinct across versions for n from 0 to 9; at 10, setup_client would be 20, the
  // approval_status of version 0.
  c.setup_client = 10 + n;
  c.client_version = "ver-" + v;
  c.client_setup_time = "setup-" + v;
  c.computer_reg_time = "reg-" + v;
  c.computer_memo = "memo-" + v;
  c.approval_status = 20 + n;
  c.secret_key = "key-" + v;
  c.dept_guid = "dept-" + v;
  c.os_type_guid = "os-" + v;
  c.sec_level = 30 + n;
  c.install_mode = 40 + n;
  return computer;
}

// Giving the same unit_guid to MakeDept ties a department to this unit; name and time are the same
// for every unit.
inline KtHandle<Local_DB::SysUnit> MakeUnit(const std::string& unit_guid) {
  KtHandle<Local_DB::SysUnit> unit(new Local_DB::SysUnit);
  Local_DB::SysUnit& u = RecordOf(unit);
  u.unit_guid = unit_guid;
  u.unit_name = "unit name";
  u.unit_reg_time = "unit time";
  return unit;
}

inline KtHandle<Local_DB::SysDept> MakeDept(const std::string& unit_guid) {
  KtHandle<Local_DB::SysDept> dept(new Local_DB::SysDept);
  Local_DB::SysDept& d = RecordOf(dept);
  d.dept_name = "dept name";
  d.dept_type = 5;
  d.dept_reg_time = "dept time";
  d.unit_guid = unit_guid;
  return dept;
}

// The computer_guid links the employee to a computer made with the same guid. emp_guid is fixed,
// so a test that needs two different employees has to change it on one of them.
inline KtHandle<Local_DB::SysEmp> MakeEmployee(const std::string& computer_guid) {
  KtHandle<Local_DB::SysEmp> employee(new Local_DB::SysEmp);
  Local_DB::SysEmp& e = RecordOf(employee);
  e.emp_guid = "emp-1";
  e.emp_name = "Jane Doe";
  e.emp_sex = 1;
  e.emp_tel = "555-0100";
  e.emp_office = "room 7";
  e.emp_email = "jane@example.org";
  e.emp_reg_time = "emp time";
  e.emp_memo = "emp memo";
  e.emp_user_name = "jdoe";
  e.emp_user_pwd = "pwd";
  e.job_title_guid = "title-1";
  e.computer_guid = computer_guid;
  return employee;
}

// DOC_SAFE.

// A file whose every member holds a value of its own, each text and number
// differing between versions.
inline KtHandle<Local_DB::DocAuthorizationFile> MakeAuthFile(const std::string& guid, int version) {
  KtHandle<Local_DB::DocAuthorizationFile> file(new Local_DB::DocAuthorizationFile);
  Local_DB::DocAuthorizationFile& f = RecordOf(file);
  const std::string v = std::to_string(version);
  // The guid carries no version, so versions 1 and 2 made with one guid describe the same file
  // before and after a change.
  f.file_guid = guid;
  f.file_name = "name-" + v;
  // The nine small numbers take the last digits 1 to 9 within the version's ten: 11 to 19 for
  // version 1, 21 to 29 for version 2. No two of them are equal, within a version or between
  // versions from 0 up.
  f.file_level = version * 10 + 1;
  f.file_path = "path-" + v;
  f.server_file_path = "server-" + v;
  // The size lies beyond 32 bits, so a narrower type on the way would change it.
  f.file_size = 5000000000LL + version;
  f.encrypt_algorithm = "alg-" + v;
  f.encrypt_identity = "enc-" + v;
  // Digits only, unlike the other texts, and joined rather than added: version 2 gives "1002".
  f.original_file_identity = "100" + v;
  f.upload_file_identity = "up-" + v;
  f.password = "pw-" + v;
  f.auth_time = "auth-" + v;
  f.computer_guid = "comp-" + v;
  f.dept_guid = "dept-" + v;
  f.flag_clipboard = version * 10 + 2;
  f.flag_use_day = version * 10 + 3;
  f.flag_destroy = version * 10 + 4;
  f.flag_modify = version * 10 + 5;
  f.flag_open = version * 10 + 6;
  f.flag_print = version * 10 + 7;
  f.flag_print_count = version * 10 + 8;
  f.use_count = version * 10 + 9;
  f.begin_work_time = "begin-" + v;
  return file;
}

// Sets only the name and the value, both exactly as given, so an empty value can be passed as
// well.
inline KtHandle<Local_DB::DocUserConfig> MakeMenuItem(const std::string& name,
                                                      const std::string& value) {
  KtHandle<Local_DB::DocUserConfig> item(new Local_DB::DocUserConfig);
  Local_DB::DocUserConfig& i = RecordOf(item);
  i.item_name = name;
  i.item_value = value;
  return item;
}

// EVENT_LOG.

// An event whose every stored field holds a value of its own: each text
// its column's name and "-v", the int fields 11 to 19 in the order of the
// insert, and `content`; sync is 0.
inline KtHandle<Local_DB::SecEvent> MakeEvent(const std::string& content) {
  KtHandle<Local_DB::SecEvent> event(new Local_DB::SecEvent);
  Local_DB::SecEvent& e = RecordOf(event);
  e.unit_guid = "unit_guid-v";
  e.unit_name = "unit_name-v";
  e.dept_guid = "dept_guid-v";
  e.dept_name = "dept_name-v";
  e.emp_name = "emp_name-v";
  e.emp_tel = "emp_tel-v";
  e.emp_email = "emp_email-v";
  e.emp_office = "emp_office-v";
  e.computer_guid = "computer_guid-v";
  e.ip = "ip-v";
  e.hostname = "hostname-v";
  e.mac = "mac-v";
  e.client_version = "client_version-v";
  e.evt_time = "evt_time-v";
  e.evt_content = content;
  e.pd1 = "pd1-v";
  e.pd2 = "pd2-v";
  e.ps1 = "ps1-v";
  e.ps2 = "ps2-v";
  e.ps3 = "ps3-v";
  e.ps4 = "ps4-v";
  e.ps5 = "ps5-v";
  e.ps6 = "ps6-v";
  e.system_account_name = "system_account_name-v";
  // Each pi field holds its own number plus 11, so pi3 is 14; a list of columns shifted by one
  // place shows as a value one off.
  e.evt_type_id = 11;
  e.pi1 = 12;
  e.pi2 = 13;
  e.pi3 = 14;
  e.pi4 = 15;
  e.pi5 = 16;
  e.pi6 = 17;
  e.pi7 = 18;
  e.pi8 = 19;
  // The two pl fields try the sign and the width: -1 has to stay negative, and 5000000000 cut to
  // 32 bits would come back as 705032704.
  e.pl1 = -1;
  e.pl2 = 5000000000LL;
  e.sync = 0;
  return event;
}

// mod_id and sec_level are both int and stand side by side, so exchanged arguments compile without
// complaint. The memo follows from the name: "login" gives "login memo".
inline KtHandle<Local_DB::SecEventType> MakeEventType(int evt_type_id, const std::string& name,
                                                      int mod_id, int sec_level) {
  KtHandle<Local_DB::SecEventType> type(new Local_DB::SecEventType);
  Local_DB::SecEventType& t = RecordOf(type);
  t.evt_type_id = evt_type_id;
  t.type_name = name;
  t.type_memo = name + " memo";
  t.mod_id = mod_id;
  t.sec_level = sec_level;
  return type;
}

#endif  // LORVEX_TESTS_STORE_RECORDS_H_
