CREATE TABLE loginlog (logID INTEGER PRIMARY KEY, dateTime DATETIME NOT NULL, userID INTEGER, schoolCode TEXT, userName TEXT, success BOOLEAN, impersonate BOOLEAN);
