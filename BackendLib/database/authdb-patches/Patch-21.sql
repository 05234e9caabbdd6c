-- The end-user schema under its new names. Tables are dropped children first and filled parents
-- first, so that every foreign key holds at each step.
CREATE TABLE tmp_table0 AS SELECT * FROM logging;
CREATE TABLE tmp_table1 AS SELECT * FROM loginlog;
CREATE TABLE tmp_table3 AS SELECT * FROM project;
CREATE TABLE tmp_table4 AS SELECT * FROM project_organisation_access;
CREATE TABLE tmp_table5 AS SELECT * FROM project_user_access;
CREATE TABLE tmp_table6 AS SELECT * FROM school;
CREATE TABLE tmp_table7 AS SELECT * FROM persistent_table_user WHERE tableName IS NOT NULL;
CREATE TABLE tmp_table8 AS SELECT * FROM persistent_table_organization WHERE tableName IS NOT NULL;
CREATE TABLE tmp_table9 AS SELECT * FROM subschool;
CREATE TABLE tmp_table10 AS SELECT * FROM user;
CREATE TABLE tmp_table11 AS SELECT * FROM favorites;
CREATE TABLE tmp_table12 AS SELECT * FROM user_vestiging;
CREATE TABLE tmp_table13 AS SELECT * FROM vestiging;
DROP TABLE logging;
DROP TABLE loginlog;
DROP TABLE favorites;
DROP TABLE persistent_table_user;
DROP TABLE persistent_table_organization;
DROP TABLE project_user_access;
DROP TABLE project_organisation_access;
DROP TABLE user_vestiging;
DROP TABLE subschool;
DROP TABLE vestiging;
DROP TABLE user;
DROP TABLE project;
DROP TABLE school;
CREATE TABLE db_log (id INTEGER PRIMARY KEY, tableName TEXT, recordRowID INTEGER, field TEXT, oldValue TEXT, newValue TEXT, modified DATETIME);
CREATE TABLE login_log (id INTEGER PRIMARY KEY, dateTime DATETIME NOT NULL, userID INTEGER, organizationCode TEXT, userName TEXT, success BOOLEAN, impersonate BOOLEAN, userIP TEXT);
CREATE TABLE project (id INTEGER PRIMARY KEY, name TEXT NOT NULL, code TEXT NOT NULL DEFAULT '', config TEXT NOT NULL, fallback TEXT NOT NULL DEFAULT '', organizationDataRoot TEXT NOT NULL DEFAULT '', UNIQUE (code));
CREATE TABLE project_organization_access (id INTEGER PRIMARY KEY, projectID INTEGER NOT NULL, organizationID INTEGER NOT NULL, hasAccess BOOLEAN NOT NULL, newUserAccess BOOLEAN NOT NULL DEFAULT 0, hasDesigner BOOLEAN DEFAULT 0, lockUserAccess BOOLEAN DEFAULT 0, mayDownload BOOLEAN NOT NULL DEFAULT 0, UNIQUE (projectID, organizationID), FOREIGN KEY(projectID) REFERENCES project(id), FOREIGN KEY(organizationID) REFERENCES organization(id));
CREATE TABLE project_user_access (id INTEGER PRIMARY KEY, projectID INTEGER NOT NULL, userID INTEGER NOT NULL, hasAccess BOOLEAN NOT NULL, UNIQUE (projectID, userID), FOREIGN KEY(projectID) REFERENCES project(id), FOREIGN KEY(userID) REFERENCES user(id));
CREATE TABLE organization (id INTEGER PRIMARY KEY, code TEXT NOT NULL, name TEXT NOT NULL, dataCheck TEXT NOT NULL, active BOOLEAN DEFAULT 1, UNIQUE (code));
CREATE TABLE persistent_table_organization (entityID INTEGER NOT NULL, attributeName TEXT NOT NULL, attributeValue TEXT, recordID INTEGER NOT NULL, tableName TEXT NOT NULL, UNIQUE (tableName, entityID, recordID, attributeName), FOREIGN KEY(entityID) REFERENCES organization(id));
CREATE TABLE persistent_table_user (entityID INTEGER NOT NULL, attributeName TEXT NOT NULL, attributeValue TEXT, recordID INTEGER NOT NULL, tableName TEXT NOT NULL, UNIQUE (tableName, entityID, recordID, attributeName), FOREIGN KEY(entityID) REFERENCES user(id));
CREATE TABLE suborganization (id INTEGER PRIMARY KEY, organizationID INTEGER, code TEXT NOT NULL, username TEXT, password TEXT, dbName TEXT, active BOOLEAN DEFAULT 1, UNIQUE (dbName), UNIQUE (organizationID, code), FOREIGN KEY(organizationID) REFERENCES organization(id));
CREATE TABLE user (id INTEGER PRIMARY KEY, organizationID INTEGER NOT NULL, login TEXT COLLATE NOCASE, passHash TEXT DEFAULT NULL, passSalt TEXT DEFAULT NULL, passReset TEXT DEFAULT NULL, active BOOLEAN DEFAULT 1, isAdmin BOOLEAN DEFAULT 0, name TEXT COLLATE NOCASE NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', extraCode TEXT DEFAULT NULL, isDesigner BOOLEAN NOT NULL DEFAULT 0, externalLogin TEXT DEFAULT NULL, UNIQUE (organizationID, login), UNIQUE (organizationID, externalLogin), FOREIGN KEY (organizationID) REFERENCES organization(id));
CREATE TABLE favorites (id INTEGER PRIMARY KEY, projectCode TEXT NOT NULL, userID INTEGER NOT NULL, isPublic BOOLEAN NOT NULL DEFAULT 0, isGroup BOOLEAN NOT NULL DEFAULT 0, parentID INTEGER NOT NULL, name TEXT NOT NULL, ordering REAL NOT NULL, data BLOB NOT NULL, isHome BOOLEAN NOT NULL DEFAULT 0, FOREIGN KEY(userID) REFERENCES user(id));
CREATE TABLE user_department_access (id INTEGER PRIMARY KEY, userID INTEGER NOT NULL, departmentID INTEGER NOT NULL, hasAccess BOOLEAN DEFAULT 1, FOREIGN KEY(userID) REFERENCES user(id), FOREIGN KEY(departmentID) REFERENCES department(id));
CREATE TABLE department (id INTEGER PRIMARY KEY, organizationID INTEGER NOT NULL, code TEXT, name TEXT NOT NULL, active BOOLEAN DEFAULT 1, UNIQUE (organizationID, code), FOREIGN KEY(organizationID) REFERENCES organization(id));
INSERT INTO db_log (id, tableName, recordRowID, field, oldValue, newValue, modified)
  SELECT logID, tableName, ID, field, oldValue, newValue, modified FROM tmp_table0;
INSERT INTO login_log (id, dateTime, userID, organizationCode, userName, success, impersonate, userIP)
  SELECT logID, dateTime, userID, schoolCode, userName, success, impersonate, userIP FROM tmp_table1;
INSERT INTO organization (id, code, name, dataCheck, active)
  SELECT schoolID, schoolCode, schoolName, dataCheck, active FROM tmp_table6;
INSERT INTO project (id, name, code, config, fallback, organizationDataRoot)
  SELECT id, name, code, config, fallback, organisationDataRoot FROM tmp_table3;
INSERT INTO user (id, organizationID, login, passHash, passSalt, passReset, active, isAdmin, name, email, extraCode, isDesigner, externalLogin)
  SELECT userID, schoolID, login, passHash, passSalt, passReset, active, isAdmin, name, email, extraCode, isDesigner, NULL FROM tmp_table10;
INSERT INTO department (id, organizationID, code, name, active)
  SELECT vestigingID, schoolID, vestigingCode, vestigingName, active FROM tmp_table13;
INSERT INTO suborganization (id, organizationID, code, username, password, dbName, active)
  SELECT subschoolID, schoolID, subschoolCode, username, password, dbName, active FROM tmp_table9;
INSERT INTO project_organization_access (id, projectID, organizationID, hasAccess, newUserAccess, hasDesigner, lockUserAccess, mayDownload)
  SELECT id, projectID, schoolID, hasAccess, newUserAccess, hasDesigner, lockUserAccess, mayDownload FROM tmp_table4;
INSERT INTO project_user_access (id, projectID, userID, hasAccess)
  SELECT id, projectID, userID, hasAccess FROM tmp_table5;
INSERT INTO persistent_table_user (entityID, attributeName, attributeValue, recordID, tableName)
  SELECT entityID, attributeName, attributeValue, recordID, tableName FROM tmp_table7;
INSERT INTO persistent_table_organization (entityID, attributeName, attributeValue, recordID, tableName)
  SELECT entityID, attributeName, attributeValue, recordID, tableName FROM tmp_table8;
INSERT INTO favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data, isHome)
  SELECT id, projectName, userID, isPublic, isGroup, parentID, name, ordering, data, isHome FROM tmp_table11;
INSERT INTO user_department_access (id, userID, departmentID, hasAccess)
  SELECT user_vestigingID, userID, vestigingID, hasAccess FROM tmp_table12;
DROP TABLE tmp_table0;
DROP TABLE tmp_table1;
DROP TABLE tmp_table3;
DROP TABLE tmp_table4;
DROP TABLE tmp_table5;
DROP TABLE tmp_table6;
DROP TABLE tmp_table7;
DROP TABLE tmp_table8;
DROP TABLE tmp_table9;
DROP TABLE tmp_table10;
DROP TABLE tmp_table11;
DROP TABLE tmp_table12;
DROP TABLE tmp_table13;
-- For readers of the old name.
CREATE VIEW patchlog AS SELECT * FROM patch_log;
