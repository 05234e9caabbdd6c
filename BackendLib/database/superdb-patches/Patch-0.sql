CREATE TABLE db_log (id INTEGER PRIMARY KEY, tableName TEXT, recordRowID INTEGER, field TEXT, oldValue TEXT, newValue TEXT, modified DATETIME);
