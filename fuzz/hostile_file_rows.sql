-- The rows of the hostile-file target's database before an input replaces
-- its cells: valid rows that every reader of the target finds with the
-- keys it asks for (module 1, computer 'C1', network 'N1', event type 1 of
-- module 1, tasks 1 and 2, service and module 1, parameter set 1, file
-- identity 1001, program 'S1'). Every table with a row here has its cells
-- replaced by the inputs; lurl is set to a file of the target's own.

INSERT INTO sec_policy(pol_guid, policy_type, enable, change_user, change_time, policy_content,
                       computer_guid, dept_guid, network_guid, template_guid, mod_id)
VALUES ('P1', 1, 1, 'admin', '2013-03-01 09:05:00', '<policy a="1"/>', 'C1', 'D1',
        '402881b62b326a6f012b326a6fe50000', 'T1', 1),
       ('P2', 2, 0, 'admin', '2013-03-01 09:05:00', '<policy a="2"/>', 'C1', 'D1', 'N1', 'T2', 1);

INSERT INTO sec_client_config(id, change_user, change_time, conf_content, computer_guid, dept_guid)
VALUES ('CFG1', 'admin', '2013-03-01 09:05:00', '<config/>', 'C1', 'D1');

INSERT INTO sec_event(unit_guid, unit_name, dept_guid, dept_name, emp_name, emp_tel, emp_email,
                      emp_office, computer_guid, ip, hostname, mac, client_version, evt_time,
                      evt_content, evt_type_id, pl1, pl2, pd1, pd2, pi1, pi2, pi3, pi4, pi5, pi6,
                      pi7, pi8, ps1, ps2, ps3, ps4, ps5, ps6, sync, system_account_name,
                      ldap_account_name)
VALUES ('U1', 'unit', 'D1', 'dept', 'emp', '555', 'e@x', 'office', 'C1', '10.0.0.1', 'host',
        '00-11-22-33-44-55', '1.0', '2013-03-01 09:05:00', 'content', 1, 5000000000, -1, 'pd1',
        'pd2', 1, 2, 3, 4, 5, 6, 7, 8, 'ps1', 'ps2', 'ps3', 'ps4', 'ps5', 'ps6', 0, 'system',
        'ldap'),
       ('U1', 'unit', 'D1', 'dept', 'emp', '555', 'e@x', 'office', 'C1', '10.0.0.1', 'host',
        '00-11-22-33-44-55', '1.0', '2013-03-01 09:05:01', 'content', 2, 1, 2, 'pd1', 'pd2', 1, 2,
        3, 4, 5, 6, 7, 8, 'ps1', 'ps2', 'ps3', 'ps4', 'ps5', 'ps6', 0, 'system', 'ldap');

INSERT INTO sec_event_type(evt_type_id, type_name, type_memo, type_reserve1, type_reserve2,
                           mod_id, sec_level)
VALUES (1, 'type one', 'memo', 'N/A', 'N/A', 1, 3),
       (2, 'type two', 'memo', 'N/A', 'N/A', 2, 1);

INSERT INTO loc_download(down, upload, lurl, rurl, type, proto, retry, delay, status, start, stop,
                         fail, proxy, ip, port, user, pass, sid, tid, guid, ipc, filename, sha1,
                         md5, crc32, WindowHandle, WindowMessage, SessionId, UserName, TaskGuid,
                         ClientGUID, MsgType)
VALUES ('down', 'up', 'transfer', 'http://server/file', 1, 'http', 2, 0, 0,
        '2013-03-01 09:05:00', '', 0, 0, '10.0.0.2', '8080', 'user', 'pass', 1, 2, 'G1', 0,
        'file.txt', '', '', 0, 0, 0, 1, 'user', 'TG1', 'CG1', 0),
       ('down', 'up', 'transfer', 'http://server/file', 1, 'http', 0, 0, 1,
        '2013-03-01 09:05:00', '', 3, 0, '10.0.0.2', '8080', 'user', 'pass', 1, 2, 'G2', 0,
        'file.txt', '', '', 0, 0, 0, 1, 'user', 'TG2', 'CG1', 0);

INSERT INTO loc_service(svc_id, mod_id, svc_name, must_alive, start_init, svc_load_seq, run_param,
                        entry_name, print_log)
VALUES (1, 1, 'service one', 1, 0, 1, '-run', 'Entry', 1),
       (2, 1, 'service two', 0, 1, 2, '', 'Entry', 0);

INSERT INTO loc_module(mod_id, if_load, if_must_load, mod_load_seq, image_name, mod_type)
VALUES (1, 1, 1, 1, 'module.dll', 1),
       (2, 0, 0, 2, 'other.dll', 2);

INSERT INTO sys_run_param(param_id, pi1, pi2, pi3, pi4, pi5, pi6, pi7, pi8, pi9, pi10, ps1, ps2,
                          ps3, ps4, ps5, ps6, ps7, ps8, ps9, ps10, mod_id)
VALUES (1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, '<net name="a" plcyId="12"/><usb plcyId="7"/>', 's2',
        's3', 's4', 's5', 's6', 's7', 's8', 's9', 's10', 1),
       (2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '', '', '', '', '', '', '', '', '', '', 2);

