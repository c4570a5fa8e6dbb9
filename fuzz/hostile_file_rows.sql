-- The rows of the hostile-file target's database before an input replaces
-- its cells: valid rows that every reader of the target finds with the
-- keys it asks for (module 1, computer 'C1', network 'N1', event type 1 of
-- module 1, tasks 1 and 2). Every table with a row here has its cells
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
