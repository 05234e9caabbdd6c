CREATE TEMPORARY TABLE subschool_backup(subschoolID, schoolID, subschoolCode, dbName, active);
INSERT INTO subschool_backup SELECT subschoolID, schoolID, subschoolCode, dbName, active FROM subschool;
DROP TABLE subschool;
CREATE TABLE subschool (subschoolID INTEGER PRIMARY KEY, schoolID INTEGER, subschoolCode TEXT NOT NULL, username TEXT, password TEXT, dbName TEXT, active BOOLEAN DEFAULT 1, UNIQUE (dbName), UNIQUE (schoolID, subschoolCode), FOREIGN KEY(schoolID) REFERENCES school(schoolID));
INSERT INTO subschool (subschoolID, schoolID, subschoolCode, username, password, dbName, active)
  SELECT subschoolID, schoolID, subschoolCode, '', '', dbName, active FROM subschool_backup;
DROP TABLE subschool_backup;