INSERT INTO sys_computer(computer_guid, ip, hostname, mac, ip_long, netaddress, netmask,
                         setup_client, client_version, client_setup_time, computer_reg_time,
                         computer_memo, approval_status, secret_key, dept_guid, os_type_guid,
                         sec_level, install_mode)
VALUES ('C1', '10.0.0.1', 'host', '00-11-22-33-44-55', 167772161, '10.0.0.0', '255.0.0.0', 1,
        '1.0', '2013-03-01 09:05:00', '2013-03-01 09:05:00', 'memo', 1, 'key', 'D1', 'OS1', 2, 1),
       ('C2', '10.0.0.2', 'other', '00-11-22-33-44-56', 167772162, '10.0.0.0', '255.0.0.0', 0,
        '1.0', '', '', '', 0, '', 'D1', 'OS1', 0, 0);

INSERT INTO sys_unit(unit_guid, unit_name, unit_reg_time)
VALUES ('U1', 'unit', '2013-03-01 09:05:00'), ('U2', 'other unit', '');

INSERT INTO sys_dept(dept_guid, dept_name, dept_type, dept_reg_time, unit_guid)
VALUES ('D1', 'dept', 1, '2013-03-01 09:05:00', 'U1'), ('D2', 'other dept', 2, '', 'U2');

INSERT INTO sys_emp(emp_guid, emp_name, emp_sex, emp_tel, emp_office, emp_email, emp_reg_time,
                    emp_memo, emp_user_name, emp_user_pwd, job_title_guid, computer_guid)
VALUES ('E1', 'emp', 1, '555', 'office', 'e@x', '2013-03-01 09:05:00', 'memo', 'user', 'pwd', 'J1',
        'C1'),
       ('E2', 'other', 0, '', '', '', '', '', '', '', '', 'C2');

INSERT INTO doc_authorization_file(file_guid, file_name, file_level, file_path, server_file_path,
                                   file_size, encrypt_algorithm, encrypt_identity,
                                   original_file_identity, password, auth_time, computer_guid,
                                   flag_clipboard, flag_use_day, flag_destroy, flag_modify,
                                   flag_open, flag_print, flag_print_count, use_count,
                                   begin_work_time, upload_file_identity, dept_guid)
VALUES ('F1', 'file.doc', 1, 'C:\doc\file.doc', '/server/file.doc', 5000000000, 'aes', 'EI1',
        '1001', 'pwd', '2013-03-01 09:05:00', 'C1', 1, 2, 0, 1, 1, 1, 3, 4, '2013-03-01', 'UI1',
        'D1'),
       ('F2', 'other.doc', 0, '', '', 0, '', '', '1002', '', '', 'C1', 0, 0, 0, 0, 0, 0, 0, 0, '',
        '', 'D1');

INSERT INTO doc_authorization_file_link_computer(file_guid, computer_guid, receive_status,
                                                 revocation_status)
VALUES ('F1', 'C1', 0, 1), ('F2', 'C1', 0, 0);

INSERT INTO doc_user_config(item_name, item_value)
VALUES ('menu_print', '1'), ('menuCopy', '0');

INSERT INTO doc_mutual_visit_dept(group_guid, dept_guid) VALUES ('G1', 'D1'), ('G1', 'D2');

INSERT INTO doc_mutual_visit_computer(group_guid, computer_guid) VALUES ('G1', 'C1'), ('G2', 'C2');

INSERT INTO sys_software_info(computer_guid, software_id, software_name, publisher, uninstall_cmd,
                              software_version, internet_site, install_dir, install_date, sync)
VALUES ('C1', 'S1', 'program', 'maker', 'uninstall.exe', '1.0', 'http://site', 'C:\program',
        '2013-03-01', 0),
       ('C1', 'S2', 'other', '', '', '', '', '', '', 1);

INSERT INTO sys_info_overview(computer_guid, os_name, os_version, os_install_date, ie_version, cpu,
                              mainboard, memory_size, memory_count, memory_type, harddisk_size,
                              harddisk_type, displaycard_name, displaycard_size, monitor_display,
                              sysinfo_content, sync)
VALUES ('C1', 'os', '6.1', '2013-03-01', '8.0', 'cpu', 'board', 4096, 2, 3, 500, 1, 'card', 512,
        'monitor', 'content', 0),
       ('C1', 'os', '6.1', '2013-03-01', '8.0', 'cpu', 'board', 8192, 4, 3, 1000, 1, 'card', 1024,
        'monitor', 'content', 1);

INSERT INTO sys_client_service_summary(service_guid, service_name, service_display_name,
                                       service_desc, report_time, report_computer_guid,
                                       reported_success)
VALUES ('SV1', 'svc', 'Service', 'desc', '2013-03-01 09:05:00', 'C1', 0),
       ('SV2', 'svc2', 'Service 2', '', '', 'C1', 0);

INSERT INTO sys_client_process_summary(process_guid, process_name, source_file_name, product_name,
                                       company_name, report_time, report_computer_guid,
                                       reported_success)
VALUES ('PR1', 'proc.exe', 'C:\proc.exe', 'product', 'company', '2013-03-01 09:05:00', 'C1', 0),
       ('PR2', 'other.exe', '', '', '', '', 'C1', 0);
